// Entry point of every test program: a headless Qt application, then
// GoogleTest. It sets up itself what the tests need, whatever ctest or the
// shell pass: the offscreen platform, a time zone (America/New_York unless
// TZ is set; tests that need one zone pin it, see zone.h) and system error
// texts in English (the messages are compared with the C library's texts).
// The number locale stays the environment's, as the program would have it.
#include <QApplication>
#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("TZ")) setenv("TZ", "America/New_York", 1);
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv); // sets the C locale from the environment
    std::setlocale(LC_MESSAGES, "C");
    return RUN_ALL_TESTS();
}
