#include "platform/uiport_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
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

// The desktop's opener decides whether a finished file is shown: one that
// ends with a failure (no program is set up for the file) or is killed means
// no viewer; one that ends with 0 handed the file on; one still running after
// the wait runs the viewer itself, and when it fails after all the user is
// told where the file is. The opener gets the file as its one argument.
TEST(QtUiPort, ViewerIsShownOnlyWhenTheDesktopsOpenerStartsOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report one.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.3\n");
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit() + ":/usr/bin:/bin");
    const QString log = dir.filePath(QStringLiteral("opened"));
    // A new file each time: an opener still running keeps reading its own.
    const auto opener = [&](const QByteArray& body) {
        QFile f(dir.filePath(QStringLiteral("xdg-open")));
        f.remove();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s|' \"$@\" >> '" + log.toLocal8Bit() + "'\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const auto opened = [&] {
        QFile f(log);
        const QByteArray got = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.remove();
        return got;
    };
    // An opener that runs until the test lets it end (as one that shows the
    // file itself until the viewer is closed).
    const auto held = [&](const QString& release) {
        return "while [ ! -e '" + release.toLocal8Bit() + "' ]; do sleep 0.02; done; ";
    };

    QtUi q;
    q.setOpenerWait(60000);  // answered as soon as the opener ends
    for (const auto& [body, shown] : {std::pair{"exit 3", false}, {"exit 0", true}, {"kill -9 $$", false}}) {
        SCOPED_TRACE(body);
        opener(body);
        EXPECT_EQ(q.openInViewer(pdf), shown);
        EXPECT_EQ(opened(), pdf.toLocal8Bit() + "|");
    }

    q.setOpenerWait(100);
    for (const bool failsLater : {false, true}) {
        SCOPED_TRACE(failsLater ? "fails later" : "viewer closed");
        const QString release = dir.filePath(failsLater ? QStringLiteral("fail") : QStringLiteral("close"));
        opener(held(release) + (failsLater ? "exit 3" : "exit 0"));
        EXPECT_TRUE(q.openInViewer(pdf));
        for (QDeadlineTimer started(30000); QFileInfo(log).size() == 0 && !started.hasExpired();)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(opened(), pdf.toLocal8Bit() + "|");
        QFile(release).open(QIODevice::WriteOnly);
        // Only a failure is told: wait for the message box or, for an opener
        // that ends well, long enough for a message to have shown.
        QMessageBox* box = nullptr;
        QDeadlineTimer deadline(failsLater ? 30000 : 1000);
        while (!box && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        }
        EXPECT_EQ(box != nullptr, failsLater);
        if (!box) continue;
        EXPECT_TRUE(box->text().contains(pdf)) << box->text().toStdString();
        box->close();
    }
    qputenv("PATH", oldPath);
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
    // The refusal as written, its lines broken at blanks where the box needs.
    EXPECT_EQ(refusal.simplified(), quoteRefusedText(QStringLiteral("odd \"q.csv")).simplified());
    EXPECT_TRUE(refusal.contains(QStringLiteral("\nodd \"q.csv\n"))) << refusal.toStdString();
    EXPECT_EQ(saved, dir.filePath("good.csv"));
}
