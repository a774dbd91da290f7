// The file the writer produces: objects, numbering, byte positions, catalog.
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>

#include "common/writelimit.h"
#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

namespace {

// Every line ends with CR LF, as the writer ends its lines; an empty entry gives the blank line
// after each endobj.
QByteArray crlf(std::initializer_list<const char*> ls) {
    QByteArray out;
    for (const char* l : ls) out += QByteArray(l) + "\r\n";
    return out;
}

QList<qint64> xrefPositions(const QByteArray& f) {
    QList<qint64> out;
    const qsizetype x = f.lastIndexOf("\r\nxref\r\n");
    const QList<QByteArray> ls = lines(f.mid(x + 2));
    for (qsizetype i = 3; i < ls.size() && ls[i].endsWith(" n"); ++i) out << ls[i].left(10).toLongLong();
    return out;
}

} // namespace

// Object 1 sits at offset 10 because "%PDF-1.3\r\n" has 10 bytes. Each xref entry, such as
// "0000000010 00000 n" with its CR LF, is 20 bytes.
TEST_F(PdfTest, OnePageDocumentComesOutByteForByte) {
    begin();
    endAndCheck();
    const QByteArray expected =
        crlf({"%PDF-1.3"}) +
        crlf({"1 0 obj", "<<", "/Producer ()", "/Author ()", "/CreationDate (D:20240131142530)", "/Creator ()",
              "/Keywords ()", "/Subject ()", "/Title (Report)", "/ModDate ()", ">>", "endobj", ""}) +
        crlf({"2 0 obj", "<< /Length 3 0 R", " >>", "stream", "endstream", "endobj", ""}) +
        crlf({"3 0 obj", "0", "endobj", ""}) +
        crlf({"4 0 obj", "<< /Type /Font", "/Subtype /Type1", "/Name /F1", "/BaseFont /Helvetica",
              "/Encoding /WinAnsiEncoding", ">>", "endobj", ""}) +
        crlf({"5 0 obj", "<< /Type /Font", "/Subtype /Type1", "/Name /F2", "/BaseFont /Helvetica-Bold",
              "/Encoding /WinAnsiEncoding", ">>", "endobj", ""}) +
        crlf({"%DEBUT_OBJ/%", "6 0 obj", "<< /Type /Pages", "/Kids [", "8 0 R", "]", "/Count 1", ">>", "endobj", ""}) +
        crlf({"7 0 obj", "<< /ProcSet [ /PDF /Text /ImageC]", "/XObject << ", ">>", "/Font << ", "/F1 4 0 R ",
              "/F2 5 0 R ", ">>", ">>", "endobj", ""}) +
        crlf({"8 0 obj", "<< /Type /Page", "/Parent 6 0 R", "/MediaBox [ 0 0 595 842]", "/Resources 7 0 R",
              "/Contents 2 0 R", ">>", "endobj", "%FIN_OBJ/%", ""}) +
        crlf({"9 0 obj", "<<", "/Type /Catalog", "/Pages 6 0 R", "/OpenAction [8 0 R /Fit]", ">>", "endobj", ""}) +
        crlf({"xref", "0 10", "0000000000 65535 f", "0000000010 00000 n", "0000000167 00000 n",
              "0000000228 00000 n", "0000000250 00000 n", "0000000367 00000 n", "0000000503 00000 n",
              "0000000572 00000 n", "0000000687 00000 n", "0000000814 00000 n", "trailer", "<< /Size 10",
              "/Root 9 0 R", "/Info 1 0 R", ">>", "startxref", "897", ""}) +
        crlf({"%%EOF"});
    const QByteArray got = readAll(file);
    EXPECT_EQ(got.toStdString(), expected.toStdString());
    // After startxref's 897 come 289 bytes: 6 + 6 + 200 (ten entries) + 9 + 3 × 13 + 4 + 11 + 5 +
    // 2 + 7.
    EXPECT_EQ(got.size(), 897 + 289);
    EXPECT_EQ(w->PDFNbPage(), 1);
}

// Each page's stream and length objects come first (streams 2, 4, 6 with lengths 3, 5, 7). Then
// follow the fonts 8 and 9, the page tree 10, resources 11 and one XObject per PDFImage call (12
// and 13, even from the same file). Pages 14 to 16 and the catalog 17 come last; /Size 18 also
// counts the free object 0.
TEST_F(PdfTest, ObjectsAreNumberedAcrossPagesFontsAndImages) {
    const QString jpg = path(QStringLiteral("a.jpg"));
    ASSERT_TRUE(makeJpeg(jpg, 40, 20, QImage::Format_RGB32));
    EXPECT_EQ(w->PDFNbPage(), -1);
    begin();
    EXPECT_EQ(w->PDFNbPage(), 1);
    ASSERT_TRUE(w->PDFImage(jpg, 20, 20, 0, 0));
    w->PDFEndPage();
    ASSERT_TRUE(w->PDFNewPage());
    w->PDFEndPage();
    ASSERT_TRUE(w->PDFNewPage());
    ASSERT_TRUE(w->PDFImage(jpg, 20, 20, 80, 40));
    EXPECT_EQ(w->pdfPageNumber(), 3);
    endAndCheck();
    EXPECT_EQ(w->PDFNbPage(), 3);

    const QByteArray f = readAll(file);
    for (const char* obj : {"2 0 obj", "4 0 obj", "6 0 obj"}) EXPECT_TRUE(f.contains(QByteArray("\r\n") + obj + "\r\n<< /Length")) << obj;
    for (const char* obj : {"8 0 obj\r\n<< /Type /Font", "9 0 obj\r\n<< /Type /Font", "%DEBUT_OBJ/%\r\n10 0 obj\r\n<< /Type /Pages",
                            "11 0 obj\r\n<< /ProcSet", "12 0 obj\r\n<</Type /XObject", "13 0 obj\r\n<</Type /XObject",
                            "14 0 obj\r\n<< /Type /Page", "16 0 obj\r\n<< /Type /Page", "17 0 obj\r\n<<\r\n/Type /Catalog",
                            "/Kids [\r\n14 0 R\r\n15 0 R\r\n16 0 R\r\n]", "/ImgJPEG1 12 0 R\r\n/ImgJPEG2 13 0 R\r\n",
                            "<< /Size 18\r\n"})
        EXPECT_TRUE(f.contains(obj)) << obj;
    // Page 2 drew nothing: its stream holds only the opening marker line.
    EXPECT_TRUE(f.contains("5 0 obj\r\n14\r\nendobj")) << "empty page 2 length";
    // Markers: one closing marker per content stream closed by a new page,
    // length object and page object; openers for those length objects, the
    // streams of pages 2 and 3 and the page tree.
    EXPECT_EQ(f.count("%FIN_OBJ/%\r\n"), 2 + 2 + 3);
    // The 14 in object 5 is exactly "%DEBUT_OBJ/%" plus CR LF.
    EXPECT_EQ(f.count("%DEBUT_OBJ/%\r\n"), 2 + 2 + 1);
    // There are 17 offsets, one per object 1 to 17. pos[9] belongs to object 10, and its offset
    // points past the marker line, straight at "10 0 obj".
    const auto pos = xrefPositions(f);
    ASSERT_EQ(pos.size(), 17);
    EXPECT_EQ(f.mid(pos[9], 9), "10 0 obj\r"); // the page tree after its marker line
}

// Only the text from "/Type /Catalog" onward is searched. A zoom of 150 is written as 1.50, so
// zoom is divided by 100. The trailing space in "/Outlines " keeps "/PageMode /UseOutlines" from
// matching: an outline object appears only once a bookmark exists, and thumbs win the single
// /PageMode.
TEST_F(PdfTest, CatalogFollowsTheViewerSettings) {
    struct Case {
        const char* name;
        std::function<void(qdrPDF&)> set;
        QList<QByteArray> present, absent;
    };
    const QList<Case> cases = {
        {"defaults", [](qdrPDF& p) { p.PDFSetLayoutMode(0); }, {"/OpenAction [8 0 R /Fit]", "/PageLayout /SinglePage"}, {"/PageMode"}},
        {"full width", [](qdrPDF& p) { p.PDFSetZoomMode(1); }, {"/OpenAction [8 0 R /FitH null]"}, {"/PageLayout"}},
        {"real size", [](qdrPDF& p) { p.PDFSetZoomMode(2); }, {"/OpenAction [8 0 R /XYZ null null 1]"}, {}},
        {"percent", [](qdrPDF& p) { p.PDFSetZoomMode(150); }, {"/OpenAction [8 0 R /XYZ null null 1.50]"}, {}},
        {"negative zoom", [](qdrPDF& p) { p.PDFSetZoomMode(-5); }, {"/OpenAction [8 0 R /XYZ null null -0.05]"}, {}},
        {"one column", [](qdrPDF& p) { p.PDFSetLayoutMode(1); }, {"/PageLayout /OneColumn"}, {}},
        {"two columns", [](qdrPDF& p) { p.PDFSetLayoutMode(2); }, {"/PageLayout /TwoColumnLeft"}, {}},
        {"thumbs", [](qdrPDF& p) { p.PDFUseThumbs(true); }, {"/PageMode /UseThumbs"}, {"/Outlines"}},
        {"outlines without bookmarks", [](qdrPDF& p) { p.PDFUseOutlines(true); }, {"/PageMode /UseOutlines"}, {"/Outlines "}},
        {"thumbs and outlines", [](qdrPDF& p) { p.PDFUseThumbs(true); p.PDFUseOutlines(true); p.PDFSetBookmark("A", 0); },
         {"/PageMode /UseThumbs", "/Outlines 10 0 R"}, {"/PageMode /UseOutlines"}},
        {"preferences 612", [](qdrPDF& p) { p.PDFSetViewerPreferences(612); },
         {"/ViewerPreferences<<\r\n/HideMenubar true\r\n/HideToolbar true\r\n/DisplayDocTitle true\r\n>>"}, {"/HideWindowUI"}},
        {"preferences 987654", [](qdrPDF& p) { p.PDFSetViewerPreferences(987654); },
         {"/ViewerPreferences<<\r\n/DisplayDocTitle true\r\n/CenterWindow true\r\n/FitWindow true\r\n>>"}, {"/HideMenubar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the writer and writes its own file, so no setting carries over.
        w = std::make_unique<qdrPDF>();
        begin(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        c.set(*w);
        endAndCheck();
        const QByteArray f = readAll(file);
        const QByteArray cat = f.mid(f.indexOf("/Type /Catalog"));
        for (const QByteArray& p : c.present) EXPECT_TRUE(cat.contains(p)) << p.toStdString();
        for (const QByteArray& a : c.absent) EXPECT_FALSE(cat.contains(a)) << a.toStdString();
        EXPECT_LE(cat.count("/PageMode"), 1);
    }
}

// Author text set before begin is written with each backslash and parenthesis escaped, and a title
// set after begin is ignored. A link with an empty target gets no /A action.
TEST_F(PdfTest, InfoStringsAndLinkTargetsAreEscaped) {
    w->PDFAuthor(QStringLiteral("a\\b(c"));
    begin();
    w->PDFTitle(QStringLiteral("late")); // after PDFBeginDoc: not written
    ASSERT_TRUE(w->PDFLink(100, 100, QStringLiteral("site"), QStringLiteral("a\\b(c)")));
    ASSERT_TRUE(w->PDFLink(100, 200, QByteArray("x"), QByteArray()));
    ASSERT_TRUE(w->PDFLink(100, 300, QByteArray(), QByteArray()));
    endAndCheck();
    const QByteArray f = readAll(file);
    EXPECT_TRUE(f.contains("/Author (a\\\\b\\(c)\r\n"));
    EXPECT_TRUE(f.contains("/Title (Report)\r\n"));
    EXPECT_TRUE(f.contains("/A <</S /URI /URI (a\\\\b\\(c\\))>>>>\r\n"));
    EXPECT_TRUE(f.contains("/A <</S /URI /URI (x)>>>>\r\n"));
    EXPECT_TRUE(f.contains("/Border [0 0 0] >>\r\n]")); // no target: no action
}

// Ending fails because page 2 was begun without PDFEndPage before it, and the error names that
// call.
TEST_F(PdfTest, FailuresKeepTheExistingFileAndReportToTheCaller) {
    // A file that is there before: a failed document never replaces it.
    const QString target = path(QStringLiteral("old.pdf"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("OLD");
    }
    begin(QStringLiteral("old.pdf"));
    ASSERT_TRUE(w->PDFNewPage()); // without PDFEndPage: page 2 has no size
    EXPECT_FALSE(w->PDFEndDoc());
    EXPECT_TRUE(w->lastError().contains(QLatin1String("PDFEndPage")));
    // Destroying the writer must not write the file either, so the old content is read after
    // reset.
    w.reset();
    EXPECT_EQ(readAll(target), "OLD");

    // No output file: the path names no file, or its folder is missing.
    for (const QString& bad : {path(QStringLiteral("sub/")), path(QStringLiteral("missing/x.pdf")), QString()}) {
        qdrPDF p;
        EXPECT_FALSE(p.PDFFileName(bad));
        EXPECT_FALSE(p.lastError().isEmpty());
        EXPECT_FALSE(p.PDFBeginDoc());
        EXPECT_FALSE(p.PDFEndDoc());
        EXPECT_TRUE(p.messages().isEmpty());
    }

    // No font metrics: nothing to declare.
    qdrPDF nofonts;
    nofonts.PDFFileName(path(QStringLiteral("nofonts.pdf")));
    ASSERT_TRUE(nofonts.PDFBeginDoc());
    EXPECT_FALSE(nofonts.PDFEndDoc());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nofonts.pdf"))));

    // One writer writes one document.
    qdrPDF once;
    reportSetup(once, path(QStringLiteral("once.pdf")));
    ASSERT_TRUE(once.PDFBeginDoc());
    EXPECT_FALSE(once.PDFBeginDoc());
    // Initialised again in the middle of its document: the pages are gone,
    // so the document cannot be finished.
    once.PDFInit();
    EXPECT_EQ(once.PDFNbPage(), -1);
    EXPECT_FALSE(once.PDFEndDoc());
    EXPECT_TRUE(once.lastError().contains(QLatin1String("content stream")));
}

// The sink records the file size when the confirmation arrives; if it equals the final size, the
// file was complete before the message. The sink's checks also require that the confirmation is
// the only message.
TEST_F(PdfTest, ConfirmationAndViewerComeAfterTheFileIsComplete) {
    QString opened;
    qint64 sizeWhenConfirmed = -1;
    begin();
    w->setMessageSink([&](const pdf::PdfMessage& m) {
        EXPECT_EQ(m.text, QStringLiteral("Report Saved."));
        EXPECT_FALSE(m.critical);
        sizeWhenConfirmed = QFileInfo(file).size();
    });
    w->setViewerOpener([&](const QString& p) { opened = p; return true; });
    w->PDFConfirm(true);
    w->PDFView(true);
    endAndCheck();
    EXPECT_EQ(sizeWhenConfirmed, QFileInfo(file).size());
    EXPECT_EQ(opened, file);
    EXPECT_EQ(w->PDFGetFileName(), file);
}

// Exercises most number outputs with fractions, then looks for any digit-comma-digit. The JPEG
// bytes are removed because compressed data can hold such bytes, and "Hello 1,5" is removed
// because it is a real comma. Without an orientation call the MediaBox keeps its decimals, 595.28.
TEST_F(PdfTest, NumbersStayLocaleFreeUnderADecimalComma) {
    CommaLocale comma; // without a C comma locale, Qt's and the program's number locale still use a comma
    RecordProperty("c_locale", comma.active() ? comma.name().toStdString() : std::string("none"));
    const QString jpg = path(QStringLiteral("a.jpg"));
    ASSERT_TRUE(makeJpeg(jpg, 64, 32, QImage::Format_RGB32));
    file = path(QStringLiteral("comma.pdf"));
    w->setClock(fixedClock);
    w->PDFFileName(file);
    w->PDFLoadAfm(fontsDir());
    w->PDFSetUnit(0);
    w->PDFSetZoomMode(150);
    ASSERT_TRUE(w->PDFBeginDoc());
    w->PDFSetFont(0, 10, 3);
    w->PDFSetLineWidth(1.25);
    w->PDFSetLineStyle(2);
    w->PDFSetTextColor(QStringLiteral("#808080"));
    ASSERT_TRUE(w->PDFTextOut(QStringLiteral("Hello 1,5"), 50.5, 100.25));
    w->PDFSetRotation(30);
    ASSERT_TRUE(w->PDFTextOut(QStringLiteral("turned"), 100, 200));
    w->PDFSetDrawMode(2);
    ASSERT_TRUE(w->PDFDrawRectangle(15.5, 50.5, 100.25, 20.75, "http://x/"));
    ASSERT_TRUE(w->PDFDrawEllipse(200, 300, 50.5, 0));
    w->PDFSetFill(true);
    w->PDFSetAlignement(3);
    ASSERT_TRUE(w->PDFCell(QStringLiteral("one two three four five six"), 100, 400, 60.5, 12.5, QStringLiteral("http://y/")));
    ASSERT_TRUE(w->PDFImage(jpg, 20.5, 500.5, 0, 30.5));
    w->PDFSetBookmark(QStringLiteral("here"), 0);
    w->PDFUseOutlines(true);
    endAndCheck();
    const QByteArray f = readAll(file);
    EXPECT_TRUE(f.contains("/MediaBox [ 0 0 595.28 841.89]"));
    EXPECT_TRUE(f.contains("/XYZ null null 1.50]"));
    static const QRegularExpression commaNumber(QStringLiteral("\\d,\\d"));
    QByteArray withoutPicture = f;
    withoutPicture.replace(readAll(jpg), "");
    const QString text = QString::fromLatin1(withoutPicture).remove(QStringLiteral("Hello 1,5"));
    EXPECT_FALSE(commaNumber.match(text).hasMatch()) << commaNumber.match(text).captured().toStdString();
}

// 20000 pages bounds the loop if the limit never comes; the error must name 32767.
TEST_F(PdfTest, TooManyObjectsIsAnOverflowError) {
    begin();
    int pages = 1;
    bool ok = true;
    while (ok && pages < 20000) {
        w->PDFEndPage();
        ok = w->PDFNewPage();
        ++pages;
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(w->lastError().contains(QLatin1String("32767"))) << w->lastError().toStdString();
    // After the overflow, end also fails and no file is created.
    EXPECT_FALSE(w->PDFEndDoc());
    EXPECT_FALSE(QFile::exists(file));
}

// A small document, whose bytes reach the disk only as it ends, over an
// existing file on a disk that fills part-way: the end fails and the old file
// stays byte for byte.
TEST_F(PdfTest, ASmallDocumentOnAFullDiskKeepsTheOldFile) {
    const QByteArray old = "%PDF-1.3 an older report\r\n";
    writeFile(path(QStringLiteral("t.pdf")), old);
    begin();
    ASSERT_TRUE(w->PDFTextOut(QStringLiteral("One line"), 50, 100));
    bool ended = true;
    {
        // The inner scope ends the limit before the old file is read back.
        testfix::WriteLimit full(500);
        ASSERT_TRUE(full.active());
        ended = w->PDFEndDoc();
    }
    EXPECT_FALSE(ended);
    EXPECT_TRUE(w->lastError().contains(QLatin1String("File too large"))) << w->lastError();
    EXPECT_EQ(readAll(file), old);
    // Hidden files are listed too, so no leftover temporary file beside t.pdf can pass.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.pdf"});
}

// The noise is made with a fixed-seed linear congruential step and saved at quality 95, so the
// JPEG is over 40000 bytes and the document cannot fit in 8192.
TEST_F(PdfTest, AFailedWriteIsReportedAndLeavesNoFile) {
    const QString jpg = path(QStringLiteral("big.jpg"));
    QImage noise(300, 300, QImage::Format_RGB32);
    quint32 s = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            s = s * 1664525u + 1013904223u;
            // s >> 8 keeps 24 bits, one value per pixel.
            noise.setPixel(x, y, s >> 8);
        }
    ASSERT_TRUE(noise.save(jpg, "JPEG", 95));
    ASSERT_GT(QFileInfo(jpg).size(), 40000);
    begin();
    ASSERT_TRUE(w->PDFImage(jpg, 10, 10, 100, 100));
    // Files of this process may not grow past 8 KB while the document ends.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it turns
    // the overflow into a failed write.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ended = w->PDFEndDoc();
    // The limit and handler are restored right after the end, before any check reads files.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(w->isBroken());
    EXPECT_FALSE(w->lastError().isEmpty());
    // On a broken writer a second end only closes, and it returns false.
    EXPECT_FALSE(w->PDFEndDoc()); // only closes
    EXPECT_FALSE(QFile::exists(file));
    // The pattern "t.pdf*" also catches any temporary file named after the target.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("t.pdf*")}, QDir::Files | QDir::Hidden).isEmpty());
}
