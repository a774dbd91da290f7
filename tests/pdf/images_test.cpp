// JPEG pictures: accepted kinds, placement, refusals and hostile files.
#include <QFile>

#include "pdf/jpeg.h"
#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

namespace {

// A JPEG header without picture data: enough for the marker walk.
QByteArray syntheticJpeg(int unit, int components, int total = 300, int sof = 0xC0, int height = 60) {
    // Builds a start marker, a JFIF segment whose density-unit byte is unit, a frame header when
    // components is above 0, a scan header, padding and an end marker.
    QByteArray b("\xFF\xD8", 2);
    b += QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01", 11) + char(unit) + QByteArray("\x00\x01\x00\x01\x00\x00", 6);
    if (components > 0) {
        // The length counts its own two bytes, the 6 bytes of precision, height, width and
        // component count, and 3 per component: 3 components give 17.
        const int len = 8 + 3 * components;
        b += char(0xFF);
        b += char(sof);
        b += char(len >> 8);
        b += char(len & 0xFF);
        b += char(8);
        b += char(height >> 8);
        b += char(height & 0xFF);
        // The width is always 400, the value PDFImageWidth reports for accepted files.
        b += char(400 >> 8);
        b += char(400 & 0xFF);
        b += char(components);
        for (int c = 0; c < components; ++c) b += QByteArray("\x01\x11\x00", 3);
    }
    b += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // Pads the file to exactly total bytes when the headers are shorter; 250 is accepted and 249
    // refused as non-JPEG.
    if (b.size() < total - 2) b += QByteArray(total - 2 - b.size(), '\x55');
    b += QByteArray("\xFF\xD9", 2);
    return b;
}

const char* const kRefused = "";

} // namespace

TEST_F(PdfTest, JpegKindsAreEmbeddedUnchanged) {
    struct Kind { const char* name; QImage::Format format; bool progressive; const char* space; };
    // Each kind must keep its colour space and be stored byte for byte, right before endstream.
    const Kind kinds[] = {{"gray.jpg", QImage::Format_Grayscale8, false, "/ColorSpace /DeviceGray"},
                          {"rgb.jpeg", QImage::Format_RGB32, false, "/ColorSpace /DeviceRGB"},
                          {"progressive.jpg", QImage::Format_RGB32, true, "/ColorSpace /DeviceRGB"}};
    for (const Kind& k : kinds) ASSERT_TRUE(makeJpeg(path(QString::fromLatin1(k.name)), 120, 80, k.format, k.progressive));
    ASSERT_TRUE(makeCmykJpeg(path(QStringLiteral("cmyk.jpg")), 90, 60));
    EXPECT_TRUE(readAll(path(QStringLiteral("progressive.jpg"))).contains("\xFF\xC2"));

    beginPlain();
    double y = 20;
    for (const Kind& k : kinds) {
        ASSERT_TRUE(w->PDFImage(path(QString::fromLatin1(k.name)), 20, y, 0, 0));
        y += 100;
    }
    ASSERT_TRUE(w->PDFImage(path(QStringLiteral("cmyk.jpg")), 20, y, 0, 0));
    EXPECT_EQ(w->imageCount(), 4);
    EXPECT_TRUE(w->messages().isEmpty());
    endAndCheck();
    const QByteArray f = readAll(file);
    for (const Kind& k : kinds) {
        EXPECT_TRUE(f.contains(k.space)) << k.name;
        EXPECT_TRUE(f.contains(readAll(path(QString::fromLatin1(k.name))) + "\r\nendstream")) << k.name;
    }
    EXPECT_TRUE(f.contains("/ColorSpace /DeviceCMYK"));
    EXPECT_TRUE(f.contains("/Width 120\r\n/Height 80\r\n"));
    // Picture objects follow one another: the first is object 8 and the fourth object 11.
    for (const char* n : {"/ImgJPEG1 8 0 R", "/ImgJPEG4 11 0 R", "/Name /ImgJPEG1>>", "/Name /ImgJPEG4>>"}) EXPECT_TRUE(f.contains(n)) << n;
    // The RGB picture shows its red corner on the page (one pixel per point).
    const QImage page = pdfcheck::renderPage(file, 1, 72);
    // The pictures sit at y 20, 120 and 220 at their pixel size, so the RGB one spans x 20 to 140
    // and y 120 to 200; (40,130) lies near its top-left and (120,175) near its bottom-right.
    const QColor red = page.pixelColor(40, 130), blue = page.pixelColor(120, 175);
    EXPECT_GT(red.red(), 180);
    EXPECT_LT(red.green(), 90);
    EXPECT_GT(blue.blue(), 150);
}

TEST_F(PdfTest, PicturesArePlacedAndSizedByTheirProportions) {
    const QString jpg = path(QStringLiteral("wide.jpg"));
    ASSERT_TRUE(makeJpeg(jpg, 400, 60, QImage::Format_RGB32));
    beginPlain();
    EXPECT_EQ(w->PDFImageWidth(jpg), 400);
    EXPECT_EQ(w->PDFImageHeight(jpg), 60);
    EXPECT_EQ(w->imageCount(), 0);
    ASSERT_TRUE(w->PDFImage(jpg, 20, 18, 0, 0));
    // With width and height 0 the picture keeps its 400 by 60 size in points, and y is its top
    // from the page top, so its bottom is 841.89 - 18 - 60 = 763.89.
    EXPECT_EQ(content(), (QList<QByteArray>{"q", "400.00 0 0 60.00 20.00 763.89 cm /ImgJPEG1 Do Q"}));
    // Afterwards the position is the picture's right edge and bottom: 20 + 400 and 18 + 60.
    EXPECT_DOUBLE_EQ(w->x(), 420);
    EXPECT_DOUBLE_EQ(w->y(), 78);
    ASSERT_TRUE(w->PDFImage(jpg, 20, 100, 0, 30));
    // Only the height is given, so the width follows the proportions: 400 * 30 / 60 = 200, with
    // bottom 841.89 - 100 - 30 = 711.89.
    EXPECT_EQ(content().back(), "200.00 0 0 30.00 20.00 711.89 cm /ImgJPEG2 Do Q");
    ASSERT_TRUE(w->PDFImage(jpg, 20, 200, 100, 0));
    // Only the width is given: height 100 * 60 / 400 = 15, bottom 841.89 - 200 - 15 = 626.89.
    EXPECT_EQ(content().back(), "100.00 0 0 15.00 20.00 626.89 cm /ImgJPEG3 Do Q");
    // A linked picture: the area is the picture's size, its top 9 above.
    w->PDFSetFont(0, 10, 0);
    ASSERT_TRUE(w->PDFImage(jpg, 20, 300, 100.7, 20.5, "http://img/"));
    const pdf::LinkRecord& r = w->links()[0].back();
    EXPECT_DOUBLE_EQ(r.width, 100);
    EXPECT_DOUBLE_EQ(r.height, 22);
    EXPECT_NEAR(r.top, 841.89 - 291, 1e-9);
    // The reports' title banner.
    for (const char* banner : {"PDF_titleTQ.jpg", "PDF_titleNU.jpg"}) {
        // Both sizes are given, the width taken from PDFGetPageWidth, so the banner files in
        // fontsDir must read as JPEGs.
        ASSERT_TRUE(w->PDFImage(fontsDir() + QLatin1Char('/') + QLatin1String(banner), 20, 18, w->PDFGetPageWidth() - 50, 30));
    }
    // Three plain pictures, the linked one and the two banners make six.
    EXPECT_EQ(w->imageCount(), 6);
    EXPECT_TRUE(w->messages().isEmpty());
    endAndCheck();
}

TEST_F(PdfTest, RefusedFilesShowTheirMessageAndPlaceNothing) {
    writeFile(path(QStringLiteral("ok.jpg")), syntheticJpeg(1, 3));
    writeFile(path(QStringLiteral("exact.jpg")), syntheticJpeg(0, 1, 250));
    writeFile(path(QStringLiteral("short.jpg")), syntheticJpeg(0, 1, 249));
    writeFile(path(QStringLiteral("unit2.jpg")), syntheticJpeg(2, 3)); // dots per centimetre
    writeFile(path(QStringLiteral("unit3.jpg")), syntheticJpeg(3, 3));
    writeFile(path(QStringLiteral("two.jpg")), syntheticJpeg(1, 2));
    writeFile(path(QStringLiteral("noframe.jpg")), syntheticJpeg(1, 0));
    writeFile(path(QStringLiteral("zero.jpg")), syntheticJpeg(1, 3, 300, 0xC0, 0));
    writeFile(path(QStringLiteral("arith.jpg")), syntheticJpeg(1, 4, 300, 0xC9)); // not a supported frame
    // A single byte after the end marker is enough for refusal.
    writeFile(path(QStringLiteral("tail.jpg")), syntheticJpeg(1, 3) + '\0');
    QByteArray cut = syntheticJpeg(1, 3);
    cut.truncate(24); // inside the frame header, then a proper end marker
    cut += QByteArray(230, '\0') + QByteArray("\xFF\xD9", 2);
    // Byte 22 is the high byte of the frame length: 2 start bytes and 18 JFIF bytes put the frame
    // marker at offsets 20 and 21.
    cut[22] = char(0x7F); // a segment length that runs past the end
    writeFile(path(QStringLiteral("cut.jpg")), cut);
    QByteArray fill = syntheticJpeg(1, 3);
    // Inserted at offset 20, right before the frame marker; this file is still expected to be
    // accepted.
    fill.insert(20, QByteArray("\xFF\xFF\xFF", 3)); // fill bytes before the frame marker
    writeFile(path(QStringLiteral("fill.jpg")), fill);

    const QString notJpeg = QStringLiteral("File Image - qdrPDF 1.0 | File Image is non JPEG\r\nCannot add image to PDF file.");
    const QString marker = QStringLiteral("File Image - qdrPDF 1.0 | Invalid JPEG marker\r\nCannot add iamge to PDF file.");
    struct Case { QString file; QString message; int width; };
    // Extension checks come first: photo has none, and x.JPG and x.png, which do not exist, are
    // refused by extension rather than as unreadable, so upper-case .JPG fares like .png.
    const QList<Case> cases = {
        {path(QStringLiteral("ok.jpg")), kRefused, 400},
        {path(QStringLiteral("exact.jpg")), kRefused, 400},
        {path(QStringLiteral("unit2.jpg")), kRefused, 400},
        {path(QStringLiteral("fill.jpg")), kRefused, 400},
        {QStringLiteral("photo"), QStringLiteral("Image File - qdrPDF 1.0 | File photo does not have an extension\r\nInvalid filename specified."), 0},
        {path(QStringLiteral("x.JPG")), QStringLiteral("Image File - qdrPDF 1.0 | Image format not supported.\r\nOnly JPEG images are supported.\r\nImpossible to include image in PDF file."), 0},
        {path(QStringLiteral("x.png")), QStringLiteral("Image File - qdrPDF 1.0 | Image format not supported.\r\nOnly JPEG images are supported.\r\nImpossible to include image in PDF file."), 0},
        {path(QStringLiteral("missing.jpg")), notJpeg, 0},
        {path(QStringLiteral("short.jpg")), notJpeg, 0},
        {path(QStringLiteral("unit3.jpg")), QStringLiteral("File Image - qdrPDF 1.0 | Invalid image resolution3Valid resolution is: 0, 1, 2.\r\nCannot add image to PDF file."), 0},
        {path(QStringLiteral("two.jpg")), marker, 0},
        {path(QStringLiteral("noframe.jpg")), marker, 0},
        {path(QStringLiteral("zero.jpg")), marker, 0},
        {path(QStringLiteral("arith.jpg")), marker, 0},
        {path(QStringLiteral("tail.jpg")), marker, 0},
        {path(QStringLiteral("cut.jpg")), marker, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        qdrPDF p;
        EXPECT_EQ(p.PDFImageWidth(c.file), c.width);
        // A case with no expected message must leave the message list empty, and the refusal
        // checks below apply only to cases with a message.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(p.messages().isEmpty());
            continue;
        }
        ASSERT_EQ(p.messages().size(), 1);
        EXPECT_EQ(p.messages()[0].title + QStringLiteral(" | ") + p.messages()[0].text, c.message);
        EXPECT_TRUE(p.messages()[0].critical);
        EXPECT_EQ(p.PDFImageHeight(c.file), 0);
        EXPECT_TRUE(p.PDFImage(c.file, 10, 10, 0, 0)); // refused: not an error of the caller
        EXPECT_EQ(p.imageCount(), 0);
        EXPECT_TRUE(p.pageContent().isEmpty());
    }
}

TEST(PdfJpeg, HostileBytesNeverCrashTheReader) {
    QTemporaryDir dir;
    const QString jpg = dir.filePath(QStringLiteral("seed.jpg"));
    ASSERT_TRUE(makeJpeg(jpg, 64, 48, QImage::Format_RGB32, true));
    const QByteArray seed = readAll(jpg);
    pdf::JpegInfo info;
    ASSERT_EQ(pdf::parseJpeg(seed, info), pdf::JpegRefusal::None);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    // Every truncation keeps the end marker or is refused.
    for (qsizetype n = 0; n < seed.size(); n += 7) {
        QByteArray cut = seed.left(n);
        // The parse of the bare cut only has to return; its result is not checked.
        pdf::parseJpeg(cut, info);
        cut += QByteArray("\xFF\xD9", 2);
        const auto r = pdf::parseJpeg(cut, info);
        if (r == pdf::JpegRefusal::None) {
            EXPECT_GT(info.width, 0);
            EXPECT_GT(info.height, 0);
        }
    }
    // Random byte changes in the header area.
    quint32 s = 12345;
    // A fixed-seed xorshift makes every run apply the same changes.
    auto next = [&s]() { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; };
    for (int i = 0; i < 4000; ++i) {
        QByteArray m = seed;
        const int changes = 1 + int(next() % 8);
        // From one to eight bytes among the first 200 get random values.
        for (int c = 0; c < changes; ++c) m[qsizetype(next() % 200)] = char(next() & 0xFF);
        const auto r = pdf::parseJpeg(m, info);
        // An accepted file must be kept whole in info.data and a refused one must leave it empty,
        // even though info still holds the previous call's result.
        if (r == pdf::JpegRefusal::None) EXPECT_EQ(info.data, m);
        else EXPECT_TRUE(info.data.isEmpty());
    }
}
