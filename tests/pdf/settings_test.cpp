// Defaults, page set-up, number formats and the validation messages.
#include <cmath>

#include "core/numfmt.h"
#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

namespace {
// Joins title and text, so a single comparison checks both parts of a message.
QString msg(const pdf::PdfMessage& m) { return m.title + QStringLiteral(" | ") + m.text; }
} // namespace

// k is points per unit: for centimetres it is 72 / 2.54 ≈ 28.3465. PDFNbPage is -1 while no
// document has begun.
TEST(PdfSettings, FreshWriterHoldsTheDefaults) {
    qdrPDF w;
    EXPECT_DOUBLE_EQ(w.k(), 28.346456692913385);
    EXPECT_EQ(w.PDFGetUnit(), QStringLiteral("cm"));
    EXPECT_EQ(w.PDFGetLeftMargin(), 1);
    EXPECT_EQ(w.PDFGetTopMargin(), 1);
    EXPECT_EQ(w.PDFGetRightMargin(), 1);
    EXPECT_EQ(w.PDFGetBottomMargin(), 1);
    EXPECT_EQ(w.PDFGetCellMargin(), 3);
    EXPECT_DOUBLE_EQ(w.PDFGetPageWidth(), 595.28);
    EXPECT_DOUBLE_EQ(w.PDFGetPageHeight(), 841.89);
    EXPECT_EQ(w.pageOrientation(), QStringLiteral("p"));
    EXPECT_EQ(w.PDFGetTextColor(), "0 g");
    EXPECT_EQ(w.PDFGetLineColor(), "0 G");
    EXPECT_EQ(w.PDFGetDrawColor(), "0 g");
    EXPECT_DOUBLE_EQ(w.lineWidth(), 0.567);
    EXPECT_FALSE(w.PDFGetZoomMode().has_value());
    EXPECT_FALSE(w.PDFGetLayoutMode().has_value());
    EXPECT_EQ(w.PDFNbPage(), -1);
    EXPECT_EQ(w.PDFGetX(), 1);
    EXPECT_EQ(w.PDFGetY(), 1);
    EXPECT_TRUE(w.messages().isEmpty());
}

// The "/Author ()" check shows that PDFInit cleared the author set before it, while the title "T"
// survived. The dash pattern from PDFSetLineStyle(1) is also left in place.
TEST(PdfSettings, InitResetsSettingsButKeepsTheTitleAndFileName) {
    QTemporaryDir dir;
    qdrPDF w;
    w.PDFTitle(QStringLiteral("T"));
    w.PDFAuthor(QStringLiteral("A"));
    w.PDFSetUnit(0);
    w.PDFSetLineWidth(3);
    w.PDFSetTextColor(255);
    w.PDFSetLineStyle(1);
    w.PDFInit();
    EXPECT_EQ(w.PDFGetUnit(), QStringLiteral("cm"));
    EXPECT_DOUBLE_EQ(w.lineWidth(), 0.567);
    EXPECT_EQ(w.PDFGetTextColor(), "0 g");
    EXPECT_EQ(w.dashOperator(), "[2 2 ] 0 d"); // not reset by PDFInit
    w.PDFFileName(dir.filePath(QStringLiteral("t.pdf")));
    w.PDFLoadAfm(fontsDir());
    ASSERT_TRUE(w.PDFBeginDoc());
    ASSERT_TRUE(w.PDFEndDoc());
    const QByteArray f = readAll(dir.filePath(QStringLiteral("t.pdf")));
    EXPECT_TRUE(f.contains("/Title (T)"));
    EXPECT_TRUE(f.contains("/Author ()"));
}

// The same cases run first in the default locale and then under CommaLocale, so the text must not
// depend on the locale. Other rules shown here: -0.001 at two decimals prints "0.00" with no minus
// sign, NaN prints as zeros, and 1e20 prints with no exponent.
TEST(PdfSettings, NumbersAreFixedPointWithADot) {
    struct Case { double v; int d; const char* s; };
    const Case cases[] = {{1234.5, 2, "1234.50"}, {0.5, 3, "0.500"}, {-2.5, 2, "-2.50"}, {0, 2, "0.00"},
                          {-0.001, 2, "0.00"}, {1e20, 2, "100000000000000000000.00"}, {1e-9, 5, "0.00000"},
                          {NAN, 2, "0.00"}};
    for (const Case& c : cases) EXPECT_EQ(qdrPDF::formatNumber(c.v, c.d), c.s) << c.v;
    // comma lives to the end of the test, so the formatSize and zeroPad checks also run under the
    // comma locale.
    CommaLocale comma;
    for (const Case& c : cases) EXPECT_EQ(qdrPDF::formatNumber(c.v, c.d), c.s) << c.v;
    // formatSize drops the decimals of a whole number (842, not 842.00). zeroPad widens to ten
    // digits and leaves longer text unchanged.
    EXPECT_EQ(qdrPDF::formatSize(595.28), "595.28");
    EXPECT_EQ(qdrPDF::formatSize(842), "842");
    EXPECT_EQ(qdrPDF::formatSize(1e22), "10000000000000000000000");
    EXPECT_EQ(qdrPDF::zeroPad("355"), "0000000355");
    EXPECT_EQ(qdrPDF::zeroPad("12345678901"), "12345678901");
}

// The writer's own fixed-point form is the exact decimal of the binary value,
// halves to even: the same text as the shared number format, ties included.
TEST(PdfSettings, FixedPointMatchesTheExactDecimalNearTiesToo) {
    // The fixed list mixes exact binary ties with values that only look like ties. For example,
    // 0.125 at two decimals is a real tie and goes to even, giving 0.12; 1.005 lies slightly off
    // the half in binary, so its exact decimal decides.
    std::vector<double> values = {0.125, 0.375, 1.005, 2.675, -0.125, -0.004, -0.005, 0.0049999, 1e11 + 0.5,
                                  -1e12, 1e12, 999999999999.995, 0.7, 1.25, 841.89, 595.28 - 0.001};
    std::uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A 64-bit linear congruential step with a fixed seed gives the same 40000 values on every
        // run. r uses the top 53 bits, so it lies in [0, 1).
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double r = double(seed >> 11) / double(1ULL << 53);
        // i % 14 shifts the power from 10^-4 to 10^9, spreading values across magnitudes.
        values.push_back((r - 0.5) * std::pow(10.0, double(i % 14) - 4));
        values.push_back(std::round(r * 1e6) / 1000.0 + 0.0005); // near a three-decimal tie
    }
    // ASSERT stops at the first mismatch instead of reporting thousands of them.
    for (double v : values)
        for (int d : {0, 2, 3, 5, 6})
            ASSERT_EQ(qdrPDF::formatNumber(v, d).toStdString(), core::formatFixed(v, d)) << v << " " << d;
}

// Unit 1 is millimetres, so k = 72 / 25.4 ≈ 2.835. Changing the page width leaves the unit as it
// is.
TEST(PdfSettings, UnitsAndTheUnitMessage) {
    qdrPDF w;
    w.PDFSetUnit(0);
    EXPECT_EQ(w.PDFGetUnit(), QStringLiteral("pt"));
    w.PDFPageWidth(300);
    EXPECT_EQ(w.PDFGetUnit(), QStringLiteral("pt"));
    w.PDFSetUnit(1);
    EXPECT_EQ(w.PDFGetUnit(), QStringLiteral("mm"));
    EXPECT_DOUBLE_EQ(w.k(), 72 / 25.4);
    EXPECT_TRUE(w.messages().isEmpty());
    // An unknown unit code falls back to centimetres and posts exactly one critical message.
    w.PDFSetUnit(7);
    EXPECT_EQ(w.PDFGetUnit(), QStringLiteral("cm"));
    ASSERT_EQ(w.messages().size(), 1);
    EXPECT_EQ(msg(w.messages()[0]),
              QStringLiteral("Error in measurement unit - qdrPDF 1.0 | Incorrect Unit of Measure : 7.\r\nUsing centimeter "));
    EXPECT_TRUE(w.messages()[0].critical);
}

// Each case uses a fresh writer. Every orientation call swaps width and height: calling landscape
// twice ends at 595 x 842 but still reports "l". A failed orientation (5) falls back to portrait
// with the sizes rounded, for example 420.94 to 421.
TEST(PdfSettings, PageFormatsAndOrientation) {
    struct Case {
        std::function<void(qdrPDF&)> set;
        double w, h;
        const char* orientation;
        const char* message; // empty: none
    };
    const QList<Case> cases = {
        {[](qdrPDF& p) { p.PDFFormatPage(0); p.PDFOrientation(1); }, 595, 842, "p", ""},
        {[](qdrPDF& p) { p.PDFFormatPage(0); p.PDFOrientation(0); }, 842, 595, "l", ""},
        {[](qdrPDF& p) { p.PDFFormatPage(0); p.PDFOrientation(0); p.PDFOrientation(0); }, 595, 842, "l", ""},
        {[](qdrPDF& p) { p.PDFFormatPage(1); }, 841.89, 1190.55, "p", ""},
        {[](qdrPDF& p) { p.PDFFormatPage(2); }, 420.94, 595.28, "p", ""},
        {[](qdrPDF& p) { p.PDFFormatPage(3); }, 612, 792, "p", ""},
        {[](qdrPDF& p) { p.PDFFormatPage(4); }, 612, 1008, "p", ""},
        {[](qdrPDF& p) { p.PDFFormatPage(5); }, 595.28, 841.89, "p",
         "Format Page - qdrPDF 1.0 | Format page set incorrectly : 5.\r\nFormat page set to A4."},
        {[](qdrPDF& p) { p.PDFFormatPage(4); p.PDFFormatPage(QStringLiteral("A4")); }, 595.28, 841.89, "p",
         "Format Page - qdrPDF 1.0 | Format page set incorrectly : A4.\r\nFormat page set to A4"},
        {[](qdrPDF& p) { p.PDFFormatPage(std::vector<double>{300, 400}); }, 300, 400, "p", ""},
        {[](qdrPDF& p) { p.PDFFormatPage(2); p.PDFOrientation(5); }, 421, 595, "p",
         "Error in orientation - qdrPDF 1.0 | Orientation set incorrectly: 5.\r\nOrientation set to portrait."},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        qdrPDF w;
        cases[i].set(w);
        EXPECT_DOUBLE_EQ(w.PDFGetPageWidth(), cases[i].w);
        EXPECT_DOUBLE_EQ(w.PDFGetPageHeight(), cases[i].h);
        EXPECT_EQ(w.pageOrientation(), QString::fromLatin1(cases[i].orientation));
        // An empty message string means no message is expected.
        if (*cases[i].message) {
            ASSERT_EQ(w.messages().size(), 1);
            EXPECT_EQ(msg(w.messages()[0]), QString::fromLatin1(cases[i].message));
        } else {
            EXPECT_TRUE(w.messages().isEmpty());
        }
    }
    qdrPDF w;
    // A size vector needs two values; a single one is refused.
    EXPECT_FALSE(w.PDFFormatPage(std::vector<double>{300}));
}

// PDFSetMargins with negative right and bottom copies left and top into them, so (2, 3, -1, -1)
// gives 2, 3, 2, 3.
TEST(PdfSettings, MarginsRoundHalvesToEvenAndLayoutFallsBack) {
    qdrPDF w;
    w.PDFSetMargins(2, 3, -1, -1);
    EXPECT_EQ(w.PDFGetLeftMargin(), 2);
    EXPECT_EQ(w.PDFGetTopMargin(), 3);
    EXPECT_EQ(w.PDFGetRightMargin(), 2);
    EXPECT_EQ(w.PDFGetBottomMargin(), 3);
    // Single margins round half to even: 2.5 gives 2, 3.5 gives 4, and 4.5 gives 4. Values too
    // large (40000, 1e300) return false and keep the old margin.
    EXPECT_TRUE(w.PDFSetLeftMargin(2.5));
    EXPECT_EQ(w.PDFGetLeftMargin(), 2);
    EXPECT_TRUE(w.PDFSetLeftMargin(3.5));
    EXPECT_EQ(w.PDFGetLeftMargin(), 4);
    EXPECT_TRUE(w.PDFSetCellMargin(4.5));
    EXPECT_EQ(w.PDFGetCellMargin(), 4);
    EXPECT_FALSE(w.PDFSetTopMargin(40000));
    EXPECT_EQ(w.PDFGetTopMargin(), 3);
    EXPECT_FALSE(w.PDFSetCellMargin(1e300));

    w.PDFSetLayoutMode(3);
    EXPECT_EQ(w.PDFGetLayoutMode(), 3);
    // An out-of-range layout falls back to 0 with one message.
    w.PDFSetLayoutMode(-1);
    EXPECT_EQ(w.PDFGetLayoutMode(), 0);
    ASSERT_EQ(w.messages().size(), 1);
    EXPECT_EQ(msg(w.messages()[0]),
              QStringLiteral("Layout Mode - qdrPDF 1.0 | Layout incorrect : -1.\r\nLayout will be set to simple single page."));
    // Zoom is not checked: -5 stays, and the catalog test shows it written as -0.05.
    w.PDFSetZoomMode(-5);
    EXPECT_EQ(w.PDFGetZoomMode(), -5);
}

// Each MediaBox appears exactly once, so the size is fixed per page. Page 1 stays portrait, page 2
// takes the landscape set between pages, and page 3 takes format 4, set after it was begun.
TEST(PdfSettings, ANewPageCopiesThePreviousPageSize) {
    QTemporaryDir dir;
    qdrPDF w;
    reportSetup(w, dir.filePath(QStringLiteral("t.pdf")));
    ASSERT_TRUE(w.PDFBeginDoc());
    w.PDFEndPage();
    EXPECT_DOUBLE_EQ(w.PDFGetPageWidth(), 595);
    w.PDFOrientation(0); // landscape for page 2 only
    ASSERT_TRUE(w.PDFNewPage());
    w.PDFEndPage();
    ASSERT_TRUE(w.PDFNewPage());
    w.PDFFormatPage(4);
    ASSERT_TRUE(w.PDFEndDoc()) << w.lastError().toStdString();
    const QByteArray f = readAll(dir.filePath(QStringLiteral("t.pdf")));
    EXPECT_EQ(f.count("/MediaBox [ 0 0 595 842]"), 1);
    EXPECT_EQ(f.count("/MediaBox [ 0 0 842 595]"), 1);
    EXPECT_EQ(f.count("/MediaBox [ 0 0 612 1008]"), 1);
    EXPECT_TRUE(pdfcheck::checkPdf(dir.filePath(QStringLiteral("t.pdf"))).ok);
}
