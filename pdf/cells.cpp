// The PDF writer's cells: a box, filled and framed by the cell settings,
// with its text aligned in it and wrapped at blanks onto further lines.
#include "pdf/qdrpdf.h"

#include <cmath>

#include "core/cp1252.h"
#include "core/numfmt.h"
#include "pdf/pdfbytes.h"

namespace pdf {

using namespace writing;

namespace {
const QByteArray kBorderNone = QByteArrayLiteral("0");
} // namespace

// ---------------------------------------------------------------------------
// Cells

void qdrPDF::PDFSetAlignement(int code) {
    // cellLine compares alignment_ with these strings. "FJ" spreads the text over the box through
    // word spacing.
    switch (code) {
    case 0: alignment_ = "C"; break;
    case 1: alignment_ = "L"; break;
    case 2: alignment_ = "R"; break;
    case 3: alignment_ = "FJ"; break;
    default:
        message(title("Alignment - "),
                QStringLiteral("Invalid alignment set. : %1.").arg(code) + kCrLf + QStringLiteral("Using left alignment."));
        alignment_ = "L";
    }
}

QString qdrPDF::PDFGetAlignement() const {
    if (alignment_ == "C") return QStringLiteral("Center");
    if (alignment_ == "R") return QStringLiteral("Right");
    return QStringLiteral("Left");
}

// Codes 0 to 5 name a single choice. Any other code is read digit by digit (4 left, 5 right, 2
// top, 3 bottom) and always stored in the order L, R, T, B: 42 gives "LT" and 235 gives "RTB".
void qdrPDF::PDFSetBorder(int code) {
    switch (code) {
    case 0: border_ = kBorderNone; return;
    case 1: border_ = "1"; return;
    case 2: border_ = "T"; return;
    case 3: border_ = "B"; return;
    case 4: border_ = "L"; return;
    case 5: border_ = "R"; return;
    default: break;
    }
    const QByteArray d = QByteArray::number(code);
    QByteArray b;
    if (d.contains('4')) b += 'L';
    if (d.contains('5')) b += 'R';
    if (d.contains('2')) b += 'T';
    if (d.contains('3')) b += 'B';
    border_ = b;
}

bool qdrPDF::cellLine(const QByteArray& text, double x, double y, double w, double h, const QByteArray& link) {
    if (fontSize_ == 0) fontSize_ = 10;
    const int fn = fontResolved_ ? fontNumber_ : fontNumber();
    const double H = pageH();
    Put out(content_);
    if (!lineColorOp_.isEmpty()) out << lineColorOp_ << crlf; // built without blanks at either end
    if (!drawColorOp_.isEmpty()) out << drawColorOp_ << crlf;
    // The box (border "1" or fill) and the single sides, in one line ended by CR.
    bytes::Buffer& R = cellRect_;
    R.truncate(0);
    Put r(R);
    const bool all = border_ == "1";
    // The box is in points with y measured down from the page top: its corner is at x*k_, H -
    // y*k_, and its height is -h*k_, so it extends downwards. B frames and fills, f only fills, S
    // only frames.
    if (all || fill_) {
        r << fx(x * k_, 2) << ' ' << fx(H - y * k_, 2) << ' ' << fx(w * k_, 2) << ' ' << fx(-h * k_, 2) << " re "
          << ((all && fill_) ? "B" : (fill_ ? "f" : "S")) << '\r';
    }
    if (border_ != "0" && !all) {
        putLineWidth(content_);
        out << " w" << crlf;
        auto side = [&](double x1, double y1, double x2, double y2, const char* end) {
            r << fx(x1 * k_, 2) << ' ' << fx(H - y1 * k_, 2) << " m " << fx(x2 * k_, 2) << ' ' << fx(H - y2 * k_, 2) << end;
        };
        if (border_.contains('L')) side(x, y, x, y + h, " l S\r");
        if (border_.contains('T')) side(x, y, x + w, y, " l S \r");
        if (border_.contains('R')) side(x + w, y, x + w, y + h, " l S \r");
        if (border_.contains('B')) side(x, y + h, x + w, y + h, " l S \r");
    }
    // Each line consumes the border, so a following line has no sides unless they are set again;
    // PDFCell sets them before each wrapped line.
    border_ = kBorderNone;
    if (alignment_.isEmpty()) alignment_ = "L";
    const auto tw = widthCurrent(text);
    if (!tw) return false;
    const double t = *tw;
    const double tr = core::roundHalfEven(t);
    double o = 0;
    if (alignment_ == "R") {
        o = core::roundHalfEven(w * k_ - cellMargin_ - tr);
    } else if (alignment_ == "C") {
        o = core::roundHalfEven((w * k_ - tr) / 2);
    } else if (alignment_ == "FJ") {
        // Word spacing shares what is left after the text and one margin per word among the
        // blanks. A 200-point box with margin 2, text 150 and four blanks gives (200 - 10 - 150) /
        // 4 = 10. Text without blanks divides by 1.
        const int n = int(text.count(' '));
        wordSpacing_ = (w * k_ - (n + 1) * cellMargin_ - t) / (n == 0 ? 1 : n);
        out << fx(k_ * wordSpacing_, 3) << " Tw" << crlf;
        o = 2 * cellMargin_;
    } else {
        o = 2 * cellMargin_;
    }
    if (!R.isEmpty()) out << R << crlf;
    // The baseline sits 0.3 of the font size below the box's middle: page height 842, y*k_ 100,
    // h*k_ 20 and size 10 give 842 - 113 = 729.
    const double baseline = H - (y * k_ + h * k_ / 2 + 0.3 * fontSize_);
    // A link also turns underlining on; PDFCell clears it after the cell's last line.
    if (!link.isEmpty()) {
        if (!checkLinkRoom()) return fail(QStringLiteral("The link table is full (1000 links a page, 1000 pages)."));
        underline_ = true;
        addLinkRecord(o + x, y + h / 2 - fontSize_ / 2.0, int(tr), fontSize_, link);
    }
    QByteArray U;
    if (underline_ && !underlineOp(-1, text, o + x * k_, baseline, U)) return false;
    // The text colour is set inside a q ... Q pair so that it does not outlast this line, and the
    // underline is written inside that pair.
    if (!textColorOp_.isEmpty()) {
        out << "q " << textColorOp_ << ' ' << crlf;
        if (underline_) out << U << crlf;
    }
    cellLineX_ = x;
    cellLineY_ = y;
    out << "BT" << crlf << "/F" << fn << ' ' << fontSize_ << " Tf" << crlf << fx(o + x * k_, 2) << ' ' << fx(baseline, 2)
        << " Td" << crlf << '(';
    bytes::appendEscaped(content_, text);
    out << ") Tj" << crlf << "ET" << crlf;
    if (!textColorOp_.isEmpty()) out << 'Q' << crlf;
    linkShapeText_ = text;
    // The shape is set only for the objectLink call, which reads the text and the corner saved
    // above.
    linkShape_ = LinkShape::Cell;
    const bool ok = objectLink(link, "CELL", cellLineX_, cellLineY_);
    linkShape_ = LinkShape::None;
    if (!ok) return false;
    // The position moves to the box's lower right corner; PDFCell takes y_ as the top of the next
    // wrapped line.
    x_ = x + w;
    y_ = y + h;
    return true;
}

bool qdrPDF::PDFCell(const QByteArray& text, double x, double y, double w, double h, const QByteArray& url) {
    if (fontSize_ == 0) return fail(QStringLiteral("A cell needs a font size: call PDFSetFont first."));
    if (!checkFontReady()) return false;
    if (!widthCurrent(text)) return false; // every character must be measurable
    const Metrics* m = fontMetrics_;

    // Sides of the first, following and closing lines: left and right on
    // every line, the top on the first, the bottom on the last.
    const bool all = border_ == "1";
    const bool sL = all || border_.contains('L'), sR = all || border_.contains('R');
    const bool sT = all || border_.contains('T'), sB = all || border_.contains('B');
    auto sides = [&](bool top, bool bottom) {
        if (!sL && !sR && !top && !bottom) return kBorderNone;
        QByteArray b;
        if (sL) b += 'L';
        if (sR) b += 'R';
        if (top) b += 'T';
        if (bottom) b += 'B';
        return b;
    };

    // The wrap limit is the inner width of the box, in points.
    const double limit = w * k_ - 2.0 * cellMargin_;

    // When any line fails, everything the cell wrote is cut off and the position is restored, so a
    // refused cell leaves no partial output.
    const qsizetype mark = content_.size();
    const double keepX = x_, keepY = y_;
    auto undo = [&]() {
        content_.truncate(mark);
        x_ = keepX;
        y_ = keepY;
        return false;
    };
    Put(content_) << "%DEBUT_CELL/%" << crlf;
    const qsizetype n = text.size();
    // p scans the text, s starts the current line, b is the last blank seen on it, and a is the
    // line's running width in points. Each character's width is per 1000 units of the font size,
    // rounded half to even.
    qsizetype p = 0, s = 0, b = -1;
    long long a = 0;
    double t = y;
    bool wrote = false;
    const double size = fontSize_;
    while (p < n) {
        const unsigned char c = static_cast<unsigned char>(text[p]);
        if (c == ' ') b = p;
        a += (long long)core::roundHalfEven(m->widths[c] * size / 1000.0);
        // With widths of 600 at size 10, each character adds 6 points, so an inner limit of 100
        // holds 16 characters and the 17th forces a break.
        if (a <= limit) {
            ++p;
            continue;
        }
        QByteArray line;
        double lx;
        // Without a blank, the line breaks before the character that overflowed, and that
        // character is measured again on the next line. A single character wider than the limit is
        // taken alone so that the scan advances.
        if (b < 0) {
            if (p == s) ++p;
            line = text.mid(s, p - s);
            lx = x;
        } else {
            line = text.mid(s, b - s);
            lx = x - cellMargin_;
            p = b + 1;
        }
        // The top side is drawn only on the first line written, and no bottom side is drawn before
        // the last line.
        border_ = sides(!wrote && sT, false);
        if (!cellLine(line, lx, t, w, h, url)) return undo();
        wrote = true;
        t = y_;
        s = p;
        b = -1;
        a = 0;
    }
    border_ = sides(!wrote && sT, sB);
    if (!cellLine(s == 0 ? text : text.mid(s), x - cellMargin_, t, w, h, url)) return undo();
    // Clears any underline a link turned on, and resets word spacing to 0 so that later text is
    // not spread.
    underline_ = false;
    if (alignment_ == "FJ") {
        Put(content_) << "0 Tw" << crlf;
        wordSpacing_ = 0;
    }
    Put(content_) << "%FIN_CELL/%" << crlf;
    return true;
}

bool qdrPDF::PDFCell(const QString& text, double x, double y, double w, double h, const QString& url) {
    // Both strings go through core::toCp1252, which gives the bytes the writer measures and
    // escapes.
    return PDFCell(core::toCp1252(text), x, y, w, h, core::toCp1252(url));
}

} // namespace pdf
