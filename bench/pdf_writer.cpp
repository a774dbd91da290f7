// The same 8-page document (512 rows of filled cells with text, grid lines,
// rectangles, a JPEG and a link on each page) written by the program's own
// writer and by libharu, both without compression. Reports time and bytes.
// Both end with the same durable write: the file is written under a
// temporary name, synced and renamed over the target (the program's writer
// does this through core::AtomicFile; libharu's file gets the same steps
// here). Argument 0 writes into the temporary folder on disk, where the sync
// costs what it costs; argument 1 into /dev/shm, where it costs nothing, so
// the two writers compare without it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <hpdf.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "pdf/qdrpdf.h"

namespace {

// 8 pages of 64 rows and 4 columns: 512 rows and 2048 cells in all.
constexpr int kPages = 8, kRowsPerPage = 64, kCols = 4;
// Table geometry with y growing downward: row r's top is at 60 + 11r, so the last row (r = 63)
// starts at 753 and the table ends at 764; the columns run from 40 to 40 + 4 × 128 = 552.
constexpr double kTop = 60, kRowH = 11, kLeft = 40, kColW = 128;

QString fontsDir() { return QStringLiteral(ZB_BIN_DIR "/Fonts"); }
QString picture() { return fontsDir() + QStringLiteral("/PDF_titleTQ.jpg"); }

// Row 5, column 2 gives "Row 5 value 7.50", since 2 × 1.25 + 5 = 7.5.
QByteArray cellText(int row, int col) {
    return QByteArray("Row ") + QByteArray::number(row) + " value " + QByteArray::number(col * 1.25 + row, 'f', 2);
}

// Every setting is made before PDFBeginDoc; later pages are opened by closing the current one, and
// the first is drawn without a PDFNewPage call. Returns the file size, or -1 when PDFEndDoc fails.
qint64 writeOwn(const QString& file) {
    pdf::qdrPDF w;
    w.PDFTitle(QStringLiteral("Bench"));
    w.PDFFileName(file);
    w.PDFLoadAfm(fontsDir());
    w.PDFSetLayoutMode(3);
    w.PDFFormatPage(0);
    w.PDFOrientation(1);
    w.PDFSetUnit(0);
    w.PDFBeginDoc();
    w.PDFSetFont(0, 8, 0);
    w.PDFSetAlignement(1);
    w.PDFSetFill(true);
    w.PDFSetLineWidth(0.5);
    for (int p = 0; p < kPages; ++p) {
        if (p > 0) {
            w.PDFEndPage();
            w.PDFNewPage();
        }
        if (p == 0) w.PDFImage(picture(), 20, 18, 545, 30);
        for (int r = 0; r < kRowsPerPage; ++r) {
            const int row = p * kRowsPerPage + r;
            // Rows alternate between two fill colours, as the libharu version's rows do.
            w.PDFSetDrawColor(r % 2 ? 0xF0F0F0 : 0xFFE0C0);
            w.PDFSetTextColor(0);
            for (int c = 0; c < kCols; ++c)
                w.PDFCell(cellText(row, c), kLeft + c * kColW, kTop + r * kRowH, kColW, kRowH);
            // A horizontal rule at each row's top; the table's lower edge is left to the frame
            // drawn after the rows.
            w.PDFDrawLineHor(kLeft, kTop + r * kRowH, kCols * kColW);
        }
        // kCols + 1 vertical lines bound the 4 columns, each the full table height of 64 × 11 =
        // 704.
        for (int c = 0; c <= kCols; ++c) w.PDFDrawLineVer(kLeft + c * kColW, kTop, kRowsPerPage * kRowH);
        // The frame and the small box are drawn in two draw modes; the libharu version strokes the
        // frame and fills the box.
        w.PDFSetDrawMode(0);
        w.PDFDrawRectangle(kLeft - 5, kTop - 5, kCols * kColW + 10, kRowsPerPage * kRowH + 10);
        w.PDFSetDrawMode(1);
        w.PDFDrawRectangle(kLeft, 800, 100, 10);
        w.PDFLink(300, 820, QByteArray("www.example.org"), QByteArray("http://www.example.org/"));
    }
    if (!w.PDFEndDoc()) return -1;
    return QFileInfo(file).size();
}

// Ignores every libharu error, so failures show only through returned statuses and a null image.
void harrError(HPDF_STATUS, HPDF_STATUS, void*) {}

qint64 writeHaru(const QString& file) {
    HPDF_Doc pdf = HPDF_New(harrError, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
    HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    // A failed load leaves image null, and page 0 then goes without the picture.
    HPDF_Image image = HPDF_LoadJpegImageFromFile(pdf, picture().toLocal8Bit().constData());
    for (int p = 0; p < kPages; ++p) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        // libharu measures y upward from the bottom, so each y here is H minus the top-down value
        // the other writer uses: row r's top is at H − (60 + 11r).
        const double H = HPDF_Page_GetHeight(page);
        HPDF_Page_SetLineWidth(page, 0.5);
        // The picture's bottom edge at H − 48 is the top-down y of 18 plus its height of 30.
        if (p == 0 && image) HPDF_Page_DrawImage(page, image, 20, H - 48, 545, 30);
        for (int r = 0; r < kRowsPerPage; ++r) {
            const int row = p * kRowsPerPage + r;
            const double y = H - (kTop + r * kRowH);
            if (r % 2) HPDF_Page_SetRGBFill(page, 0.941f, 0.941f, 0.941f);
            else HPDF_Page_SetRGBFill(page, 0.753f, 0.878f, 1.0f);
            for (int c = 0; c < kCols; ++c) {
                const double x = kLeft + c * kColW;
                HPDF_Page_SetRGBFill(page, r % 2 ? 0.941f : 0.753f, r % 2 ? 0.941f : 0.878f, r % 2 ? 0.941f : 1.0f);
                // A libharu rectangle grows upward from its corner, so the cell's corner sits at y
                // − kRowH.
                HPDF_Page_Rectangle(page, x - 3, y - kRowH, kColW, kRowH);
                HPDF_Page_Fill(page);
                HPDF_Page_SetRGBFill(page, 0, 0, 0);
                HPDF_Page_BeginText(page);
                HPDF_Page_SetFontAndSize(page, font, 8);
                // The baseline lies 11/2 + 2.4 = 7.9 below the row's top.
                HPDF_Page_TextOut(page, x + 3, y - kRowH / 2 - 2.4, cellText(row, c).constData());
                HPDF_Page_EndText(page);
            }
            HPDF_Page_MoveTo(page, kLeft, y);
            HPDF_Page_LineTo(page, kLeft + kCols * kColW, y);
            HPDF_Page_Stroke(page);
        }
        for (int c = 0; c <= kCols; ++c) {
            HPDF_Page_MoveTo(page, kLeft + c * kColW, H - kTop);
            HPDF_Page_LineTo(page, kLeft + c * kColW, H - kTop - kRowsPerPage * kRowH);
            HPDF_Page_Stroke(page);
        }
        // The frame's bottom is at H − 60 + 5 − 714 = H − 769 and its height is 714, enclosing the
        // 704-high table by 5 on each side.
        HPDF_Page_Rectangle(page, kLeft - 5, H - kTop + 5 - (kRowsPerPage * kRowH + 10), kCols * kColW + 10, kRowsPerPage * kRowH + 10);
        HPDF_Page_Stroke(page);
        HPDF_Page_Rectangle(page, kLeft, H - 810, 100, 10);
        HPDF_Page_Fill(page);
        HPDF_Page_SetRGBFill(page, 0, 0, 1);
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, font, 10);
        HPDF_Page_TextOut(page, 301, H - 820, "www.example.org");
        HPDF_Page_EndText(page);
        // The link's area runs from x 300 to 375 and from H − 823 to H − 811, around the text
        // drawn just above.
        HPDF_Rect rect = {300, float(H - 823), 375, float(H - 811)};
        HPDF_Page_CreateURILinkAnnot(page, rect, "http://www.example.org/");
    }
    // Under a temporary name, synced, then renamed: as core::AtomicFile does.
    const QByteArray name = file.toLocal8Bit(), temp = name + ".tmp";
    // The document is freed whether or not saving succeeded; only a successful save is then synced
    // and renamed.
    bool ok = HPDF_SaveToFile(pdf, temp.constData()) == HPDF_OK;
    HPDF_Free(pdf);
    if (ok) {
        const int fd = ::open(temp.constData(), O_WRONLY);
        // fdatasync makes the bytes durable before the rename, so the target is never replaced by
        // a file whose data could still be lost; a failed open or sync fails the write.
        ok = fd >= 0 && ::fdatasync(fd) == 0;
        // The file is always closed once opened, and a failed close is added to any earlier
        // failure.
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        ok = ok && std::rename(temp.constData(), name.constData()) == 0;
    }
    return ok ? QFileInfo(file).size() : -1;
}

QTemporaryDir benchDir(const benchmark::State& state) {
    // Argument 1 uses /dev/shm only when it is writable; otherwise it falls back to the default
    // temporary folder, as argument 0 does.
    if (state.range(0) == 1 && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QTemporaryDir(QStringLiteral("/dev/shm/zb-bench-XXXXXX"));
    return QTemporaryDir();
}

void BM_qdrPDF(benchmark::State& state) {
    QTemporaryDir dir = benchDir(state);
    const QString file = dir.filePath(QStringLiteral("own.pdf"));
    qint64 bytes = 0;
    // bytes keeps the size from the last write, which is what the counter reports and the error
    // check sees.
    for (auto _ : state) bytes = writeOwn(file);
    if (bytes < 0) state.SkipWithError("the writer failed");
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_qdrPDF)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_libharu(benchmark::State& state) {
    QTemporaryDir dir = benchDir(state);
    const QString file = dir.filePath(QStringLiteral("haru.pdf"));
    qint64 bytes = 0;
    for (auto _ : state) bytes = writeHaru(file);
    if (bytes < 0) state.SkipWithError("libharu failed");
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_libharu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
