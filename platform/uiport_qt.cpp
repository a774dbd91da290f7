#include "platform/uiport_qt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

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
    return QFileDialog::getOpenFileName(parent_, title, folder, filter);
}

QString QtUi::saveFileDialog(const QString& title, const QString& defaultPath,
                             const QString& filter) {
    return QFileDialog::getSaveFileName(parent_, title, defaultPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool QtUi::openInViewer(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QString QtUi::desktopFolder() { return desktopOrHome(); }

} // namespace platform
