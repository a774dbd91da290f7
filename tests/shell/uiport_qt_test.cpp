#include "platform/uiport_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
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
