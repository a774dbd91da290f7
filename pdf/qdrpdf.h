#pragma once
// qdrPDF: the program's own PDF 1.3 writer. One object writes one file.
//
// Coordinates are user units of k points (centimetres until PDFSetUnit), x
// from the left page edge and y downward from the top edge. Text is
// Windows-1252 bytes; the QString overloads convert once, here.
//
// Errors. An invalid setting code shows a message through the message sink
// and the writer goes on with the fallback named in it. Everything else that
// fails (file system, missing font metrics, a cell without a font size, a
// link beyond the link table, a malformed colour, counter overflow) is
// returned to the caller: such operations return false (or an empty
// optional) and lastError() says why; nothing is half written. A failed
// write or close makes the writer "broken": later writes fail at once and
// PDFEndDoc only closes (discards) the file. The file is written through a
// temporary file that replaces the target only when PDFEndDoc succeeds.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/atomicfile.h"
#include "pdf/jpeg.h"
#include "pdf/pdfbytes.h"

namespace pdf {

struct PdfMessage {
    QString title;
    QString text;
    bool critical = true; // error icon; false for the plain "Report Saved."
};

struct LinkRecord {
    double left = 0, top = 0, width = 0, height = 0; // points, top from the bottom edge
    QByteArray target;
};

struct OutlineRecord {
    QByteArray text;
    int level = 0;
    double y = 0;
    int page = 0;
    bool hasPrev = false, hasNext = false, hasFirst = false, hasLast = false;
    int first = 0, next = 0, prev = 0, last = 0, parent = 0;
};

class qdrPDF {
public:
    using MessageSink = std::function<void(const PdfMessage&)>;
    using Clock = std::function<QDateTime()>;
    using ViewerOpener = std::function<bool(const QString& path)>;

    static constexpr const char* kVersionTitle = "qdrPDF 1.0";

    qdrPDF();
    ~qdrPDF();
    qdrPDF(const qdrPDF&) = delete;
    qdrPDF& operator=(const qdrPDF&) = delete;

    // ---- error status, message sink, injectables -------------------------
    const QString& lastError() const { return lastError_; }
    bool isBroken() const { return broken_; }
    // Messages go to the sink; without one they are collected in messages().
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }
    const QList<PdfMessage>& messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Opens the finished file when PDFView is set; none by default.
    void setViewerOpener(ViewerOpener opener) { viewer_ = std::move(opener); }

    // ---- state and defaults ----------------------------------------------
    void PDFInit();

    // ---- output file -------------------------------------------------------
    bool PDFFileName(const QString& path);
    QString PDFGetFileName() const { return fileName_; }
    void PDFConfirm(bool on) { confirm_ = on; }
    void PDFView(bool on) { view_ = on; }

    // ---- document structure ------------------------------------------------
    bool PDFBeginDoc();
    bool PDFEndPage();
    bool PDFNewPage();
    bool PDFEndDoc();

    // ---- page set-up and document settings -------------------------------
    void PDFSetUnit(int unit);
    QString PDFGetUnit() const;
    void PDFFormatPage(int format);
    bool PDFFormatPage(const std::vector<double>& size);
    void PDFFormatPage(const QString& other);
    void PDFOrientation(int orientation);
    void PDFPageWidth(double points);
    void PDFPageHeight(double points);
    double PDFGetPageWidth() const;
    double PDFGetPageHeight() const;
    bool PDFSetLeftMargin(double v);
    bool PDFSetTopMargin(double v);
    bool PDFSetRightMargin(double v);
    bool PDFSetBottomMargin(double v);
    double PDFGetLeftMargin() const { return leftMargin_; }
    double PDFGetTopMargin() const { return topMargin_; }
    double PDFGetRightMargin() const { return rightMargin_; }
    double PDFGetBottomMargin() const { return bottomMargin_; }
    bool PDFSetCellMargin(double points);
    double PDFGetCellMargin() const { return cellMargin_; }
    void PDFSetMargins(int left, int top, int right = -1, int bottom = -1);
    int PDFGetX() const;
    int PDFGetY() const;
    void PDFTitle(const QString& t);
    void PDFAuthor(const QString& t);
    void PDFCreator(const QString& t);
    void PDFKeywords(const QString& t);
    void PDFSubject(const QString& t);
    void PDFProducer(const QString& t);
    void PDFSetZoomMode(int z) { zoomMode_ = z; }
    std::optional<int> PDFGetZoomMode() const { return zoomMode_; }
    void PDFSetLayoutMode(int mode);
    std::optional<int> PDFGetLayoutMode() const { return layoutMode_; }
    void PDFUseThumbs(bool on) { useThumbs_ = on; }
    void PDFUseOutlines(bool on) { useOutlines_ = on; }
    void PDFSetViewerPreferences(int prefs) { viewerPrefs_ = prefs; viewerPrefsOn_ = true; }
    void PDFWatermark(const QString& text);
    // Widths are read from the new folder from now on.
    void PDFPathConfiguration(const QString& folder) {
        pathConfig_ = folder;
        metricsCache_.clear();
        fontResolved_ = false;
    }
    int pdfPageNumber() const { return pageCount_; }
    int PDFNbPage() const { return nbPage_; }

    // ---- line style and colours ------------------------------------------
    void PDFSetLineStyle(int style);
    void PDFSetLineWidth(double w) { lineWidth_ = w; }
    void PDFSetDrawMode(int mode);
    // A colour is a list (red, green, blue), a "#RRGGBB" text or a number
    // &HBBGGRR (red in the low byte).
    bool PDFSetTextColor(double bbggrr);
    bool PDFSetTextColor(int bbggrr) { return PDFSetTextColor(double(bbggrr)); }
    bool PDFSetTextColor(const QString& html);
    bool PDFSetTextColor(const char* html) { return PDFSetTextColor(QString::fromLatin1(html)); }
    bool PDFSetTextColor(const std::vector<double>& rgb);
    bool PDFSetLineColor(double bbggrr);
    bool PDFSetLineColor(int bbggrr) { return PDFSetLineColor(double(bbggrr)); }
    bool PDFSetLineColor(const QString& html);
    bool PDFSetLineColor(const char* html) { return PDFSetLineColor(QString::fromLatin1(html)); }
    bool PDFSetLineColor(const std::vector<double>& rgb);
    bool PDFSetDrawColor(double bbggrr);
    bool PDFSetDrawColor(int bbggrr) { return PDFSetDrawColor(double(bbggrr)); }
    bool PDFSetDrawColor(const QString& html);
    bool PDFSetDrawColor(const char* html) { return PDFSetDrawColor(QString::fromLatin1(html)); }
    bool PDFSetDrawColor(const std::vector<double>& rgb);
    QByteArray PDFGetTextColor() const { return textColorOp_; }
    QByteArray PDFGetLineColor() const { return lineColorOp_; }
    QByteArray PDFGetDrawColor() const { return drawColorOp_; }

    // ---- fonts and metrics -------------------------------------------------
    bool PDFLoadAfm(const QString& folder);
    bool PDFSetFont(int family, int size, int style);
    // Width in points of cp1252 text in a font (empty: the current font).
    std::optional<double> PDFGetStringWidth(const QByteArray& text, const QString& font, int size);
    double PDFTextHeight() const { return fontSize_ * k_; }

    // ---- text, links ---------------------------------------------------------
    bool PDFTextOut(const QByteArray& text, double x = 0, double y = 0);
    bool PDFTextOut(const QString& text, double x = 0, double y = 0);
    bool PDFTextOut(const char* text, double x = 0, double y = 0) { return PDFTextOut(QByteArray(text), x, y); }
    void PDFSetRotation(double angle) { rotation_ = -angle; }
    bool PDFRotatedText(double x, double y, const QByteArray& text, int angle);
    bool PDFLink(double x, double y, const QByteArray& text, const QByteArray& target);
    bool PDFLink(double x, double y, const QString& text, const QString& target);
    bool PDFLink(double x, double y, const char* text, const char* target) {
        return PDFLink(x, y, QByteArray(text), QByteArray(target));
    }

    // ---- shapes --------------------------------------------------------------
    bool PDFDrawLine(double x1, double y1, double x2, double y2);
    bool PDFDrawLineHor(double x, double y, double w);
    bool PDFDrawLineVer(double x, double y, double h);
    bool PDFDrawRectangle(double x, double y, double w, double h, const QByteArray& url = {});
    bool PDFDrawEllipse(double x, double y, double rx, double ry, const QByteArray& url = {});
    bool PDFDrawPolygon(const std::vector<double>& points);

    // ---- cells ---------------------------------------------------------------
    void PDFSetAlignement(int code);
    QString PDFGetAlignement() const;
    void PDFSetBorder(int code);
    void PDFSetFill(bool on) { fill_ = on; }
    bool PDFCell(const QByteArray& text, double x, double y, double w, double h,
                 const QByteArray& url = {});
    bool PDFCell(const QString& text, double x, double y, double w, double h,
                 const QString& url = {});
    bool PDFCell(const char* text, double x, double y, double w, double h, const char* url = "") {
        return PDFCell(QByteArray(text), x, y, w, h, QByteArray(url));
    }

    // ---- images --------------------------------------------------------------
    bool PDFImage(const QString& file, double x, double y, double w, double h,
                  const QByteArray& url = {});
    double PDFImageWidth(const QString& file);
    double PDFImageHeight(const QString& file);

    // ---- outlines ------------------------------------------------------------
    bool PDFSetBookmark(const QString& text, int level, double y = -1);

    // ---- read-only views for checks and callers --------------------------
    double k() const { return k_; }
    double x() const { return x_; }
    double y() const { return y_; }
    QByteArray pageContent() const { return content_.toByteArray(); }
    const QByteArray& dashOperator() const { return dashOperator_; }
    const QByteArray& drawMode() const { return drawMode_; }
    double lineWidth() const { return lineWidth_; }
    const QStringList& fontTable() const { return fontTable_; }
    QString fontName() const { return fontName_; }
    int fontSize() const { return fontSize_; }
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }
    bool isUnderline() const { return underline_; }
    int fontNumber() const;
    QString pathConfig() const { return pathConfig_; }
    QByteArray border() const { return border_; }
    int imageCount() const { return imageCount_; }
    int currentPage() const { return currentPage_; }
    QString pageOrientation() const;
    const std::vector<std::vector<LinkRecord>>& links() const { return links_; }
    const std::vector<OutlineRecord>& outlines() const { return outlines_; }

    // Number helpers used for every number in the file (locale-free).
    static QByteArray formatNumber(double v, int decimals);
    static QByteArray formatSize(double v); // up to 15 digits, no trailing zeros
    static QByteArray zeroPad(const QByteArray& digits);
    static QByteArray escapeString(const QByteArray& text);

private:
    struct Metrics {
        std::array<int, 256> widths{};
    };
    enum class ColorKind { Text, Line, Border };
    // The shape a link annotation is sized by while a shape's link is drawn.
    enum class LinkShape { None, Rectangle, Ellipse, Cell };

    bool fail(const QString& why);
    void message(const QString& title, const QString& text);
    static void appendLine(bytes::Buffer& buf, const QByteArray& line);
    static void appendLine(bytes::Buffer& buf, const char* line);
    double pageH() const;
    double pageW() const;
    void resizePageLists();

    // file output
    bool writeRaw(const QByteArray& bytes);
    bool writeRaw(const char* data, qint64 size);
    bool writeRaw(const bytes::Buffer& b) { return writeRaw(b.constData(), b.size()); }
    // Writes the pending block; `close` ends it with the empty line that
    // follows every block of objects.
    bool writeBlock(bool close = true);
    // Writes a content stream's text after its pending header, then closes it.
    bool writeContentStream(bool marker);
    bool beginObject(int& number);
    bool openContentStream(const QByteArray& firstContent);
    bool stampWatermark(int page);

    // fonts
    const Metrics* metrics(const QString& font);
    QString currentFont() const;
    bool checkFontReady();
    std::optional<double> widthOf(const QByteArray& text, const QString& font, int size);
    std::optional<double> widthWith(const Metrics& m, const QByteArray& text, int size);
    std::optional<double> widthCurrent(const QByteArray& text);
    // The current font's metrics and number, looked up once per font change.
    const Metrics* currentMetrics();

    // colours
    bool setColor(ColorKind kind, const QString& html);
    bool setColorNumber(ColorKind kind, double v);
    bool setColorList(ColorKind kind, const std::vector<double>& rgb);
    void storeColor(ColorKind kind, int r, int g, int b);
    QByteArray dashPattern(int style);

    // drawing helpers: x and y of a point, the line width, in the file's form
    void putPoint(bytes::Buffer& out, double x, double y) const;
    void putLineWidth(bytes::Buffer& out) const;
    void appendDrawColors();
    void strokeSegment(const char* begin, double x1, double y1, double x2, double y2, const char* end);
    const char* drawOperator(bool rectangle) const;
    bool underlineOp(int mode, const QByteArray& text, double x, double y, QByteArray& out);
    bool textOut(const QByteArray& text, double x, double y);
    bool objectLink(const QByteArray& target, const char* kind, double x, double y);
    bool checkLinkRoom() const;
    void addLinkRecord(double x, double y, int w, int h, const QByteArray& target);
    bool cellLine(const QByteArray& text, double x, double y, double w, double h,
                  const QByteArray& link);
    bool checkImageName(const QString& file);
    bool readJpeg(const QString& file, JpegInfo& out);
    bool toInt16(double v, int& out);

    // end of document
    bool writeImageObject(int n);
    bool writeOutlines();

    // status
    QString lastError_;
    bool broken_ = false;
    MessageSink sink_;
    QList<PdfMessage> messages_;
    Clock clock_;
    ViewerOpener viewer_;

    // output
    std::unique_ptr<core::AtomicFile> outFile_;
    QString fileName_, outPath_;
    bool confirm_ = false, view_ = false;
    bool begun_ = false;
    bytes::Buffer block_, content_;
    std::vector<std::pair<int, qsizetype>> blockObjects_; // object, offset in block_
    std::vector<qint64> positions_;                        // by object number
    qint64 byteTotal_ = 0;
    int objCount_ = 0;
    int nbPage_ = -1;

    // info
    QByteArray title_, author_, creator_, keywords_, subject_, producer_;

    // pages
    double k_ = 72.0 / 2.54;
    int currentPage_ = 1;
    std::vector<double> pageWidths_{595.28}, pageHeights_{841.89};
    std::vector<QByteArray> pageOrientations_{"p"};
    int pageCount_ = 0;
    double x_ = 1, y_ = 1;
    int leftMargin_ = 1, topMargin_ = 1, rightMargin_ = 1, bottomMargin_ = 1;
    int cellMargin_ = 3, defaultMargin_ = 1;
    std::optional<int> zoomMode_, layoutMode_;
    int viewerPrefs_ = 0;
    bool viewerPrefsOn_ = false, useThumbs_ = false, useOutlines_ = false;
    bool watermarkOn_ = false;
    QByteArray watermarkText_;
    std::vector<int> contentObjs_; // by page, from 0
    std::vector<int> pageObjs_;

    // fonts
    QString pathConfig_;
    QStringList fontTable_;
    bool fontTableLoaded_ = false;
    QString fontName_;
    int fontSize_ = 0;
    bool italic_ = false, bold_ = false, underline_ = false;
    std::map<QString, std::optional<Metrics>> metricsCache_;
    const Metrics* fontMetrics_ = nullptr; // valid while fontResolved_
    int fontNumber_ = 0;
    bool fontResolved_ = false;

    // drawing state
    QByteArray textColorOp_ = "0 g", lineColorOp_ = "0 G", drawColorOp_ = "0 g";
    double lineWidth_ = 0.567;
    QByteArray dashOperator_, drawMode_;
    double rotation_ = 0;
    double forcedPageH_ = -1; // page height while a closed page is stamped

    // links
    std::vector<std::vector<LinkRecord>> links_; // by page, from 0
    int linkCount_ = 0;
    LinkShape linkShape_ = LinkShape::None;
    QByteArray linkShapeText_;
    int linkRectWidth_ = 0;
    double linkImageWidth_ = 0, linkImageHeight_ = 0;
    bool linkOnImage_ = false;

    // cells
    QByteArray alignment_, border_;
    bool fill_ = false;
    double wordSpacing_ = 0;
    double cellLineX_ = 0, cellLineY_ = 0;
    bytes::Buffer cellRect_; // a cell's box and sides, reused from cell to cell

    // images
    std::vector<JpegInfo> images_;
    int imageCount_ = 0;

    // outlines
    std::vector<OutlineRecord> outlines_;
    int outlineRoot_ = 0;
};

} // namespace pdf
