// First family (115200 baud) queries and commands against the simulated unit:
// what reaches the wire and what the tool decodes.
#include "common/wrotenothing.h"
#include "devicetest.h"
#include "common/commalocale.h"
#include "core/numfmt.h"
#include "link/commands.h"
#include "link/measurements.h"
#include "link/outlets.h"
#include "link/settingsquery.h"

using namespace link;
using devtest::E;
using unitsim::FaultKind;

namespace {

class FirstFamily : public devtest::SimUnit {
protected:
    // Runs the base setup first, then seeds the simulated unit's state; tests that need other
    // values change cfg.state before start() and use sim->update once the unit is running.
    void SetUp() override {
        SimUnit::SetUp();
        auto& s = cfg.state;
        s.lineVolts = 121.5;
        s.amps = 1.5;
        s.watts = 152;
        s.neutralGroundVolts = 0.5;
        s.frequency = 60;
        s.powerFactor = 0.5;
        s.pfLetter = 'C';
        // With 121.5 V on the line this peak gives a crest factor of 171.84375 / 121.5 = 1.41435,
        // which the tool keeps to three decimals as 1.414.
        s.peakVolts = 171.84375; // 10998 / 64
        s.energyKwh = 12.5;
        // With the meter view shown, decoded readings reach the meter labels and a failed read
        // counts as a link failure; later tests turn this off to show the opposite.
        view.modes.meter = true;
    }
};

// The line-neutral query g4 goes out twice: once for its own meter and again just before the
// crest-factor query g7, which divides by a fresh line voltage.
TEST_F(FirstFamily, FullCycleSendsEveryQueryInOrderAndDecodes) {
    // The PC five hours behind UTC; the count began at 22:13:20 11/14/2023 UTC.
    devtest::FixedClock pc;
    pc.local = devtest::at(2024, 6, 1, 12, 0, 0);
    // The PC is five hours west of UTC, so UTC times from the unit are shown five hours earlier.
    pc.westHours = 5;
    link::setWallClock(&pc);
    // The unit reports when its energy count began in UTC seconds; the label below shows it in PC
    // local time.
    cfg.state.energyStartUtc = 1700000000;
    start();
    ASSERT_TRUE(getMeasurements(dev));
    const std::vector<std::string> want = {"g4", "g6", "g8", "g5", "g;", "g:", "g4", "g7", "g>",
                                           "g@", "g?", "gA", "gB", "gC", "g_", "g9"};
    EXPECT_EQ(commandNames(), want);
    // Every command went out as one write of its own.
    for (const auto& c : chunks()) EXPECT_EQ(c.size(), 2u) << c;
    // A 10 ms pause after each of the first six reads.
    EXPECT_GE(gapMs("g4", "g7"), 6 * 10);
    EXPECT_FLOAT_EQ(unit.vlnRms, 121.5f);
    EXPECT_FLOAT_EQ(unit.iRms, 1.5f);
    EXPECT_FLOAT_EQ(unit.pAvg, 152.0f);
    EXPECT_FLOAT_EQ(unit.vngRms, 0.5f);
    EXPECT_FLOAT_EQ(unit.lineFrequency, 60.0f);
    EXPECT_FLOAT_EQ(unit.powerFactor, 0.5f);
    // EXPECT_FLOAT_EQ against 1.414f passes only because the ratio 1.41435 was rounded to three
    // decimals.
    EXPECT_FLOAT_EQ(unit.crestFactor, 1.414f);
    EXPECT_NEAR(unit.energyKwh, 12.5, 0.0001);
    // SetUp sets none of these counters, so they are the simulator's own starting counts.
    EXPECT_EQ(unit.powerOffCount, 3);
    EXPECT_EQ(unit.surgeCount, 5);
    EXPECT_EQ(unit.overloadCount, 1);
    // Shown on the meters.
    EXPECT_EQ(view.meter(Meter::Vln).label, "121.50 V");
    // A power factor shows three decimals, unlike the two-decimal voltage above.
    EXPECT_EQ(view.meter(Meter::Pf).label, "0.500 PF");
    EXPECT_EQ(view.pfToolTip, E(69));
    EXPECT_EQ(view.countTexts[int(CountBox::UVre)], "4");
    // Energy is shown with four decimals, so 12.5 kWh becomes 12.5000.
    EXPECT_EQ(view.euText, "12.5000");
    // 22:13:20 UTC minus five hours is 17:13:20 on the same date.
    EXPECT_EQ(view.euLabel, E(90) + ": 17:13:20 11/14/2023");
    // Only the end of the cost text is checked, so the currency symbol in front of the amount does
    // not matter.
    EXPECT_TRUE(view.costText.endsWith(" 2.125")) << view.costText.toStdString();
}

// A German or French user's C library reads "121.50" as 121: the readings
// keep their decimals whatever its number locale.
TEST_F(FirstFamily, ReadingsKeepTheirDecimalsUnderACommaCLocale) {
    cfg.state.batteryVolts = 2.8125;
    start();
    // The comma locale is set after start() and lasts to the end of the test, so it covers both
    // the measurement cycle and the battery query.
    testfix::CommaCLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale can be set up here";
    ASSERT_TRUE(getMeasurements(dev));
    EXPECT_FLOAT_EQ(unit.vlnRms, 121.5f);
    EXPECT_FLOAT_EQ(unit.iRms, 1.5f);
    EXPECT_FLOAT_EQ(unit.vngRms, 0.5f);
    EXPECT_FLOAT_EQ(unit.powerFactor, 0.5f);
    EXPECT_FLOAT_EQ(unit.crestFactor, 1.414f);
    ASSERT_TRUE(getBattery(dev));
    // The expected voltage goes through the same general formatter the tool uses, rather than a
    // fixed "2.81" literal.
    EXPECT_EQ(view.euLabel, E(91) + ": 94%, " + core::formatGeneral(2.81) + "V");
}

TEST_F(FirstFamily, ReadingsThatAreOffSendNothingAndShowTheirUnit) {
    start();
    // With every readout, the counts and the energy switched off, the cycle has nothing to ask the
    // unit.
    for (auto& m : view.meters) m.readoutOn = false;
    view.countsOn = false;
    view.energyOn = false;
    ASSERT_TRUE(getMeasurements(dev));
    EXPECT_TRUE(testutil::wroteNothing(*sim, kPort));
    // The meters array runs in the order of these units: line-neutral, current, power,
    // neutral-ground, frequency, power factor and crest factor.
    const char* units[] = {"V", "A", "W", "V", "Hz", "PF", "CF"};
    for (int i = 0; i < kMeterCount; ++i) EXPECT_EQ(view.meters[i].label, units[i]);

    // The crest factor alone still reads the line-neutral voltage first.
    view.meter(Meter::Cf).readoutOn = true;
    ASSERT_TRUE(getMeasurements(dev));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"g4", "g7"}));
    // The line-neutral readout is still off, so its label keeps the bare unit while its value is
    // updated.
    EXPECT_EQ(view.meter(Meter::Vln).label, "V");
    EXPECT_EQ(view.meter(Meter::Vln).value, 121.5);
}

TEST_F(FirstFamily, CrestFactorOfZeroVoltsDividesByOne) {
    // At 0 V the tool divides the peak by 1 instead, so the crest factor equals the peak of 2.
    cfg.state.lineVolts = 0;
    cfg.state.peakVolts = 2;
    start();
    ASSERT_TRUE(getCF(dev));
    EXPECT_FLOAT_EQ(unit.vlnRms, 0);
    EXPECT_FLOAT_EQ(unit.crestFactor, 2);
}

TEST_F(FirstFamily, PowerFactorLetterPicksTheTooltip) {
    start();
    // Only upper-case C and L have tooltips of their own; lower-case c and any other letter share
    // entry 129.
    const std::pair<char, int> cases[] = {{'C', 69}, {'L', 70}, {'c', 129}, {'X', 129}};
    for (const auto& c : cases) {
        sim->update([&](unitsim::UnitState& s) { s.pfLetter = c.first; s.powerFactor = -0.5; });
        ASSERT_TRUE(getPF(dev));
        EXPECT_EQ(view.pfToolTip, E(c.second)) << c.first;
        // -0.5 travels as the ones' complement of 0x40, 0xBF, and reads back
        // exactly; a sign-and-magnitude reading would give -0.492. The reply
        // can be read before the simulator has logged it: let the log settle.
        ASSERT_TRUE(sim->waitIdle(10000));
        const auto sent = sim->sentLog();
        ASSERT_FALSE(sent.empty());
        // The last bytes the simulator sent are the power-factor byte followed by the letter from
        // this case.
        EXPECT_EQ(sent.back().bytes, std::string("\xBF") + c.first);
        EXPECT_EQ(unit.powerFactor, -0.5f);
    }
}

TEST_F(FirstFamily, EventCountersFollowTheFirmwareAndFillTheSlide) {
    cfg.state.powerOutCount = 1;
    cfg.state.uvCutoffCount = cfg.state.uvRecordCount = cfg.state.ovRecordCount = 0;
    cfg.state.ovCutoffCount = 0;
    cfg.state.surgeCount = 1;
    cfg.state.overloadCount = 7;
    start();
    // Firmware below 1.GB0 gets no overload query, so the overload count set next survives the
    // cycle.
    unit.firmwareVersion = "1.FZ9"; // below 1.GB0: no overload counter
    unit.overloadCount = 1;         // kept and counted in the total
    ASSERT_TRUE(getPDevents(dev));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"g>", "g@", "g?", "gA", "gB", "gC"}));
    EXPECT_EQ(unit.overloadCount, 1);
    // Each slot appears to add its counter's share of the three events, truncated to whole
    // percent, to a running total: 33 + 33 gives 66, the four zero counters add nothing, and the
    // last 33 brings the total to 99, not 100.
    EXPECT_EQ(view.recPointers, (std::array<int, 7>{33, 66, 66, 66, 66, 66, 99}));
    EXPECT_EQ(view.countTexts[int(CountBox::OL)], "1");

    clearLogs();
    // From 1.GB0 on the overload query g_ ends the cycle, and the unit's count of 7 replaces the
    // kept 1.
    unit.firmwareVersion = "1.GB0";
    ASSERT_TRUE(getPDevents(dev));
    EXPECT_EQ(sim->commands().back().command, "g_");
    EXPECT_EQ(unit.overloadCount, 7);

    // With every counter at zero the total is zero, and all seven pointers come back as zero.
    sim->update([](unitsim::UnitState& s) {
        s.powerOutCount = s.surgeCount = s.overloadCount = 0;
    });
    ASSERT_TRUE(getPDevents(dev));
    EXPECT_EQ(view.recPointers, (std::array<int, 7>{}));
}

TEST_F(FirstFamily, FailedReadingEndsTheCycleAndKeepsItsField) {
    start();
    unit.iRms = 9;
    // The unit stays silent on the current query only.
    fault(FaultKind::Silence, "g6");
    EXPECT_FALSE(getMeasurements(dev));
    EXPECT_FLOAT_EQ(unit.vlnRms, 121.5f); // read before the failure
    EXPECT_FLOAT_EQ(unit.iRms, 9);
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"g4", "g6"}));
    // A failed read during the cycle leaves the link timer stopped.
    EXPECT_FALSE(lnk.Timer1.isActive());
    // The same failure after the view was left is not a link failure.
    view.modes.meter = false;
    EXPECT_TRUE(getMeasurements(dev));
}

TEST_F(FirstFamily, FailedCounterZeroesItselfAndStops) {
    start();
    // Both fields start at values the unit would never send, so the checks below show which
    // counters were read, zeroed or left alone.
    unit.ovRecordCount = 77;
    unit.surgeCount = 88;
    fault(FaultKind::Silence, "gA");
    EXPECT_FALSE(getPDevents(dev));
    EXPECT_EQ(unit.uvRecordCount, 4);  // read before
    EXPECT_EQ(unit.ovRecordCount, 0);  // the failing one
    EXPECT_EQ(unit.surgeCount, 88);    // never read
    // The first count box stays empty because the cycle stopped before any count was shown.
    EXPECT_EQ(view.countTexts[0], ""); // nothing shown
}

TEST_F(FirstFamily, EnergyStoredButLabelsLeftWhileTheViewIsHidden) {
    start();
    // With the meter view closed, the energy reading is stored in the unit state but the label
    // text is not touched.
    view.modes.meter = false;
    view.euText = "old";
    ASSERT_TRUE(getEU(dev));
    EXPECT_NEAR(unit.energyKwh, 12.5, 0.0001);
    EXPECT_EQ(view.euText, "old");
    // A short reply stores nothing.
    unit.energyKwh = 1;
    fault(FaultKind::ShortReply, "g9");
    EXPECT_FALSE(getEU(dev));
    EXPECT_FLOAT_EQ(unit.energyKwh, 1);
}

TEST_F(FirstFamily, ClosingTheProgramEndsTheWholeReplyReadsAtOnce) {
    start();
    unit.energyKwh = 1;
    // While the program shuts down, each query gives up on its reply at once, stores nothing and
    // leaves the link timer stopped.
    lnk.shuttingDown = true;
    EXPECT_FALSE(getEU(dev));
    EXPECT_FALSE(getPF(dev));
    EXPECT_FALSE(getTime(dev));
    EXPECT_FLOAT_EQ(unit.energyKwh, 1);
    EXPECT_FALSE(lnk.Timer1.isActive());
}

TEST_F(FirstFamily, ThresholdsScaleByTheRatingIntoTheEditors) {
    cfg.state.rating = 240;
    auto& s = cfg.state;
    s.uvCutoff = 160; s.uvRecord = 180; s.uvRestore = 190;
    s.ovRestore = 260; s.ovRecord = 270; s.ovCutoff = 280; s.overloadRecord = 25;
    start();
    ASSERT_TRUE(getThresholds(dev));
    // The replies fill the editors in the order overvoltage cutoff, record and restore, then
    // undervoltage restore, record and cutoff, then overload record; the query order differs from
    // that.
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"gH", "gI", "gJ", "gM", "gL", "gK", "gZ"}));
    EXPECT_EQ(unit.ovCutoff, 280);
    EXPECT_EQ(unit.uvRestore, 190);
    // The rating read from the unit is kept as the editors' range rating.
    EXPECT_EQ(view.thresholdRangeRating, 240);
    const double want[] = {280, 270, 260, 190, 180, 160, 25};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(view.editors[i].value, want[i]) << i;
        EXPECT_TRUE(view.editors[i].enabled);
    }
    // No overload reply: the six are stored, the editors untouched.
    sim->update([](unitsim::UnitState& st) { st.ovCutoff = 290; });
    fault(FaultKind::Silence, "gZ");
    EXPECT_FALSE(getThresholds(dev));
    EXPECT_EQ(unit.ovCutoff, 290);
    // The six voltage replies are stored at once, but the editors are filled only after all seven
    // queries have answered.
    EXPECT_EQ(view.editor(Edit::OVco).value, 280);
}

TEST_F(FirstFamily, ClockComesInLocalTime) {
    devtest::FixedClock pc;
    pc.local = devtest::at(2019, 3, 1, 0, 0, 0);
    pc.westHours = 5;
    link::setWallClock(&pc);
    start();
    // The unit's clock at 13:05:09 02/28/2019 UTC.
    sim->update([](unitsim::UnitState& s) {
        // The offset is the target instant minus the real time, so the simulated clock reads
        // 13:05:09 UTC whenever the test runs.
        s.clockOffsetSec = int64_t(1551359109) - int64_t(std::time(nullptr));
    });
    ASSERT_TRUE(getTime(dev));
    // Five hours west of UTC, 13:05:09 UTC is 08:05:09 local on the same day.
    const double want = serialDate(devtest::at(2019, 2, 28, 8, 5, 9));
    // Serial dates count days, so the 1.5 second tolerance is 1.5 / 86400.
    EXPECT_NEAR(view.timeValue, want, 1.5 / 86400);
    EXPECT_TRUE(view.timer3Running);
}

TEST_F(FirstFamily, BatteryTextFromItsByte) {
    cfg.state.batteryVolts = 2.8125; // byte 240
    start();
    ASSERT_TRUE(getBattery(dev));
    EXPECT_EQ(view.euLabel, E(91) + ": 94%, " + core::formatGeneral(2.81) + "V");
    sim->update([](unitsim::UnitState& s) { s.batteryVolts = 0; });
    ASSERT_TRUE(getBattery(dev));
    // At zero volts both figures show as a bare 0, with no decimals.
    EXPECT_EQ(view.euLabel, E(91) + ": 0%, 0V");
}

TEST_F(FirstFamily, SwitchQueriesApplyTheirTexts) {
    start();
    // The settings view must be open for these switch replies to change their buttons.
    view.modes.settings = true;
    struct Case {
        bool (*query)(Device&);
        std::function<void(unitsim::UnitState&, bool)> set;
        Btn button;
        int yesText, yesTip, noText, noTip;
    };
    const Case cases[] = {
        {getAutoTXstate, [](unitsim::UnitState& s, bool v) { s.autoTx = v; }, Btn::enableAutoTXbtn, 92, 93, 94, 95},
        {getGndDetectState, [](unitsim::UnitState& s, bool v) { s.gndDetect = v; }, Btn::enableGndBtn, 165, 170, 171, 172},
        {getOLcoState, [](unitsim::UnitState& s, bool v) { s.olShutdown = v; }, Btn::enableOLcoBtn, 204, 206, 205, 207},
        {getPowerFailHold, [](unitsim::UnitState& s, bool v) { s.powerFailHold = v; }, Btn::enablePowerFailHoldBtn, 209, 212, 210, 211},
    };
    for (const Case& c : cases) {
        for (bool on : {true, false}) {
            sim->update([&](unitsim::UnitState& s) { c.set(s, on); });
            // The button is hidden before each query, so the visibility check below shows the
            // query set it again.
            view.button(c.button).visible = false;
            ASSERT_TRUE(c.query(dev));
            const ButtonModel& b = view.button(c.button);
            EXPECT_EQ(b.value, on);
            EXPECT_EQ(b.onText, E(on ? c.yesText : c.noText));
            // The on and off captions both get the text for the state just read.
            EXPECT_EQ(b.offText, b.onText);
            EXPECT_EQ(b.toolTip, E(on ? c.yesTip : c.noTip));
            EXPECT_TRUE(b.enabled);
            // Every switch button except the auto-transmit one is made visible by its query.
            EXPECT_EQ(b.visible, c.button != Btn::enableAutoTXbtn);
        }
    }
    // Outside the settings view the settings-only switches change nothing.
    view.modes.settings = false;
    view.modes.data = true;
    // After the loop the ground button holds false; a true reply outside the settings view leaves
    // it so.
    sim->update([](unitsim::UnitState& s) { s.gndDetect = true; });
    ASSERT_TRUE(getGndDetectState(dev));
    EXPECT_FALSE(view.button(Btn::enableGndBtn).value);
    // A reply other than Y or N is a failure.
    fault(FaultKind::WrongReply, "gb");
    EXPECT_FALSE(getGndDetectState(dev));
}

TEST_F(FirstFamily, ChartMemoryStateHidesButtons) {
    start();
    // In the data view the reply controls the chart-memory data button; in the settings view it
    // controls the start button.
    view.modes.data = true;
    sim->update([](unitsim::UnitState& s) { s.chartLogging = 'N'; });
    ASSERT_TRUE(getInternalChartState(dev));
    // N leaves the data button visible; 1 hides it.
    EXPECT_TRUE(view.button(Btn::cmDataBtn).visible);
    sim->update([](unitsim::UnitState& s) { s.chartLogging = '1'; });
    ASSERT_TRUE(getInternalChartState(dev));
    EXPECT_FALSE(view.button(Btn::cmDataBtn).visible);
    view.modes.data = false;
    view.modes.settings = true;
    ASSERT_TRUE(getInternalChartState(dev));
    EXPECT_FALSE(view.button(Btn::startInternalCMbtn).visible);
    sim->update([](unitsim::UnitState& s) { s.chartLogging = 'Y'; });
    view.button(Btn::startInternalCMbtn).value = false;
    ASSERT_TRUE(getInternalChartState(dev));
    // A Y reply only shows the start button and sets its tooltip; the test clears the value first
    // to show it is not set.
    EXPECT_FALSE(view.button(Btn::startInternalCMbtn).value); // Value left as it is
    EXPECT_TRUE(view.button(Btn::startInternalCMbtn).visible);
    EXPECT_EQ(view.button(Btn::startInternalCMbtn).toolTip, E(97));
}

TEST_F(FirstFamily, OutletStatesOnTheThreeButtons) {
    start();
    using O = unitsim::Outlets;
    // For each outlet state, the fields give the expected value and enabled flag of the on and
    // cycle buttons, whether the fault button is on, and the dictionary entry of its caption.
    struct Case { O state; bool on, onEn, cyc, cycEn, flt; int fltText; };
    const Case cases[] = {
        {O::Off, false, true, false, false, false, 0}, {O::On, true, true, false, true, false, 0},
        {O::Cycling, false, false, true, false, false, 0}, {O::FaultG, false, false, false, false, true, 74},
        {O::FaultR, false, false, false, false, true, 75}, {O::FaultS, false, false, false, false, true, 76},
        {O::FaultT, false, false, false, false, true, 77}, {O::FaultV, false, false, false, false, true, 78},
    };
    for (const Case& c : cases) {
        // cycleMs is set again for each case, along with the outlet state.
        sim->update([&](unitsim::UnitState& s) { s.outlets = c.state; s.cycleMs = 60000; });
        ASSERT_TRUE(getOutlets(dev));
        EXPECT_EQ(view.button(Btn::oOnBtn).value, c.on) << int(c.state);
        EXPECT_EQ(view.button(Btn::oOnBtn).enabled, c.onEn) << int(c.state);
        EXPECT_EQ(view.button(Btn::oCycBtn).value, c.cyc) << int(c.state);
        EXPECT_EQ(view.button(Btn::oCycBtn).enabled, c.cycEn) << int(c.state);
        EXPECT_EQ(view.button(Btn::oFltBtn).value, c.flt) << int(c.state);
        if (c.flt) EXPECT_EQ(view.button(Btn::oFltBtn).onText, E(c.fltText));
    }
    // "On" keeps a caption the outlets view put there; an empty one gets entry 26.
    sim->update([](unitsim::UnitState& s) { s.outlets = unitsim::Outlets::On; });
    view.button(Btn::oOnBtn).onText = "confirm?";
    // The cycle button's cleared off-caption is filled in with entry 28.
    view.button(Btn::oCycBtn).offText.clear();
    ASSERT_TRUE(getOutlets(dev));
    EXPECT_EQ(view.button(Btn::oOnBtn).onText, "confirm?");
    EXPECT_EQ(view.button(Btn::oCycBtn).offText, E(28));
    // No reply: false, buttons as they were.
    fault(FaultKind::Silence, "gQ");
    // The value is set to false by the test and must still be false after the failed query.
    view.button(Btn::oOnBtn).value = false;
    EXPECT_FALSE(getOutlets(dev));
    EXPECT_FALSE(view.button(Btn::oOnBtn).value);
    EXPECT_FALSE(lnk.Timer1.isActive());
}

TEST_F(FirstFamily, ThresholdWriteAt240VoltsSendsTheScaledBytes) {
    cfg.state.rating = 240;
    start();
    // Over-voltage values at a 240 V rating are halved on the wire: 280, 270 and 260 go out as
    // 140, 135 and 130, while the overload record of 25 goes out unscaled.
    const double values[] = {280, 270, 260, 190, 180, 160, 25}; // OVco OVre OVrs UVrs UVre UVco OLre
    for (int i = 0; i < 7; ++i) view.editors[i].value = values[i];
    ASSERT_TRUE(setThresholds(dev));
    EXPECT_EQ(view.button(Btn::updateLimsBtn).offText, E(100));
    std::vector<std::pair<std::string, int>> sent;
    // Each setting command carries one argument byte, read here as unsigned.
    for (const auto& c : sim->commands()) sent.push_back({c.command, uint8_t(c.args.at(0))});
    const std::vector<std::pair<std::string, int>> want = {
        {"s7", 140}, {"s8", 135}, {"s9", 130}, {"s4", 80}, {"s5", 90}, {"s6", 95}, {"sB", 25}};
    EXPECT_EQ(sent, want);
    // Command and byte are separate writes, 50 ms apart.
    EXPECT_GE(gapMs("s7", std::string(1, char(140))), 50);
    // The simulator stores volts, not wire bytes, so 280 comes back as 280.
    const auto st = sim->state();
    EXPECT_EQ(st.ovCutoff, 280);
    EXPECT_EQ(st.overloadRecord, 25);
    // Read back through the queries.
    ASSERT_TRUE(getThresholds(dev));
    EXPECT_EQ(unit.uvCutoff, 160);
}

TEST_F(FirstFamily, RestorePointsAreBoundedByFirmware) {
    start();
    struct Case { const char* fw; int ovRestore; };
    // For each firmware the over-voltage restore byte, the third command, is expected as listed,
    // and the under-voltage restore byte, the sixth, as 110.
    for (const Case& c : {Case{"1.JD1", 130}, Case{"1.GB0", 130}, Case{"1.JB3", 125}, Case{"1.KD1", 125}}) {
        clearLogs();
        unit.firmwareVersion = c.fw;
        // The editors ask for an over-voltage restore of 125 and an under-voltage restore of 115.
        // The over-voltage byte is raised to 130 on 1.JD1 and 1.GB0 and kept at 125 on 1.JB3 and
        // 1.KD1; the under-voltage byte becomes 110 on all four.
        const double values[] = {140, 135, 125, 115, 100, 90, 15};
        for (int i = 0; i < 7; ++i) view.editors[i].value = values[i];
        ASSERT_TRUE(setThresholds(dev));
        const auto cmds = sim->commands();
        ASSERT_EQ(cmds.size(), 7u);
        EXPECT_EQ(uint8_t(cmds[2].args[0]), c.ovRestore) << c.fw;
        EXPECT_EQ(uint8_t(cmds[5].args[0]), 110) << c.fw;
    }
}

TEST_F(FirstFamily, MissingAcknowledgementStopsTheThresholdWrite) {
    start();
    const double values[] = {140, 135, 130, 105, 100, 90, 15};
    for (int i = 0; i < 7; ++i) view.editors[i].value = values[i];
    // The unit gives no acknowledgement for the fourth command.
    fault(FaultKind::NoOk, "s4");
    EXPECT_FALSE(setThresholds(dev));
    // The three commands before s4 were sent, and nothing is sent after it.
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"s7", "s8", "s9", "s4"}));
    EXPECT_FALSE(lnk.Timer1.isActive());
}

TEST_F(FirstFamily, UserIdGoesOutPaddedOneCharacterAtATime) {
    start();
    view.userIdText = "abc";
    ASSERT_TRUE(setUserID(dev));
    const auto c = chunks();
    // One chunk is the command; the other ten are the ID, one character per write.
    ASSERT_EQ(c.size(), 11u);
    EXPECT_EQ(c[0], "s:");
    std::string id;
    for (size_t i = 1; i < c.size(); ++i) {
        EXPECT_EQ(c[i].size(), 1u);
        id += c[i];
    }
    // The three typed characters are padded with spaces to ten.
    EXPECT_EQ(id, "abc       ");
    EXPECT_EQ(sim->state().userId, "abc       ");
    EXPECT_EQ(view.button(Btn::updateIDBtn).offText, E(100));
}

// What the unit cannot keep as the window shows it is not sent at all: a
// user ID beyond ten characters or outside the unit's code page, a clock
// time whose UTC lies outside the two-digit years 2000 to 2099.
TEST_F(FirstFamily, AUserIdOrClockTheUnitCannotKeepIsNotSent) {
    devtest::FixedClock pc;
    pc.local = devtest::at(2024, 1, 2, 9, 0, 0);
    // The PC is one hour east of UTC, so local midnight 00:30 on 01/01/2000 is 23:30 on 12/31/1999
    // in UTC.
    pc.westHours = -1;
    link::setWallClock(&pc);
    start();
    // The first ID has a character outside the unit's code page, the second has one too, and the
    // third is eleven characters long.
    for (const QString& id : {QStringLiteral("\u00e9\U0001F600"), QStringLiteral("\u4e2d"),
                              QStringLiteral("ABCDEFGHIJK")}) {
        view.userIdText = id;
        EXPECT_FALSE(setUserID(dev)) << id.toStdString();
    }
    view.timeValue = serialDate(devtest::at(2000, 1, 1, 0, 30, 0));  // 1999 in UTC
    EXPECT_FALSE(setTime(dev));
    pc.westHours = 5;
    // Five hours west, 19:30 local on 12/31/2099 is 00:30 on 01/01/2100 in UTC.
    view.timeValue = serialDate(devtest::at(2099, 12, 31, 19, 30, 0));  // 2100 in UTC
    EXPECT_FALSE(setTime(dev));
    // No rejected ID or clock wrote anything to the port.
    EXPECT_TRUE(sim->commands().empty());
    EXPECT_TRUE(chunks().empty());
    // The first and last second the unit keeps.
    EXPECT_TRUE(link::unitClockHolds(serialDate(devtest::at(2000, 1, 1, 0, 0, 0))));
    EXPECT_TRUE(link::unitClockHolds(serialDate(devtest::at(2099, 12, 31, 23, 59, 59))));
    EXPECT_FALSE(link::unitClockHolds(serialDate(devtest::at(1999, 12, 31, 23, 59, 59))));
    EXPECT_FALSE(link::unitClockHolds(serialDate(devtest::at(2100, 1, 1, 0, 0, 0))));
    // Each character becomes one byte of the unit's code page, so the euro and caron letters are
    // accepted; the five characters are padded to ten.
    view.userIdText = QStringLiteral("\u00e9\u00fc\u20ac\u0160x");
    ASSERT_TRUE(setUserID(dev));
    EXPECT_EQ(sim->state().userId, "\xe9\xfc\x80\x8ax     ");
}

TEST_F(FirstFamily, SwitchCommandsWriteTheirStates) {
    start();
    ASSERT_TRUE(setEnableAutoTX(dev, true));
    // Auto-transmit on and off go out as different commands, sC and sD, and each is followed by a
    // Y.
    EXPECT_TRUE(sim->state().autoTx);
    ASSERT_TRUE(setEnableAutoTX(dev, false));
    EXPECT_FALSE(sim->state().autoTx);
    ASSERT_TRUE(setEnableOLshutdown(dev, false));
    EXPECT_FALSE(sim->state().olShutdown);
    ASSERT_TRUE(setEnablePowerFailHold(dev, true));
    EXPECT_TRUE(sim->state().powerFailHold);
    // Ground detection sends its state as the argument, N for off, and reads no reply.
    ASSERT_TRUE(setEnableGndDetect(dev, false));
    ASSERT_TRUE(sim->waitForCommands(5, 1000)); // no answer to wait for
    ASSERT_TRUE(setStartInternalCM(dev));
    // This family has no command for this setting, so the call succeeds without writing anything.
    ASSERT_TRUE(setYorCT(dev, true)); // nothing to write on this family
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"sC", "sD", "sI", "sJ", "sF", "sE"}));
    std::vector<std::string> args;
    for (const auto& c : sim->commands()) args.push_back(c.args);
    EXPECT_EQ(args, (std::vector<std::string>{"Y", "Y", "Y", "Y", "N", "Y"}));
    // The unit is given 100 ms between the auto-transmit command and its Y, but only 20 ms for
    // overload shutdown.
    EXPECT_GE(gapMs("sC", "Y"), 100);
    EXPECT_GE(gapMs("sI", "Y"), 20);
    // Ground detection reads no answer: true even when the unit stays silent.
    fault(FaultKind::Silence);
    EXPECT_TRUE(setEnableGndDetect(dev, true));
    // Turning overload shutdown on uses sH, a different command from the sI that turns it off.
    fault(FaultKind::NoOk, "sH");
    EXPECT_FALSE(setEnableOLshutdown(dev, true));
}

TEST_F(FirstFamily, ClockGoesOutInUtcWithItsWeekday) {
    devtest::FixedClock pc;
    pc.local = devtest::at(2024, 1, 2, 9, 0, 0);
    pc.westHours = 5;
    link::setWallClock(&pc);
    start();
    // 23:59:59 local on 12/31/2023, five hours west, is 04:59:59 UTC on 01/01/2024, a Monday.
    const double local = serialDate(devtest::at(2023, 12, 31, 23, 59, 59));
    view.timeValue = local;
    ASSERT_TRUE(setTime(dev));
    const auto cmds = sim->commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].command, "s;");
    // The bytes are BCD: hour 04, minute 59, second 59, two 01 date bytes, year 24, and weekday 1
    // last.
    EXPECT_EQ(cmds[0].args, std::string("\x04\x59\x59\x01\x01\x24\x01", 7));
    EXPECT_EQ(chunks().size(), 8u); // command and seven separate bytes
    EXPECT_EQ(view.timeValue, local); // the editor stays in local time
    EXPECT_EQ(view.button(Btn::setTimeBtn).offText, E(100));
    EXPECT_EQ(view.button(Btn::setTimeAutoBtn).offText, E(100));
}

TEST_F(FirstFamily, OutletAndClearCommands) {
    start();
    // The cycle length is set so the simulator accepts the cycle command.
    sim->update([](unitsim::UnitState& s) { s.cycleMs = 60000; });
    ASSERT_TRUE(setOutletsOff(dev));
    EXPECT_EQ(sim->state().outlets, unitsim::Outlets::Off);
    ASSERT_TRUE(setOutletsOn(dev));
    EXPECT_EQ(sim->state().outlets, unitsim::Outlets::On);
    ASSERT_TRUE(setOutletsCyc(dev));
    EXPECT_EQ(sim->state().outlets, unitsim::Outlets::Cycling);
    ASSERT_TRUE(setClrPDCounts(dev));
    EXPECT_EQ(sim->state().surgeCount, 0u);
    ASSERT_TRUE(setClrEU(dev));
    EXPECT_EQ(sim->state().energyKwh, 0);
    ASSERT_TRUE(setClrTSdata(dev));
    ASSERT_TRUE(setClrHistData(dev));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"s1", "s2", "s3", "s=", "s?", "s>", "s@"}));
    // The clear-counts command waits at least 50 ms before its confirming Y.
    EXPECT_GE(gapMs("s=", "Y"), 50);
    // An acknowledgement in lower case does not count, so the clear fails.
    fault(FaultKind::LowerOk, "s@");
    EXPECT_FALSE(setClrHistData(dev));
}

TEST_F(FirstFamily, CycleServesAClearRequestAndKeepsAFailedOne) {
    start();
    // With no readings to take, the cycle only serves the two clear requests.
    for (auto& m : view.meters) m.readoutOn = false;
    view.countsOn = false;
    view.energyOn = false;
    unit.clearCountsRequest = true;
    unit.clearEnergyRequest = true;
    view.button(Btn::clrCountBtn).enabled = false;
    view.button(Btn::clrEUbtn).enabled = false;
    // The counts clear goes out first and succeeds; the energy clear then gets no acknowledgement.
    fault(FaultKind::NoOk, "s?");
    EXPECT_FALSE(getMeasurements(dev));
    // The counts request is served and cleared, and its button is enabled again; the energy
    // request stays pending with its button still disabled.
    EXPECT_FALSE(unit.clearCountsRequest);
    EXPECT_TRUE(view.button(Btn::clrCountBtn).enabled);
    EXPECT_TRUE(unit.clearEnergyRequest);
    EXPECT_FALSE(view.button(Btn::clrEUbtn).enabled);
    sim->clearFault();
    // Once the fault is gone, the next cycle sends the pending energy clear and enables its button
    // again.
    EXPECT_TRUE(getMeasurements(dev));
    EXPECT_FALSE(unit.clearEnergyRequest);
    EXPECT_TRUE(view.button(Btn::clrEUbtn).enabled);
}

} // namespace
