// The PDF writer's JPEG images: the picture is read and checked when it is
// placed, and written once as an image object at the end of the document.
#include "pdf/qdrpdf.h"

#include <QFile>

#include "pdf/pdfbytes.h"

namespace pdf {

using namespace writing;

// ---------------------------------------------------------------------------
// JPEG images

bool qdrPDF::checkImageName(const QString& file) {
    // Each refusal shows a message and returns false.
    if (!file.contains(QLatin1Char('.'))) {
        message(title("Image File - "), QStringLiteral("File ") + file + QStringLiteral(" does not have an extension") + kCrLf +
                                            QStringLiteral("Invalid filename specified."));
        return false;
    }
    // The extension is compared with case, so "photo.JPG" is refused.
    if (!file.endsWith(QLatin1String("jpg")) && !file.endsWith(QLatin1String("jpeg"))) {
        message(title("Image File - "), QStringLiteral("Image format not supported.") + kCrLf +
                                            QStringLiteral("Only JPEG images are supported.") + kCrLf +
                                            QStringLiteral("Impossible to include image in PDF file."));
        return false;
    }
    return true;
}

bool qdrPDF::readJpeg(const QString& file, JpegInfo& out) {
    out = JpegInfo{};
    QFile f(file);
    QByteArray bytes;
    // A file that cannot be opened or holds under 250 bytes is refused as not JPEG without
    // parsing.
    if (f.open(QIODevice::ReadOnly) && f.size() >= 250) bytes = f.readAll();
    JpegRefusal r = bytes.size() < 250 ? JpegRefusal::NotJpeg : parseJpeg(bytes, out);
    switch (r) {
    case JpegRefusal::None: return true;
    case JpegRefusal::NotJpeg:
        message(title("File Image - "), QStringLiteral("File Image is non JPEG") + kCrLf + QStringLiteral("Cannot add image to PDF file."));
        break;
    case JpegRefusal::Marker:
        message(title("File Image - "), QStringLiteral("Invalid JPEG marker") + kCrLf + QStringLiteral("Cannot add iamge to PDF file."));
        break;
    case JpegRefusal::Resolution:
        message(title("File Image - "), QStringLiteral("Invalid image resolution") + QString::number(out.densityUnit) +
                                            QStringLiteral("Valid resolution is: 0, 1, 2.") + kCrLf +
                                            QStringLiteral("Cannot add image to PDF file."));
        break;
    }
    // On any refusal the record is reset, so callers see zero width and height.
    out = JpegInfo{};
    return false;
}

double qdrPDF::PDFImageWidth(const QString& file) {
    JpegInfo info;
    if (!checkImageName(file) || !readJpeg(file, info)) return 0;
    return info.width;
}

double qdrPDF::PDFImageHeight(const QString& file) {
    JpegInfo info;
    if (!checkImageName(file) || !readJpeg(file, info)) return 0;
    return info.height;
}

bool qdrPDF::PDFImage(const QString& file, double x, double y, double w, double h, const QByteArray& url) {
    JpegInfo info;
    // A refused picture is not an error: true is returned with nothing drawn and nothing counted.
    if (!checkImageName(file) || !readJpeg(file, info)) return true; // refused: message shown, nothing placed
    if (imageCount_ >= kInt16Max) return fail(QStringLiteral("Overflow: more than 32767 pictures."));
    if (!url.isEmpty() && !checkFontReady()) return false;
    // With no size given, the pixel counts are divided by k_ into user units; with one side given
    // the other keeps the aspect: 800 x 600 with w = 100 gets h = 600 * 100 / 800 = 75.
    if (w == 0 && h == 0) {
        w = info.width / k_;
        h = info.height / k_;
    }
    if (w == 0) w = info.width * h / info.height;
    if (h == 0) h = info.height * w / info.width;
    const qsizetype mark = content_.size();
    // The picture number is only committed after the link succeeds; a failed link cuts the drawing
    // back out and leaves the count as it was.
    const int n = imageCount_ + 1;
    appendLine(content_, "q");
    // The cm matrix stretches the unit square to w by h points, its lower edge at y + h measured
    // from the page top.
    Put(content_) << fx(w * k_, 2) << " 0 0 " << fx(h * k_, 2) << ' ' << fx(x * k_, 2) << ' '
                  << fx(pageH() - (y + h) * k_, 2) << " cm /ImgJPEG" << n << " Do Q" << crlf;
    // PDFLink's image branch sizes the link from these.
    linkImageWidth_ = w;
    linkImageHeight_ = h;
    if (!objectLink(url, "IMAGE", x, y)) {
        content_.truncate(mark);
        return false;
    }
    imageCount_ = n;
    // Slot n - 1 holds the file for /ImgJPEGn, written at the end by writeImageObject.
    images_.resize(size_t(n));
    images_[size_t(n - 1)] = std::move(info);
    x_ = x + w;
    y_ = y + h;
    return true;
}

bool qdrPDF::writeImageObject(int n) {
    // n is one-based; the stream is the whole JPEG file under DCTDecode, its Length the file's
    // byte count.
    const JpegInfo& img = images_[size_t(n - 1)];
    int o = 0;
    if (!beginObject(o)) return false;
    appendLine(block_, "<</Type /XObject");
    appendLine(block_, "/Subtype /Image");
    appendLine(block_, "/Filter [/DCTDecode ]");
    appendLine(block_, "/Width " + num(img.width));
    appendLine(block_, "/Height " + num(img.height));
    appendLine(block_, "/ColorSpace /" + img.colorSpace);
    appendLine(block_, "/BitsPerComponent " + num(img.bitsPerComponent));
    appendLine(block_, "/Length " + num(img.data.size()));
    appendLine(block_, "/Name /ImgJPEG" + num(n) + ">>");
    appendLine(block_, "stream");
    appendLine(block_, img.data);
    appendLine(block_, "endstream");
    appendLine(block_, "endobj");
    return writeBlock();
}

} // namespace pdf
