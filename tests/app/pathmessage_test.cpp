// The message a failed connection shows, as the window shows it (the Qt UI
// port's message box): it names the device, and its lines break between
// words, never inside a path, whatever the path's length puts at a line's end.
#include "simfixture.h"

#include "platform/uiport_qt.h"
#include "platform/uiport_scripted.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

namespace {

// The lines a label shows: its text broken at its line ends and, where the
// label wraps, where Qt's layout breaks it at the label's width.
QStringList shownLines(const QLabel* label) {
    QStringList out;
    const int width = label->contentsRect().width();
    for (const QString& paragraph : label->text().split(QLatin1Char('\n'))) {
        if (!label->wordWrap() || paragraph.isEmpty()) {
            out << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return out;
}

class PathMessage : public apptest::SimAppFixture {};

} // namespace

TEST_F(PathMessage, AFailedConnectionNamesTheDeviceOnOneLine) {
    // Device paths of every length around a line's end: the usual one, a
    // long name of the cable's own, and folders of growing length before
    // the device's name.
    QStringList paths = {QStringLiteral("/dev/ttyUSB0"),
                         QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")};
    for (int n = 1; n <= 40; n += 3)
        paths << QStringLiteral("/nonexistent/%1/ttyUSB0").arg(QString(n, QLatin1Char('d')));
    ASSERT_FALSE(start().has_value());
    win->show();
    platform::QtUi qt(win.get());
    const platform::ScopedUi shownAsTheWindowShowsThem(qt);
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        setenv("ZBDT_COM1", path.toLocal8Bit().constData(), 1);
        QStringList lines;
        QString text;
        bool seen = false;
        // The box is modal: looked at once it is up, then closed.
        auto* t = new QTimer(win.get());
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, t, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            t->stop();
            seen = true;
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (label) {
                text = label->text();
                lines = shownLines(label);
            }
            box->button(QMessageBox::Ok)->click();
        });
        t->start();
        QTest::mouseClick(win->measBtn, Qt::LeftButton);
        delete t;
        ASSERT_TRUE(seen);
        // The message names the device, and one line holds the whole path.
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        const auto whole = std::count_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(path); });
        EXPECT_GE(whole, 1) << lines.join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(win->measBtn->value());
    }
}
