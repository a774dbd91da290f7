#include "platform/uiport_qt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

// Qt's own file dialog reads a name holding a double quote as a list of
// quoted names ("a" "b") and saves or opens one of them, a file the user
// never named. Such a name is refused with a message and the dialog stays
// open for another. (A platform's native dialog has no such line and takes
// the name as typed.)
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit && edit->isVisible() && edit->text().contains(QLatin1Char('"'))) {
            QMessageBox box(QMessageBox::Warning, windowTitle(), quoteRefusedText(edit->text()),
                            QMessageBox::Ok, this);
            box.exec();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

QString quoteRefusedText(const QString& name) {
    return QStringLiteral("A file name cannot hold a double quote (\") here:\n%1\n\nPlease type another name.")
        .arg(name);
}

QString QtUi::titleOr(const QString& title) const {
    if (!title.isEmpty()) return title;
    if (parent_ && !parent_->windowTitle().isEmpty()) return parent_->windowTitle();
    return QCoreApplication::applicationName();
}

void QtUi::message(const QString& text, const QString& title, MsgIcon icon) {
    QMessageBox box(parent_);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setWindowTitle(titleOr(title));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtUi::askYesNo(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, titleOr(title), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool QtUi::askOkCancel(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, titleOr(title), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> QtUi::inputBox(const QString& prompt, const QString& title,
                                      const QString& defaultText) {
    bool ok = false;
    const QString s = QInputDialog::getText(parent_, titleOr(title), prompt, QLineEdit::Normal,
                                            defaultText, &ok);
    if (!ok) return std::nullopt;
    return s;
}

QString QtUi::openFileDialog(const QString& title, const QString& folder, const QString& filter) {
    FileDialog dialog(parent_, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString QtUi::saveFileDialog(const QString& title, const QString& defaultPath,
                             const QString& filter) {
    FileDialog dialog(parent_, title, defaultPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

bool QtUi::openInViewer(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QString QtUi::desktopFolder() { return desktopOrHome(); }

} // namespace platform
