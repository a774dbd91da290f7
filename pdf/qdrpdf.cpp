// The PDF writer's document structure: state and defaults, the output file,
// objects and their byte positions, pages, the end of the document (fonts,
// page tree, resources, page objects, catalog, cross-reference table) and the
// page set-up. Text and fonts, cells, shapes, images and outlines have files
// of their own.
#include "pdf/qdrpdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "core/cp1252.h"
#include "core/numfmt.h"
#include "core/paths.h"
#include "pdf/pdfbytes.h"

namespace pdf {

using namespace writing;

// Joins the setting's label and the writer's version title, so "Layout Mode - " gives "Layout Mode
// - qdrPDF 1.0".
QString bytes::messageTitle(const char* setting) {
    return QString::fromLatin1(setting) + QLatin1String(qdrPDF::kVersionTitle);
}

// ---------------------------------------------------------------------------
// Helpers

QByteArray qdrPDF::formatNumber(double v, int decimals) {
    // Writes the number with exactly `decimals` digits after the point.
    QByteArray out;
    bytes::appendFixed(out, v, decimals);
    return out;
}

QByteArray qdrPDF::formatSize(double v) { return QByteArray::fromStdString(core::formatPlain(v, 15)); }

// Left-pads a decimal offset to the 10 digits of a cross-reference entry, so "1234" becomes
// "0000001234"; input of 10 or more digits is returned as it is.
QByteArray qdrPDF::zeroPad(const QByteArray& digits) {
    if (digits.size() >= 10) return digits;
    return QByteArray(10 - digits.size(), '0') + digits;
}

// The extra 8 bytes of room cover a few escaped characters before the buffer has to grow.
QByteArray qdrPDF::escapeString(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + 8);
    bytes::appendEscaped(out, text);
    return out;
}

// Every structural line ends in CR LF, and these two bytes count in the offsets that writeBlock
// records for the cross-reference table.
void qdrPDF::appendLine(bytes::Buffer& buf, const QByteArray& line) {
    buf.append(line);
    buf.append("\r\n", 2);
}

void qdrPDF::appendLine(bytes::Buffer& buf, const char* line) {
    buf.append(line);
    buf.append("\r\n", 2);
}

// Stores the reason in lastError_ and returns false, so a caller can end with `return fail(...)`.
bool qdrPDF::fail(const QString& why) {
    lastError_ = why;
    return false;
}

// With a sink the message goes straight to it; otherwise it is queued for messages(). Every
// message sent from here is marked critical.
void qdrPDF::message(const QString& t, const QString& text) {
    PdfMessage m{t, text, true};
    if (sink_) sink_(m);
    else messages_.append(m);
}

// Rounds half to even before the range check, so 2.5 gives 2 and 3.5 gives 4. A result outside
// -32768..kInt16Max, or one that is not finite, fails and leaves `out` unchanged.
bool qdrPDF::toInt16(double v, int& out) {
    const double r = core::roundHalfEven(v);
    if (!std::isfinite(r) || r < -32768 || r > kInt16Max) return fail(QStringLiteral("Overflow: %1 does not fit a 16-bit whole number").arg(v));
    out = int(r);
    return true;
}

// forcedPageH_ replaces the current page's height while stampWatermark draws on a page whose
// set-up entry is no longer current. This relies on currentPage_ >= 1 and on the lists covering
// it.
double qdrPDF::pageH() const {
    if (forcedPageH_ >= 0) return forcedPageH_;
    return pageHeights_[size_t(currentPage_ - 1)];
}
double qdrPDF::pageW() const { return pageWidths_[size_t(currentPage_ - 1)]; }

// Makes the three page lists exactly currentPage_ long. Each added page copies the last page's
// size and orientation, or A4 portrait when a list is empty; for example, with currentPage_ 3 and
// one landscape entry, pages 2 and 3 are added as landscape. Longer lists are truncated.
void qdrPDF::resizePageLists() {
    const size_t n = size_t(currentPage_);
    while (pageWidths_.size() < n) {
        pageWidths_.push_back(pageWidths_.empty() ? 595.28 : pageWidths_.back());
        pageHeights_.push_back(pageHeights_.empty() ? 841.89 : pageHeights_.back());
        pageOrientations_.push_back(pageOrientations_.empty() ? QByteArray("p") : pageOrientations_.back());
    }
    pageWidths_.resize(n);
    pageHeights_.resize(n);
    pageOrientations_.resize(n);
}

QString qdrPDF::pageOrientation() const { return QString::fromLatin1(pageOrientations_[size_t(currentPage_ - 1)]); }

// ---------------------------------------------------------------------------
// State and defaults

qdrPDF::qdrPDF() { PDFInit(); }
// Discarding an unfinished file leaves the target untouched when the writer goes away before
// PDFEndDoc commits.
qdrPDF::~qdrPDF() {
    if (outFile_) outFile_->discard();
}

// Resets the fonts, cursor, margins, colours and metadata to their defaults. A folder set earlier
// by PDFPathConfiguration is kept.
void qdrPDF::PDFInit() {
    if (pathConfig_.isEmpty()) pathConfig_ = core::programFolder();
    {
        // A folder without .afm files must not leave an error behind, so the earlier lastError_ is
        // restored after loading.
        const QString keep = lastError_;
        PDFLoadAfm(pathConfig_); // a folder without metrics leaves the table as it is
        lastError_ = keep;
    }
    // Clearing the content objects here is what makes PDFEndDoc reject a document when PDFInit
    // runs after PDFBeginDoc.
    contentObjs_.clear();
    nbPage_ = -1;
    links_.clear();
    // There are 72 points per inch and 2.54 cm per inch, so k_ ≈ 28.35 points per centimetre. With
    // that value defaultMargin_ = round(28.346 / 28.35) = 1 and cellMargin_ = round(1 / 10 ×
    // 28.346) = 3.
    k_ = 72.0 / 2.54;
    currentPage_ = 1;
    fontResolved_ = false;
    linkCount_ = 0;
    underline_ = bold_ = italic_ = false;
    defaultMargin_ = int(core::roundHalfEven(k_ / 28.35));
    PDFSetMargins(defaultMargin_, defaultMargin_, -1, -1);
    cellMargin_ = int(core::roundHalfEven(defaultMargin_ / 10.0 * k_));
    lineWidth_ = 0.567;
    x_ = leftMargin_;
    y_ = topMargin_;
    block_.clear();
    content_.clear();
    lineColorOp_ = "0 G";
    drawColorOp_ = "0 g";
    textColorOp_ = "0 g";
    // With currentPage_ back at 1, this cuts the page lists to one entry, which is then set to A4
    // portrait.
    resizePageLists();
    pageWidths_[0] = 595.28;
    pageHeights_[0] = 841.89;
    pageOrientations_[0] = "p";
    producer_.clear();
    author_.clear();
    creator_.clear();
    keywords_.clear();
    subject_.clear();
}

// ---------------------------------------------------------------------------
// Output file

bool qdrPDF::PDFFileName(const QString& path) {
    // The name is recorded even when opening fails. Any file that is still open is discarded
    // first, so its target is never replaced.
    fileName_ = path;
    if (outFile_) {
        outFile_->discard();
        outFile_.reset();
    }
    if (path.isEmpty()) return fail(QStringLiteral("No file name was given."));
    // Splitting at the last '/' lets a path that ends in a folder, such as "out/", be rejected
    // because it names no file.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(cut + 1);
    const QString folder = cut < 0 ? QString() : path.left(cut + 1);
    outPath_ = folder + name;
    // On failure this leaves outFile_ empty and puts the file's own error text in lastError_.
    auto tryCreate = [this]() -> bool {
        auto f = std::make_unique<core::AtomicFile>();
        if (!f->open(outPath_)) {
            lastError_ = f->errorString() + QLatin1Char('.');
            return false;
        }
        outFile_ = std::move(f);
        return true;
    };
    if (name.isEmpty()) return fail(QStringLiteral("Cannot create %1: the path names no file.").arg(outPath_));
    if (tryCreate()) return true;
    // Another program may hold the file for a moment: one more try, unless
    // the open already waited its turn behind another writer.
    if (core::lockHolderIn(lastError_)) return false;
    QThread::msleep(17);
    return tryCreate();
}

bool qdrPDF::writeRaw(const QByteArray& bytes) { return writeRaw(bytes.constData(), bytes.size()); }

// broken_ is sticky: after one failed write, every later write fails with the first reason. The
// size check comes before the write, so a write that would pass INT_MAX bytes writes nothing.
bool qdrPDF::writeRaw(const char* data, qint64 size) {
    if (broken_) return fail(lastError_.isEmpty() ? QStringLiteral("An earlier write failed.") : lastError_);
    if (!outFile_) {
        broken_ = true;
        return fail(QStringLiteral("No output file is open."));
    }
    if (byteTotal_ + size > INT_MAX) {
        broken_ = true;
        return fail(QStringLiteral("Overflow: the file would pass 2147483647 bytes."));
    }
    if (!outFile_->write(data, size)) {
        broken_ = true;
        return fail(outFile_->errorString() + QLatin1Char('.'));
    }
    // byteTotal_ is the offset of the next byte in the file, and it is what object positions and
    // startxref are built from.
    byteTotal_ += size;
    return true;
}

// Objects are numbered 1, 2, 3… in the order they are begun. Object 1 is the Info dictionary that
// the trailer names. The object's offset inside block_ is kept until writeBlock learns where the
// block lands in the file.
bool qdrPDF::beginObject(int& number) {
    if (objCount_ >= kInt16Max) {
        broken_ = true;
        return fail(QStringLiteral("Overflow: more than 32767 objects."));
    }
    number = ++objCount_;
    blockObjects_.emplace_back(number, block_.size());
    Put(block_) << number << " 0 obj" << crlf;
    return true;
}

// Records each object's file position only after the block is written. For example, a block that
// starts at file byte 500 with an object at offset 40 records 540. Slot 0 of positions_ stays
// unused.
bool qdrPDF::writeBlock(bool close) {
    const qint64 start = byteTotal_;
    if (close) block_.append("\r\n", 2);
    if (!writeRaw(block_)) return false;
    for (const auto& [obj, off] : blockObjects_) {
        // Object numbers can arrive above the current size, so the table grows to fit and any gaps
        // read 0.
        if (positions_.size() <= size_t(obj)) positions_.resize(size_t(obj) + 1, 0);
        positions_[size_t(obj)] = start + off;
    }
    blockObjects_.clear();
    block_.truncate(0); // keeps the capacity for the next block
    return true;
}

// ---------------------------------------------------------------------------
// Document structure

bool qdrPDF::PDFBeginDoc() {
    // A writer makes one document. This resets the counters, writes the header and the Info object
    // (object 1), then opens page 1's stream (objects 2 and 3).
    if (begun_) return fail(QStringLiteral("This writer has already written a document."));
    if (!outFile_) return fail(QStringLiteral("No output file is open."));
    pageCount_ = 1;
    imageCount_ = 0;
    images_.clear();
    objCount_ = 0;
    byteTotal_ = 0;
    positions_.clear();
    block_.clear();
    blockObjects_.clear();
    links_.clear();
    contentObjs_.clear();
    pageObjs_.clear();
    begun_ = true;

    if (!writeRaw("%PDF-1.3\r\n")) return false;
    int n = 0;
    if (!beginObject(n)) return false;
    // An injected clock lets a caller fix the creation date. The value is written as
    // D:yyyyMMddHHmmss.
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    appendLine(block_, "<<");
    // The metadata is read only here, so PDFTitle and the other setters have an effect only before
    // PDFBeginDoc.
    appendLine(block_, "/Producer (" + escapeString(producer_) + ")");
    appendLine(block_, "/Author (" + escapeString(author_) + ")");
    appendLine(block_, "/CreationDate (D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ")");
    appendLine(block_, "/Creator (" + escapeString(creator_) + ")");
    appendLine(block_, "/Keywords (" + escapeString(keywords_) + ")");
    appendLine(block_, "/Subject (" + escapeString(subject_) + ")");
    appendLine(block_, "/Title (" + escapeString(title_) + ")");
    appendLine(block_, "/ModDate ()");
    appendLine(block_, ">>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;

    // Unlike later pages, the first page's content does not start with the marker comment line.
    if (!openContentStream(QByteArray())) return false;
    nbPage_ = 1;
    return true;
}

// Starts a page's content stream object; its length follows in the next object.
bool qdrPDF::openContentStream(const QByteArray& firstContent) {
    // The stream length is unknown until the page ends, so it is an indirect reference to object
    // c+1. writeContentStream creates that object right after the stream, so no other object may
    // be begun while a page is open.
    int c = 0;
    if (!beginObject(c)) return false;
    Put(block_) << "<< /Length " << c + 1 << " 0 R" << crlf << " >>" << crlf << "stream" << crlf;
    content_.truncate(0); // keeps the capacity of the last page
    content_.append(firstContent);
    contentObjs_.push_back(c);
    return true;
}

// The stream's header is pending in the block; the page's content follows it
// without a copy, then the stream's end and its length object.
bool qdrPDF::writeContentStream(bool marker) {
    // The length is taken before writing and counts only the page's content bytes.
    // writeBlock(false) leaves out the blank line, so the data follows "stream" CR LF directly.
    const qsizetype length = content_.size();
    if (!writeBlock(false) || !writeRaw(content_)) return false;
    content_.truncate(0);
    Put(block_) << "endstream" << crlf << "endobj" << crlf;
    // Lines starting with "%" are comments in PDF, so readers skip these marker lines.
    if (marker) Put(block_) << "%FIN_OBJ/%" << crlf;
    if (!writeBlock()) return false;
    int n = 0;
    if (marker) Put(block_) << "%DEBUT_OBJ/%" << crlf;
    if (!beginObject(n)) return false;
    Put(block_) << length << crlf << "endobj" << crlf;
    if (marker) Put(block_) << "%FIN_OBJ/%" << crlf;
    return writeBlock();
}

// Only advances the page set-up index and copies the page size into the new entry; nothing is
// written. A later PDFEndDoc needs one PDFEndPage for each PDFNewPage, or the last page has no
// size.
bool qdrPDF::PDFEndPage() {
    if (currentPage_ >= kInt16Max) return fail(QStringLiteral("Overflow: more than 32767 pages."));
    ++currentPage_;
    resizePageLists();
    return true;
}

bool qdrPDF::stampWatermark(int page) {
    if (!watermarkOn_) return true;
    // The page number is clamped into the page lists' range. Each path below clears forcedPageH_
    // again.
    const size_t i = size_t(std::clamp(page, 1, int(pageHeights_.size())) - 1);
    const double h = pageHeights_[i], w = pageWidths_[i];
    forcedPageH_ = h;
    // Sets font 0 at size 50, style 2, in pink text; nothing here restores the earlier font or
    // text colour.
    bool ok = PDFSetFont(0, 50, 2) && setColorList(ColorKind::Text, {255, 192, 203});
    std::optional<double> tw;
    if (ok) tw = widthOf(watermarkText_, currentFont(), 50);
    if (ok && tw) {
        const double s45 = std::sin(std::numbers::pi / 4), c45 = std::cos(std::numbers::pi / 4);
        // The position is derived from the text width tw in points. On A4 (595.28 × 841.89) with
        // tw = 300, sin 45° × 300 ≈ 212.13, so y = (212.13 + 841.89) / 2.15 ≈ 490.24 and x =
        // (595.28 − 212.13) / 2.75 ≈ 139.33.
        const double y = (s45 * *tw + h) / 2.15;
        const double x = (w - c45 * *tw) / 2.75;
        ok = PDFRotatedText(x, y, watermarkText_, 45);
    } else {
        ok = false;
    }
    forcedPageH_ = -1;
    return ok;
}

// Stamps the page being closed before its stream is written, because the watermark has to go into
// that page's content. Then it moves the cursor back to the margins, restarts the page's link
// count and opens the next page's stream.
bool qdrPDF::PDFNewPage() {
    if (!begun_) return fail(QStringLiteral("PDFNewPage before PDFBeginDoc."));
    if (broken_) return fail(lastError_);
    if (pageCount_ >= kInt16Max) return fail(QStringLiteral("Overflow: more than 32767 pages."));
    if (!stampWatermark(pageCount_)) return false;
    x_ = leftMargin_;
    y_ = topMargin_;
    linkCount_ = 0;
    ++pageCount_;
    if (!writeContentStream(true)) return false;
    return openContentStream("%DEBUT_OBJ/%\r\n");
}

// On a broken writer, or one without a file, this only discards the file. Otherwise it writes, in
// order: the last stream, fonts, page tree, resources, images, pages, outlines, catalog and
// cross-reference table, then commits.
bool qdrPDF::PDFEndDoc() {
    auto closeOnly = [this]() {
        if (outFile_) outFile_->discard();
        outFile_.reset();
    };
    if (broken_ || !outFile_) {
        const QString why = lastError_.isEmpty() ? QStringLiteral("No output file is open.") : lastError_;
        closeOnly();
        return fail(why);
    }
    if (!begun_) return fail(QStringLiteral("PDFEndDoc before PDFBeginDoc."));
    if (fontTable_.isEmpty()) return fail(QStringLiteral("The font table is empty: no .afm file was loaded."));
    const int P = pageCount_;
    if (int(pageWidths_.size()) < P)
        return fail(QStringLiteral("Page %1 has no page size: PDFNewPage was called without PDFEndPage.").arg(P));
    if (int(contentObjs_.size()) < P)
        return fail(QStringLiteral("Page %1 has no content stream: PDFInit ran after PDFBeginDoc.").arg(P));
    // The last page receives its watermark here because no PDFNewPage closes it.
    if (!stampWatermark(P)) return false;

    // Last content stream and its length.
    if (!writeContentStream(false)) return false;
    int n = 0;

    // Fonts.
    std::vector<int> fontObjs;
    for (int d = 1; d <= fontTable_.size(); ++d) {
        const QByteArray name = fontTable_[d - 1].toLatin1();
        if (!beginObject(n)) return false;
        fontObjs.push_back(n);
        appendLine(block_, "<< /Type /Font");
        appendLine(block_, "/Subtype /Type1");
        appendLine(block_, "/Name /F" + num(d));
        appendLine(block_, "/BaseFont /" + name);
        // Symbol and ZapfDingbats keep their built-in encodings. The other fonts use
        // WinAnsiEncoding, which matches the cp1252 text.
        if (!name.startsWith("Symbol") && !name.startsWith("ZapfDingbats"))
            appendLine(block_, "/Encoding /WinAnsiEncoding");
        appendLine(block_, ">>");
        appendLine(block_, "endobj");
        if (!writeBlock()) return false;
    }

    // Page tree.
    const int I = imageCount_;
    int p = 0;
    appendLine(block_, "%DEBUT_OBJ/%");
    if (!beginObject(p)) return false;
    appendLine(block_, "<< /Type /Pages");
    appendLine(block_, "/Kids [");
    // Page numbers are computed before the pages exist. With p = 10 and 2 images, resources are
    // 11, images 12–13 and page i is 13 + i. This holds only while each image takes one object and
    // nothing else is begun in between.
    for (int i = 1; i <= P; ++i) appendLine(block_, num(p + 1 + I + i) + " 0 R");
    appendLine(block_, "]");
    appendLine(block_, "/Count " + num(P));
    appendLine(block_, ">>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;
    nbPage_ = P;

    // Shared resources.
    int r = 0;
    // All pages share one resources dictionary that lists every image and font.
    if (!beginObject(r)) return false;
    appendLine(block_, "<< /ProcSet [ /PDF /Text /ImageC]");
    appendLine(block_, "/XObject << ");
    for (int j = 1; j <= I; ++j) appendLine(block_, "/ImgJPEG" + num(j) + " " + num(r + j) + " 0 R");
    appendLine(block_, ">>");
    appendLine(block_, "/Font << ");
    for (int d = 1; d <= int(fontObjs.size()); ++d)
        appendLine(block_, "/F" + num(d) + " " + num(fontObjs[size_t(d - 1)]) + " 0 R ");
    appendLine(block_, ">>");
    appendLine(block_, ">>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;

    for (int j = 1; j <= I; ++j)
        if (!writeImageObject(j)) return false;

    // Page objects.
    pageObjs_.clear();
    for (int i = 1; i <= P; ++i) {
        int g = 0;
        if (!beginObject(g)) return false;
        pageObjs_.push_back(g);
        appendLine(block_, "<< /Type /Page");
        appendLine(block_, "/Parent " + num(p) + " 0 R");
        appendLine(block_, "/MediaBox [ 0 0 " + formatSize(pageWidths_[size_t(i - 1)]) + " " +
                               formatSize(pageHeights_[size_t(i - 1)]) + "]");
        appendLine(block_, "/Resources " + num(r) + " 0 R");
        // links_ is indexed by page from 0. A record with left 100, top 700, width 50 and height
        // 12 gives Rect [100 700 150 688]. A link without a target gets no action.
        if (size_t(i) <= links_.size() && !links_[size_t(i - 1)].empty()) {
            QByteArray annots = "/Annots [";
            for (const LinkRecord& l : links_[size_t(i - 1)]) {
                annots += "<</Type /Annot /Subtype /Link /Rect [" + formatSize(l.left) + " " + formatSize(l.top) + " " +
                          formatSize(l.left + l.width) + " " + formatSize(l.top - l.height) + "] /Border [0 0 0] ";
                if (!l.target.isEmpty()) annots += "/A <</S /URI /URI (" + escapeString(l.target) + ")>>>>\r\n";
                else annots += ">>\r\n";
            }
            annots += "]";
            appendLine(block_, annots);
        }
        appendLine(block_, "/Contents " + num(contentObjs_[size_t(i - 1)]) + " 0 R");
        appendLine(block_, ">>");
        appendLine(block_, "endobj");
        appendLine(block_, "%FIN_OBJ/%");
        if (!writeBlock()) return false;
    }

    // The outline tree is written before the catalog, which reads outlineRoot_ from it.
    if (!writeOutlines()) return false;

    // Catalog.
    int cat = 0;
    if (!beginObject(cat)) return false;
    // pageCount_ starts at 1, so there is at least one page object.
    const QByteArray first = num(pageObjs_.front());
    appendLine(block_, "<<");
    appendLine(block_, "/Type /Catalog");
    appendLine(block_, "/Pages " + num(p) + " 0 R");
    // An unset zoom or 0 fits the whole page, 1 fits the width and 2 is actual size. Any other
    // value is a percentage, so 150 gives 1.50.
    const int zoom = zoomMode_.value_or(0);
    if (zoom == 0) appendLine(block_, "/OpenAction [" + first + " 0 R /Fit]");
    else if (zoom == 1) appendLine(block_, "/OpenAction [" + first + " 0 R /FitH null]");
    else if (zoom == 2) appendLine(block_, "/OpenAction [" + first + " 0 R /XYZ null null 1]");
    else appendLine(block_, "/OpenAction [" + first + " 0 R /XYZ null null " + formatNumber(zoom / 100.0, 2) + "]");
    const int layout = layoutMode_.value_or(0);
    // Mode 3, which PDFSetLayoutMode accepts, writes no /PageLayout.
    if (layout == 0) appendLine(block_, "/PageLayout /SinglePage");
    else if (layout == 1) appendLine(block_, "/PageLayout /OneColumn");
    else if (layout == 2) appendLine(block_, "/PageLayout /TwoColumnLeft");
    // One /PageMode at most; /Outlines only when there is an outline tree.
    if (useThumbs_) appendLine(block_, "/PageMode /UseThumbs");
    if (useOutlines_) {
        if (outlineRoot_ > 0) appendLine(block_, "/Outlines " + num(outlineRoot_) + " 0 R");
        if (!useThumbs_) appendLine(block_, "/PageMode /UseOutlines");
    }
    // Each decimal digit present in viewerPrefs_ turns on one preference. For example, 125 hides
    // the toolbar and menubar and centres the window. The digits 0, 7, 8 and 9 add nothing.
    if (viewerPrefsOn_) {
        const QByteArray digits = num(viewerPrefs_);
        appendLine(block_, "/ViewerPreferences<<");
        if (digits.contains('2')) appendLine(block_, "/HideMenubar true");
        if (digits.contains('1')) appendLine(block_, "/HideToolbar true");
        if (digits.contains('3')) appendLine(block_, "/HideWindowUI true");
        if (digits.contains('6')) appendLine(block_, "/DisplayDocTitle true");
        if (digits.contains('5')) appendLine(block_, "/CenterWindow true");
        if (digits.contains('4')) appendLine(block_, "/FitWindow true");
        appendLine(block_, ">>");
    }
    appendLine(block_, ">>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;

    // Cross-reference table and trailer.
    const int N = objCount_ + 1;
    const qint64 xrefPos = byteTotal_;
    appendLine(block_, "xref");
    appendLine(block_, "0 " + num(N));
    appendLine(block_, "0000000000 65535 f");
    positions_.resize(size_t(N), 0);
    for (int o = 1; o < N; ++o) appendLine(block_, zeroPad(num(positions_[size_t(o)])) + " 00000 n");
    appendLine(block_, "trailer");
    appendLine(block_, "<< /Size " + num(N));
    appendLine(block_, "/Root " + num(cat) + " 0 R");
    appendLine(block_, "/Info 1 0 R");
    appendLine(block_, ">>");
    appendLine(block_, "startxref");
    appendLine(block_, num(xrefPos));
    if (!writeBlock()) return false;
    if (!writeRaw("%%EOF\r\n")) return false;
    // Only a successful commit replaces the target file; a failure marks the writer broken.
    if (!outFile_->commit()) {
        broken_ = true;
        const QString why = outFile_->errorString() + QLatin1Char('.');
        outFile_.reset();
        return fail(why);
    }
    outFile_.reset();

    // The confirmation is the one message that is not marked critical.
    if (confirm_) {
        PdfMessage m{QCoreApplication::applicationName(), QStringLiteral("Report Saved."), false};
        if (sink_) sink_(m);
        else messages_.append(m);
    }
    // The file is opened only when PDFView is on and an opener has been supplied.
    if (view_ && viewer_) viewer_(outPath_);
    return true;
}

// ---------------------------------------------------------------------------
// Page set-up and document settings

void qdrPDF::PDFSetUnit(int unit) {
    // k_ is points per unit: 0 is points (1), 1 is millimetres (≈2.835) and 2 is centimetres
    // (≈28.35). Any other code shows a message and falls back to centimetres.
    switch (unit) {
    case 0: k_ = 1; break;
    case 1: k_ = 72.0 / 25.4; break;
    case 2: k_ = 72.0 / 2.54; break;
    default:
        message(title("Error in measurement unit - "),
                QStringLiteral("Incorrect Unit of Measure : %1.").arg(unit) + kCrLf + QStringLiteral("Using centimeter "));
        k_ = 72.0 / 2.54;
    }
}

QString qdrPDF::PDFGetUnit() const {
    // The exact comparisons hold because the same expressions set k_; any other k_ gives an empty
    // string.
    if (k_ == 1) return QStringLiteral("pt");
    if (k_ == 72.0 / 25.4) return QStringLiteral("mm");
    if (k_ == 72.0 / 2.54) return QStringLiteral("cm");
    return {};
}

void qdrPDF::PDFFormatPage(int format) {
    resizePageLists();
    // The rows are the standard sizes in points: A4, A3, A5, Letter and Legal. Only the current
    // page's size changes; its orientation stays as it was.
    static const double sizes[5][2] = {{595.28, 841.89}, {841.89, 1190.55}, {420.94, 595.28}, {612, 792}, {612, 1008}};
    int f = format;
    if (f < 0 || f > 4) {
        message(title("Format Page - "), QStringLiteral("Format page set incorrectly : %1.").arg(format) + kCrLf +
                                               QStringLiteral("Format page set to A4."));
        f = 0;
    }
    pageWidths_[size_t(currentPage_ - 1)] = sizes[f][0];
    pageHeights_[size_t(currentPage_ - 1)] = sizes[f][1];
}

bool qdrPDF::PDFFormatPage(const std::vector<double>& size) {
    resizePageLists();
    // Entries after the first two are ignored. With fewer than two, the size is unchanged, but the
    // page lists have already been resized.
    if (size.size() < 2) return fail(QStringLiteral("A page size needs a width and a height."));
    pageWidths_[size_t(currentPage_ - 1)] = size[0];
    pageHeights_[size_t(currentPage_ - 1)] = size[1];
    return true;
}

void qdrPDF::PDFFormatPage(const QString& other) {
    // No named format is accepted: each one shows a message and gives A4.
    resizePageLists();
    message(title("Format Page - "),
            QStringLiteral("Format page set incorrectly : %1.").arg(other) + kCrLf + QStringLiteral("Format page set to A4"));
    pageWidths_[size_t(currentPage_ - 1)] = 595.28;
    pageHeights_[size_t(currentPage_ - 1)] = 841.89;
}

void qdrPDF::PDFOrientation(int orientation) {
    resizePageLists();
    const size_t i = size_t(currentPage_ - 1);
    // Both sides are rounded to whole points, so A4 landscape becomes 842 × 595.
    const double w = core::roundHalfEven(pageWidths_[i]);
    const double h = core::roundHalfEven(pageHeights_[i]);
    if (orientation == 0) {
        pageWidths_[i] = h;
        pageHeights_[i] = w;
        pageOrientations_[i] = "l";
        return;
    }
    if (orientation != 1)
        message(title("Error in orientation - "), QStringLiteral("Orientation set incorrectly: %1.").arg(orientation) +
                                                      kCrLf + QStringLiteral("Orientation set to portrait."));
    pageWidths_[i] = w;
    pageHeights_[i] = h;
    pageOrientations_[i] = "p";
}

// Unlike PDFFormatPage, these setters do not resize, so the page lists must already cover
// currentPage_.
void qdrPDF::PDFPageWidth(double points) { pageWidths_[size_t(currentPage_ - 1)] = points; }
void qdrPDF::PDFPageHeight(double points) { pageHeights_[size_t(currentPage_ - 1)] = points; }
double qdrPDF::PDFGetPageWidth() const { return pageW(); }
// Reads the list directly, so unlike pageH it ignores forcedPageH_.
double qdrPDF::PDFGetPageHeight() const { return pageHeights_[size_t(currentPage_ - 1)]; }

// Margins are stored as whole user units, rounded half to even. A value outside the 16-bit range
// fails and leaves the margin unchanged.
bool qdrPDF::PDFSetLeftMargin(double v) { return toInt16(v, leftMargin_); }
bool qdrPDF::PDFSetTopMargin(double v) { return toInt16(v, topMargin_); }
bool qdrPDF::PDFSetRightMargin(double v) { return toInt16(v, rightMargin_); }
bool qdrPDF::PDFSetBottomMargin(double v) { return toInt16(v, bottomMargin_); }
bool qdrPDF::PDFSetCellMargin(double points) { return toInt16(points, cellMargin_); }

// A right or bottom of -1 copies the left or top margin.
void qdrPDF::PDFSetMargins(int left, int top, int right, int bottom) {
    leftMargin_ = left;
    topMargin_ = top;
    if (right == -1) right = left;
    if (bottom == -1) bottom = top;
    rightMargin_ = right;
    bottomMargin_ = bottom;
}

// The cursor is rounded and clamped into -32768..32767 rather than failing.
int qdrPDF::PDFGetX() const { return int(std::clamp(core::roundHalfEvenToInt(x_), -32768LL, 32767LL)); }
int qdrPDF::PDFGetY() const { return int(std::clamp(core::roundHalfEvenToInt(y_), -32768LL, 32767LL)); }

// Stored as cp1252 bytes and escaped only when PDFBeginDoc writes the Info object.
void qdrPDF::PDFTitle(const QString& t) { title_ = core::toCp1252(t); }
void qdrPDF::PDFAuthor(const QString& t) { author_ = core::toCp1252(t); }
void qdrPDF::PDFCreator(const QString& t) { creator_ = core::toCp1252(t); }
void qdrPDF::PDFKeywords(const QString& t) { keywords_ = core::toCp1252(t); }
void qdrPDF::PDFSubject(const QString& t) { subject_ = core::toCp1252(t); }
void qdrPDF::PDFProducer(const QString& t) { producer_ = core::toCp1252(t); }

void qdrPDF::PDFSetLayoutMode(int mode) {
    // Codes 0–3 are accepted; anything else shows a message and gives 0.
    if (mode < 0 || mode > 3) {
        message(title("Layout Mode - "), QStringLiteral("Layout incorrect : %1.").arg(mode) + kCrLf +
                                             QStringLiteral("Layout will be set to simple single page."));
        mode = 0;
    }
    layoutMode_ = mode;
}

// From now on the text is stamped on each page as it is closed.
void qdrPDF::PDFWatermark(const QString& text) {
    watermarkText_ = core::toCp1252(text);
    watermarkOn_ = true;
}

} // namespace pdf
