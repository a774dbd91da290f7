// Numeric editor: change events with new and previous value, limits, typed
// input, the begin-edit event and the date-time form.
#include "controls/cwnumedit.h"
#include "controls/serialday.h"
#include "common/zone.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct Editor {
    CWNumEdit e;
    Editor(double lo, double hi, double v) {
        e.setRange(lo, hi);
        e.setValue(v);
    }
    QString shown() { return e.findChild<QLineEdit*>()->text(); }
};

TEST(CWNumEdit, ChangeGivesNewAndPreviousAlsoForCodeSet) {
    Editor f(130, 160, 150);
    QSignalSpy spy(&f.e, &CWNumEdit::valueChanged);
    f.e.setValue(140);
    f.e.setValue(140); // unchanged: nothing
    f.e.stepBy(2);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toDouble(), 140);
    EXPECT_EQ(spy[0][1].toDouble(), 150);
    EXPECT_EQ(spy[1][0].toDouble(), 142);
    EXPECT_EQ(spy[1][1].toDouble(), 140);
}

TEST(CWNumEdit, NoChangeEventWhileDisabled) {
    Editor f(0, 110, 80);
    QSignalSpy spy(&f.e, &CWNumEdit::valueChanged);
    f.e.setEnabled(false);
    f.e.setValue(95);
    f.e.setEnabled(true);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(f.e.value(), 95);
    EXPECT_EQ(f.shown(), QStringLiteral("95"));
}

TEST(CWNumEdit, HandlerMayReplaceTheValue) {
    // A step rule: 155 after 150 becomes 160; the replacement runs the
    // handler again with the new pair.
    Editor f(135, 160, 150);
    f.e.setIncrement(5);
    QList<QPair<double, double>> seen;
    QObject::connect(&f.e, &CWNumEdit::valueChanged, [&](double now, double before) {
        seen.append({now, before});
        if (now == 155 && before == 150) f.e.setValue(160);
    });
    f.e.stepBy(1);
    EXPECT_EQ(f.e.value(), 160);
    EXPECT_EQ(seen, (QList<QPair<double, double>>{{155, 150}, {160, 155}}));
}

TEST(CWNumEdit, ValuesAndLimitsAreClampedOnlyWhenTheRangeHolds) {
    Editor f(130, 160, 150);
    f.e.setValue(500);
    EXPECT_EQ(f.e.value(), 160);
    f.e.setValue(-1);
    EXPECT_EQ(f.e.value(), 130);
    f.e.setValue(std::numeric_limits<double>::quiet_NaN()); // no number: kept
    EXPECT_EQ(f.e.value(), 130);

    // A limit moved past the value pulls it along, with an event.
    QSignalSpy spy(&f.e, &CWNumEdit::valueChanged);
    f.e.setMinimum(145);
    EXPECT_EQ(f.e.value(), 145);
    EXPECT_EQ(spy.count(), 1);

    // Limits changed one at a time from a 120 V to a 240 V range: the value
    // is left alone while the minimum lies above the maximum.
    Editor g(250, 280, 260);
    g.e.setMaximum(160);
    EXPECT_EQ(g.e.value(), 260);
    g.e.setMinimum(130);
    EXPECT_EQ(g.e.value(), 160);
}

TEST(CWNumEdit, FormatsAndParsesTypedText) {
    Editor f(0, 110, 0);
    f.e.setFormat(QStringLiteral("###."));
    EXPECT_EQ(f.shown(), QStringLiteral("0")); // never an empty box
    f.e.setValue(105);
    EXPECT_EQ(f.shown(), QStringLiteral("105"));

    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {{"95", true, 95}, {" 7.5 ", true, 7.5}, {"-3", true, -3},
                          {"", false, 0},   {"1e5", false, 0},    {"12abc", false, 0}};
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(f.e.valueForText(QString::fromLatin1(c.text), &v), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(CWNumEdit, TypingStartsAnEditOnceAndEnterCommits) {
    Editor f(2, 40, 25);
    f.e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.e));
    f.e.setFocus();
    QSignalSpy started(&f.e, &CWNumEdit::editStarted);
    QSignalSpy changed(&f.e, &CWNumEdit::valueChanged);
    QLineEdit* le = f.e.findChild<QLineEdit*>();
    le->selectAll();
    QTest::keyClicks(le, QStringLiteral("33"));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(changed.count(), 0); // nothing taken before Enter
    QTest::keyClick(&f.e, Qt::Key_Return);
    EXPECT_EQ(f.e.value(), 33);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].toDouble(), 25);

    // Text that is no number puts the value back.
    le->selectAll();
    QTest::keyClicks(le, QStringLiteral("--"));
    QTest::keyClick(&f.e, Qt::Key_Return);
    EXPECT_EQ(f.e.value(), 33);
    EXPECT_EQ(le->text(), QStringLiteral("33"));
}

TEST(CWNumEdit, DateTimeFormShowsAndStepsSeconds) {
    const double lo = controls::dateTimeToSerialDay(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    const double hi = controls::dateTimeToSerialDay(QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)));
    CWNumEdit e;
    e.setDateTimeMode(true);
    e.setRange(lo, hi);
    const double t = controls::dateTimeToSerialDay(QDateTime(QDate(2019, 2, 28), QTime(15, 5, 9)));
    e.setValue(t);
    QLineEdit* le = e.findChild<QLineEdit*>();
    EXPECT_EQ(le->text(), QStringLiteral("02/28/19 15:05:09"));

    QSignalSpy started(&e, &CWNumEdit::editStarted);
    e.stepBy(1);
    EXPECT_EQ(le->text(), QStringLiteral("02/28/19 15:05:10"));
    e.stepBy(-2);
    EXPECT_EQ(le->text(), QStringLiteral("02/28/19 15:05:08"));
    EXPECT_EQ(started.count(), 1);
    QTest::keyClick(&e, Qt::Key_PageUp);
    EXPECT_EQ(le->text(), QStringLiteral("02/28/19 15:06:08"));

    // A value set by code settles the edit: the next step starts a new one.
    e.setValue(t);
    e.stepBy(1);
    EXPECT_EQ(started.count(), 2);

    // 3600 one-second steps land exactly on the hour (no drift).
    e.setValue(controls::dateTimeToSerialDay(QDateTime(QDate(2024, 2, 5), QTime(12, 0))));
    for (int i = 0; i < 3600; ++i) e.stepBy(1);
    EXPECT_EQ(le->text(), QStringLiteral("02/05/24 13:00:00"));

    double v = 0;
    ASSERT_TRUE(e.valueForText(QStringLiteral("12/31/99 23:59:59"), &v));
    EXPECT_EQ(v, hi);
    EXPECT_FALSE(e.valueForText(QStringLiteral("02/30/19 10:00:00"), &v));
    EXPECT_FALSE(e.valueForText(QStringLiteral("02/28/19 25:00:00"), &v));

    // Range limits hold for stepping.
    e.setValue(hi);
    e.stepBy(1);
    EXPECT_EQ(e.value(), hi);
}

// The hour the clocks skip in spring: typed, it is no time (as 02/30 is no
// date); its edges and the repeated autumn hour are times. A value that
// falls in the skipped hour all the same (a clock read with today's offset,
// a step) is shown as it stands, never as an empty box.
TEST(CWNumEdit, DateTimeFormRefusesTheSkippedHourAndStillShowsAValueInIt) {
    struct Case { const char* zone; const char* text; bool taken; };
    const Case cases[] = {
        {"Europe/Berlin", "03/29/26 02:30:00", false},
        {"Europe/Berlin", "03/29/26 02:00:00", false},
        {"Europe/Berlin", "03/29/26 02:59:59", false},
        {"Europe/Berlin", "03/29/26 01:59:59", true},
        {"Europe/Berlin", "03/29/26 03:00:00", true},
        {"Europe/Berlin", "10/25/26 02:30:00", true},
        {"America/New_York", "03/08/26 02:30:00", false},
        {"America/New_York", "03/08/2026 2:15", false},
        {"America/New_York", "03/08/26 03:00:00", true},
        {"America/New_York", "11/01/26 01:30:00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        const testfix::ScopedZone zone(c.zone);
        Editor f(controls::serialDay(QDate(2000, 1, 1), QTime(0, 0)),
                 controls::serialDay(QDate(2099, 12, 31), QTime(23, 59, 59)), 46000);
        f.e.setDateTimeMode(true);
        const QString before = f.shown();
        double v = 0;
        EXPECT_EQ(f.e.valueForText(QString::fromLatin1(c.text), &v), c.taken);
        QLineEdit* le = f.e.findChild<QLineEdit*>();
        le->selectAll();
        QTest::keyClicks(le, QString::fromLatin1(c.text));
        QTest::keyClick(&f.e, Qt::Key_Return);
        if (c.taken) EXPECT_EQ(f.shown(), QString::fromLatin1(c.text));
        else EXPECT_EQ(f.shown(), before);
        if (c.taken) EXPECT_NE(f.e.value(), 46000);
        else EXPECT_EQ(f.e.value(), 46000);
    }
    const testfix::ScopedZone zone("Europe/Berlin");
    Editor f(0, 100000, 0);
    f.e.setDateTimeMode(true);
    f.e.setValue(controls::serialDay(QDate(2026, 3, 29), QTime(1, 59, 59)));
    f.e.stepBy(1);
    EXPECT_EQ(f.shown(), QStringLiteral("03/29/26 02:00:00"));
    f.e.setValue(controls::serialDay(QDate(2026, 3, 29), QTime(2, 30)));
    EXPECT_EQ(f.shown(), QStringLiteral("03/29/26 02:30:00"));
}

TEST(SerialDay, KnownDatesAndRoundTrips) {
    struct Case { double serial; QDateTime dt; };
    const Case cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2, QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {36526, QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
        {43524.5, QDateTime(QDate(2019, 2, 28), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controls::serialDayToDateTime(c.serial), c.dt) << c.serial;
        EXPECT_DOUBLE_EQ(controls::dateTimeToSerialDay(c.dt), c.serial) << c.serial;
    }
    // Local time on the day clocks go forward (New York, pinned by the tests).
    const QDateTime dst(QDate(2024, 3, 10), QTime(3, 30));
    EXPECT_EQ(controls::serialDayToDateTime(controls::dateTimeToSerialDay(dst)), dst);
    // Rounding to the millisecond carries into the next day.
    EXPECT_EQ(controls::serialDayToDateTime(36526 - 1e-10), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    // No date for values that have none.
    EXPECT_FALSE(controls::serialDayToDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(controls::serialDayToDateTime(1e12).isValid());
    EXPECT_TRUE(controls::formatSerialDay(1e12).isEmpty());
    EXPECT_EQ(controls::formatSerialDay(45327 + (12 * 3600 + 34 * 60 + 56) / 86400.0),
              QStringLiteral("02/05/24 12:34:56"));
}

} // namespace
