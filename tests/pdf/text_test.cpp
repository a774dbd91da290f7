// Text output, rotation, underline, the watermark and links.
#include <QRegularExpression>
#include <numbers>

#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

// At font size 10 the text goes out one point right of x and at 841.89 minus y, inside a q/Q pair
// with black fill and between the %DEBUT_TEXT/% and %FIN_TEXT/% markers.
TEST_F(PdfTest, TextObjectOfAPlainText) {
    beginPlain();
    w->PDFSetFont(0, 10, 0);
    // Parentheses in the text are escaped with a backslash.
    ASSERT_TRUE(w->PDFTextOut(QStringLiteral("Hi (1)"), 50, 100));
    EXPECT_EQ(content(), L({"q 0 g ", "%DEBUT_TEXT/%", "BT", "51.00 741.89 Td", "/F1 10.00 Tf", "(Hi \\(1\\)) Tj", "ET", "Q", "%FIN_TEXT/%"}));
    // After output x advances by the text width, 24.44 for "Hi (1)", and y by the font size, here
    // 100 + 10.
    EXPECT_DOUBLE_EQ(w->x(), 50 + 24.44);
    EXPECT_DOUBLE_EQ(w->y(), 110);
    endAndCheck();
}

TEST_F(PdfTest, TextIsEscapedAndContinuesAtTheCurrentPosition) {
    beginPlain();
    // Backslashes and parentheses each get a backslash in front, so the two characters of "\("
    // come out as "\\\(".
    const struct { QByteArray in, out; } esc[] = {{"a\\b", "(a\\\\b) Tj"}, {"(x)", "(\\(x\\)) Tj"}, {"\\(", "(\\\\\\() Tj"}};
    for (const auto& e : esc) {
        ASSERT_TRUE(w->PDFTextOut(e.in, 100, 100));
        EXPECT_TRUE(content().contains(e.out)) << e.out.toStdString();
    }
    // Font size 0 prints at 10 and stays 10; two texts at 0, 0 step on.
    EXPECT_EQ(w->fontSize(), 10);
    ASSERT_TRUE(w->PDFTextOut(QByteArray("ab"), 100, 200));
    // Coordinates 0, 0 mean the current position left by the previous text rather than the page
    // corner.
    ASSERT_TRUE(w->PDFTextOut(QByteArray("c"), 0, 0));
    ASSERT_TRUE(w->PDFTextOut(QByteArray("d"), 0, 0));
    const auto c = content();
    EXPECT_EQ(c[c.size() - 15], "112.12 631.89 Td"); // 1 + 100 + 11.12, 841.89 - 210
    EXPECT_EQ(c[c.size() - 6], "117.12 621.89 Td");  // then + width of "c" (5.00)
    endAndCheck();
}

// After a new page, x 0 resolves to 2.00 instead of the previous page's current position; y 50
// gives 841.89 - 50.
TEST_F(PdfTest, AfterANewPageTextAtZeroStartsAtTheMarginTwice) {
    beginPlain();
    w->PDFEndPage();
    ASSERT_TRUE(w->PDFNewPage());
    ASSERT_TRUE(w->PDFTextOut(QByteArray("x"), 0, 50));
    EXPECT_TRUE(content().contains("2.00 791.89 Td"));
    endAndCheck();
}

TEST_F(PdfTest, RotationAppliesToTheNextTextOnly) {
    beginPlain();
    // A rotation writes a cos, sin, -sin, cos text matrix at the unshifted x and at 841.89 - 200;
    // the second text is unrotated and uses the plain one-point-right Td, which appears only once.
    w->PDFSetRotation(30);
    ASSERT_TRUE(w->PDFTextOut(QByteArray("a"), 100, 200));
    ASSERT_TRUE(w->PDFTextOut(QByteArray("b"), 100, 200));
    const auto c = content();
    EXPECT_TRUE(c.contains("0.86602 0.50000 -0.50000 0.86602 100.00 641.89 Tm"));
    EXPECT_EQ(c.count("101.00 641.89 Td"), 1);
    // For -90 degrees the cosine is a tiny value whose sign may print as -0.00000 or 0.00000, so
    // either is accepted; y 20 gives 821.89.
    ASSERT_TRUE(w->PDFRotatedText(10, 20, "c", -90));
    EXPECT_TRUE(content().contains("-0.00000 -1.00000 1.00000 -0.00000 10.00 821.89 Tm") ||
                content().contains("0.00000 -1.00000 1.00000 0.00000 10.00 821.89 Tm"));
    endAndCheck();
}

TEST_F(PdfTest, UnderlineIsAsLongAsTheTextAndItsBlanks) {
    beginPlain();
    w->PDFSetFont(0, 10, 3);
    ASSERT_TRUE(w->PDFTextOut(QByteArray("ab cd"), 50, 100));
    // width 24.46 plus one blank 2.78 = 27.24; "up" = 11.12 -> 11
    // top = 841.89 - (100 - 10*11/1000) - 2 = 740.00
    EXPECT_TRUE(content().contains("51.00 740.00 27.24 -0.05 re f")) << content().join('|').toStdString();
    // Underline is cleared after one text, so the next text adds no second rectangle until the
    // style is set again.
    EXPECT_FALSE(w->isUnderline());
    ASSERT_TRUE(w->PDFTextOut(QByteArray("abcd"), 50, 200));
    EXPECT_EQ(countContaining(content(), "re f"), 1);
    w->PDFSetFont(0, 10, 3);
    ASSERT_TRUE(w->PDFTextOut(QByteArray("abcd"), 50, 300));
    // The same top rule at y 300 gives 841.89 - 299.89 - 2 = 540.00; "abcd" has no blanks, so the
    // width is the bare 21.68.
    EXPECT_TRUE(content().contains("51.00 540.00 21.68 -0.04 re f"));
    endAndCheck();
}

TEST_F(PdfTest, WatermarkIsStampedOncePerPage) {
    // The watermark is set before the document begins, so it applies from the first page on.
    file = path(QStringLiteral("wm.pdf"));
    reportSetup(*w, file);
    w->PDFWatermark(QStringLiteral("DRAFT"));
    ASSERT_TRUE(w->PDFBeginDoc());
    ASSERT_TRUE(w->PDFTextOut(QByteArray("page one"), 50, 50));
    w->PDFEndPage();
    ASSERT_TRUE(w->PDFNewPage());
    w->PDFEndPage();
    ASSERT_TRUE(w->PDFNewPage());
    endAndCheck();
    const QByteArray f = readAll(file);
    // Three pages, three stamps: the two pages that drew nothing get one as well.
    EXPECT_EQ(f.count("(DRAFT) Tj"), 3);
    // The stamp's anchor: DRAFT at 50 points in Helvetica-Bold is 169.4 wide.
    const double tw = 169.4, c = std::cos(std::numbers::pi / 4);
    // The anchor comes from the page size, the stamp width and the 45-degree cosine, formatted
    // with the writer's own two-decimal routine so the rounding matches.
    const QByteArray anchor = qdrPDF::formatNumber((595 - c * tw) / 2.75, 2) + " " +
                              qdrPDF::formatNumber(842 - (c * tw + 842) / 2.15, 2) + " Tm";
    EXPECT_EQ(f.count("0.70711 0.70711 -0.70711 0.70711 " + anchor), 3) << anchor.toStdString();
    // Each stamp also carries the pink fill.
    EXPECT_EQ(f.count("q 1.000 0.753 0.796 rg "), 3);
    // The pink stamp shows on the page that drew nothing.
    const QImage page = pdfcheck::renderPage(file, 2, 36);
    ASSERT_FALSE(page.isNull());
    int pink = 0;
    // Counts pixels within a band of shades around the pink fill rather than one exact colour.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            pink += (c.red() > 240 && c.green() > 170 && c.green() < 215 && c.blue() > 180 && c.blue() < 225) ? 1 : 0;
        }
    EXPECT_GT(pink, 100);
}

TEST_F(PdfTest, LinksRecordTheirAreaAndTarget) {
    beginPlain();
    w->PDFSetFont(0, 10, 3); // a link is never underlined
    ASSERT_TRUE(w->PDFLink(200, 820, QByteArray("site"), QByteArray("http://example.org/")));
    const auto c = content();
    // The link sits between its own markers, is drawn in blue and leaves the text colour blue
    // afterwards.
    EXPECT_EQ(c.front(), "%DEBUT_LINK/%");
    EXPECT_EQ(c.back(), "%FIN_LINK/%");
    EXPECT_TRUE(c.contains("q 0.000 0.000 1.000 rg "));
    EXPECT_EQ(countContaining(c, "re f"), 0);
    EXPECT_EQ(w->PDFGetTextColor(), "0.000 0.000 1.000 rg");
    // Links are kept per page; page 0 holds this one.
    ASSERT_EQ(w->links().size(), 1u);
    const pdf::LinkRecord& r = w->links()[0][0];
    EXPECT_DOUBLE_EQ(r.left, 200);
    EXPECT_NEAR(r.top, 30.89, 1e-9);
    EXPECT_DOUBLE_EQ(r.width, 15); // floor(15.56)
    EXPECT_DOUBLE_EQ(r.height, 12);
    EXPECT_EQ(r.target, "http://example.org/");
    // Empty target: the text is the target; 0, 0 is the current position.
    ASSERT_TRUE(w->PDFLink(0, 0, QByteArray("www.x.org"), QByteArray()));
    EXPECT_EQ(w->links()[0][1].target, "www.x.org");
    // The second link starts at 200 + 15.56, the unfloored width of "site", so the position
    // advances by the exact width while the record keeps 15.
    EXPECT_DOUBLE_EQ(w->links()[0][1].left, 215.56);
    endAndCheck();
    const QByteArray f = readAll(file);
    // The rectangle runs from top 30.89 down by the height 12 to 18.89, with the floored right
    // edge 215, and the second link's annotation follows directly.
    EXPECT_TRUE(f.contains("/Annots [<</Type /Annot /Subtype /Link /Rect [200 30.89 215 18.89] /Border [0 0 0] "
                           "/A <</S /URI /URI (http://example.org/)>>>>\r\n<</Type /Annot"));
}

TEST_F(PdfTest, TheLinkTableHoldsAThousandLinksAPage) {
    beginPlain();
    // y cycles through 80 rows so every link stays on the page while the count reaches 1000.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(w->PDFLink(10, 10 + (i % 80) * 10, QByteArray("a"), QByteArray("b"))) << i;
    const qsizetype before = w->pageContent().size();
    // The 1001st link on a page is refused and writes nothing to the page content.
    EXPECT_FALSE(w->PDFLink(10, 10, QByteArray("a"), QByteArray("b")));
    EXPECT_EQ(w->pageContent().size(), before);
    w->PDFEndPage();
    ASSERT_TRUE(w->PDFNewPage());
    // A new page starts an empty link table, so linking works again.
    EXPECT_TRUE(w->PDFLink(10, 10, QByteArray("a"), QByteArray("b")));
    endAndCheck();
}

TEST_F(PdfTest, AFontWithoutMetricsIsAnErrorBeforeAnythingIsWritten) {
    beginPlain();
    w->PDFSetFont(1, 10, 0); // Courier: not in the Fonts folder
    const double x = w->x(), y = w->y();
    // Each output call checks the font's metrics first: each fails, writes nothing and leaves x
    // and y where they were.
    EXPECT_FALSE(w->PDFTextOut(QByteArray("a"), 10, 10));
    EXPECT_FALSE(w->PDFLink(10, 10, QByteArray("a"), QByteArray("b")));
    EXPECT_FALSE(w->PDFCell(QByteArray("a"), 10, 10, 50, 10));
    EXPECT_FALSE(w->PDFDrawRectangle(10, 10, 50, 10, "http://x/"));
    EXPECT_TRUE(w->pageContent().isEmpty());
    EXPECT_EQ(w->x(), x);
    EXPECT_EQ(w->y(), y);
    EXPECT_TRUE(w->lastError().contains(QLatin1String("Courier")));
    w->PDFSetFont(0, 10, 0);
    // Text holding a NUL byte is refused even with a font that has metrics.
    EXPECT_FALSE(w->PDFTextOut(QByteArray("a\0b", 3), 10, 10));
    EXPECT_TRUE(w->pageContent().isEmpty());
    endAndCheck();
}

TEST_F(PdfTest, StringLiteralsAndQStringsReachTheFileAsWindows1252) {
    beginPlain();
    ASSERT_TRUE(w->PDFTextOut("plain", 10, 10));
    // é and € map to the Windows-1252 bytes E9 and 80.
    ASSERT_TRUE(w->PDFTextOut(QStringLiteral("Caf\u00e9 \u20ac5"), 10, 30));
    ASSERT_TRUE(w->PDFLink(10, 50, "a", "b"));
    w->PDFSetFont(0, 10, 0);
    ASSERT_TRUE(w->PDFCell("cell", 10, 70, 50, 10));
    EXPECT_TRUE(content().contains("(Caf\xE9 \x80" "5) Tj"));
    endAndCheck();
}
