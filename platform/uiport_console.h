#pragma once
// The UI port of the command line. Messages and prompts go to stderr and
// nothing ever waits for the user. Every question takes its safe answer:
//   askYesNo      -> No     (nothing is erased or replaced)
//   askOkCancel   -> Cancel (an existing file is not overwritten)
//   inputBox      -> cancelled (nullopt)
//   file dialogs  -> cancelled (empty path)
//   openInViewer  -> false, no viewer is started
// desktopFolder is the Desktop folder when it exists, else the home folder.
#include "platform/uiport.h"

#include <cstdio>

namespace platform {

class ConsoleUi : public UiPort {
public:
    // Writes to `out` (stderr by default; tests pass a temporary file).
    explicit ConsoleUi(std::FILE* out = stderr) : out_(out) {}

    void message(const QString& text, const QString& title = QString(),
                 MsgIcon icon = MsgIcon::None) override;
    bool askYesNo(const QString& text, const QString& title = QString()) override;
    bool askOkCancel(const QString& text, const QString& title = QString()) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    QString openFileDialog(const QString& title, const QString& folder,
                           const QString& filter) override;
    QString saveFileDialog(const QString& title, const QString& defaultPath,
                           const QString& filter) override;
    bool openInViewer(const QString& path) override;
    QString desktopFolder() override;

private:
    void say(const QString& line);
    std::FILE* out_;
};

} // namespace platform
