// The settings summary byte for byte for both families, and its save.
#include "savetest.h"

#include "reports/settingssummary.h"

using namespace reports;
using savetest::SaveFixture;

namespace {

// First-family input. Voltages print with a V suffix, so a zero cutoff prints as 0V, and the
// overload record prints with A. The title line depends on deviceModel and the chart line on
// internalChartOnText.
SettingsSummaryInput firstFamily() {
    SettingsSummaryInput in;
    in.id = savetest::unitIdentity();
    in.id.voltageRating = 240;
    in.ovCutoff = 280;
    in.ovRecord = 270;
    in.ovRestore = 260;
    in.uvRestore = 210;
    in.uvRecord = 200;
    in.uvCutoff = 0;
    in.overloadRecord = 12.5;
    in.autoTx = true;
    in.internalChartOnText = QStringLiteral("E98");
    in.gndDetect = true;
    in.olShutdown = false;
    in.powerFailHold = true;
    return in;
}

} // namespace

TEST_F(SaveFixture, FirstFamilySummaryBytes) {
    // In the comma locale the overload amps come out as 12,5, because the summary uses the PC's
    // own number form rather than the table's dot rule.
    core::setNumLocale(core::NumLocale::comma());
    QByteArray expected =
        "Tessora E156\r\n"
        "03/07/2026 09:05:04\r\n"
        "ID: SIMULATED \r\n"
        "E22: 1.KD1\r\n"
        "E199: 4.4\r\n"
        "E23: 0A.41.FF\r\n"
        "E136: 240V\r\n"
        "E158: 280V\r\n"
        "E159: 270V\r\n"
        "E160: 260V\r\n"
        "E161: 210V\r\n"
        "E162: 200V\r\n"
        "E163: 0V\r\n"
        "E164: 12,5A\r\n"       // the PC's own number form: no dot rule here
        "E92: True\r\n"
        "E96\r\n"
        "E165: True\r\n"
        "E204: False\r\n"
        "E209: True\r\n";
    // ansiLines joins the summary lines with a CRLF after each one, including the last.
    EXPECT_EQ(ansiLines(settingsSummaryLines(firstFamily(), clock.t)), expected);

    // The chart line reads entry 98 when the pressed caption holds entry 157.
    SettingsSummaryInput in = firstFamily();
    // Index 15 is the chart line. It reads E96 when the caption does not hold E157 and E98 when
    // E157 appears anywhere in it.
    in.internalChartOnText = QStringLiteral("xE157x");
    EXPECT_EQ(settingsSummaryLines(in, clock.t)[15], QStringLiteral("E98"));
}

TEST_F(SaveFixture, SecondFamilySummaryLines) {
    SettingsSummaryInput in;
    in.deviceModel = 1;
    in.id = {QStringLiteral("VantrelZQM"), QStringLiteral("1*14"), QStringLiteral("0A.41.FF"), 240};
    in.ovCutoff = 280;
    in.autoTx = false;
    // With the wiring hidden there are 14 lines, ending with the auto-transmit line. With it
    // shown, a 15th line names the Wye or Center Tap arrangement.
    struct Case { bool shown; bool wye; int lines; const char* last; };
    const Case cases[] = {
        {false, false, 14, "E92: False"},
        {true, true, 15, "120/208 Wye"},
        {true, false, 15, "120/240 Center Tap"},
    };
    for (const Case& c : cases) {
        in.wiringShown = c.shown;
        in.wiringWye = c.wye;
        const QStringList lines = settingsSummaryLines(in, clock.t);
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0], QStringLiteral("Vantrel E156"));
        EXPECT_EQ(lines[6], QStringLiteral("E136: 240V"));
        EXPECT_EQ(lines[7], QStringLiteral("E158: 280V"));
        EXPECT_EQ(lines.last(), QLatin1String(c.last));
    }
}

// The dialog's suggested name drops the / and : from the user ID, writes the date with dashes and
// the time with dots, and ends in .txt. The answered name is used exactly as typed.
TEST_F(SaveFixture, SummarySaveTakesTheNameAsTyped) {
    SettingsSummaryInput in = firstFamily();
    in.id.userId = QStringLiteral("Lab/Rack:3");
    answer(QStringLiteral("summary"));   // no extension is added
    EXPECT_EQ(saveSettingsSummary(in), SaveResult::Saved);
    EXPECT_EQ(savetest::readAll(path(QStringLiteral("summary"))),
              ansiLines(settingsSummaryLines(in, clock.t)));
    const auto dialog = ui.callsOf(platform::ScriptedUi::Kind::SaveFile)[0];
    EXPECT_EQ(dialog.extra, path(QStringLiteral("LabRack3 E156 03-07-2026 09.05.04.txt")));
    EXPECT_EQ(dialog.filter, QStringLiteral("Text Documents (*.txt)"));
}
