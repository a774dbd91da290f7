// The help/about box: shown on the release of helpBtn, its identity lines
// and the help of the active view.
#include "appfixture.h"

#include "app/helpbox.h"
#include "app/viewlayout.h"

using apptest::AppFixture;
using apptest::numberedDictionary;

namespace {
const QString crlf = QStringLiteral("\r\n");
}

TEST_F(AppFixture, HelpBoxOpensOnReleaseWithTheAboutLines) {
    ASSERT_FALSE(start().has_value());
    core::setDictionary(numberedDictionary());
    app::Main& m = *win;
    m.helpBtn->setValue(true);
    EXPECT_TRUE(m.uiInterrupted);
    EXPECT_TRUE(ui.calls.isEmpty());
    m.uiInterrupted = false;
    m.helpBtn->setValue(false);
    EXPECT_TRUE(m.uiInterrupted);
    ASSERT_EQ(ui.calls.size(), 1);
    EXPECT_EQ(ui.calls[0].title, QStringLiteral("Tessora ZQM"));
    EXPECT_EQ(ui.calls[0].icon, platform::MsgIcon::None);
    // Before any unit: empty identity, no rating line, no view help.
    EXPECT_EQ(ui.calls[0].text, QStringList({"E20", "E21 4.4", "", "Tessora ZQM", "E22: Rev. ", "E23: ", "", ""})
                                    .join(crlf));
}

TEST_F(AppFixture, HelpTextFollowsTheActiveViewAndTheUnit) {
    ASSERT_FALSE(start().has_value());
    core::setDictionary(numberedDictionary());
    app::Main& m = *win;
    const QString about240 =
        QStringList({"E20", "E21 4.4", "", "Vantrel ZQM", "E22: Rev. 1*14", "E23: 0A.41.FF", "208/240V E0", ""})
            .join(crlf);
    m.unit.deviceModel = 1;
    m.unit.firmwareVersion = QStringLiteral("1*14");
    m.unit.chipId = QStringLiteral("0A.41.FF");
    m.unit.voltageRating = 240;

    struct Case { const char* what; bool app::Main::*flag; QString help; };
    const Case cases[] = {
        {"outlets: nothing after line 8", &app::Main::outletsMode, QString()},
        {"data, second family", &app::Main::dataMode,
         crlf + QStringList({"E3", "E4", "E5", "E6", "E7", "E9"}).join(crlf) + crlf + crlf + "E214"},
        {"settings, second family: auto transmit only", &app::Main::settingsMode,
         crlf + "E10" + crlf + "E11" + crlf + "E12" + crlf + crlf + "E13"},
        {"multimeter", &app::Main::meterMode, crlf + "E15"},
        {"COM setup", &app::Main::comSetupMode,
         crlf + QStringList({"1. E16", "2. E17", "3. E18", "4. E19"}).join(crlf)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.meterMode = m.chartMode = m.scopeRunningFlag = m.outletsMode = false;
        m.settingsMode = m.dataMode = m.comSetupMode = false;
        m.*(c.flag) = true;
        app::showActiveView(m);
        EXPECT_EQ(app::helpTitle(m), QStringLiteral("Vantrel ZQM"));
        EXPECT_EQ(app::helpText(m), about240 + c.help);
    }

    // First family at 1.KD1 in the settings view: all four paragraphs.
    m.unit.deviceModel = 0;
    m.unit.firmwareVersion = QStringLiteral("1.KD1");
    m.unit.voltageRating = 120;
    m.comSetupMode = false;
    m.settingsMode = true;
    app::showActiveView(m);
    EXPECT_TRUE(app::helpText(m).endsWith(crlf + "E10" + crlf + "E11" + crlf + "E12" + crlf + crlf + "E13" +
                                          crlf + crlf + "E14" + crlf + crlf + "E203" + crlf + crlf + "E213"));
    EXPECT_TRUE(app::helpText(m).contains(crlf + "120V E0" + crlf));
    // Below "1.GB0" (entered from another view): none of the optional paragraphs.
    m.settingsMode = false;
    m.outletsMode = true;
    app::showActiveView(m);
    m.unit.firmwareVersion = QStringLiteral("1.GA9");
    m.settingsMode = true;
    app::showActiveView(m);
    EXPECT_TRUE(app::helpText(m).endsWith(crlf + crlf + "E10" + crlf + "E11" + crlf + "E12" + crlf));
    // The data view of the first family ends with entry 9.
    m.settingsMode = false;
    m.dataMode = true;
    EXPECT_TRUE(app::helpText(m).endsWith(crlf + QStringList({"E3", "E4", "E5", "E6", "E7", "E9"}).join(crlf)));
    m.dataMode = false;
    // The chart help, with entry 1 in its sixth line; kept after its button was released.
    m.settingsMode = false;
    m.chartMode = true;
    EXPECT_TRUE(app::helpText(m).endsWith(crlf + QStringList({"E3", "E4", "E5", "E6", "E7", "E1", "E9"}).join(crlf)));
    m.chartMode = false;
    m.scopeRunningFlag = true;
    EXPECT_TRUE(app::helpText(m).endsWith(crlf + "E1" + crlf + "E2"));
}
