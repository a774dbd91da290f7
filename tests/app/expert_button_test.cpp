// The Expert Analysis button on the window: release only, the data kind by
// the controls shown, the nominal voltage prompt, the report file and what it
// says for a month of history and for an event log.
#include <gtest/gtest.h>

#include <QFile>

#include "expert/pdftext.h"

#include "app/appfixture.h"
#include "app/expertbutton.h"
#include "expert/tables.h"

using namespace testtables;
using Kind = platform::ScriptedUi::Kind;

namespace {

class ExpertButton : public apptest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        testtables::copyReportFonts(folder);
        ASSERT_FALSE(start().has_value());
        win->unit.voltageRating = 120; // as a file reader or the connection sets it
        report = folder + QStringLiteral("/report.pdf");
    }
    // The data view of the first family, tables opened from files.
    void showDataView() {
        for (QWidget* w : {static_cast<QWidget*>(win->CH1togBtn), static_cast<QWidget*>(win->vlnChartBtn)}) w->hide();
        win->histDataBtn->show();
        win->tsDataBtn->show();
    }
    void release() {
        win->expertBtn->setValue(true);
        win->expertBtn->setValue(false);
    }
    QString reportText() { return testtables::pdfText(report); }
    QString report;
};

// A month of history: the power peaks every evening at 18:00, the voltage
// sags every morning at 07:30, the load grows from day to day.
core::DataTable busyMonth() {
    return history(30 * 48, [](int r) {
        Rec v;
        v.maxA = 1 + 0.01 * r;
        v.maxP = 150 + r;
        v.avgP = 100 + 0.5 * r + (r % 48 == 36 ? 3000 : 0);
        if (r % 48 == 15) v.minV = 100;
        return v;
    });
}

} // namespace

TEST_F(ExpertButton, HistoryMonthGivesItsFindingsAndTimesOfDay) {
    showDataView();
    win->histData = busyMonth();
    ui.saveFileAnswers.push_back(report);
    win->expertBtn->setValue(true);
    EXPECT_TRUE(ui.calls.isEmpty()) << "the press does nothing";
    win->expertBtn->setValue(false);

    const auto inputs = ui.callsOf(Kind::Input);
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_TRUE(inputs[0].text.contains(QStringLiteral("nominal line voltage of 120V")));
    EXPECT_EQ(win->analysisPeriod, QStringLiteral("07/01/2018 To 07/31/2018"));
    for (int slot : {30, 4, 31, 36, 32, 53, 54}) EXPECT_TRUE(win->expert.applies[slot]) << slot;
    for (int slot : {5, 9, 37, 18, 19}) EXPECT_FALSE(win->expert.applies[slot]) << slot;

    ASSERT_TRUE(QFile::exists(report));
    EXPECT_EQ(ui.callsOf(Kind::Viewer).size(), 1);
    const QString text = reportText();
    EXPECT_TRUE(text.contains(QStringLiteral("Power usage peaks occur regularly on most days around 18:00.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Voltage minimums occur regularly on most days around 07:30.")));
    EXPECT_TRUE(text.contains(win->expert.texts[30].left(40)));
    EXPECT_TRUE(text.contains(QStringLiteral("07/01/2018 To 07/31/2018")));
    EXPECT_FALSE(text.contains(QStringLiteral("no indication")));

    // A second run gives the same texts: the times never pile up.
    const QStringList first = win->expert.texts;
    ui.saveFileAnswers.push_back(report);
    ui.okCancelAnswers.push_back(true); // replace the report
    release();
    EXPECT_EQ(win->expert.texts, first);
}

TEST_F(ExpertButton, EventLogOfRepeatEvents) {
    showDataView();
    const QDateTime t0(QDate(2021, 2, 1), QTime(9, 0));
    win->tsData = events({{t0, 2}, {t0.addDays(7), 160}, {t0.addDays(9), 160}, {t0.addDays(10), 160}, {t0.addDays(10).addSecs(60), 1}});
    ui.saveFileAnswers.push_back(report);
    release();
    EXPECT_TRUE(ui.callsOf(Kind::Input).isEmpty()) << "events need no nominal voltage";
    EXPECT_TRUE(win->expert.applies[26]);
    EXPECT_TRUE(win->analysisPeriod.startsWith(QStringLiteral("02/01/2021 To ")));
    EXPECT_TRUE(reportText().contains(win->expert.texts[26].left(40)));
}

TEST_F(ExpertButton, NothingToAnalyse) {
    // Scope view: marks cleared, lead texts set, no dialog.
    win->expert.applies[7] = true;
    win->CH1togBtn->show();
    release();
    EXPECT_TRUE(ui.calls.isEmpty());
    EXPECT_FALSE(win->expert.applies[7]);
    EXPECT_EQ(win->expert.texts[53], expert::kPowerPeakLead);
    // Data view with nothing loaded: no dialog either.
    showDataView();
    release();
    EXPECT_TRUE(ui.calls.isEmpty());
}

TEST_F(ExpertButton, CouldNotRunAndCancel) {
    // Chart traces shown but no sample taken: the report says the analysis
    // could not run.
    win->CH1togBtn->hide();
    win->vlnChartBtn->show();
    core::ChartData live;
    live.table = core::DataTable(core::ChartData::FieldCount);
    addOpenSample(live);
    win->chartData = live;
    ui.saveFileAnswers.push_back(report);
    release();
    const QString text = reportText();
    EXPECT_TRUE(text.contains(QStringLiteral("00. The analysis could not be run"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("no indication")));
    // Cancel at the save dialog: nothing written, nothing said.
    QFile::remove(report);
    ui.clear();
    release();
    EXPECT_FALSE(QFile::exists(report));
    EXPECT_TRUE(ui.messages().isEmpty());
}
