// The scope's table and raw file, byte for byte with a pinned clock, in a
// comma locale (the table's numbers take ".", the raw file's scales keep
// the PC's own form).
#include "savetest.h"

#include "reports/scopefiles.h"

using namespace reports;
using savetest::SaveFixture;

namespace {

using savetest::kFileHeader;

// Three samples on all three channels. Each watt sample is the volt sample times the amp sample at
// the same index, so 508 × 255.9921875 = 130044.03125. The raw bytes go into the raw file
// unchanged, after its blank line.
ScopeCapture bothChannels() {
    ScopeCapture c;
    c.mode = 3;
    c.timeBase = 0.125f;
    c.voltsPerDiv = 6.25f;
    c.ampsPerDiv = 0.0625f;
    c.wattsPerDiv = 6400;
    c.volts = {120, -512, 508};
    c.amps = {0.5, -0.0078125, 255.9921875};
    for (int i = 0; i < 3; ++i) c.watts << c.volts[i] * c.amps[i];
    c.rawData = QByteArray("VA\x1E\x00\x40\x80\xFF\xFF\x7F\x7F\xFF", 11);
    return c;
}

} // namespace

// The comma locale is set here so the table's dot-only numbers are checked against a locale that
// would otherwise print commas.
TEST_F(SaveFixture, ScopeTableBytes) {
    core::setNumLocale(core::NumLocale::comma());
    // Six identity lines plus two caption lines make the eight header lines. In mode 3, row times
    // step by 1/2400, so row 1 reads 0.000416666666666667 and row 2 twice that.
    const QByteArray expected = kFileHeader +
        "E121 E124\r\n"
        "E56,E139,E140,E141\r\n"
        "0,120,0.5,60\r\n"
        "0.000416666666666667,-512,-0.0078125,4\r\n"
        "0.000833333333333333,508,255.9921875,130044.03125\r\n";
    EXPECT_EQ(scopeCsvFile(bothChannels(), savetest::unitIdentity(), clock.t), expected);

    // Before the first frame: the eight lines alone.
    EXPECT_EQ(scopeCsvFile(ScopeCapture{}, savetest::unitIdentity(), clock.t),
              kFileHeader + "E121 E124\r\nE56,E139,E140,E141\r\n");
}

TEST_F(SaveFixture, ScopeTableTimeStepFollowsTheFrameMode) {
    struct Case { int mode; float timeBase; int n; const char* last; };
    const Case cases[] = {
        {1, 1, 256, "0.0634328358208955"},   // 255 / 4020
        {2, 1, 256, "0.0720338983050847"},   // 255 / 3540
        {3, 1, 256, "0.10625"},              // 255 / 2400
        {1, 2, 512, "0.127114427860697"},    // the step stays the mode's: 511 / 4020
        {3, 4, 1024, "0.42625"},             // 1023 / 2400
    };
    // Each case shows that the mode alone fixes the time step. In the fourth case timeBase 2
    // doubles the rows, but the last time is still (n − 1) / 4020, not a doubled step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ScopeCapture cap;
        cap.mode = c.mode;
        cap.timeBase = c.timeBase;
        cap.volts = cap.amps = cap.watts = QVector<double>(c.n, 0.0);
        const QList<QByteArray> lines = scopeCsvFile(cap, savetest::unitIdentity(), clock.t).split('\n');
        // Eight header lines, then n data rows, then the empty piece after the final line feed.
        ASSERT_EQ(lines.size(), 8 + c.n + 1);  // the last split piece is empty
        EXPECT_EQ(lines[8], "0,0,0,0\r");
        EXPECT_EQ(lines[8 + c.n - 1], QByteArray(c.last) + ",0,0,0\r");
    }
}

TEST_F(SaveFixture, ScopeRawFileBytes) {
    core::setNumLocale(core::NumLocale::comma());
    const ScopeCapture cap = bothChannels();
    const std::optional<QByteArray> file = scopeRawFile(cap, savetest::unitIdentity(), clock.t);
    ASSERT_TRUE(file);
    // The raw file's scales follow the comma locale (0,125), unlike the table's numbers. After the
    // blank line come the raw bytes and one more CRLF.
    const QByteArray expected = savetest::kRawHeader + QByteArray(
        "Scope\r\n"
        "Mode: 3\r\n"
        "X Scale: 0,125\r\n"
        "CH1 Scale: 6,25\r\n"
        "CH2 Scale: 0,0625\r\n"
        "CH3 Scale: 6400\r\n"
        "\r\n") + cap.rawData + "\r\n";
    EXPECT_EQ(*file, expected);

    // Before any frame the file ends with two empty lines.
    ScopeCapture none;
    // With no raw data, the empty payload and its CRLF leave two empty lines after the last scale
    // line.
    none.mode = 1;
    const std::optional<QByteArray> empty = scopeRawFile(none, savetest::unitIdentity(), clock.t);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->endsWith("CH3 Scale: 400\r\n\r\n\r\n"));
}

TEST_F(SaveFixture, ScopeSaveWritesTheChosenFiles) {
    const ScopeCapture cap = bothChannels();
    answer(QStringLiteral("frame.csv"));
    // The flag picks the file: false writes the table and true writes the raw file. Each written
    // file must equal its builder's output at the pinned clock, and no message may be shown.
    EXPECT_EQ(saveScopeData(cap, savetest::unitIdentity(), false), SaveResult::Saved);
    EXPECT_EQ(savetest::readAll(path(QStringLiteral("frame.csv"))),
              scopeCsvFile(cap, savetest::unitIdentity(), clock.t));
    answer(QStringLiteral("frame.dat"));
    EXPECT_EQ(saveScopeData(cap, savetest::unitIdentity(), true), SaveResult::Saved);
    EXPECT_EQ(savetest::readAll(path(QStringLiteral("frame.dat"))),
              *scopeRawFile(cap, savetest::unitIdentity(), clock.t));
    EXPECT_TRUE(ui.messages().isEmpty());
}
