// End to end on the simulated unit: the logs downloaded through the data
// view, the analysis on expertBtn's release, the report read back.
//
// Until the data view hands its downloads to the log decoders, the test runs
// the decoders on the downloaded image itself; the download, the data kind it
// leaves (the image length) and everything after it run as for a user.
#include <QDateTime>
#include <QFile>

#include "common/zone.h"
#include "expert/pdftext.h"

#include "app/expertbutton.h"
#include "dataview/dataviewfixture.h"
#include "logdata/decoders.h"

using namespace dvtest;

namespace {

// 2024-06-01 00:00 in New York (the tests' time zone).
constexpr std::time_t kMidnight = 1717214400;

// A month of half-hours: the power peaks every evening at 18:00, the
// voltage sags every morning at 07:30, the load grows day by day.
std::vector<unitsim::HistRecord> busyHistoryMonth() {
    std::vector<unitsim::HistRecord> out;
    for (int i = 0; i < 30 * 48; ++i) {
        const int pos = i % 48;
        unitsim::HistRecord r;
        r.startUtc = kMidnight + std::time_t(i) * 1800;
        r.maxAmps = 1 + 0.01 * i;
        r.minVolts = pos == 15 ? 100 : 117;
        r.maxVolts = 123;
        r.avgVolts = 120;
        r.maxWatts = 200 + i;
        r.avgWatts = 150 + 0.5 * i + (pos == 36 ? 3000 : 0);
        out.push_back(r);
    }
    return out;
}

class ExpertEndToEnd : public DataViewFixture {
protected:
    void SetUp() override {
        DataViewFixture::SetUp();
        testtables::copyReportFonts(folder);
        report = folder + QStringLiteral("/expert.pdf");
    }
    QString reportText() { return testtables::pdfText(report); }
    // The logs below are laid out in New York's hours.
    testfix::ScopedZone zone{"America/New_York"};
    QString report;
};

} // namespace

TEST_F(ExpertEndToEnd, MonthOfHistory) {
    unitsim::UnitState s = tqState();
    s.histRecords = busyHistoryMonth();
    startUnit(s);
    app::Main& m = openDataView();
    click(m.histDataBtn);
    ASSERT_EQ(m.unit.rawData.size(), 110599);
    if (m.histData.isEmpty()) m.histData = logdata::decodeHistory(m.unit.rawData, m.unit.voltageRating).table;
    ASSERT_EQ(m.histData.size(), core::hist::FieldCount);
    ASSERT_EQ(m.histData[0].size(), 30 * 48 + 1);

    ui.clear();
    ui.saveFileAnswers.push_back(report);
    click(m.expertBtn);
    const auto inputs = ui.callsOf(platform::ScriptedUi::Kind::Input);
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_TRUE(inputs[0].text.contains(QStringLiteral("120V")));
    EXPECT_TRUE(m.analysisPeriod.startsWith(QStringLiteral("06/01/2024 To "))) << m.analysisPeriod.toStdString();

    const QString text = reportText();
    EXPECT_TRUE(text.contains(QStringLiteral("Power usage peaks occur regularly on most days around 18:00.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Voltage minimums occur regularly on most days around 07:30.")));
    // A growing load: the rising findings, not the falling ones.
    for (int slot : {30, 36, 4}) EXPECT_TRUE(text.contains(m.expert.texts[slot].left(45))) << slot;
    for (int slot : {37, 5, 9}) EXPECT_FALSE(m.expert.applies[slot]) << slot;
    EXPECT_FALSE(text.contains(QStringLiteral("no indication")));
}

TEST_F(ExpertEndToEnd, RepeatEventsOfOneKind) {
    unitsim::UnitState s = tqState();
    // An outage on day 0, then repeat surges coming closer together.
    s.tsRecords = {{1, kMidnight + 3600, 0},
                   {160, kMidnight + 7 * 86400, 0},
                   {160, kMidnight + 9 * 86400, 0},
                   {160, kMidnight + 10 * 86400, 0},
                   {32, kMidnight + 10 * 86400 + 600, 0}};
    startUnit(s);
    app::Main& m = openDataView();
    click(m.tsDataBtn);
    ASSERT_FALSE(m.unit.rawData.isEmpty());
    if (m.tsData.isEmpty()) m.tsData = logdata::decodeEventLog(m.unit.rawData, m.unit.voltageRating).table;
    ASSERT_EQ(m.tsData.size(), core::ts::FieldCount);

    ui.clear();
    ui.saveFileAnswers.push_back(report);
    click(m.expertBtn);
    EXPECT_TRUE(ui.callsOf(platform::ScriptedUi::Kind::Input).isEmpty());
    EXPECT_TRUE(m.analysisPeriod.startsWith(QStringLiteral("06/01/2024 To "))) << m.analysisPeriod.toStdString();
    EXPECT_TRUE(m.expert.applies[26]);
    const QString text = reportText();
    EXPECT_TRUE(text.contains(m.expert.texts[26].left(45))) << text.toStdString();
}
