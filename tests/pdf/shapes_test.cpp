// Lines, rectangles, ellipses and polygons in every draw mode.
#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

// The y axis counts from the page top: top 50 becomes 841.89 - 50 = 791.89, and the height is
// written as -122. Mode 2 writes a fill colour, a stroke colour and B.
TEST_F(PdfTest, FilledAndFramedRectangle) {
    beginPlain();
    w->PDFSetDrawMode(2);
    w->PDFSetDrawColor(0xFFFFFF);
    w->PDFSetLineColor(0);
    w->PDFSetLineStyle(0);
    w->PDFSetLineWidth(1.25);
    ASSERT_TRUE(w->PDFDrawRectangle(15, 50, 565.28, 122));
    EXPECT_EQ(content(), L({"%DEBUT_RECT/%", "1.000 1.000 1.000 rg", "0.000 0.000 0.000 RG", "[] 0 d",
                            "15.00 791.89 565.28 -122.00 re ", "1.25 w B", "%FIN_RECT/%"}));
    // Drawing also sets the text colour to the fill colour and moves the position to the left edge
    // and the bottom, 50 + 122 = 172.
    EXPECT_EQ(w->PDFGetTextColor(), "1.000 1.000 1.000 rg");
    EXPECT_DOUBLE_EQ(w->x(), 15);
    EXPECT_DOUBLE_EQ(w->y(), 172);
    endAndCheck();
}

// Mode 0 writes only the RG taken from PDFSetDrawColor, mode 1 only the rg taken from
// PDFSetLineColor, and mode 2 both. In mode 1, ellipses and polygons end with "h f", whereas the
// rectangle ends with "f".
TEST_F(PdfTest, DrawModesChooseColoursAndOperators) {
    struct Case { int mode; QList<QByteArray> colours; const char* rect; const char* round; };
    const Case cases[] = {
        {0, {"0.000 0.000 1.000 RG"}, "0.57 w s", "0.57 w s"},
        {1, {"1.000 0.000 0.000 rg"}, "0.57 w f", "0.57 w h f"},
        {2, {"1.000 0.000 0.000 rg", "0.000 0.000 1.000 RG"}, "0.57 w B", "0.57 w B"},
    };
    beginPlain();
    w->PDFSetLineColor(0xFF0000);
    w->PDFSetDrawColor(0x0000FF);
    for (const Case& c : cases) {
        w->PDFSetDrawMode(c.mode);
        ASSERT_TRUE(w->PDFDrawRectangle(10, 10, 20, 20));
        auto lines = content();
        const qsizetype r = lines.indexOf("%DEBUT_RECT/%");
        EXPECT_EQ(lines.mid(r + 1, c.colours.size()), c.colours) << c.mode;
        // With no line style set, the dash line is empty.
        EXPECT_EQ(lines.mid(r + 1 + c.colours.size(), 1), L({""})) << "no line style: empty dash line";
        EXPECT_EQ(lines[lines.size() - 2], c.rect);
        w->PDFDrawEllipse(100, 100, 40, 0);
        lines = content();
        EXPECT_EQ(lines.back(), c.round);
        w->PDFDrawPolygon({10, 10, 50, 10, 30, 40});
        lines = content();
        EXPECT_EQ(lines[lines.size() - 2], c.round);
        // A new page empties the content, so the next case's indexOf finds only its own rectangle.
        ASSERT_TRUE(w->PDFEndPage() && w->PDFNewPage());
    }
    endAndCheck();
}

// (100, 100) is the top left of the box and a height of 0 makes a circle, so the path starts at
// the mid height 100 + 20 = 120, written as 841.89 - 120 = 721.89. The Bezier handles lie 11
// points out, which is 20 × 0.5523 at two decimals.
TEST_F(PdfTest, EllipsesPolygonsAndLines) {
    beginPlain();
    w->PDFSetLineStyle(1);
    ASSERT_TRUE(w->PDFDrawEllipse(100, 100, 40, 0)); // a circle of diameter 40
    auto c = content();
    ASSERT_EQ(c.size(), 8);
    EXPECT_EQ(c[2], "100.00 721.89 m");
    EXPECT_EQ(c[3], "100.00 732.89 109.00 741.89 120.00 741.89 c");
    EXPECT_EQ(c[5], "140.00 710.89 131.00 701.89 120.00 701.89 c");
    EXPECT_DOUBLE_EQ(w->y(), 120);

    // The points are x, y pairs, and the path closes by repeating the first point. The line colour
    // "0 G" is written before the marker.
    ASSERT_TRUE(w->PDFDrawPolygon({10, 10, 50, 10, 30, 40}));
    c = content().mid(8);
    EXPECT_EQ(c, L({"0 G", "%DEBUT_POLY/%", "[2 2 ] 0 d", "10.00 831.89 m", "50.00 831.89 l", "30.00 801.89 l",
                    "10.00 831.89 l", "0.57 w s", "%FIN_POLY/%"}));
    const qsizetype before = w->pageContent().size();
    // An odd or empty list returns false and adds nothing to the page.
    EXPECT_FALSE(w->PDFDrawPolygon({10, 10, 50}));
    EXPECT_FALSE(w->PDFDrawPolygon({}));
    EXPECT_EQ(w->pageContent().size(), before);

    // The arguments are two points: (100, 40) to (20, 60). Afterwards x keeps the first x and y
    // takes the second y.
    ASSERT_TRUE(w->PDFDrawLine(100, 40, 20, 60));
    EXPECT_DOUBLE_EQ(w->x(), 100);
    EXPECT_DOUBLE_EQ(w->y(), 60);
    EXPECT_EQ(content().mid(content().size() - 7),
              L({"%DEBUT_LN/%", "[2 2 ] 0 d", "100.00 801.89 m", "20.00 781.89 l", "0 G", "0.57 w S", "%FIN_LN/%"}));
    w->PDFSetLineColor(0xFF0000);
    // The horizontal line moves x to 10 + 30 = 40, and the vertical line moves y to 20 + 30 = 50.
    ASSERT_TRUE(w->PDFDrawLineHor(10, 20, 30));
    EXPECT_EQ(w->PDFGetDrawColor(), "0.000 0.000 1.000 rg");
    EXPECT_DOUBLE_EQ(w->x(), 40);
    ASSERT_TRUE(w->PDFDrawLineVer(10, 20, 30));
    EXPECT_DOUBLE_EQ(w->y(), 50);
    EXPECT_TRUE(content().contains("10.00 791.89 l"));
    endAndCheck();
}

// links()[0] holds the link records of page 1 in drawing order.
TEST_F(PdfTest, LinkedShapesAddAnAnnotation) {
    beginPlain();
    w->PDFSetFont(0, 10, 0);
    ASSERT_TRUE(w->PDFDrawRectangle(100, 100, 80.5, 20, "http://r/"));
    ASSERT_TRUE(w->PDFDrawEllipse(300, 300, 40, 20, "http://e/"));
    ASSERT_EQ(w->links()[0].size(), 2u);
    const pdf::LinkRecord& r = w->links()[0][0];
    EXPECT_DOUBLE_EQ(r.left, 105);
    EXPECT_NEAR(r.top, 841.89 - (110 - 9), 1e-9);
    // The rectangle's link width is rounded, while the ellipse's link width comes from the text
    // "LINK" in the 10-point font, not from the ellipse's size.
    EXPECT_DOUBLE_EQ(r.width, 80); // 80.5 rounds to even
    EXPECT_DOUBLE_EQ(r.height, 12);
    const pdf::LinkRecord& e = w->links()[0][1];
    EXPECT_DOUBLE_EQ(e.left, 280);
    EXPECT_DOUBLE_EQ(e.width, 22); // floor of the width of "LINK": 22.23
    EXPECT_EQ(e.target, "http://e/");
    endAndCheck();
}

// At 72 dpi one pixel is one point. Pixel (200, 150) lies inside the first rectangle (x 100 to
// 300, y 100 to 200). Pixel (100, 450) sits on the left edge of the second rectangle, under its
// 4-point black frame, and (50, 50) lies outside both.
TEST_F(PdfTest, AFilledRectangleShowsItsColourOnThePage) {
    beginPlain();
    w->PDFSetDrawMode(1);
    w->PDFSetDrawColor(std::vector<double>{200, 30, 40});
    ASSERT_TRUE(w->PDFDrawRectangle(100, 100, 200, 100));
    w->PDFSetDrawMode(2);
    w->PDFSetDrawColor(QStringLiteral("#10E020"));
    w->PDFSetLineColor(0);
    w->PDFSetLineWidth(4);
    ASSERT_TRUE(w->PDFDrawRectangle(100, 400, 200, 100));
    endAndCheck();
    const QImage page = pdfcheck::renderPage(file, 1, 72);
    ASSERT_GE(page.width(), 595);
    EXPECT_EQ(page.pixelColor(200, 150), QColor(200, 30, 40));
    EXPECT_EQ(page.pixelColor(200, 450), QColor(0x10, 0xE0, 0x20));
    EXPECT_EQ(page.pixelColor(100, 450), QColor(0, 0, 0)); // the frame
    EXPECT_EQ(page.pixelColor(50, 50), QColor(255, 255, 255));
}
