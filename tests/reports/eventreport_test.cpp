// The event report: pages by number of events, grid, columns and values,
// the summary counts and the bar of the event mix, checked from the content
// stream and with the project's PDF check.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "pdf/pdfcheck.h"
#include "platform/uiport.h"
#include "platform/uiport_scripted.h"
#include "reports/eventreport.h"
#include "common/commalocale.h"
#include "reportstest.h"

using namespace reportstest;
using reports::EventCounts;
using reports::EventReportInput;

namespace {

class EventReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadEnglish();
        platform::setUi(&ui);
    }
    void TearDown() override { platform::setUi(nullptr); }

    EventReportInput input(int events, int model = 0) {
        EventReportInput in;
        in.ts = reportstest::events(events);
        in.rowsShown = events;
        in.identity = {QStringLiteral("UNIT-1"), QStringLiteral("1.GB0"), QStringLiteral("0A.1B.2C"), 120, model};
        in.path = dir.filePath(QStringLiteral("events.pdf"));
        in.reportDate = pinnedDate();
        return in;
    }

    QByteArray write(const EventReportInput& in) {
        QString error;
        EXPECT_TRUE(reports::writeEventReport(in, &error)) << error.toStdString();
        const auto check = pdfcheck::checkPdf(in.path);
        EXPECT_TRUE(check.ok) << check.problems.toStdString();
        return readFile(in.path);
    }

    QTemporaryDir dir;
    platform::ScriptedUi ui;
};

// "x y w h re" of a rectangle drawn at (x, y) of height h, as the writer
// writes it on the A4 page.
QByteArray rect(double x, double y, double w, double h) {
    return QStringLiteral("%1 %2 %3 %4 re").arg(x, 0, 'f', 2).arg(842 - y, 0, 'f', 2).arg(w, 0, 'f', 2).arg(-h, 0, 'f', 2).toLatin1();
}

} // namespace

TEST_F(EventReportTest, PagesFollowTheNumberOfEvents) {
    const struct { int events, pages; } cases[] = {{0, 1}, {1, 1}, {64, 1}, {65, 2}, {129, 3}, {512, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(reports::eventReportPages(c.events), c.pages);
        if (c.events == 0) continue;
        const QByteArray file = write(input(c.events));
        EXPECT_EQ(pageCount(file), c.pages) << c.events;
        const auto streams = pageStreams(file);
        ASSERT_EQ(streams.size(), c.pages);
        // The last page holds the rest of the rows; its footer says p of n.
        const int lastRows = c.events - 64 * (c.pages - 1);
        const QByteArray& last = streams.back();
        EXPECT_TRUE(last.contains(QStringLiteral("(%1 of %1) Tj").arg(c.pages).toLatin1()));
        EXPECT_EQ(last.count("\n27.00 "), lastRows + 1) << c.events; // the caption and one date per row
        EXPECT_TRUE(last.contains(QStringLiteral("27.00 %1.00 Td").arg(842 - 158 - 10 * lastRows).toLatin1()));
        EXPECT_FALSE(last.contains(QStringLiteral("27.00 %1.00 Td").arg(842 - 158 - 10 * (lastRows + 1)).toLatin1()));
    }
    // The desktop viewer is asked to open each finished report.
    EXPECT_EQ(ui.callsOf(platform::ScriptedUi::Kind::Viewer).size(), 5);
}

TEST_F(EventReportTest, GridColumnsAndRowValues) {
    EventReportInput in = input(6);
    in.ts = reportstest::events(6, {4, 32, 1, 136, 64, 3}, {96, 7, 0, 132, 5, 12});
    const QByteArray page = pageStreams(write(in)).value(0);
    // Frame, summary frame (first family: 90 high), column separators, grid.
    for (const QByteArray& want : {rect(15, 150, 340, 650), rect(375, 150, 190, 90), QByteArray("75.00 692.00 m\r\n75.00 42.00 l"),
                                   QByteArray("135.00 692.00 m"), QByteArray("292.00 692.00 m"),
                                   QByteArray("[] 0 d\r\n15.50 682.00 m\r\n354.50 682.00 l\r\n0.753 0.753 0.753 RG\r\n0.70 w S"),
                                   QByteArray("[2 2 ] 0 d\r\n15.50 52.00 m\r\n354.50 52.00 l"),
                                   QByteArray("[] 0 d\r\n375.50 612.00 m\r\n564.50 612.00 l")})
        EXPECT_TRUE(page.contains(want)) << want.toStdString();
    EXPECT_EQ(page.count("15.50 "), 64);
    // Column captions and one row of each kind of value.
    for (const char* want : {"27.00 684.00 Td\r\n/F1 9.00 Tf\r\n(Date) Tj", "303.00 684.00 Td\r\n/F1 9.00 Tf\r\n(Value) Tj",
                             "(01/01/24) Tj", "(00:00:00) Tj", "(Under Voltage Record) Tj", "313.00 674.00 Td\r\n/F1 9.00 Tf\r\n(  96) Tj",
                             "(Surge) Tj", "313.00 664.00 Td\r\n/F1 9.00 Tf\r\n() Tj", "(Power Outage) Tj",
                             "(Over Voltage Record \\(2nd\\)) Tj", "313.00 644.00 Td\r\n/F1 9.00 Tf\r\n() Tj",
                             "313.00 634.00 Td\r\n/F1 9.00 Tf\r\n(5) Tj", "147.00 624.00 Td\r\n/F1 9.00 Tf\r\n() Tj",
                             "313.00 624.00 Td\r\n/F1 9.00 Tf\r\n(  12) Tj"})
        EXPECT_TRUE(page.contains(want)) << want;
}

TEST_F(EventReportTest, SummaryCountsAndPercentages) {
    EventReportInput in = input(3);
    in.counts = {1, 0, 0, 0, 0, 7, 0}; // surge, ..., power outage: 12 % and 88 %
    QByteArray page = pageStreams(write(in)).value(0);
    for (const char* want : {"381.00 684.00 Td\r\n/F1 9.00 Tf\r\n(Event) Tj", "(Count) Tj", "(%) Tj", "(Surge) Tj",
                             "491.00 674.00 Td\r\n/F1 9.00 Tf\r\n(1) Tj", "491.00 624.00 Td\r\n/F1 9.00 Tf\r\n(7) Tj",
                             "491.00 604.00 Td\r\n/F1 9.00 Tf\r\n(8) Tj", "(12) Tj", "(88) Tj", "(100) Tj", "(Overload) Tj",
                             "485.00 692.00 m\r\n485.00 602.00 l", "540.00 692.00 m\r\n540.00 602.00 l"})
        EXPECT_TRUE(page.contains(want)) << want;

    // Firmware before the overload counter: no overload row. Second family:
    // five rows in a frame 60 high.
    in.identity.firmwareVersion = QStringLiteral("1.GA9");
    page = pageStreams(write(in)).value(0);
    EXPECT_FALSE(page.contains("(Overload) Tj"));
    in.identity.deviceModel = 1;
    page = pageStreams(write(in)).value(0);
    EXPECT_TRUE(page.contains(rect(375, 150, 190, 60)));
    EXPECT_FALSE(page.contains("(Over Voltage Shutdown) Tj"));
    EXPECT_TRUE(page.contains("381.00 644.00 Td\r\n/F1 9.00 Tf\r\n(Power Outage) Tj"));
    EXPECT_TRUE(page.contains("485.00 692.00 m\r\n485.00 632.00 l"));

    // Data opened from a file: the summary counts the events shown.
    in = input(5);
    in.ts = reportstest::events(5, {32, 160, 1, 8, 200});
    in.counts = {900, 900, 900, 900, 900, 900, 900};
    in.countShownEvents = true;
    in.rowsShown = 3;
    page = pageStreams(write(in)).value(0);
    EXPECT_TRUE(page.contains("491.00 674.00 Td\r\n/F1 9.00 Tf\r\n(2) Tj")); // surge and its repeat
    EXPECT_TRUE(page.contains("491.00 604.00 Td\r\n/F1 9.00 Tf\r\n(3) Tj")); // total of the rows shown
    EXPECT_FALSE(page.contains("(900) Tj"));
}

TEST_F(EventReportTest, BarSegmentsStayInsideTheFrame) {
    struct Case {
        EventCounts counts;
        QList<double> heights; // drawn segments in order, the closing one last
    };
    const QList<Case> cases = {
        {{1, 0, 0, 0, 0, 7, 0}, {66, 484}},             // closing segment of height 0: not drawn
        {{1, 1, 1, 1, 1, 1, 0}, {94, 94, 94, 94, 94, 80}}, // the sixth is cut at 800, no closing one
        {{0, 0, 0, 0, 0, 0, 3}, {550}},                   // overload only: the white closing segment
        {{0, 0, 0, 0, 0, 0, 0}, {}},                      // no events: the empty frame
        {{INT32_MAX, INT32_MAX, 0, 0, 0, 0, INT32_MAX}, {182, 182, 186}},
    };
    for (const Case& c : cases) {
        const auto b = reports::eventBarSegments(c.counts);
        QList<double> drawn;
        for (double h : b.heights)
            if (h > 0) drawn << h;
        if (b.closing > 0) drawn << b.closing;
        EXPECT_EQ(drawn, c.heights);
        EventReportInput in = input(1);
        in.counts = c.counts;
        const QByteArray page = pageStreams(write(in)).value(0);
        EXPECT_TRUE(page.contains(rect(485, 250, 80, 550)));
        double y = 250;
        for (double h : c.heights) {
            EXPECT_TRUE(page.contains(rect(485, y, 80, h))) << y << " " << h;
            y += h;
        }
        EXPECT_LE(y, 800);
        EXPECT_EQ(page.count(" 80.00 -"), 1 + c.heights.size());
    }
}

// Each kind's own share and colour: distinct counts, so a segment drawn for
// another kind shows in its height or its fill. Surge 1, over-voltage
// shutdown 2, record 3, under-voltage record 4, shutdown 5 and power outage
// 6 of 21: 5, 10, 14, 19, 24 and 29 % of 550, the last one cut at the frame.
TEST_F(EventReportTest, EachBarSegmentHasItsKindsShareAndColour) {
    EventReportInput in = input(1);
    in.counts = {1, 2, 3, 4, 5, 6, 0};
    const QByteArray page = pageStreams(write(in)).value(0);
    const struct { double height; const char* fill; } segments[] = {
        {28, "1.000 1.000 0.000 rg"},   // surge: yellow
        {55, "1.000 0.000 0.000 rg"},   // over-voltage shutdown: red
        {77, "1.000 0.502 0.000 rg"},   // over-voltage record: orange
        {104, "0.141 0.573 1.000 rg"},  // under-voltage record: light blue
        {132, "0.000 0.000 1.000 rg"},  // under-voltage shutdown: blue
        {154, "0.000 0.000 0.000 rg"},  // power outage: black
    };
    double y = 250;
    for (const auto& s : segments) {
        SCOPED_TRACE(s.fill);
        const qsizetype at = page.indexOf(rect(485, y, 80, s.height));
        ASSERT_GE(at, 0) << y << " " << s.height;
        const qsizetype fill = page.lastIndexOf(" rg", at);
        ASSERT_GE(fill, 0);
        EXPECT_EQ(page.mid(fill - 17, 20), QByteArray(s.fill));
        y += s.height;
    }
    EXPECT_EQ(y, 800);
}

TEST_F(EventReportTest, AnyEventTableGivesAValidReport) {
    // Every code 0 to 255, extreme and non-finite values and date parts.
    QList<double> codes, values;
    for (int c = 0; c <= 255; ++c) codes << c;
    values << 1e300 << -1e300 << std::numeric_limits<double>::quiet_NaN() << std::numeric_limits<double>::infinity() << 0.5
           << -7 << 65535 << 2.25;
    EventReportInput in = input(256);
    in.ts = reportstest::events(256, codes, values);
    in.ts[core::ts::Year][3] = 1e12;
    in.ts[core::ts::Hour][4] = -5;
    in.counts = {-1, INT32_MIN, 5, 0, 0, 0, INT32_MAX};
    write(in);
    // An empty table, and one without the event dimension: one summary page,
    // no rows, not opened.
    ui.clear();
    for (const core::DataTable& t : {core::DataTable(core::ts::FieldCount), core::DataTable()}) {
        in = input(0);
        in.ts = t;
        const QByteArray file = write(in);
        EXPECT_EQ(pageCount(file), 1);
        EXPECT_FALSE(pageStreams(file).value(0).contains("(01/01/24) Tj"));
    }
    // Events in the table but none shown: the summary page alone.
    in = input(10);
    in.rowsShown = 0;
    EXPECT_FALSE(pageStreams(write(in)).value(0).contains("(01/01/24) Tj"));
    EXPECT_TRUE(ui.callsOf(platform::ScriptedUi::Kind::Viewer).isEmpty());
}

TEST_F(EventReportTest, CommaLocaleWritesTheSameDocument) {
    const EventReportInput in = input(70);
    const QByteArray dot = write(in);
    {
        testfix::CommaCLocale comma;
        const QByteArray again = write(in);
        EXPECT_EQ(again, dot);
    }
}
