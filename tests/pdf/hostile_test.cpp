// Hostile input: texts with every byte value and huge or odd numbers.
#include <cmath>
#include <limits>

#include "core/cp1252.h"
#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

TEST_F(PdfTest, TextsWithEveryByteValueGiveAValidFile) {
    QByteArray all;
    // Codes 1 to 255; code 0 is left out because measuring refuses it.
    for (int c = 1; c < 256; ++c) all += char(c);
    w->PDFAuthor(core::fromCp1252(all));
    beginPlain();
    // Style 3 sets underline, so the underline path also sees every byte.
    w->PDFSetFont(0, 8, 3);
    ASSERT_TRUE(w->PDFTextOut(all, 10, 100)) << w->lastError().toStdString();
    w->PDFSetRotation(10);
    ASSERT_TRUE(w->PDFTextOut(all, 10, 200));
    // The same bytes serve as both link text and target.
    ASSERT_TRUE(w->PDFLink(10, 300, all, all));
    w->PDFSetBorder(1);
    w->PDFSetAlignement(3);
    // With a border and alignment 3 set, the cell draws these bytes through that path as well.
    ASSERT_TRUE(w->PDFCell(all, 40, 400, 120, 10, all)) << w->lastError().toStdString();
    ASSERT_TRUE(w->PDFSetBookmark(core::fromCp1252(all), 0));
    w->PDFUseOutlines(true);
    endAndCheck();
}

TEST_F(PdfTest, HugeAndOddNumbersNeverCrashOrUseExponents) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // The results of the calls below are not checked; the file must still pass checkPdf, and no
    // number on the page may show an exponent, inf or nan.
    const double values[] = {1e300, -1e300, 1e-300, inf, -inf, nan, 32767.5, -0.0};
    beginPlain();
    w->PDFSetFont(0, 10, 0);
    for (double v : values) {
        w->PDFSetLineWidth(v);
        w->PDFDrawLine(v, v, 10, 10);
        w->PDFDrawRectangle(v, 10, v, v);
        w->PDFDrawEllipse(10, v, v, v);
        w->PDFDrawPolygon({v, v, 1, 2});
        w->PDFTextOut(QByteArray("a"), v, v);
        w->PDFCell(QByteArray("a b c"), 10, 10, v, v);
        w->PDFSetTextColor(v);
        w->PDFSetDrawColor(std::vector<double>{v, v, v});
        w->PDFSetLeftMargin(v);
        w->PDFSetBookmark(QStringLiteral("b"), 0, v);
    }
    EXPECT_FALSE(w->PDFSetFont(0, 70000, 0));
    w->PDFSetFont(0, 32767, 0);
    // Too wide to measure at 32767 points: refused, and nothing goes on the page.
    const qsizetype before = w->pageContent().size();
    EXPECT_FALSE(w->PDFTextOut(QByteArray(20000, 'W'), 1, 1));
    EXPECT_EQ(w->lastError(), QStringLiteral("Overflow: the text is too wide to measure."));
    EXPECT_EQ(w->pageContent().size(), before);
    EXPECT_FALSE(w->PDFCell(QByteArray(300, 'W'), 10, 10, 50, 10)); // too wide to measure at 32767 points
    w->PDFSetFont(0, 10, 0);
    EXPECT_TRUE(w->PDFCell(QByteArray(300, 'W'), 10, 10, -5, 10)); // every character a line of its own
    for (const QByteArray& line : lines(w->pageContent())) {
        // Text strings and comment lines are skipped, since their letters may form e+, inf or nan.
        if (line.startsWith('(') || line.startsWith('%')) continue;
        EXPECT_FALSE(line.contains("e+") || line.contains("e-") || line.contains("inf") || line.contains("nan")) << line.toStdString();
    }
    ASSERT_TRUE(w->PDFEndDoc()) << w->lastError().toStdString();
    const auto r = pdfcheck::checkPdf(file);
    EXPECT_TRUE(r.ok) << r.problems.toStdString();
}
