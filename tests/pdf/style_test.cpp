// Dash patterns, draw modes and colours in every form.
#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

// Each unit gives its own dash lengths for the same style, while style 0 is the empty array under
// every unit; unit 0 style 2, for instance, is 8 on, 7 off, 2 on, 7 off.
TEST(PdfStyle, DashPatternsFollowTheUnitWhenSet) {
    struct Case { int unit, style; const char* dash; };
    const Case cases[] = {
        {0, 0, "[] 0 d"}, {0, 1, "[2 2 ] 0 d"}, {0, 2, "[8 7 2 7 ] 0 d"}, {0, 3, "[8 4 2 4 2 4 ] 0 d"},
        {1, 0, "[] 0 d"}, {1, 1, "[5 5 ] 0 d"}, {1, 2, "[22 19 5 19 ] 0 d"}, {1, 3, "[22 11 5 11 5 11 ] 0 d"},
        {2, 0, "[] 0 d"}, {2, 1, "[56 56 ] 0 d"}, {2, 2, "[226 198 56 198 ] 0 d"}, {2, 3, "[226 113 56 113 56 113 ] 0 d"},
    };
    // A fresh writer per case, so no pattern or message carries over from the case before.
    for (const Case& c : cases) {
        qdrPDF w;
        w.PDFSetUnit(c.unit);
        w.PDFSetLineStyle(c.style);
        EXPECT_EQ(w.dashOperator(), c.dash) << c.unit << " " << c.style;
    }
    qdrPDF w;
    // Before any style is set the dash operator is empty, not the solid "[] 0 d".
    EXPECT_EQ(w.dashOperator(), "");
    w.PDFSetUnit(0);
    w.PDFSetLineStyle(2);
    // The pattern is fixed when the style is set: switching to unit 2 afterwards leaves the unit 0
    // lengths in place.
    w.PDFSetUnit(2);
    EXPECT_EQ(w.dashOperator(), "[8 7 2 7 ] 0 d");
    // Style 7 is outside 0 to 3, so the writer falls back to solid and posts exactly one message
    // naming the bad value.
    w.PDFSetLineStyle(7);
    EXPECT_EQ(w.dashOperator(), "[] 0 d");
    ASSERT_EQ(w.messages().size(), 1);
    EXPECT_EQ(w.messages()[0].title, QStringLiteral("Line Style - qdrPDF 1.0"));
    EXPECT_EQ(w.messages()[0].text, QStringLiteral("Line style set incorrectly : 7.\r\nLine style set to solid."));
}

// Modes 1 and 2 map to "D" and "DB"; an unknown mode falls back to the empty, normal mode and
// posts one message.
TEST(PdfStyle, DrawModes) {
    qdrPDF w;
    w.PDFSetDrawMode(1);
    EXPECT_EQ(w.drawMode(), "D");
    w.PDFSetDrawMode(2);
    EXPECT_EQ(w.drawMode(), "DB");
    w.PDFSetDrawMode(3);
    EXPECT_EQ(w.drawMode(), "");
    ASSERT_EQ(w.messages().size(), 1);
    EXPECT_EQ(w.messages()[0].title, QStringLiteral("Object Rectangle - qdrPDF 1.0"));
    EXPECT_EQ(w.messages()[0].text, QStringLiteral("Draw Mode set incorrectly : 3.\r\nDraw mode set to normal"));
}

// Each case pairs a setter with its getter; the line colour ends in the stroke operator RG, text
// and draw colours in the fill operator rg.
TEST(PdfStyle, ColoursInEveryForm) {
    struct Case {
        std::function<bool(qdrPDF&)> set;
        QByteArray (qdrPDF::*get)() const;
        const char* op;
    };
    // A packed integer is red + green*256 + blue*65536, so 255 is red and 0xFF0000 is blue; 255.9
    // still gives red, so the fraction is dropped, not rounded up to 256. Components are divided
    // by 255 without clamping, so 300 gives 1.176, and halves go to the even integer, so 127.5 and
    // 128.5 both become 128, i.e. 0.502. An eight-digit hex keeps its last six digits: "#FF00FF80"
    // reads as 00, FF, 80.
    const QList<Case> cases = {
        {[](qdrPDF& p) { return p.PDFSetLineColor("#FF0000"); }, &qdrPDF::PDFGetLineColor, "1.000 0.000 0.000 RG"},
        {[](qdrPDF& p) { return p.PDFSetLineColor("#ff0000"); }, &qdrPDF::PDFGetLineColor, "1.000 0.000 0.000 RG"},
        {[](qdrPDF& p) { return p.PDFSetTextColor(255); }, &qdrPDF::PDFGetTextColor, "1.000 0.000 0.000 rg"},
        {[](qdrPDF& p) { return p.PDFSetDrawColor(255.9); }, &qdrPDF::PDFGetDrawColor, "1.000 0.000 0.000 rg"},
        {[](qdrPDF& p) { return p.PDFSetTextColor(128 + 128 * 256 + 128 * 65536); }, &qdrPDF::PDFGetTextColor, "0.502 0.502 0.502 rg"},
        {[](qdrPDF& p) { return p.PDFSetTextColor(0xFF0000); }, &qdrPDF::PDFGetTextColor, "0.000 0.000 1.000 rg"},
        {[](qdrPDF& p) { return p.PDFSetDrawColor(std::vector<double>{300, 0, 0}); }, &qdrPDF::PDFGetDrawColor, "1.176 0.000 0.000 rg"},
        {[](qdrPDF& p) { return p.PDFSetLineColor(std::vector<double>{0, 127.5, 128.5}); }, &qdrPDF::PDFGetLineColor, "0.000 0.502 0.502 RG"},
        {[](qdrPDF& p) { return p.PDFSetTextColor("#FF00FF80"); }, &qdrPDF::PDFGetTextColor, "0.000 1.000 0.502 rg"},
        {[](qdrPDF& p) { return p.PDFSetDrawColor("#0000ff"); }, &qdrPDF::PDFGetDrawColor, "0.000 0.000 1.000 rg"},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        qdrPDF w;
        // Every valid form returns true and posts no message.
        EXPECT_TRUE(cases[i].set(w)) << i;
        // Calls the getter through the member pointer stored in the case.
        EXPECT_EQ((w.*cases[i].get)(), cases[i].op) << i;
        EXPECT_TRUE(w.messages().isEmpty()) << i;
    }
}

// Text without a leading hash is not refused: the setter returns true, sets black and posts one
// message whose title and wording differ per setter.
TEST(PdfStyle, ColourTextsWithoutHashShowTheirMessageAndGiveBlack) {
    struct Case {
        std::function<bool(qdrPDF&)> set;
        QByteArray (qdrPDF::*get)() const;
        const char* op;
        const char* title;
        const char* text;
    };
    const QList<Case> cases = {
        {[](qdrPDF& p) { return p.PDFSetLineColor("red"); }, &qdrPDF::PDFGetLineColor, "0.000 0.000 0.000 RG",
         "Line Color - qdrPDF 1.0", "Invalid line color set red.\r\nSetting line color to black."},
        {[](qdrPDF& p) { return p.PDFSetTextColor("red"); }, &qdrPDF::PDFGetTextColor, "0.000 0.000 0.000 rg",
         "Text Color qdrPDF 1.0", "Invalid HTMl color setred.\r\nSet color to  black."},
        {[](qdrPDF& p) { return p.PDFSetDrawColor("red"); }, &qdrPDF::PDFGetDrawColor, "0.000 0.000 0.000 rg",
         "Draw Color - qdrPDF 1.0", "Invalid Draw Color set red.\r\nUsing black."},
    };
    for (const Case& c : cases) {
        qdrPDF w;
        // All three colours are set to red first, so a black result proves the bad text replaced
        // the earlier colour.
        w.PDFSetTextColor(255);
        w.PDFSetLineColor(255);
        w.PDFSetDrawColor(255);
        EXPECT_TRUE(c.set(w));
        EXPECT_EQ((w.*c.get)(), c.op);
        ASSERT_EQ(w.messages().size(), 1);
        EXPECT_EQ(w.messages()[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(w.messages()[0].text, QString::fromLatin1(c.text));
    }
}

TEST(PdfStyle, MalformedColoursFailAndKeepThePreviousColour) {
    // Short or non-hex text, packed integers outside 0 to 16777215, a huge double, a two-part
    // vector, a component of 40000 and a NaN component are all refused, unlike the accepted 300 in
    // the test above.
    const QList<std::function<bool(qdrPDF&)>> bad = {
        [](qdrPDF& p) { return p.PDFSetLineColor("#F00"); },
        [](qdrPDF& p) { return p.PDFSetLineColor("#GG0000"); },
        [](qdrPDF& p) { return p.PDFSetLineColor(16777216); },
        [](qdrPDF& p) { return p.PDFSetLineColor(-1); },
        [](qdrPDF& p) { return p.PDFSetLineColor(1e300); },
        [](qdrPDF& p) { return p.PDFSetLineColor(std::vector<double>{1, 2}); },
        [](qdrPDF& p) { return p.PDFSetLineColor(std::vector<double>{1, 2, 40000}); },
        [](qdrPDF& p) { return p.PDFSetLineColor(std::vector<double>{1, NAN, 2}); },
    };
    for (qsizetype i = 0; i < bad.size(); ++i) {
        qdrPDF w;
        // Green is the baseline that each failed call must leave untouched.
        w.PDFSetLineColor("#00FF00");
        // A refusal returns false and records lastError but posts no message, unlike the hash-less
        // text case.
        EXPECT_FALSE(bad[i](w)) << i;
        EXPECT_FALSE(w.lastError().isEmpty()) << i;
        EXPECT_EQ(w.PDFGetLineColor(), "0.000 1.000 0.000 RG") << i;
        EXPECT_TRUE(w.messages().isEmpty()) << i;
    }
}
