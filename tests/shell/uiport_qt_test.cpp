#include "platform/uiport_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Acts on the modal dialog once it is open (the dialogs block in exec()).
void whenModal(std::function<void(QWidget*)> act) {
    auto* t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            t->stop();
            t->deleteLater();
            act(w);
        }
    });
    t->start();
}

void clickBox(QMessageBox::StandardButton which, QString* text = nullptr,
              QString* title = nullptr) {
    whenModal([=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {  // never leave a stray dialog blocking the test
            ADD_FAILURE() << "no message box";
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            return;
        }
        if (text) *text = box->text();
        if (title) *title = box->windowTitle();
        box->button(which)->click();
    });
}

} // namespace

TEST(QtUiPort, ButtonsGiveTheirAnswers) {
    QtUi q;
    QString text, title;
    clickBox(QMessageBox::Ok, &text, &title);
    q.message("Saved.", "Save", MsgIcon::Information);
    EXPECT_EQ(text, QStringLiteral("Saved."));
    EXPECT_EQ(title, QStringLiteral("Save"));

    clickBox(QMessageBox::Yes);
    EXPECT_TRUE(q.askYesNo("Clear?"));
    clickBox(QMessageBox::No);
    EXPECT_FALSE(q.askYesNo("Clear?"));
    clickBox(QMessageBox::Ok);
    EXPECT_TRUE(q.askOkCancel("Overwrite?"));
    clickBox(QMessageBox::Cancel);
    EXPECT_FALSE(q.askOkCancel("Overwrite?"));
}

TEST(QtUiPort, InputBoxTextOrCancel) {
    QtUi q;
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        if (!d) {
            ADD_FAILURE() << "no input box";
            if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
            return;
        }
        EXPECT_EQ(d->textValue(), QStringLiteral("120"));
        d->setTextValue(QStringLiteral("230"));
        d->accept();
    });
    EXPECT_EQ(q.inputBox("Nominal voltage?", "Expert", "120"), std::optional<QString>("230"));
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(q.inputBox("Nominal voltage?", "Expert", "120"), std::nullopt);
}

TEST(QtUiPort, ViewerRefusesWhatIsNoFile) {
    QtUi q;
    EXPECT_FALSE(q.openInViewer(QString()));
    EXPECT_FALSE(q.openInViewer(QStringLiteral("/nonexistent/report.pdf")));
    EXPECT_FALSE(q.openInViewer(QStringLiteral("/tmp")));
    EXPECT_FALSE(q.desktopFolder().isEmpty());
}

// Qt's own save dialog reads a typed name with a double quote as a list of
// quoted names and would save "odd "q.csv" as q.csv. The name is refused with
// a message naming it, the dialog stays open, and the next name is the one
// saved.
TEST(QtUiPort, ASaveNameWithADoubleQuoteIsRefusedNotSplit) {
    QTemporaryDir dir;
    QtUi q;
    QString refusal;
    bool stayedOpen = false;
    whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        auto* edit = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            ADD_FAILURE() << "no file dialog with a name line";
            if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
            return;
        }
        edit->setText(QStringLiteral("odd \"q.csv"));
        // The refusal is a message box over the dialog: read it and close it.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&watch, &refusal] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                watch.stop();
                refusal = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        watch.start();
        QMetaObject::invokeMethod(d, "accept");
        watch.stop();
        stayedOpen = d->isVisible();
        if (!stayedOpen) return;
        edit->setText(QStringLiteral("good.csv"));
        QMetaObject::invokeMethod(d, "accept");
    });
    const QString saved = q.saveFileDialog("Save", dir.filePath("default.csv"), "Comma-Separated (*.csv)");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(refusal, quoteRefusedText(QStringLiteral("odd \"q.csv")));
    EXPECT_EQ(saved, dir.filePath("good.csv"));
}
