#include "platform/uiport_qt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

// A message box's text with its lines broken at blanks only. Qt breaks a
// long line after a slash as well ("/dev/" at a line's end, "ttyUSB0" on the
// next), which splits a device or file name; here each line is filled with
// whole words up to the width a message takes on the box's screen (a word
// longer than that has a line of its own), and the text is never laid out
// narrower than its longest line, so Qt has nothing left to break.
void setTextUnbroken(QMessageBox& box, const QString& text) {
    box.setText(text);
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) return;
    const QScreen* screen = box.screen();
    const int across = screen ? screen->availableGeometry().width() : 800;
    const qreal room = std::max(200, std::min(across / 2, 500) - 60);
    const QFontMetricsF fm(label->font());
    QStringList lines;
    qreal widest = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        bool first = true;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString longer = first ? word : line + QLatin1Char(' ') + word;
            if (!first && fm.horizontalAdvance(longer) > room) {
                widest = std::max(widest, fm.horizontalAdvance(line));
                lines << line;
                line = word;
            } else {
                line = longer;
            }
            first = false;
        }
        widest = std::max(widest, fm.horizontalAdvance(line));
        lines << line;
    }
    box.setText(lines.join(QLatin1Char('\n')));
    label->setMinimumWidth(int(std::ceil(widest)) + 1);
}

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
            QMessageBox box(QMessageBox::Warning, windowTitle(), QString(), QMessageBox::Ok, this);
            setTextUnbroken(box, quoteRefusedText(edit->text()));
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
    setTextUnbroken(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtUi::askYesNo(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, titleOr(title), QString(),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    setTextUnbroken(box, text);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool QtUi::askOkCancel(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, titleOr(title), QString(),
                    QMessageBox::Ok | QMessageBox::Cancel, parent_);
    setTextUnbroken(box, text);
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
    const QString file = QFileInfo(path).absoluteFilePath();
    // The desktop's opener, with the file as its one argument. It ends at
    // once, with a status other than 0, when no program is set up to show
    // the file; where it hands the file on it ends with 0, and without a
    // desktop of its own it runs the viewer and waits for it to close.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    auto* p = new QProcess;
    p->setProgram(opener);
    p->setArguments({file});
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    QEventLoop wait;
    QObject::connect(p, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(p, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) wait.quit();
    });
    QTimer::singleShot(openerWaitMs_, &wait, &QEventLoop::quit);
    p->start();
    // The window keeps painting meanwhile; clicks wait until this is known.
    if (p->state() != QProcess::NotRunning) wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (p->state() == QProcess::NotRunning) {
        const bool shown = p->error() != QProcess::FailedToStart && p->exitStatus() == QProcess::NormalExit &&
                           p->exitCode() == 0;
        delete p;
        return shown;
    }
    // Still running: the viewer is up. Should the opener fail after all, the
    // user is told then; the opener is never ended by this program, so a
    // viewer it waits for outlives the window.
    QPointer<QWidget> parent = parent_;
    QObject::connect(p, &QProcess::finished, p, [p, file, parent](int code, QProcess::ExitStatus status) {
        p->deleteLater();
        if (status == QProcess::NormalExit && code == 0) return;
        auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(),
                                    QString(), QMessageBox::Ok, parent);
        setTextUnbroken(*box, notShownText(file));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    return true;
}

QString QtUi::desktopFolder() { return desktopOrHome(); }

} // namespace platform
