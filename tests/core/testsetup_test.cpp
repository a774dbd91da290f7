// What the test main and the shared printers promise every test program.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>

TEST(TestSetup, QtTextsPrintAsTheirText) {
    // Qt strings print as quoted text with non-ASCII characters kept; quotes and line breaks are
    // escaped.
    EXPECT_EQ(::testing::PrintToString(QStringLiteral("121,50 V \u00B0")), "\"121,50 V \u00B0\"");
    EXPECT_EQ(::testing::PrintToString(QStringLiteral("a\"b\r\n")), "\"a\\\"b\\r\\n\"");
    // Byte arrays show non-ASCII and zero bytes as \x escapes.
    EXPECT_EQ(::testing::PrintToString(QByteArray("g4\x80\x00OK", 6)), "\"g4\\x80\\x00OK\"");
    EXPECT_EQ(::testing::PrintToString(QStringList{QStringLiteral("x"), QStringLiteral("y")}),
              "{ \"x\", \"y\" }");
}

TEST(TestSetup, ZoneAndSystemMessagesAreSet) {
    // The test main sets a time zone and English system messages.
    EXPECT_NE(std::getenv("TZ"), nullptr);
    EXPECT_STREQ(std::strerror(ENOENT), "No such file or directory");
}
