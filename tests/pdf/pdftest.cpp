/*
 * Provides the shared helpers of the PDF writer tests: JPEG inputs drawn with Qt or made by
 * ImageMagick, the report set-up applied to a writer, the fixture's begin and end steps, and a
 * scoped comma decimal locale. SetUp gives each test a fresh writer. begin or beginPlain then
 * points it at a file in the temporary folder and opens the document, and endAndCheck closes it
 * and runs pdfcheck on the result. CommaLocale changes state for the whole process: the C++ global
 * locale, the C LC_NUMERIC, the Qt default locale and the program's number locale. Its destructor
 * sets the classic and dot forms again, so its lifetime must enclose the code under test.
 */
#include "pdftest.h"

#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <clocale>
#include <cstdlib>
#include <locale>

#include "core/numfmt.h"

namespace pdftest {

// The picture is a red top-left quarter on blue. It is drawn in RGB32 and converted to `format`
// only before writing, so the same picture can come out as, for example, a Grayscale8 JPEG; the
// result is the writer's success.
bool makeJpeg(const QString& path, int w, int h, QImage::Format format, bool progressive, int quality) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor(30, 120, 200));
    p.fillRect(QRect(0, 0, w / 2, h / 2), QColor(220, 40, 40));
    // Painting must end before the image is converted, so the copy holds the finished picture.
    p.end();
    QImage out = img.convertToFormat(format);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(out);
}

// Fills a w x h canvas with one colour and writes it as a CMYK JPEG; the result is true only when
// the program exits with 0.
bool makeCmykJpeg(const QString& path, int w, int h) {
    return pdfcheck::run(QStringLiteral("convert"),
                         {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(w).arg(h), QStringLiteral("xc:#2080c0"),
                          QStringLiteral("-colorspace"), QStringLiteral("CMYK"), QStringLiteral("JPEG:") + path}) == 0;
}

// The integer codes match what the settings tests show: unit 0 is points, format 0 with
// orientation 1 is portrait A4 at 595 x 842. The fixed clock keeps /CreationDate the same on every
// run, which the byte-for-byte test relies on.
void reportSetup(pdf::qdrPDF& w, const QString& file) {
    w.setClock(fixedClock);
    w.PDFTitle(QStringLiteral("Report"));
    w.PDFFileName(file);
    w.PDFLoadAfm(fontsDir());
    w.PDFSetLayoutMode(3);
    w.PDFFormatPage(0);
    w.PDFOrientation(1);
    w.PDFSetUnit(0);
}

void PdfTest::SetUp() {
    // Every file path comes from this folder, so an invalid folder stops the test before the
    // writer is made.
    ASSERT_TRUE(dir.isValid());
    w = std::make_unique<pdf::qdrPDF>();
}

// An ASSERT in this helper returns only from the helper. The calling test goes on after a failed
// PDFBeginDoc unless it checks for a fatal failure.
void PdfTest::begin(const QString& name) {
    file = path(name);
    reportSetup(*w, file);
    ASSERT_TRUE(w->PDFBeginDoc()) << w->lastError().toStdString();
}

// Without the orientation call the page keeps 841.89 points of height, and the shape tests derive
// their y values from it: for example, a top of 50 is written as 841.89 - 50 = 791.89.
void PdfTest::beginPlain(const QString& name) {
    file = path(name);
    w->setClock(fixedClock);
    w->PDFTitle(QStringLiteral("Report"));
    w->PDFFileName(file);
    w->PDFLoadAfm(fontsDir());
    w->PDFSetLayoutMode(3);
    w->PDFFormatPage(0);
    w->PDFSetUnit(0);
    ASSERT_TRUE(w->PDFBeginDoc()) << w->lastError().toStdString();
}

// The ASSERT returns before the check, so a document that failed to end is never handed to
// pdfcheck.
void PdfTest::endAndCheck() {
    ASSERT_TRUE(w->PDFEndDoc()) << w->lastError().toStdString();
    const auto r = pdfcheck::checkPdf(file);
    EXPECT_TRUE(r.ok) << r.problems.toStdString();
}

// c_ is built before this body runs. When it has no name, only the Qt and program number locales
// switch, and active_ stays false.
CommaLocale::CommaLocale() {
    if (*c_.name()) name_ = QString::fromLatin1(c_.name());
    if (!name_.isEmpty()) {
        try {
            // Only the numeric category is taken from the named locale. If the C++ library does
            // not know the name, the exception is swallowed and the setlocale below still applies.
            std::locale::global(std::locale(std::locale::classic(), name_.toLatin1().constData(), std::locale::numeric));
        } catch (...) {
        }
        // setlocale again: std::locale::global resets the C locale to the
        // combined name, which keeps LC_NUMERIC as set.
        std::setlocale(LC_NUMERIC, name_.toLatin1().constData());
    }
    // These two are set whether or not a C comma locale exists.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    core::setNumLocale(core::NumLocale::comma());
    char buf[32];
    // snprintf follows the C LC_NUMERIC, so the probe reads "1,50" only when that locale really
    // uses a decimal comma.
    std::snprintf(buf, sizeof buf, "%.2f", 1.5);
    active_ = QByteArray(buf) == "1,50";
}

// Sets fixed dot defaults rather than the values that were in force before the constructor ran.
CommaLocale::~CommaLocale() {
    std::locale::global(std::locale::classic());
    QLocale::setDefault(QLocale::c());
    core::setNumLocale(core::NumLocale::dot());
}

} // namespace pdftest
