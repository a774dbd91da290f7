// Replies the simulated unit never gives, from a scripted peer: how the
// queries read surplus, mixed, non-numeric and out-of-range replies.
#include "devicetest.h"
#include "link/commands.h"
#include "link/importpic.h"
#include "link/outlets.h"
#include "link/settingsquery.h"

using namespace link;
using devtest::E;

namespace {

class OddReplies : public ::testing::Test {
protected:
    static constexpr int kPort = 11;
    devtest::ScriptedPeer peer;
    link::Link lnk;
    testfix::ReadLoopDeadline deadline{lnk};
    link::UnitState unit;
    link::DeviceView view;
    link::Device dev{lnk, unit, view};
    devtest::FixedClock pc;

    // Waits until what the peer pushed can be read at the tool's port.
    static bool arrived() {
        for (int i = 0; i < 30000; ++i)
            if (link::commWaitReadable(kPort, 1)) return true;
        return false;
    }

    void SetUp() override {
        devtest::installNumberedDictionary();
        devtest::mapCom(kPort, peer.path());
        lnk.comPort = kPort;
        ASSERT_EQ(CommOpen(kPort, "COM11", Connection::portSettings(0)), 0);
        pc.local = devtest::at(2024, 6, 15, 12, 0, 0);
        link::setWallClock(&pc);
    }
    void TearDown() override {
        CommClose(kPort);
        link::setWallClock(nullptr);
    }
    std::string image() {
        unitsim::UnitState s = unitsim::defaultState(unitsim::Family::NU);
        return unitsim::encodeImage(unitsim::buildImage(s));
    }
};

TEST_F(OddReplies, OutletRepliesByTheirLastCharacterOrFirstCode) {
    peer.set("gQ", "0C1");
    ASSERT_TRUE(getOutlets(dev));
    EXPECT_TRUE(view.button(Btn::oOnBtn).value);
    peer.set("gQ", "c");
    ASSERT_TRUE(getOutlets(dev));
    EXPECT_TRUE(view.button(Btn::oOnBtn).value); // lower case: no change
    peer.set("s", "OnOf");
    ASSERT_TRUE(getOutletsNU(dev));
    EXPECT_FALSE(view.button(Btn::oOnBtn).value); // "Of" is searched first
    EXPECT_EQ(view.button(Btn::oOnBtn).offText, E(72));
    peer.set("s", "RP");
    ASSERT_TRUE(getOutletsNU(dev));
    peer.set("s", "xx");
    ASSERT_TRUE(getOutletsNU(dev));
    EXPECT_TRUE(unit.outletFaultRP);
}

TEST_F(OddReplies, ClockFieldsThatAreNotNumbersReadAsZero) {
    peer.set("gR", "ab:cd:ef 02/28/2019");
    EXPECT_TRUE(getTime(dev));
    EXPECT_DOUBLE_EQ(view.timeValue, serialDate(devtest::at(2019, 2, 27, 19, 0, 0)));
    EXPECT_TRUE(view.timer3Running);
}

TEST_F(OddReplies, SwitchReplyInLowerCaseFails) {
    view.modes.settings = true;
    peer.set("gb", "y");
    EXPECT_FALSE(getGndDetectState(dev));
    peer.set("gb", "NY"); // the last character counts
    EXPECT_TRUE(getGndDetectState(dev));
    EXPECT_TRUE(view.button(Btn::enableGndBtn).value);
}

TEST_F(OddReplies, EventAgeFields) {
    // A stale byte ahead of the image: only the last 512 characters count.
    peer.set("+", "\x07" + image());
    peer.set("t", "0.1.0.0.extra");
    ASSERT_TRUE(importPIC(dev));
    EXPECT_EQ(unit.nuEventTable[2].time, "06/15/24 11:00:00");
    // A field whose value has a hexadecimal digit (code 58 is 10) fails.
    peer.set("t", "0.1.:.0");
    unit.nuEventTable[2].time = "old";
    EXPECT_FALSE(importPIC(dev));
    EXPECT_EQ(unit.nuEventTable[2].time, "old");
    EXPECT_EQ(unit.surgeCount, 1); // decoded before the failure
}

TEST_F(OddReplies, SecondFamilyThresholdWriteDoesNotFlushFirst) {
    unit.deviceModel = 1;
    view.editor(Edit::OVco).value = 150;
    view.editor(Edit::UVco).value = 0;
    view.editor(Edit::OVre).value = 135;
    view.editor(Edit::UVre).value = 100;
    peer.set("\x31", "\x31");
    peer.set("\x30", "\x30");
    ASSERT_TRUE(setThresholds(dev));
    // A byte left in the port is taken for the echo.
    peer.push("Q");
    ASSERT_TRUE(arrived());
    EXPECT_FALSE(setThresholds(dev));
    // The first family's commands flush before they write.
    unit.deviceModel = 0;
    peer.set("sH", "");
    peer.set("Y", "K");
    peer.push("O");
    ASSERT_TRUE(arrived());
    EXPECT_FALSE(setEnableOLshutdown(dev, true)); // "O" + "K" never meet
}

} // namespace
