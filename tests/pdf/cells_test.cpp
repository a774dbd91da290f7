// Cells: wrapping, side texts, alignment, fill, links.
#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

namespace {
// Texts of the cell's lines, in order.
QList<QByteArray> shown(const QList<QByteArray>& c) {
    // Keeps only lines that are a single "(text) Tj" show operation. mid(1, size - 5) drops the
    // "(" and the four bytes of ") Tj".
    QList<QByteArray> out;
    for (const QByteArray& l : c)
        if (l.startsWith('(') && l.endsWith(") Tj")) out << l.mid(1, l.size() - 5);
    return out;
}
// Despite its name, this keeps the lines that end with tail.
QList<QByteArray> starting(const QList<QByteArray>& c, const QByteArray& tail) {
    QList<QByteArray> out;
    for (const QByteArray& l : c)
        if (l.endsWith(tail)) out << l;
    return out;
}
} // namespace

// Font size 10, alignment 0 (Center), no border and fill on, so the cell draws a filled rectangle
// behind centred text.
TEST_F(PdfTest, CentredFilledSingleLineCell) {
    beginPlain();
    w->PDFSetFont(0, 10, 0);
    w->PDFSetAlignement(0);
    w->PDFSetBorder(0);
    w->PDFSetFill(true);
    ASSERT_TRUE(w->PDFCell(QByteArray("zzz"), 100, 200, 50, 10)); // 3 x 5.00 points
    EXPECT_EQ(content(), L({"%DEBUT_CELL/%", "0 G", "0 g", "97.00 641.89 50.00 -10.00 re f\r", "q 0 g ", "BT", "/F1 10 Tf",
                            "115.00 633.89 Td", "(zzz) Tj", "ET", "Q", "%FIN_CELL/%"}));
    // After a cell, x moves to its right edge (100 + 50) and y to its bottom (200 + 10).
    EXPECT_DOUBLE_EQ(w->x(), 147);
    EXPECT_DOUBLE_EQ(w->y(), 210);
    // \xE9 is one Latin-1 byte, so it is measured and shown as a single glyph.
    ASSERT_TRUE(w->PDFCell(QByteArray("ab\xE9"), 100, 200, 50, 10)); // 5.56 each: offset (50 - 17) / 2 -> 16
    EXPECT_TRUE(content().contains("113.00 633.89 Td"));
    endAndCheck();
}

TEST_F(PdfTest, CellsWrapAtBlanksAndCutLongWords) {
    struct Case { QByteArray text; double w; int size; QList<QByteArray> lines; QList<QByteArray> tds; };
    // Inner width of a 50-point cell: 44 points.
    const Case cases[] = {
        {"aaa bbb ccc", 30, 10, {"aaa", "bbb", "ccc"}, {"103.00", "103.00", "103.00"}},
        {"aaaaaaaaaaaa", 50, 10, {"aaaaaaa", "aaaaa"}, {"106.00", "103.00"}},
        {"aaaa ", 30, 10, {"aaaa", ""}, {"103.00", "103.00"}},
        {"", 50, 10, {""}, {"103.00"}},
        {"W", 4, 10, {"W", ""}, {"106.00", "103.00"}},
        // At 20 points the limit is still the inner width: 44 points hold "a a" (39).
        {"a a a", 50, 20, {"a a", "a"}, {"103.00", "103.00"}},
    };
    // Alignment 1 is Left, so each Td's x is the margin position, with no centring offset.
    beginPlain();
    w->PDFSetAlignement(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        w->PDFSetFont(0, c.size, 0);
        const qsizetype start = content().size();
        // Each cell is drawn at (100, 100). Slicing content from start isolates that cell's own
        // operations.
        ASSERT_TRUE(w->PDFCell(c.text, 100, 100, c.w, 10));
        const auto lines = content().mid(start);
        EXPECT_EQ(shown(lines), c.lines);
        QList<QByteArray> tds;
        // Only the x coordinate of each Td is kept, as the text before its first blank.
        for (const QByteArray& td : starting(lines, " Td")) tds << td.left(td.indexOf(' '));
        EXPECT_EQ(tds, c.tds); // left alignment: x - 3 + 6 for a wrapped line, x + 6 for a cut one
    }
    // Cells stack: y ends at 100 plus the last cell's two lines of 10 points.
    EXPECT_DOUBLE_EQ(w->y(), 120); // the last cell had two lines of 10
    endAndCheck();
}

TEST_F(PdfTest, CellBordersBySideTexts) {
    struct Case { int border; QByteArray text; int segments; int frames; QList<QByteArray> sides; };
    // Segments: one per side letter of each line; L then T then R then B.
    const Case cases[] = {
        {1, "aaa bbb ccc", 3 * 2 + 2, 0, {"L", "T", "R", "L", "R", "L", "R", "B"}},
        {1, "aaa", 4, 0, {"L", "T", "R", "B"}},
        {2345, "aaa", 4, 0, {"L", "T", "R", "B"}},
        {2, "aaa bbb", 1, 0, {"T"}},
        {45, "aaa bbb", 4, 0, {"L", "R", "L", "R"}},
        {3, "aaa", 1, 0, {"B"}},
        {0, "aaa", 0, 0, {}},
        {10, "aaa", 0, 0, {}},
    };
    // The font is set once; only the border code changes between cases.
    beginPlain();
    w->PDFSetFont(0, 10, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.border);
        w->PDFSetBorder(c.border);
        const qsizetype start = content().size();
        ASSERT_TRUE(w->PDFCell(c.text, 100, 100, 30, 10));
        const auto lines = content().mid(start);
        QList<QByteArray> sides;
        int segments = 0;
        for (const QByteArray& l : lines) {
            // Border lines are paths holding " m ". Each segment is "x1 y1 m x2 y2 l", so n[0] and
            // n[3] are the x values and n[1] and n[4] the y values.
            if (!l.contains(" m ")) continue;
            for (const QByteArray& seg : l.split('\r')) {
                if (seg.trimmed().isEmpty()) continue;
                ++segments;
                const QList<QByteArray> n = seg.split(' ');
                const bool vertical = n[0] == n[3];
                const bool atLeft = n[0].toDouble() < 99;
                // A horizontal segment counts as the top only above 741; any other horizontal one
                // is taken as the bottom.
                const bool atTop = n[1] == n[4] && n[1].toDouble() > 741;
                sides << (vertical ? (atLeft ? "L" : "R") : (atTop ? "T" : "B"));
            }
        }
        EXPECT_EQ(segments, c.segments);
        // Sides of one line come in the order L, T, R, B; only the first line has T.
        QList<QByteArray> got;
        for (const QByteArray& s : sides) got << s;
        // With border 2, only the segment count is checked, not which side was found.
        if (c.border != 2) EXPECT_EQ(got, c.sides);
        // The border setting reverts to "0" after every cell, so each case sets it again.
        EXPECT_EQ(w->border(), "0"); // one cell only
    }
    endAndCheck();
}

TEST_F(PdfTest, CellAlignmentsAndJustification) {
    beginPlain();
    w->PDFSetFont(0, 10, 0);
    struct Case { int code; const char* name; const char* td; };
    // Code 3 reports itself as "Left" and places the single-line text where Left does.
    const Case cases[] = {{0, "Center", "114.00"}, {1, "Left", "103.00"}, {2, "Right", "128.00"}, {3, "Left", "103.00"}};
    for (const Case& c : cases) {
        w->PDFSetAlignement(c.code);
        EXPECT_EQ(w->PDFGetAlignement(), QString::fromLatin1(c.name));
        const qsizetype start = content().size();
        // Against a 50-point width, this text gives 114 centred, 103 left and 128 right.
        ASSERT_TRUE(w->PDFCell(QByteArray("abc"), 100, 100, 50, 10)); // 16.12 wide -> 16
        EXPECT_TRUE(starting(content().mid(start), " Td").front().startsWith(c.td)) << c.code;
    }
    // Justified: (w k - 3 cellMargin - text width) / 2 for two blanks.
    const qsizetype start = content().size();
    ASSERT_TRUE(w->PDFCell(QByteArray("a b c"), 100, 100, 50, 10)); // 21.68 points wide
    const auto lines = content().mid(start);
    // The word spacing is set for the line and reset with "0 Tw" just before the closing
    // operation.
    EXPECT_TRUE(lines.contains("9.660 Tw")); // (50 - 3 x 3 - 21.68) / 2
    EXPECT_EQ(lines[lines.size() - 2], "0 Tw");
    // An out-of-range code falls back to Left and records exactly one message with this title and
    // text.
    w->PDFSetAlignement(9);
    EXPECT_EQ(w->PDFGetAlignement(), QStringLiteral("Left"));
    ASSERT_EQ(w->messages().size(), 1);
    EXPECT_EQ(w->messages()[0].title, QStringLiteral("Alignment - qdrPDF 1.0"));
    EXPECT_EQ(w->messages()[0].text, QStringLiteral("Invalid alignment set. : 9.\r\nUsing left alignment."));
    endAndCheck();
}

TEST_F(PdfTest, LinkedCellLinesAreUnderlinedAndLinked) {
    beginPlain();
    w->PDFSetFont(0, 10, 0);
    // The text wraps onto two lines at the blank. Each line gets its own underline rectangle and
    // link records.
    ASSERT_TRUE(w->PDFCell(QByteArray("aaa bbb"), 100, 100, 30, 10, QByteArray("http://c/")));
    const auto c = content();
    EXPECT_EQ(countContaining(c, " re f"), 2);
    EXPECT_EQ(w->links()[0].size(), 4u); // two records per line
    // After a linked cell, the text colour stays blue while underlining is off again.
    EXPECT_EQ(w->PDFGetTextColor(), "0.000 0.000 1.000 rg");
    EXPECT_FALSE(w->isUnderline());
    endAndCheck();
}

TEST_F(PdfTest, ACellNeedsAFontSize) {
    beginPlain();
    // With no font set, PDFCell fails, writes nothing to the page and reports the missing font
    // size in lastError.
    EXPECT_FALSE(w->PDFCell(QByteArray("a"), 10, 10, 50, 10));
    EXPECT_TRUE(w->pageContent().isEmpty());
    EXPECT_TRUE(w->lastError().contains(QLatin1String("font size")));
    endAndCheck();
}
