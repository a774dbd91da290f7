// The caption table applied to the window: texts, tooltips, label captions
// and the font sizes that follow the length of an entry.
#include "appfixture.h"

#include "app/captions.h"
#include "controls/cwgraph.h"

#include <QLabel>

using apptest::AppFixture;
using apptest::numberedDictionary;

namespace {

// Reads a control's tooltip, looking the control up by its object name.
QString tip(app::Main& m, const char* name) { return m.control(QString::fromLatin1(name))->toolTip(); }
// Yields null when the name is unknown or the control is not a CWButton, so callers assert before
// they use it.
CWButton* btn(app::Main& m, const char* name) {
    return qobject_cast<CWButton*>(m.control(QString::fromLatin1(name)));
}

} // namespace

TEST_F(AppFixture, CaptionTableSetsTextsTooltipsAndCaptions) {
    // start() returns no value when start-up did not end the program, so the window is usable.
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    // A view may have changed these; the table puts them back.
    m.oOnBtn->setTexts(QStringLiteral("x"), QStringLiteral("y"));
    // With entry k reading "E<k>", each expected text shows which entries a caption uses and how
    // they are joined: "E143 E140" is entry 143, a space, then entry 140.
    app::applyCaptions(m, numberedDictionary());

    struct Both { const char* control; const char* text; };
    const Both both[] = {
        {"aChartBtn", "E143 E140"}, {"pChartBtn", "E143 E141"}, {"cfChartBtn", "E130"},
        {"clrCountBtn", "E128"}, {"clrEUbtn", "E127"}, {"clrHistDataBtn", "E176"},
        {"cmDataBtn", "E38"}, {"configComBtn", "E40"}, {"detectComBtn", "E39"},
        {"enableAutoTXbtn", "E94"}, {"enableGndBtn", "E165"}, {"enableOLcoBtn", "E205"},
        {"enablePowerFailHoldBtn", "E210"}, {"euChartBtn", "E131"}, {"fChartBtn", "E202"},
        {"histDataBtn", "E37"}, {"maxMinHistBtn", "E173"}, {"oneShotAbtn", "E184"},
        {"oOnBtn", ""}, {"oCycBtn", ""}, {"PavgHistBtn", "E188"}, {"saveComBtn", "E189"},
        {"setTimeAutoBtn", "E35"}, {"setTimeBtn", "E34"}, {"startInternalCMbtn", "E98"},
        {"tsDataBtn", "E36"}, {"updateIDBtn", "E33"}, {"updateLimsBtn", "E32"},
        {"VavgHistBtn", "E195"}, {"vlnChartBtn", "E201"}, {"vngChartBtn", "E197"},
    };
    for (const Both& b : both) {
        SCOPED_TRACE(b.control);
        // A missing button fails this control's case here instead of dereferencing null below.
        ASSERT_NE(btn(m, b.control), nullptr);
        EXPECT_EQ(btn(m, b.control)->offText(), QString::fromLatin1(b.text));
        EXPECT_EQ(btn(m, b.control)->onText(), QString::fromLatin1(b.text));
    }
    // holdBtn is checked apart because its off and on texts come from different entries.
    EXPECT_EQ(m.holdBtn->offText(), QStringLiteral("E182"));
    EXPECT_EQ(m.holdBtn->onText(), QStringLiteral("E25"));

    struct Tip { const char* control; const char* text; };
    // Tooltips may wrap entries in fixed text, as in "E45 (E133 1 E134)" or "RMS E143 E140".
    const Tip tips[] = {
        {"chartIntervalSlide", "E45 (E133 1 E134)"}, {"clrHistDataBtn", "E176 E147"},
        {"clrTsDataBtn", "E176 E145"}, {"EUtxt", "E131 (kWh)"}, {"Ilbl", "RMS E143 E140"},
        {"ISlide", "RMS E143 E140"}, {"OLrecTxt", "E140 E65"}, {"setTimeBtn", "E34"},
        {"measBtn", "E120"}, {"ScopeBtn", "E121"}, {"ChartBtn", "E122"}, {"outletsBtn", "E123"},
        {"dataBtn", "E124"}, {"setupBtn", "E125"}, {"comBtn", "E126"}, {"helpBtn", "E181"},
        {"cfSlide", "E130"}, {"VngSlide", "E198"}, {"UVrsNumEdit", "E194"}, {"comNumEdit", "E177"},
    };
    for (const Tip& t : tips) {
        SCOPED_TRACE(t.control);
        EXPECT_EQ(tip(m, t.control), QString::fromLatin1(t.text));
    }
    EXPECT_EQ(m.langLbl->text(), QStringLiteral("E200"));
    EXPECT_EQ(m.OVrslbl->text(), QStringLiteral("E160"));
    EXPECT_EQ(m.OLreLbl->text(), QStringLiteral("E164"));
    EXPECT_EQ(m.UVcoLbl->text(), QStringLiteral("E163"));
}

TEST_F(AppFixture, CaptionFontSizesFollowTheLengthOfTheirEntry) {
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    // limit is the longest entry length that still gets the larger point size; one more character
    // gets the smaller one.
    struct Case { const char* control; int entry; int limit; double larger, smaller; };
    const Case cases[] = {
        {"clrEUbtn", 127, 5, 12, 10},        {"euChartBtn", 131, 12, 12, 10},
        {"oneShotAbtn", 184, 8, 10, 7},      {"oneShotVbtn", 184, 8, 10, 7},
        {"PavgHistBtn", 188, 19, 10, 8},     {"VavgHistBtn", 195, 21, 10, 8},
        {"setTimeAutoBtn", 35, 14, 12, 7},   {"tsDataBtn", 36, 24, 10, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        for (int extra : {0, 1}) {  // exactly at the limit, then one over
            QStringList lines = numberedDictionary().entries();
            // For clrEUbtn, five x's must give 12 points and six must give 10.
            lines[c.entry] = QString(c.limit + extra, QLatin1Char('x'));
            // Every other entry keeps its numbered text, so only the control under test sees a
            // changed length.
            app::applyCaptions(m, core::Dictionary(lines));
            const QFont f = m.control(QString::fromLatin1(c.control))->font();
            EXPECT_DOUBLE_EQ(f.pointSizeF(), extra ? c.smaller : c.larger);
            // The point size changes with the entry's length, but the family must not.
            EXPECT_EQ(f.family(), QStringLiteral("Carlito"));
        }
    }
}

TEST_F(AppFixture, WindowFontsAreTheSubstituteFaces) {
    ASSERT_FALSE(start().has_value());
    // The window's own face and size are checked along with a few controls that set their own
    // sizes.
    EXPECT_EQ(win->font().family(), QStringLiteral("Carlito"));
    EXPECT_DOUBLE_EQ(win->font().pointSizeF(), 12.0);
    EXPECT_DOUBLE_EQ(win->langLbl->font().pointSizeF(), 9.75);
    EXPECT_DOUBLE_EQ(win->langCombo->font().pointSizeF(), 14.25);
    EXPECT_EQ(win->EnCostLbl->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_DOUBLE_EQ(win->EnCostLbl->font().pointSizeF(), 9.75);
}

TEST_F(AppFixture, ChangeOfLanguageRelabelsAndIsSaved) {
    // A second language beside English, whose entries differ.
    QStringList lines = numberedDictionary().entries();
    // Only entry 91 differs from the numbered text, so the label below shows whether retranslation
    // reached it.
    lines[91] = QStringLiteral("Batterie");
    QFile f(folder + QStringLiteral("/DE.dictionary"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is written in Latin-1 with CRLF endings, including one after the last line.
    f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    f.close();
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    ASSERT_EQ(m.langCombo->count(), 2);
    // The label starts with the current entry 91 followed by a value, so the test can see that
    // only the prefix is translated.
    m.EUlbl->setText(core::dictionary().text(91) + QStringLiteral(": 2.81 V"));

    const int de = m.langCombo->findText(QStringLiteral("DE"));
    m.langCombo->setCurrentIndex(de);
    // setCurrentIndex does not emit activated, so the test emits it to stand for the user's
    // choice.
    emit m.langCombo->activated(de);

    EXPECT_EQ(m.config.languageCode, QStringLiteral("DE"));
    // The tooltip now comes from the numbered file, not from the English dictionary copied into
    // the folder.
    EXPECT_EQ(m.measBtn->toolTip(), QStringLiteral("E120"));
    EXPECT_EQ(m.EUlbl->text(), QStringLiteral("Batterie: 2.81 V"));
    EXPECT_EQ(m.langCombo->currentText(), QStringLiteral("DE"));
    EXPECT_EQ(m.langCombo->count(), 2);
    QFile cfg(folder + QStringLiteral("/config.txt"));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    // The chosen code is written to config.txt as "DE", a tab, ";Language" and CRLF.
    EXPECT_TRUE(cfg.readAll().contains("DE\t;Language\r\n"));
}

TEST_F(AppFixture, FailedChangeOfLanguageKeepsTheLanguageInUse) {
    // A dictionary one line short.
    QFile f(folder + QStringLiteral("/XX.dictionary"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has 270 lines, which the comment above calls one line short.
    for (int k = 0; k < 270; ++k) f.write("short\r\n");
    f.close();
    ASSERT_FALSE(start().has_value());
    app::Main& m = *win;
    const QString tipBefore = m.measBtn->toolTip();
    const QString en = core::dictionary().text(120);
    // Clearing the recorded messages means only what the failed change shows is counted.
    ui.clear();

    const int xx = m.langCombo->findText(QStringLiteral("XX"));
    ASSERT_GE(xx, 0);
    m.langCombo->setCurrentIndex(xx);
    emit m.langCombo->activated(xx);

    // The configuration, the dictionary in use, the tooltips and the combo box all keep English.
    EXPECT_EQ(m.config.languageCode, QStringLiteral("EN"));
    EXPECT_EQ(core::dictionary().text(120), en);
    EXPECT_EQ(m.measBtn->toolTip(), tipBefore);
    EXPECT_EQ(m.langCombo->currentText(), QStringLiteral("EN"));
    EXPECT_EQ(ui.messages().size(), 1);  // says so; the program goes on
    // A failed change writes no config.txt.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/config.txt")));
    EXPECT_EQ(m.expert.texts.size(), 56);
}
