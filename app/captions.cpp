/*
 * Sets texts, tooltips and font sizes on the window's controls from a fixed table of rows. Each
 * row names a control by its object name, says what to set, and holds a text built from dictionary
 * entries and fixed pieces. applyCaptions walks the table in order, looks each control up through
 * Main::control, builds the row's text with build and switches on the row's What. Several rows may
 * name the same control, and each FontRule row comes after the row that sets the text it sizes.
 * captionSize makes the same size choice as a FontRule row, as a function of its own.
 */
#include "app/captions.h"

#include "app/mainwindow.h"
#include "controls/cwgraph.h"

#include <QLabel>
#include <variant>
#include <vector>

namespace app {

namespace {

// A caption text: dictionary entries (numbers) and fixed pieces joined
// without separators of their own.
using Piece = std::variant<int, const char*>;
using Text = std::vector<Piece>;

// Joins the pieces in order: an int is looked up with d.text and a string is taken as Latin-1. For
// example, {143, " ", 140} gives entry 143's text, one blank, then entry 140's text. An empty Text
// gives an empty string, so the oOnBtn and oCycBtn rows set empty texts.
QString build(const Text& text, const core::Dictionary& d) {
    QString out;
    for (const Piece& p : text) {
        if (const int* k = std::get_if<int>(&p)) out += d.text(*k);
        else out += QString::fromLatin1(std::get<const char*>(p));
    }
    return out;
}

// The property a row sets: BothTexts, OffText and OnText act only on a CWButton, Caption only on a
// QLabel, ToolTip on any widget, and FontRule on the widget's font.
enum class What { BothTexts, ToolTip, Caption, OffText, OnText, FontRule };

struct Row {
    const char* control;
    What what;
    Text text;                  // for FontRule: the single entry whose length decides
    // Read only by FontRule rows: the point size for a text of up to limit characters, and the
    // size for a longer text.
    double larger = 0, smaller = 0;
    int limit = 0;
};

// The table in the order applied.
const std::vector<Row>& table() {
    // Built once on the first call, as a function-local static, and kept for the life of the
    // program, so every later applyCaptions reuses the same rows.
    static const std::vector<Row> rows = {
        {"aChartBtn", What::BothTexts, {143, " ", 140}},
        {"cfChartBtn", What::BothTexts, {130}},
        {"cfLbl", What::ToolTip, {130}},
        {"cfSlide", What::ToolTip, {130}},
        {"ChartBtn", What::ToolTip, {122}},
        {"chartIntervalSlide", What::ToolTip, {45, " (", 133, " ", "1", " ", 134, ")"}},
        {"clrCountBtn", What::BothTexts, {128}},
        {"clrCountBtn", What::ToolTip, {174}},
        {"clrEUbtn", What::BothTexts, {127}},
        {"clrEUbtn", What::FontRule, {127}, 12, 10, 5},
        {"clrEUbtn", What::ToolTip, {175}},
        {"clrHistDataBtn", What::BothTexts, {176}},
        {"clrHistDataBtn", What::ToolTip, {176, " ", 147}},
        {"clrTsDataBtn", What::BothTexts, {176}},
        {"clrTsDataBtn", What::ToolTip, {176, " ", 145}},
        {"cmDataBtn", What::BothTexts, {38}},
        {"comBtn", What::ToolTip, {126}},
        {"comNumEdit", What::ToolTip, {177}},
        {"configComBtn", What::BothTexts, {40}},
        {"configComBtn", What::ToolTip, {178}},
        {"dataBtn", What::ToolTip, {124}},
        {"detectComBtn", What::BothTexts, {39}},
        {"detectComBtn", What::ToolTip, {179}},
        {"enableAutoTXbtn", What::BothTexts, {94}},
        {"enableAutoTXbtn", What::ToolTip, {95}},
        {"enableGndBtn", What::BothTexts, {165}},
        {"enableGndBtn", What::ToolTip, {170}},
        {"enableOLcoBtn", What::BothTexts, {205}},
        {"enableOLcoBtn", What::ToolTip, {207}},
        {"enablePowerFailHoldBtn", What::BothTexts, {210}},
        {"enablePowerFailHoldBtn", What::ToolTip, {211}},
        {"EnRateTxt", What::ToolTip, {180}},
        {"euChartBtn", What::BothTexts, {131}},
        {"euChartBtn", What::FontRule, {131}, 12, 10, 12},
        {"EUtxt", What::ToolTip, {131, " (kWh)"}},
        {"expertBtn", What::ToolTip, {166}},
        {"fChartBtn", What::BothTexts, {202}},
        {"fLbl", What::ToolTip, {202}},
        {"fSlide", What::ToolTip, {202}},
        {"helpBtn", What::ToolTip, {181}},
        {"histDataBtn", What::BothTexts, {37}},
        {"holdBtn", What::OffText, {182}},
        {"holdBtn", What::OnText, {25}},
        {"Ilbl", What::ToolTip, {"RMS ", 143, " ", 140}},
        {"ISlide", What::ToolTip, {"RMS ", 143, " ", 140}},
        {"langLbl", What::Caption, {200}},
        {"maxMinHistBtn", What::BothTexts, {173}},
        {"measBtn", What::ToolTip, {120}},
        {"OLrecTxt", What::ToolTip, {140, " ", 65}},
        {"OLreLbl", What::Caption, {164}},
        {"OLreNumEdit", What::ToolTip, {183}},
        {"oneShotAbtn", What::BothTexts, {184}},
        {"oneShotAbtn", What::FontRule, {184}, 10, 7, 8},
        {"oneShotVbtn", What::BothTexts, {184}},
        {"oneShotVbtn", What::FontRule, {184}, 10, 7, 8},
        {"oOnBtn", What::BothTexts, {}},
        {"oCycBtn", What::BothTexts, {}},
        {"outletsBtn", What::ToolTip, {123}},
        {"OVcoLbl", What::Caption, {158}},
        {"OVcoNumEdit", What::ToolTip, {185}},
        {"OVcorecTxt", What::ToolTip, {60}},
        {"OVreLbl", What::Caption, {159}},
        {"OVreNumEdit", What::ToolTip, {186}},
        {"OVrerecTxt", What::ToolTip, {61}},
        {"OVrslbl", What::Caption, {160}},
        {"OVrsNumEdit", What::ToolTip, {187}},
        {"PavgHistBtn", What::BothTexts, {188}},
        {"PavgHistBtn", What::FontRule, {188}, 10, 8, 19},
        {"pChartBtn", What::BothTexts, {143, " ", 141}},
        {"pfChartBtn", What::BothTexts, {129}},
        {"pfLbl", What::ToolTip, {129}},
        {"pfSlide", What::ToolTip, {129}},
        {"Plbl", What::ToolTip, {141}},
        {"POrecTxt", What::ToolTip, {64}},
        {"PSlide", What::ToolTip, {141}},
        {"saveBtn", What::ToolTip, {189}},
        {"saveComBtn", What::BothTexts, {189}},
        {"saveComBtn", What::ToolTip, {190}},
        {"ScopeBtn", What::ToolTip, {121}},
        {"setTimeAutoBtn", What::BothTexts, {35}},
        {"setTimeAutoBtn", What::FontRule, {35}, 12, 7, 14},
        {"setTimeAutoBtn", What::ToolTip, {191}},
        {"setTimeBtn", What::BothTexts, {34}},
        {"setTimeBtn", What::ToolTip, {34}},
        {"setupBtn", What::ToolTip, {125}},
        {"SGrecTxt", What::ToolTip, {59}},
        {"startInternalCMbtn", What::BothTexts, {98}},
        {"startInternalCMbtn", What::ToolTip, {99}},
        {"tsDataBtn", What::BothTexts, {36}},
        {"tsDataBtn", What::FontRule, {36}, 10, 7, 24},
        {"updateIDBtn", What::BothTexts, {33}},
        {"updateLimsBtn", What::BothTexts, {32}},
        {"UVcoLbl", What::Caption, {163}},
        {"UVcoNumEdit", What::ToolTip, {192}},
        {"UVcorecTxt", What::ToolTip, {63}},
        {"UVreLbl", What::Caption, {162}},
        {"UVreNumEdit", What::ToolTip, {193}},
        {"UVrerecTxt", What::ToolTip, {62}},
        {"UVrsLbl", What::Caption, {161}},
        {"UVrsNumEdit", What::ToolTip, {194}},
        {"VavgHistBtn", What::BothTexts, {195}},
        {"VavgHistBtn", What::FontRule, {195}, 10, 8, 21},
        {"vlnChartBtn", What::BothTexts, {201}},
        {"VlnLbl", What::ToolTip, {196}},
        {"VlnSlide", What::ToolTip, {196}},
        {"vngChartBtn", What::BothTexts, {197}},
        {"VngLbl", What::ToolTip, {198}},
        {"VngSlide", What::ToolTip, {198}},
    };
    return rows;
}

} // namespace

// Only a text strictly longer than limit gets the smaller size: with 10, 7, 8, a text of 8
// characters gets 10 and one of 9 gets 7.
double captionSize(const QString& text, double larger, double smaller, int limit) {
    return text.size() > limit ? smaller : larger;
}

// Changes only the family and point size of a copy of the widget's current font, so its other
// attributes stay; a null widget is ignored.
void setCaptionFontSize(QWidget* w, double points) {
    if (!w) return;
    QFont f = w->font();
    f.setFamily(QStringLiteral("Carlito"));
    f.setPointSizeF(points);
    w->setFont(f);
}

void applyCaptions(Main& m, const core::Dictionary& d) {
    for (const Row& row : table()) {
        // A name that Main::control does not resolve skips the row without any message.
        QWidget* w = m.control(QString::fromLatin1(row.control));
        if (!w) continue;
        const QString text = build(row.text, d);
        // Null when the control is no CWButton; the three button cases then leave it untouched.
        auto* b = qobject_cast<CWButton*>(w);
        switch (row.what) {
        case What::BothTexts:
            if (b) b->setTexts(text, text);
            break;
        case What::OffText:
            if (b) b->setOffText(text);
            break;
        case What::OnText:
            if (b) b->setOnText(text);
            break;
        case What::ToolTip:
            w->setToolTip(text);
            break;
        case What::Caption:
            // A Caption row whose control is not a QLabel does nothing.
            if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
            break;
        case What::FontRule:
            // The larger size first, then lowered when the entry is too long.
            setCaptionFontSize(w, row.larger);
            // Setting the larger size on every call, not only for short texts, lets a shorter
            // entry from a newly loaded dictionary bring the control back up to the larger size.
            // For example, clrEUbtn (12, 10, 5): a 6-character entry ends at 10 and a 5-character
            // one stays at 12.
            if (text.size() > row.limit) setCaptionFontSize(w, row.smaller);
            break;
        }
    }
}

void applyCaptions(Main& m) {
    // Applies the table with the dictionary that core::dictionary returns.
    applyCaptions(m, core::dictionary());
}

} // namespace app
