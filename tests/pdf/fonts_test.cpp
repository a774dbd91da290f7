// The font table, the font name table and text measuring.
#include <QDir>
#include <QFile>

#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

namespace {

// A metrics file whose characters run from 32 to 126 (width 500 + code),
// then unencoded characters.
QByteArray smallAfm() {
    // Each entry gives code, width, name and box, and the width is 500 plus the code plus .7. So
    // 'A' (65) has 565.7, which the tests below expect to measure as 565 at size 1000.
    QByteArray a = "StartFontMetrics 2.0\r\nFontName Small\r\nStartCharMetrics 96\r\n";
    for (int c = 32; c <= 126; ++c)
        a += "C " + QByteArray::number(c) + " ; WX " + QByteArray::number(500 + c) + ".7 ; N g" + QByteArray::number(c) + " ; B 0 0 1 1 ;\r\n";
    // After the 95 encoded characters come one with code -1 and one with code 200 and no box; the
    // tests expect code 200 to measure 0, so nothing after the -1 entry is taken.
    a += "C -1 ; WX 900 ; N extra ; B 0 0 1 1 ;\r\nC 200 ; WX 900 ; N late ;\r\nEndCharMetrics\r\nEndFontMetrics\r\n";
    return a;
}

} // namespace

TEST(PdfFonts, TheTableHoldsTheMetricFilesOfTheFolder) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Helvetica.afm")), smallAfm());
    writeFile(dir.filePath(QStringLiteral("HELVETICA-BOLD.AFM")), smallAfm());
    writeFile(dir.filePath(QStringLiteral("notes.afm.txt")), "x");
    writeFile(dir.filePath(QStringLiteral("My Font.afm")), smallAfm());
    writeFile(dir.filePath(QStringLiteral("readme.txt")), "x");
    qdrPDF w;
    EXPECT_TRUE(w.PDFLoadAfm(dir.path()));
    // Entries are file names without the extension, case kept; notes.afm.txt, readme.txt and My
    // Font.afm are left out, and the expected order puts HELVETICA-BOLD first, as 'E' comes before
    // 'e' in byte order.
    EXPECT_EQ(w.fontTable(), (QStringList{QStringLiteral("HELVETICA-BOLD"), QStringLiteral("Helvetica")}));
    EXPECT_EQ(w.pathConfig(), dir.path());
    // Every table entry can be measured, whatever the case of its extension.
    const auto upper = w.PDFGetStringWidth("A", QStringLiteral("HELVETICA-BOLD"), 1000);
    ASSERT_TRUE(upper.has_value()) << w.lastError().toStdString();
    EXPECT_DOUBLE_EQ(*upper, 565);

    // A folder without metric files leaves table and folder as they were.
    QTemporaryDir empty;
    // An empty folder still loads successfully but changes neither the table nor pathConfig.
    EXPECT_TRUE(w.PDFLoadAfm(empty.path()));
    EXPECT_EQ(w.fontTable().size(), 2);
    EXPECT_EQ(w.pathConfig(), dir.path());
    // A folder that does not exist is an error.
    EXPECT_FALSE(w.PDFLoadAfm(dir.filePath(QStringLiteral("nope"))));
    // A failed load keeps the table as well.
    EXPECT_EQ(w.fontTable().size(), 2);
}

TEST(PdfFonts, FamilyAndStyleGiveTheBaseFontName) {
    // Style is read digit by digit: 1 gives italic, 2 bold and 3 underline, so 12, 21 and 123
    // combine them, 10 is italic, 45 gives nothing and the sign of -12 is ignored. Families 0 to 4
    // are Helvetica, Courier, Times, Symbol and ZapfDingbats; Times says Italic where the others
    // say Oblique, and family 7 falls back to Times-Roman with no style.
    struct Case { int family, size, style; const char* name; bool bold, italic, underline; };
    const Case cases[] = {
        {0, 10, 0, "Helvetica", false, false, false},      {0, 10, 2, "Helvetica-Bold", true, false, false},
        {0, 10, 1, "Helvetica-Oblique", false, true, false}, {0, 10, 12, "Helvetica-BoldOblique", true, true, false},
        {1, 9, 3, "Courier", false, false, true},          {1, 9, 21, "Courier-BoldOblique", true, true, false},
        {1, 9, 2, "Courier-Bold", true, false, false},     {1, 9, 10, "Courier-Oblique", false, true, false},
        {2, 12, 0, "Times-Roman", false, false, false},    {2, 12, 1, "Times-Italic", false, true, false},
        {2, 12, 2, "Times-Bold", true, false, false},      {2, 12, 21, "Times-BoldItalic", true, true, false},
        {2, 12, 45, "Times-Roman", false, false, false},   {3, 10, 0, "Symbol", false, false, false},
        {3, 10, 2, "Symbol-Bold", true, false, false},     {4, 10, 123, "ZapfDingbats-BoldOblique", true, true, true},
        {7, 10, 2, "Times-Roman", false, false, false},    {0, -4, -12, "Helvetica-BoldOblique", true, true, false},
    };
    for (const Case& c : cases) {
        qdrPDF w;
        // Every case returns true, even the negative size and the unknown family, and the size is
        // kept as given.
        EXPECT_TRUE(w.PDFSetFont(c.family, c.size, c.style));
        EXPECT_EQ(w.fontName(), QString::fromLatin1(c.name)) << c.family << "/" << c.style;
        EXPECT_EQ(w.fontSize(), c.size);
        EXPECT_EQ(w.isBold(), c.bold) << c.name;
        EXPECT_EQ(w.isItalic(), c.italic) << c.name;
        EXPECT_EQ(w.isUnderline(), c.underline) << c.name;
        // Only the unknown family queues a message.
        EXPECT_EQ(w.messages().size(), c.family == 7 ? 1 : 0);
    }
    qdrPDF w;
    w.PDFSetFont(7, 10, 2);
    EXPECT_EQ(w.messages()[0].title, QStringLiteral("Font name - qdrPDF 1.0"));
    EXPECT_EQ(w.messages()[0].text, QStringLiteral("Font name set incorrectly : 7.\r\nFont set to Times New Roman."));
    // The underline digit is never cleared by PDFSetFont.
    w.PDFSetFont(0, 10, 3);
    w.PDFSetFont(0, 10, 0);
    EXPECT_TRUE(w.isUnderline());
    // A size of 40000 is refused.
    EXPECT_FALSE(w.PDFSetFont(0, 40000, 0));
}

TEST(PdfFonts, FontNumbersComeFromTheTable) {
    qdrPDF w;
    ASSERT_TRUE(w.PDFLoadAfm(fontsDir()));
    // Before any PDFSetFont the number is already 1, the same as for Helvetica.
    EXPECT_EQ(w.fontNumber(), 1); // nothing chosen
    w.PDFSetFont(0, 10, 2);
    EXPECT_EQ(w.fontNumber(), 2);
    w.PDFSetFont(0, 10, 0);
    EXPECT_EQ(w.fontNumber(), 1);
    w.PDFSetFont(1, 10, 0);
    // Courier has no metric file in fontsDir and gets 0; the table fonts are expected to count
    // from 1, Helvetica 1 and Helvetica-Bold 2.
    EXPECT_EQ(w.fontNumber(), 0);
}

TEST(PdfFonts, WidthsComeFromTheMetricFile) {
    qdrPDF w;
    ASSERT_TRUE(w.PDFLoadAfm(fontsDir()));
    struct Case { QByteArray text; const char* font; int size; double width; };
    // A width is the metric width times the size over 1000, so size 0 and the empty text give 0,
    // and characters without metrics, as in the last case, add nothing.
    const Case cases[] = {
        {"ab", "Helvetica", 10, 11.12},       {"", "Helvetica", 10, 0},         {"ab", "Helvetica", 0, 0},
        {"Hi (1)", "Helvetica", 10, 24.44},   {"W", "Helvetica-Bold", 20, 18.88}, {"\x80\xE9\xA0", "Helvetica", 10, 5.56 + 5.56 + 2.78},
        {"\x7F\x81", "Helvetica", 10, 0},
    };
    for (const Case& c : cases) {
        const auto v = w.PDFGetStringWidth(c.text, QString::fromLatin1(c.font), c.size);
        ASSERT_TRUE(v.has_value()) << w.lastError().toStdString();
        EXPECT_NEAR(*v, c.width, 1e-9) << c.text.toStdString();
    }
    // The current font when no name is given.
    w.PDFSetFont(0, 10, 2);
    // An empty font name measures with the current font, Helvetica-Bold here, and gives the same
    // 18.88 as naming it.
    EXPECT_NEAR(*w.PDFGetStringWidth("W", QString(), 20), 18.88, 1e-9);
    // Missing metrics, and the character with code 0, are errors.
    EXPECT_FALSE(w.PDFGetStringWidth("a", QStringLiteral("Courier"), 10).has_value());
    // The error names the metric file that could not be found.
    EXPECT_TRUE(w.lastError().contains(QLatin1String("Courier.afm")));
    EXPECT_FALSE(w.PDFGetStringWidth(QByteArray("a\0b", 3), QString(), 10).has_value());
}

TEST(PdfFonts, MetricReadingStopsAtTheFirstUnencodedCharacter) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Small.afm")), smallAfm());
    QByteArray noEnd = smallAfm();
    noEnd.truncate(noEnd.indexOf("C -1"));
    writeFile(dir.filePath(QStringLiteral("NoEnd.afm")), noEnd);
    writeFile(dir.filePath(QStringLiteral("Bad.afm")), "StartCharMetrics 1\nC 300 ; WX 5 ; N x ;\nEndCharMetrics\n");
    writeFile(dir.filePath(QStringLiteral("Junk.afm")), "StartCharMetrics 1\ngarbage\nEndCharMetrics\n");
    qdrPDF w;
    ASSERT_TRUE(w.PDFLoadAfm(dir.path()));
    EXPECT_DOUBLE_EQ(*w.PDFGetStringWidth("A", QStringLiteral("Small"), 1000), 565); // floor of 565.7
    // Codes 31 and 127 lie outside the encoded run, and 200 (0xC8) comes after the -1 entry, so
    // all three measure 0.
    EXPECT_DOUBLE_EQ(*w.PDFGetStringWidth("\x1F\x7F\xC8", QStringLiteral("Small"), 1000), 0);
    // NoEnd is cut just before the -1 line and has no EndCharMetrics; it loads, but its widths
    // read as 0.
    EXPECT_DOUBLE_EQ(*w.PDFGetStringWidth("A", QStringLiteral("NoEnd"), 1000), 0);
    // A code above 255, or a line that is not a character entry, makes the file unusable for
    // measuring.
    EXPECT_FALSE(w.PDFGetStringWidth("A", QStringLiteral("Bad"), 10).has_value());
    EXPECT_FALSE(w.PDFGetStringWidth("A", QStringLiteral("Junk"), 10).has_value());

    // Another metrics folder: its widths count from then on, and a font it
    // lacks is not measured with the widths read before.
    QTemporaryDir other;
    writeFile(other.filePath(QStringLiteral("Small.afm")), "StartCharMetrics 1\nC 65 ; WX 250 ; N A ;\nEndCharMetrics\n");
    // PDFPathConfiguration switches the metrics folder without a new PDFLoadAfm, and Small is read
    // again from there.
    w.PDFPathConfiguration(other.path());
    EXPECT_DOUBLE_EQ(*w.PDFGetStringWidth("A", QStringLiteral("Small"), 1000), 250);
    EXPECT_FALSE(w.PDFGetStringWidth("A", QStringLiteral("NoEnd"), 1000).has_value());
}

TEST(PdfFonts, EveryStandardFontNameWritesAValidDocument) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("all.pdf"));
    qdrPDF w;
    w.PDFFileName(file);
    ASSERT_TRUE(w.PDFLoadAfm(allFontsDir()));
    // The folder must give 14 entries, one for each line written below.
    ASSERT_EQ(w.fontTable().size(), 14);
    w.PDFSetUnit(0);
    ASSERT_TRUE(w.PDFBeginDoc());
    double y = 40;
    const int styles[] = {0, 1, 2, 12};
    for (int family = 0; family <= 4; ++family) {
        for (int style : styles) {
            w.PDFSetFont(family, 12, style);
            // Of 5 families times 4 styles only the 14 with metrics are written: 12 from the three
            // text families plus plain Symbol and plain ZapfDingbats, hence 40 + 14 * 16.
            if (w.fontNumber() == 0) continue; // Symbol and ZapfDingbats have no styles
            ASSERT_TRUE(w.PDFTextOut(QByteArray("Abc xyz 123"), 40, y)) << w.fontName().toStdString();
            y += 16;
        }
    }
    EXPECT_EQ(y, 40 + 14 * 16);
    ASSERT_TRUE(w.PDFEndDoc());
    const auto r = pdfcheck::checkPdf(file);
    EXPECT_TRUE(r.ok) << r.problems.toStdString();
    const QByteArray f = readAll(file);
    // The 12 text fonts name WinAnsiEncoding, while Symbol and ZapfDingbats close their dictionary
    // right after BaseFont.
    EXPECT_EQ(f.count("/Encoding /WinAnsiEncoding"), 12);
    EXPECT_TRUE(f.contains("/BaseFont /Symbol\r\n>>"));
    EXPECT_TRUE(f.contains("/BaseFont /ZapfDingbats\r\n>>"));
    QByteArray text;
    pdfcheck::run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}, &text);
    // pdftotext must find the sample at least once for each of the 12 text fonts.
    EXPECT_GE(text.count("Abc xyz 123"), 12);
}
