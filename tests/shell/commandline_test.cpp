/*
 * Covers three things: the start decision taken from the command line text, how that text is built
 * from the arguments, and what the windowless run returns for each decision, with or without an
 * exporter callback.
 */
#include "app/commandline.h"

#include <gtest/gtest.h>

using namespace app;

// Only the whole text "expert", in any letter case, ends at once, and the empty text opens the
// window. Anything else is an export, even a single blank, a leading blank or extra letters.
TEST(CommandLine, Decision) {
    const struct { const char* line; StartDecision d; } cases[] = {
        {"", StartDecision::Window},
        {"expert", StartDecision::EndNow},
        {"EXPERT", StartDecision::EndNow},
        {"eXpErT", StartDecision::EndNow},
        {"expert now", StartDecision::Export},
        {" expert", StartDecision::Export},
        {"experts", StartDecision::Export},
        {"/o out.csv -t", StartDecision::Export},
        {" ", StartDecision::Export},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(decideStart(QString::fromLatin1(c.line)), c.d);
    }
}

// Arguments after the first are joined with single blanks and no quoting. The empty list and the
// program name alone both give an empty text.
TEST(CommandLine, TextJoinsTheArgumentsAfterTheProgram) {
    EXPECT_EQ(commandLineText({"zbdt"}), QString());
    EXPECT_EQ(commandLineText({}), QString());
    EXPECT_EQ(commandLineText({"zbdt", "Expert"}), QStringLiteral("Expert"));
    EXPECT_EQ(commandLineText({"zbdt", "/o", "my file.csv", "-a"}), QStringLiteral("/o my file.csv -a"));
    EXPECT_EQ(decideStart(commandLineText({"zbdt", "expert", "x"})), StartDecision::Export);
}

TEST(CommandLine, WithoutWindow) {
    EXPECT_EQ(runWithoutWindow(StartDecision::EndNow, "expert"), 0);
    // No exporter given: a clear refusal with a non-zero code, never success.
    EXPECT_NE(runWithoutWindow(StartDecision::Export, "/o x.csv"), 0);
    QString seen;
    EXPECT_EQ(runWithoutWindow(StartDecision::Export, "/o x.csv -t",
                               [&](const QString& l) { seen = l; return 3; }),
              3);
    EXPECT_EQ(seen, QStringLiteral("/o x.csv -t"));
    // EndNow returns 0 and never calls the exporter it is given.
    bool called = false;
    EXPECT_EQ(runWithoutWindow(StartDecision::EndNow, "expert",
                               [&](const QString&) { called = true; return 1; }),
              0);
    EXPECT_FALSE(called);
}
