// The PDF writer's shapes: line style, colours and draw mode, and the lines,
// rectangles, ellipses and polygons drawn with them.
#include "pdf/qdrpdf.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/numfmt.h"
#include "pdf/pdfbytes.h"

namespace pdf {

using namespace writing;

namespace {
// The text a shape's link is measured by.
const QByteArray kLinkWord = QByteArrayLiteral("LINK");
} // namespace

// ---------------------------------------------------------------------------
// Line style and colours

QByteArray qdrPDF::dashPattern(int style) {
    // Each dash length is a multiple of the scale k_, floored to a whole number. For example, with
    // k_ = 2, style 1 gives "[4 4 ] 0 d" and style 2 gives "[16 14 4 14 ] 0 d". The bracketed
    // lengths alternate dash and gap, and the trailing 0 is the phase.
    const long long a = (long long)std::floor(2 * k_), b = (long long)std::floor(8 * k_),
                    c = (long long)std::floor(7 * k_), d = (long long)std::floor(4 * k_);
    auto pattern = [](std::initializer_list<long long> v) {
        QByteArray s = "[";
        for (long long n : v) Put(s) << n << ' ';
        return s + "] 0 d";
    };
    switch (style) {
    case 0: return "[] 0 d";
    case 1: return pattern({a, a});
    case 2: return pattern({b, c, a, c});
    case 3: return pattern({b, d, a, d, a, d});
    // An unknown style is reported and then treated as style 0, the solid line.
    default:
        message(title("Line Style - "),
                QStringLiteral("Line style set incorrectly : %1.").arg(style) + kCrLf + QStringLiteral("Line style set to solid."));
        return "[] 0 d";
    }
}

// Only stores the operator. strokeSegment and the shapes write it into the content each time they
// draw.
void qdrPDF::PDFSetLineStyle(int style) { dashOperator_ = dashPattern(style); }

// The mode picks which colours appendDrawColors emits and which paint operator drawOperator
// returns. Empty means stroke with the line colour, "D" means fill with the draw colour, and "DB"
// means fill and stroke.
void qdrPDF::PDFSetDrawMode(int mode) {
    switch (mode) {
    case 0: drawMode_ = ""; break;
    case 1: drawMode_ = "D"; break;
    case 2: drawMode_ = "DB"; break;
    default:
        message(title("Object Rectangle - "),
                QStringLiteral("Draw Mode set incorrectly : %1.").arg(mode) + kCrLf + QStringLiteral("Draw mode set to normal"));
        drawMode_ = "";
    }
}

void qdrPDF::storeColor(ColorKind kind, int r, int g, int b) {
    QByteArray& op = kind == ColorKind::Text ? textColorOp_ : kind == ColorKind::Line ? lineColorOp_ : drawColorOp_;
    op.truncate(0);
    Put(op) << fx(r / 255.0, 3) << ' ' << fx(g / 255.0, 3) << ' ' << fx(b / 255.0, 3)
            << (kind == ColorKind::Line ? " RG" : " rg");
}

// The fraction is dropped before the range check. Red is taken from the low byte and blue from the
// high byte. For example, 255 gives red 255, green 0, blue 0, and 65536 gives blue 1 with red and
// green 0.
bool qdrPDF::setColorNumber(ColorKind kind, double v) {
    const double f = std::floor(v);
    if (!std::isfinite(f) || f < 0 || f > 16777215)
        return fail(QStringLiteral("Colour number %1 is outside 0 to 16777215.").arg(v));
    const long long n = (long long)f;
    const int blue = int(n / 65536), green = int((n - blue * 65536LL) / 256);
    const int red = int(n - blue * 65536LL - green * 256LL);
    storeColor(kind, red, green, blue);
    return true;
}

bool qdrPDF::setColorList(ColorKind kind, const std::vector<double>& rgb) {
    if (rgb.size() < 3) return fail(QStringLiteral("A colour list needs red, green and blue."));
    int c[3];
    for (int i = 0; i < 3; ++i) {
        // Each part is rounded half to even, so 2.5 becomes 2 and 3.5 becomes 4. Parts past the
        // third are ignored.
        const double r = core::roundHalfEven(rgb[size_t(i)]);
        if (!std::isfinite(r) || r < -32768 || r > 32767)
            return fail(QStringLiteral("Colour part %1 does not fit a 16-bit whole number.").arg(rgb[size_t(i)]));
        c[i] = int(r);
    }
    storeColor(kind, c[0], c[1], c[2]);
    return true;
}

bool qdrPDF::setColor(ColorKind kind, const QString& html) {
    // Text without a leading '#' is not an error. It is reported and the colour falls back to
    // black, with true returned.
    if (!html.startsWith(QLatin1Char('#'))) {
        switch (kind) {
        case ColorKind::Text:
            message(title("Text Color "), QStringLiteral("Invalid HTMl color set") + html + QStringLiteral(".") + kCrLf +
                                              QStringLiteral("Set color to  black."));
            break;
        case ColorKind::Line:
            message(title("Line Color - "), QStringLiteral("Invalid line color set ") + html + QStringLiteral(".") + kCrLf +
                                                QStringLiteral("Setting line color to black."));
            break;
        case ColorKind::Border:
            message(title("Draw Color - "), QStringLiteral("Invalid Draw Color set ") + html + QStringLiteral(".") + kCrLf +
                                                QStringLiteral("Using black."));
            break;
        }
        return setColorNumber(kind, 0);
    }
    // Only the last six characters count, so "#12345678" reads as 345678. With fewer than six
    // digits the '#' falls inside the six characters and the hexadecimal check below rejects it.
    const QString six = (QStringLiteral("000000") + html).right(6);
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const QString pair = six.mid(i * 2, 2);
        bool hex = true;
        // The ASCII test keeps std::isxdigit away from characters outside its range, and non-hex
        // pairs never reach toInt.
        for (QChar ch : pair) hex = hex && ch.unicode() < 128 && std::isxdigit(ch.unicode());
        parts[i] = hex ? pair.toInt(&ok, 16) : 0;
        if (!hex || !ok) return fail(QStringLiteral("Colour text %1 is not hexadecimal.").arg(html));
    }
    storeColor(kind, parts[0], parts[1], parts[2]);
    return true;
}

bool qdrPDF::PDFSetTextColor(double v) { return setColorNumber(ColorKind::Text, v); }
bool qdrPDF::PDFSetTextColor(const QString& html) { return setColor(ColorKind::Text, html); }
bool qdrPDF::PDFSetTextColor(const std::vector<double>& rgb) { return setColorList(ColorKind::Text, rgb); }
bool qdrPDF::PDFSetLineColor(double v) { return setColorNumber(ColorKind::Line, v); }
bool qdrPDF::PDFSetLineColor(const QString& html) { return setColor(ColorKind::Line, html); }
bool qdrPDF::PDFSetLineColor(const std::vector<double>& rgb) { return setColorList(ColorKind::Line, rgb); }
bool qdrPDF::PDFSetDrawColor(double v) { return setColorNumber(ColorKind::Border, v); }
bool qdrPDF::PDFSetDrawColor(const QString& html) { return setColor(ColorKind::Border, html); }
bool qdrPDF::PDFSetDrawColor(const std::vector<double>& rgb) { return setColorList(ColorKind::Border, rgb); }

// ---------------------------------------------------------------------------
// Shapes

void qdrPDF::appendDrawColors() {
    // Mode "D" needs only the fill colour, while "DB" sets the fill colour and then the stroke
    // colour. Every other mode strokes, so only the line colour is set.
    if (drawMode_ == "D") {
        appendLine(content_, drawColorOp_);
    } else if (drawMode_ == "DB") {
        appendLine(content_, drawColorOp_);
        appendLine(content_, lineColorOp_);
    } else {
        appendLine(content_, lineColorOp_);
    }
}

const char* qdrPDF::drawOperator(bool rectangle) const {
    // "re" already closes a rectangle, so only other paths get "h" before the fill. "s" closes and
    // strokes, and "B" fills and strokes.
    if (drawMode_ == "D") return rectangle ? "f" : "h f";
    if (drawMode_ == "DB") return "B";
    return "s";
}

void qdrPDF::putPoint(bytes::Buffer& out, double x, double y) const {
    // Converts page units to PDF points and flips y so it counts up from the bottom. For example,
    // with k_ = 2 and pageH() = 800, the point (10, 10) becomes "20.00 780.00".
    Put(out) << fx(x * k_, 2) << ' ' << fx(pageH() - y * k_, 2);
}

void qdrPDF::putLineWidth(bytes::Buffer& out) const { bytes::appendFixed(out, lineWidth_ * k_, 2); }

// One stroked segment between its markers, in the current dash, colour and width.
void qdrPDF::strokeSegment(const char* begin, double x1, double y1, double x2, double y2, const char* end) {
    // The begin and end arguments are PDF comment lines that mark the segment in the content
    // stream. Dash, colour and width are written inside each segment, so every line carries its
    // own style.
    Put out(content_);
    out << begin << crlf << dashOperator_ << crlf;
    putPoint(content_, x1, y1);
    out << " m" << crlf;
    putPoint(content_, x2, y2);
    out << " l" << crlf << lineColorOp_ << crlf;
    putLineWidth(content_);
    out << " w S" << crlf << end << crlf;
}

bool qdrPDF::PDFDrawLine(double x1, double y1, double x2, double y2) {
    strokeSegment("%DEBUT_LN/%", x1, y1, x2, y2, "%FIN_LN/%");
    // The cursor moves to the larger x and the larger y, which can be a corner the segment never
    // reaches.
    x_ = std::max(x1, x2);
    y_ = std::max(y1, y2);
    return true;
}

static QByteArray fillForm(const QByteArray& lineOp) {
    // Turns a stroking colour operator into its filling form, for example "0.000 0.000 1.000 RG"
    // into "0.000 0.000 1.000 rg". Other text loses its last character and gains "g", and empty
    // text yields just "g".
    if (lineOp.endsWith("RG")) return lineOp.left(lineOp.size() - 2) + "rg";
    if (lineOp.isEmpty()) return "g";
    return lineOp.left(lineOp.size() - 1) + "g";
}

bool qdrPDF::PDFDrawLineHor(double x, double y, double w) {
    // Overwrites the draw colour with the fill form of the line colour. Later "D" and "DB" shapes
    // fill in this colour until the draw colour is set again.
    drawColorOp_ = fillForm(lineColorOp_);
    strokeSegment("%DEBUT_LNH/%", x, y, x + w, y, "%FIN_LNH/%");
    x_ = x + w;
    y_ = y;
    return true;
}

bool qdrPDF::PDFDrawLineVer(double x, double y, double h) {
    drawColorOp_ = fillForm(lineColorOp_);
    strokeSegment("%DEBUT_LNV/%", x, y, x, y + h, "%FIN_LNV/%");
    x_ = x;
    y_ = y + h;
    return true;
}

bool qdrPDF::PDFDrawRectangle(double x, double y, double w, double h, const QByteArray& url) {
    // A link's text is measured by kLinkWord, so a font must be ready before anything is written.
    if (!url.isEmpty() && !checkFontReady()) return false;
    // If the link fails, content_ is cut back to this size, so the failed rectangle leaves nothing
    // in the content.
    const qsizetype mark = content_.size();
    appendLine(content_, "%DEBUT_RECT/%");
    appendDrawColors();
    appendLine(content_, dashOperator_);
    Put out(content_);
    putPoint(content_, x, y);
    // The height is negated because y was flipped, so the rectangle extends downward on the page
    // from (x, y).
    out << ' ' << fx(w * k_, 2) << ' ' << fx(-h * k_, 2) << " re " << crlf;
    putLineWidth(content_);
    out << " w " << drawOperator(true) << crlf;
    // 0xFFFFFF sets red, green and blue to 255, making the text colour white. The colour stays
    // white after this call, even when the link fails.
    setColorNumber(ColorKind::Text, 0xFFFFFF);
    linkShapeText_ = kLinkWord;
    linkShape_ = LinkShape::Rectangle;
    linkRectWidth_ = int(std::clamp(core::roundHalfEvenToInt(w), (long long)INT_MIN, (long long)INT_MAX)); // NaN: 0
    // The link's anchor is 5 units right of x, at the rectangle's vertical middle, with both
    // coordinates floored.
    if (!objectLink(url, "RECTANGLE", std::floor(x + 5), std::floor(y + h / 2))) {
        content_.truncate(mark);
        linkShape_ = LinkShape::None;
        return false;
    }
    // The end marker follows whatever objectLink appended, so the link is enclosed within the
    // rectangle's markers.
    out << "%FIN_RECT/%" << crlf;
    linkShape_ = LinkShape::None;
    x_ = x;
    y_ = y + h;
    return true;
}

bool qdrPDF::PDFDrawEllipse(double x, double y, double rx, double ry, const QByteArray& url) {
    if (!url.isEmpty() && !checkFontReady()) return false;
    // rx and ry are the full width and height of the bounding box starting at (x, y). A zero ry
    // draws a circle.
    if (ry == 0) ry = rx;
    const double cx = x + rx / 2, cy = y + ry / 2;
    // 11/20 of the half-axis is the Bézier control offset that makes each quarter curve
    // approximate an ellipse. For example, with rx = 20 the offset is 10 × 0.55 = 5.5.
    const double ox = (rx / 2) * 11 / 20, oy = (ry / 2) * 11 / 20;
    const qsizetype mark = content_.size();
    appendDrawColors();
    appendLine(content_, dashOperator_);
    Put out(content_);
    putPoint(content_, x, cy);
    out << " m" << crlf;
    auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
        putPoint(content_, x1, y1);
        out << ' ';
        putPoint(content_, x2, y2);
        out << ' ';
        putPoint(content_, x3, y3);
        out << " c" << crlf;
    };
    // The four quarter curves run from the left middle through the top, the right and the bottom,
    // then back to the left. The path ends where it began.
    curve(x, cy - oy, cx - ox, y, cx, y);
    curve(cx + ox, y, x + rx, cy - oy, x + rx, cy);
    curve(x + rx, cy + oy, cx + ox, y + ry, cx, y + ry);
    curve(cx - ox, y + ry, x, cy + oy, x, cy);
    putLineWidth(content_);
    out << " w " << drawOperator(false) << crlf;
    setColorNumber(ColorKind::Text, 0xFFFFFF);
    linkShapeText_ = kLinkWord;
    linkShape_ = LinkShape::Ellipse;
    // The anchor here is floor(x - rx/2), floor(cy - oy), which is left of the box for any
    // positive rx.
    if (!objectLink(url, "ELLIPSE", std::floor(x - rx / 2), std::floor(cy - oy))) {
        content_.truncate(mark);
        linkShape_ = LinkShape::None;
        return false;
    }
    linkShape_ = LinkShape::None;
    // The cursor is left at the left end of the ellipse's horizontal middle.
    x_ = x;
    y_ = cy;
    return true;
}

bool qdrPDF::PDFDrawPolygon(const std::vector<double>& points) {
    // An odd count or an empty list is refused before anything is written. A single pair draws a
    // move and a line back to the same point.
    if (points.size() < 2 || points.size() % 2 != 0)
        return fail(QStringLiteral("A polygon needs pairs of x and y (got %1 numbers).").arg(points.size()));
    appendDrawColors();
    appendLine(content_, "%DEBUT_POLY/%");
    appendLine(content_, dashOperator_);
    Put out(content_);
    putPoint(content_, points[0], points[1]);
    out << " m" << crlf;
    for (size_t i = 2; i + 1 < points.size(); i += 2) {
        putPoint(content_, points[i], points[i + 1]);
        out << " l" << crlf;
    }
    // The path is closed with an explicit line back to the first point before painting. Unlike the
    // other shapes, the polygon leaves the cursor where it was.
    putPoint(content_, points[0], points[1]);
    out << " l" << crlf;
    putLineWidth(content_);
    out << " w " << drawOperator(false) << crlf;
    appendLine(content_, "%FIN_POLY/%");
    return true;
}

} // namespace pdf
