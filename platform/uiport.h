#pragma once
// The one interface through which the program talks to the user outside its
// own controls: message boxes, prompts, the input box, file dialogs, opening a
// finished file in its viewer and the Desktop folder. Three implementations:
// Qt dialogs for the window, a non-blocking one for the command line
// (messages to stderr), and a scripted one for tests.
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

enum class MsgIcon { None, Information, Warning, Critical, Question };

class UiPort {
public:
    virtual ~UiPort() = default;
    // A message box with an OK button.
    virtual void message(const QString& text, const QString& title = QString(),
                         MsgIcon icon = MsgIcon::None) = 0;
    // Yes/No prompt: true for Yes.
    virtual bool askYesNo(const QString& text, const QString& title = QString()) = 0;
    // OK/Cancel prompt: true for OK.
    virtual bool askOkCancel(const QString& text, const QString& title = QString()) = 0;
    // The input box: the text typed, or nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
    // File dialogs: the chosen path, or an empty string when cancelled.
    // `filter` uses Qt's form, e.g. "Data files (*.dat);;All files (*)".
    virtual QString openFileDialog(const QString& title, const QString& folder,
                                   const QString& filter) = 0;
    virtual QString saveFileDialog(const QString& title, const QString& defaultPath,
                                   const QString& filter) = 0;
    // Opens a finished file in the desktop's viewer (argument list, never a
    // shell line). False when no viewer could be started.
    virtual bool openInViewer(const QString& path) = 0;
    // The user's Desktop folder (the home folder when there is none).
    virtual QString desktopFolder() = 0;
};

// The port in use. Starts as the command-line port until the window installs
// the Qt one; tests install a scripted one. Never null.
UiPort& ui();
void setUi(UiPort* port); // nullptr restores the command-line port

// What the user is told when a finished file was written but no viewer could
// be started to show it: where the file is, so it can be opened by hand.
QString notShownText(const QString& path);

// The Desktop folder when it exists, else the home folder. Shared by the
// ports (here, so the command-line port needs nothing of the Qt one).
QString desktopOrHome();

} // namespace platform
