// Second family (9600 baud) queries, commands and the memory image against
// the simulated unit.
#include "common/wrotenothing.h"
#include <QCoreApplication>
#include "devicetest.h"
#include "link/commands.h"
#include "link/importpic.h"
#include "link/measurements.h"
#include "link/outlets.h"
#include "link/settingsquery.h"

using namespace link;
using devtest::E;
using unitsim::FaultKind;

namespace {

class SecondFamily : public devtest::SimUnit {
protected:
    devtest::FixedClock pc;
    void SetUp() override {
        SimUnit::SetUp();
        cfg = unitsim::makeConfig(unitsim::Family::NU);
        pc.local = devtest::at(2024, 6, 15, 12, 0, 0);
        pc.westHours = 4;
        link::setWallClock(&pc);
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& c : commandNames()) n += c == name;
        return n;
    }
};

TEST_F(SecondFamily, OutletRepliesSetTheFaultFlags) {
    start();
    using O = unitsim::Outlets;
    sim->update([](unitsim::UnitState& s) { s.outlets = O::FaultR; });
    ASSERT_TRUE(getOutletsNU(dev));
    EXPECT_TRUE(unit.outletFaultRP);
    EXPECT_FALSE(unit.outletFault20);
    EXPECT_TRUE(view.button(Btn::oFltBtn).value);
    EXPECT_EQ(view.button(Btn::oFltBtn).onText, E(75));
    EXPECT_EQ(view.button(Btn::oOnBtn).offText, E(71));
    sim->update([](unitsim::UnitState& s) { s.outlets = O::FaultS; });
    ASSERT_TRUE(getOutletsNU(dev));
    EXPECT_TRUE(unit.outletFault20);
    EXPECT_FALSE(unit.outletFaultRP);
    sim->update([](unitsim::UnitState& s) { s.outlets = O::On; });
    ASSERT_TRUE(getOutletsNU(dev));
    EXPECT_FALSE(unit.outletFault20);
    EXPECT_TRUE(view.button(Btn::oOnBtn).value);
    EXPECT_GE(gapMs("s", "s"), 50); // a 50 ms pause before each request
    // A reply that names no state changes nothing and still succeeds.
    unit.outletFaultRP = true;
    fault(FaultKind::WrongReply, "s");
    EXPECT_TRUE(getOutletsNU(dev));
    EXPECT_TRUE(unit.outletFaultRP);
    fault(FaultKind::Silence, "s");
    EXPECT_FALSE(getOutletsNU(dev));
}

TEST_F(SecondFamily, VoltagesAreAveragedOverFiftySamples) {
    cfg.state.lineVolts = 120;
    cfg.state.neutralGroundVolts = 5;
    start();
    ASSERT_TRUE(getVLGnu(dev));
    EXPECT_EQ(count("v"), 50u);
    EXPECT_FLOAT_EQ(unit.vlnRms, 120);
    EXPECT_EQ(view.meter(Meter::Vln).label, "120 V");
    ASSERT_TRUE(getVNGnu(dev));
    EXPECT_EQ(count("p"), 50u);
    EXPECT_FLOAT_EQ(unit.vngRms, 5);
    // The 208 V rule of the "20" fault.
    unit.outletFault20 = true;
    ASSERT_TRUE(getVLGnu(dev));
    EXPECT_FLOAT_EQ(unit.vlnRms, 208);
    ASSERT_TRUE(getVNGnu(dev));
    EXPECT_FLOAT_EQ(unit.vngRms, 120);
}

// The calibrations on raw samples: every request answered with the same
// byte, the volts those bytes give on a 120 V unit worked out by hand.
TEST_F(SecondFamily, CalibrationsGiveTheWorkedValues) {
    start();
    // "v": code 173: a = 173 - 48 - 5 = 120, 120 V. Code 60: a = 7, v = 25.83,
    // below 30 so 21.83, 22 V. Code 55: a = 2, 17.67 rounds to 18, below 20 so 0.
    const std::pair<int, float> line[] = {{173, 120}, {60, 22}, {55, 0}};
    for (const auto& [code, volts] : line) {
        sim->update([code = code](unitsim::UnitState& s) { s.nuLineCode = code; });
        ASSERT_TRUE(getVLGnu(dev)) << code;
        EXPECT_EQ(unit.vlnRms, volts) << code;
    }
    // "p": the plain average; above 3 one more, below 3 nothing.
    const std::pair<int, float> neutral[] = {{2, 0}, {3, 3}, {4, 5}, {9, 10}};
    for (const auto& [code, volts] : neutral) {
        sim->update([code = code](unitsim::UnitState& s) { s.nuNeutralCode = code; });
        ASSERT_TRUE(getVNGnu(dev)) << code;
        EXPECT_EQ(unit.vngRms, volts) << code;
    }
}

TEST_F(SecondFamily, MissedSampleRestartsTheAverage) {
    cfg.state.lineVolts = 120;
    start();
    fault(FaultKind::Silence, "v", 30, 1);
    unit.vlnRms = 0;
    ASSERT_TRUE(getVLGnu(dev));
    EXPECT_EQ(count("v"), 81u); // 30 answered, one missed, 50 after the restart
    EXPECT_FLOAT_EQ(unit.vlnRms, 120);
}

TEST_F(SecondFamily, TenMissedSamplesInARowFail) {
    start();
    unit.vlnRms = 55;
    fault(FaultKind::Silence, "v");
    EXPECT_FALSE(getVLGnu(dev));
    EXPECT_EQ(count("v"), 10u);
    EXPECT_FLOAT_EQ(unit.vlnRms, 55);
    EXPECT_FALSE(lnk.Timer1.isActive());
}

TEST_F(SecondFamily, MemoryImageFillsCountsThresholdsAndEvents) {
    cfg.state.nuCutoffCode = 0x31;
    cfg.state.nuRecordCode = 0x81;
    start();
    view.button(Btn::tsDataBtn).offText = "x";
    ASSERT_TRUE(importPIC(dev));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"+", "t"}));
    EXPECT_EQ(unit.rawData.size(), 512);
    EXPECT_EQ(unit.nuMemoryBytes.size(), 256);
    EXPECT_EQ(unit.nuMemoryBytes[255], "31");
    EXPECT_EQ(unit.powerOffCount, 1);
    EXPECT_EQ(unit.uvRecordCount, 1);
    EXPECT_EQ(unit.surgeCount, 1);
    EXPECT_EQ(unit.ovRecordCount, 0);
    EXPECT_EQ(view.recPointers[1], 33);
    EXPECT_EQ(view.recPointers[3], 66);
    EXPECT_EQ(view.recPointers[4], 66);
    EXPECT_EQ(view.recPointers[6], 99);
    EXPECT_EQ(view.countTexts[int(CountBox::SG)], "1");
    EXPECT_EQ(unit.ovRecord, 160);
    EXPECT_EQ(unit.uvRecord, 95);
    EXPECT_EQ(unit.ovCutoff, 135);
    EXPECT_EQ(unit.ovRestore, 130);
    EXPECT_EQ(unit.uvCutoff, 0);
    EXPECT_EQ(unit.uvRestore, 105);
    EXPECT_EQ(view.button(Btn::tsDataBtn).offText, E(36));
    // Events oldest first, timed back from the PC clock (newest one hour ago).
    ASSERT_EQ(unit.nuEventRows, 3);
    const NuEventRow* r = unit.nuEventTable.data();
    EXPECT_EQ(r[0].text, E(64));
    EXPECT_EQ(r[0].days, 3);
    EXPECT_EQ(r[0].hours, 1);
    EXPECT_EQ(r[1].text, E(62));
    EXPECT_EQ(r[1].minutes, 30);
    EXPECT_EQ(r[2].text, E(59));
    EXPECT_EQ(r[2].seconds, 45);
    EXPECT_EQ(r[2].time, "06/15/24 11:00:00");
    EXPECT_EQ(r[1].time, "06/15/24 10:59:15");
    EXPECT_EQ(r[0].time, "06/15/24 08:29:15");
    EXPECT_EQ(r[59].number, 60);
}

namespace {
int imageReads = 0;
void countingImageReads() {
    QCoreApplication::processEvents();
    ++imageReads;
}
} // namespace

// At the line rate the image's 512 bytes take half a second; the read loop
// gathers them in a few pieces instead of waking for every byte (every read
// runs the event pump once, so the pump counts the reads).
TEST_F(SecondFamily, MemoryImageIsReadInAFewPiecesNotByteByByte) {
    cfg.shaping.pace = true;
    start();
    link::setCommEventPump(&countingImageReads);
    imageReads = 0;
    const bool ok = importPIC(dev);
    link::setCommEventPump(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(unit.rawData.size(), 512);
    EXPECT_LT(imageReads, 100);
}

TEST_F(SecondFamily, EventSlideSharesRoundHalvesToEven) {
    auto& s = cfg.state;
    s.events.clear();
    s.powerOutCount = s.uvRecordCount = s.ovRecordCount = s.surgeCount = 0;
    s.addEvent(unitsim::EventType::Outage, 60);
    s.addEvent(unitsim::EventType::UvRecord, 60);
    s.addEvent(unitsim::EventType::OvRecord, 60);
    for (int i = 0; i < 5; ++i) s.addEvent(unitsim::EventType::Surge, 60);
    start();
    view.recPointers = {-1, -1, -1, -1, -1, -1, -1};
    ASSERT_TRUE(importPIC(dev));
    // 12.5 goes to 12; pointers 1, 3 and 6 are not touched.
    EXPECT_EQ(view.recPointers, (std::array<int, 7>{-1, 12, -1, 24, 36, -1, 98}));
    EXPECT_EQ(unit.nuEventRows, 8);
    EXPECT_EQ(unit.nuEventTable[7].text, E(59));
    EXPECT_EQ(unit.nuEventTable[2].text, E(61));
}

// The event total is held in 32 bits: counts that add up to more than any
// 16-bit number still give 60 rows, the shares of the true total, and the
// ring turned so that its oldest event is row 0 (in 16 bits the total would
// be 3 and the ring left as it lies).
TEST_F(SecondFamily, EventTotalAboveSixteenBits) {
    auto& s = cfg.state;
    // 62 events, event i i minutes after the one before: the ring holds
    // events 2 to 61, events 60 and 61 in its first two places.
    s.events.clear();
    for (int i = 0; i < 62; ++i) s.events.push_back({unitsim::EventType::Surge, int64_t(i) * 60});
    s.powerOutCount = 1;
    s.uvRecordCount = 65536;
    s.ovRecordCount = 1;
    s.surgeCount = 1;
    start();
    view.recPointers = {-1, -1, -1, -1, -1, -1, -1};
    ASSERT_TRUE(importPIC(dev));
    EXPECT_EQ(unit.uvRecordCount, 65536);
    EXPECT_EQ(view.countTexts[int(CountBox::UVre)], "65536");
    EXPECT_EQ(unit.nuEventRows, 60);
    // 1, 65536, 1 and 1 of 65539: 0 %, then 100 % from the under-voltage records on.
    EXPECT_EQ(view.recPointers, (std::array<int, 7>{-1, 0, -1, 100, 100, -1, 100}));
    EXPECT_FALSE(unit.nuEventTable[0].time.isEmpty());
    const NuEventRow* r = unit.nuEventTable.data();
    EXPECT_EQ(r[0].hours * 60 + r[0].minutes, 2);     // event 2
    EXPECT_EQ(r[57].hours * 60 + r[57].minutes, 59);  // event 59
    EXPECT_EQ(r[58].hours * 60 + r[58].minutes, 60);  // event 60
    EXPECT_EQ(r[59].hours * 60 + r[59].minutes, 61);  // event 61, the newest
}

TEST_F(SecondFamily, MemoryImageFailures) {
    start();
    // No image: false, also while the live chart runs; the counts stay zeroed.
    unit.surgeCount = 9;
    view.modes.chart = true;
    fault(FaultKind::Silence, "+");
    EXPECT_FALSE(importPIC(dev));
    EXPECT_EQ(unit.surgeCount, 0);
    EXPECT_EQ(view.button(Btn::tsDataBtn).offText, E(36));
    EXPECT_FALSE(lnk.Timer1.isActive());
    // Image but no age: false, what was decoded stays, no new event times.
    sim->clearFault();
    fault(FaultKind::Silence, "t");
    unit.nuEventTable[2].time = "old";
    EXPECT_FALSE(importPIC(dev));
    EXPECT_EQ(unit.surgeCount, 1);
    EXPECT_EQ(unit.ovCutoff, 150);
    EXPECT_EQ(unit.nuEventTable[2].time, "old");
    // A byte of value 254 breaks the split.
    sim->clearFault();
    sim->update([](unitsim::UnitState& s) {
        s.rawImage = unitsim::buildImage(s);
        s.rawImage[100] = 254;
        s.useRawImage = true;
    });
    EXPECT_FALSE(importPIC(dev));
}

TEST_F(SecondFamily, ThresholdsComeFromTheImage) {
    cfg.state.nuCutoffCode = 0x00;
    cfg.state.nuRecordCode = 0x33;
    start();
    ASSERT_TRUE(getThresholds(dev));
    const double want[] = {150, 145, 140, 105, 90, 80, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(view.editors[i].value, want[i]) << i;
    EXPECT_FALSE(view.editor(Edit::OVrs).enabled);
    EXPECT_FALSE(view.editor(Edit::UVrs).enabled);
    EXPECT_TRUE(view.editor(Edit::OVco).enabled);
}

TEST_F(SecondFamily, ThresholdCodesAreConfirmedByTheirEcho) {
    start();
    view.editor(Edit::OVco).value = 150;
    view.editor(Edit::UVco).value = 0;
    view.editor(Edit::OVre).value = 135;
    view.editor(Edit::UVre).value = 100;
    ASSERT_TRUE(setThresholds(dev));
    EXPECT_EQ(chunks(), (std::vector<std::string>{"a", "\x31", "b", "\x30"}));
    EXPECT_GE(gapMs("a", "\x31"), 20);
    EXPECT_EQ(sim->state().nuCutoffCode, 0x01);
    ASSERT_TRUE(getThresholds(dev));
    EXPECT_EQ(unit.uvCutoff, 0);
    EXPECT_EQ(unit.ovCutoff, 150);
    // A wrong echo of A: "b" is never sent.
    clearLogs();
    fault(FaultKind::WrongEcho, "a");
    EXPECT_FALSE(setThresholds(dev));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"a"}));
    // A wrong echo of B fails after both letters went out.
    sim->clearFault();
    clearLogs();
    fault(FaultKind::WrongEcho, "b");
    EXPECT_FALSE(setThresholds(dev));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"a", "b"}));
    // A value outside the unit's tables sends nothing.
    clearLogs();
    view.editor(Edit::OVco).value = 151;
    EXPECT_FALSE(setThresholds(dev));
    EXPECT_TRUE(testutil::wroteNothing(*sim, kPort));
}

TEST_F(SecondFamily, UnacknowledgedCommands) {
    start();
    sim->update([](unitsim::UnitState& s) { s.cycleMs = 60000; });
    ASSERT_TRUE(setOutletsOff(dev));
    ASSERT_TRUE(sim->waitForCommands(2, 1000));
    EXPECT_EQ(chunks(), (std::vector<std::string>{"o", "o"}));
    EXPECT_GE(gapMs("o", "o"), 20);
    EXPECT_EQ(sim->state().outlets, unitsim::Outlets::Off);
    ASSERT_TRUE(setOutletsOn(dev));
    ASSERT_TRUE(sim->waitForCommands(3, 1000));
    EXPECT_EQ(sim->state().outlets, unitsim::Outlets::On);
    // Each state is looked at once the unit has taken the command (the
    // back-to-back case has its own test).
    ASSERT_TRUE(setOutletsCyc(dev));
    ASSERT_TRUE(sim->waitForCommands(5, 1000));
    ASSERT_TRUE(setEnableAutoTX(dev, true));
    ASSERT_TRUE(setYorCT(dev, false));
    ASSERT_TRUE(sim->waitForCommands(7, 1000));
    ASSERT_TRUE(setClrPDCounts(dev));
    ASSERT_TRUE(sim->waitForCommands(8, 1000));
    ASSERT_TRUE(setClrTSdata(dev));
    ASSERT_TRUE(sim->waitForCommands(9, 1000));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"o", "o", "O", "c", "c", "k", "n", "z", "z"}));
    EXPECT_TRUE(sim->state().centerTap);
    EXPECT_TRUE(sim->state().autoTx);
    EXPECT_EQ(sim->state().surgeCount, 0u);
    // "n2" is one write of two bytes.
    const auto sent = chunks();
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::string("n2")), sent.end());
    // The user ID is only kept, even with no unit at all.
    sim->stop();
    clearLogs();
    view.userIdText = "Cabin 7";
    ASSERT_TRUE(setUserID(dev));
    EXPECT_EQ(unit.userId, "Cabin 7");
    EXPECT_TRUE(setOutletsOn(dev));
}

// Commands the unit does not acknowledge, sent one right after the other:
// each begins by flushing the port, which must not cost the unit the command
// written just before it. The unit reads every one whole and in order.
TEST_F(SecondFamily, UnacknowledgedCommandsBackToBack) {
    start();
    std::vector<std::string> want;
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(setOutletsOn(dev));
        ASSERT_TRUE(setClrPDCounts(dev));
        ASSERT_TRUE(setClrTSdata(dev));
        want.insert(want.end(), {"O", "z", "z"});
    }
    ASSERT_TRUE(setYorCT(dev, false));
    want.push_back("n");
    EXPECT_TRUE(sim->waitForCommands(want.size(), 10000));
    EXPECT_EQ(commandNames(), want);
    ASSERT_FALSE(sim->commands().empty());
    EXPECT_EQ(sim->commands().back().args, "2");
    EXPECT_TRUE(sim->unknownBytes().empty()) << testutil::hexBytes(sim->unknownBytes());
}

TEST_F(SecondFamily, AutoTransmitWrittenAndReadBack) {
    start();
    ASSERT_TRUE(setEnableAutoTX(dev, true));
    ASSERT_TRUE(getAutoTXstate(dev));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"k", "j"}));
    EXPECT_TRUE(view.button(Btn::enableAutoTXbtn).value);
    EXPECT_EQ(view.button(Btn::enableAutoTXbtn).onText, E(92));
    ASSERT_TRUE(setEnableAutoTX(dev, false));
    ASSERT_TRUE(getAutoTXstate(dev));
    EXPECT_FALSE(view.button(Btn::enableAutoTXbtn).value);
}

TEST_F(SecondFamily, CycleReadsTheImageEveryFifthTime) {
    start();
    view.modes.meter = true;
    unit.clearCountsRequest = true;
    ASSERT_TRUE(getMeasurements(dev));
    EXPECT_EQ(count("+"), 1u);
    EXPECT_EQ(count("t"), 1u);
    EXPECT_EQ(count("s"), 1u);
    EXPECT_EQ(count("v"), 50u);
    EXPECT_EQ(count("p"), 50u); // firmware 2.00 at 120 V
    ASSERT_TRUE(sim->waitForCommands(104, 1000));
    EXPECT_EQ(commandNames().back(), "z");
    EXPECT_FALSE(unit.clearCountsRequest);
    EXPECT_EQ(unit.nuPollCount, 1);
    clearLogs();
    unit.firmwareVersion = "1.67";
    ASSERT_TRUE(getMeasurements(dev));
    EXPECT_EQ(count("+"), 0u);
    EXPECT_EQ(count("p"), 0u);
    EXPECT_EQ(count("v"), 50u);
    EXPECT_EQ(unit.nuPollCount, 2);
}

} // namespace
