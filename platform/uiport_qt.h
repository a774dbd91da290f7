#pragma once
// The UI port of the window: Qt message boxes, prompts, the input box and
// file dialogs, the desktop's opener for finished files.
#include "platform/uiport.h"

#include <QPointer>
#include <QWidget>

namespace platform {

// The file dialogs' message for a name holding a double quote.
QString quoteRefusedText(const QString& name);

class QtUi : public UiPort {
public:
    // Dialogs are shown over `parent` (may be null).
    explicit QtUi(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(const QString& text, const QString& title = QString(),
                 MsgIcon icon = MsgIcon::None) override;
    bool askYesNo(const QString& text, const QString& title = QString()) override;
    bool askOkCancel(const QString& text, const QString& title = QString()) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    // A name holding a double quote is refused in either file dialog
    // (quoteRefusedText): Qt's own dialog would split it into other names.
    QString openFileDialog(const QString& title, const QString& folder,
                           const QString& filter) override;
    // The program asks its own overwrite question where one is due, so the
    // save dialog never asks a second time.
    QString saveFileDialog(const QString& title, const QString& defaultPath,
                           const QString& filter) override;
    // The desktop's opener (xdg-open through QDesktopServices), never a shell line.
    bool openInViewer(const QString& path) override;
    QString desktopFolder() override;

private:
    QString titleOr(const QString& title) const;
    QPointer<QWidget> parent_;
};

} // namespace platform
