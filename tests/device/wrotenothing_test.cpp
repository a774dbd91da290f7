// The "wrote nothing" check itself: it passes on a quiet line and fails on a
// stray byte or a command written before it.
#include "common/wrotenothing.h"
#include "devicetest.h"

namespace {

class WroteNothing : public devtest::SimUnit {};

TEST_F(WroteNothing, SeesStrayBytesAndCommands) {
    start();
    EXPECT_TRUE(testutil::wroteNothing(*sim, kPort));
    const char* writes[] = {"x", "g", "gN"};
    for (const char* w : writes) {
        SCOPED_TRACE(w);
        clearLogs();
        ASSERT_EQ(link::CommWrite(kPort, QByteArray(w)), int(strlen(w)));
        EXPECT_FALSE(testutil::wroteNothing(*sim, kPort));
    }
}

} // namespace
