// The PDF writer's text and fonts: the font table from the .afm folder, the
// character widths, text output and links.
#include "pdf/qdrpdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/cp1252.h"
#include "core/numfmt.h"
#include "pdf/pdfbytes.h"

namespace pdf {

using namespace writing;

// ---------------------------------------------------------------------------
// Fonts and metrics

bool qdrPDF::PDFLoadAfm(const QString& folder) {
    QDir dir(folder);
    // An empty or missing folder fails before anything of the current table changes.
    if (folder.isEmpty() || !dir.exists()) return fail(QStringLiteral("Path not found: %1").arg(folder));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList table;
    for (const QString& n : names) {
        // A name must be longer than the extension alone, end in .afm in any case and hold no
        // space, so "Courier.AFM" enters the table as "Courier" while "My Font.afm" is skipped.
        if (n.size() > 4 && n.toLower().endsWith(QLatin1String(".afm")) && !n.contains(QLatin1Char(' ')))
            table.append(n.left(n.size() - 4));
    }
    // A stable order: by font name, so Helvetica comes before Helvetica-Bold.
    std::sort(table.begin(), table.end(), [](const QString& a, const QString& b) { return a.toLatin1() < b.toLatin1(); });
    // Only a non-empty table replaces the current one: a folder without metric files still returns
    // true and keeps the earlier table, folder and cache.
    if (!table.isEmpty()) {
        fontTable_ = table;
        fontTableLoaded_ = true;
        pathConfig_ = folder;
        // Cached metrics and the resolved font number belong to the old folder and table, so both
        // are dropped.
        metricsCache_.clear();
        fontResolved_ = false;
    }
    return true;
}

bool qdrPDF::PDFSetFont(int family, int size, int style) {
    if (size < -32768 || size > kInt16Max) return fail(QStringLiteral("Overflow: font size %1.").arg(size));
    static const char* families[] = {"Helvetica", "Courier", "Times", "Symbol", "ZapfDingbats"};
    fontResolved_ = false;
    // A family outside 0 to 4 is not an error: a message is shown and Times-Roman is used with
    // bold and italic cleared, leaving the underline flag as it was.
    if (family < 0 || family > 4) {
        message(title("Font name - "),
                QStringLiteral("Font name set incorrectly : %1.").arg(family) + kCrLf + QStringLiteral("Font set to Times New Roman."));
        fontName_ = QStringLiteral("Times-Roman");
        italic_ = bold_ = false;
        fontSize_ = size;
        return true;
    }
    italic_ = bold_ = false;
    // The style is read by its decimal digits, so 12 sets italic and bold and 123 adds underline;
    // underline is only set here and is cleared by the next text output.
    const QString digits = QString::number(style);
    if (digits.contains(QLatin1Char('1'))) italic_ = true;
    if (digits.contains(QLatin1Char('2'))) bold_ = true;
    if (digits.contains(QLatin1Char('3'))) underline_ = true;
    const QString fam = QString::fromLatin1(families[family]);
    const bool times = family == 2;
    QString name;
    // Times takes Italic suffixes and a full Roman name, the others Oblique and the bare family:
    // family 0 with style 12 gives Helvetica-BoldOblique, family 2 with style 1 Times-Italic,
    // family 2 with style 0 Times-Roman.
    if (bold_ && italic_) name = fam + (times ? QStringLiteral("-BoldItalic") : QStringLiteral("-BoldOblique"));
    else if (bold_) name = fam + QStringLiteral("-Bold");
    else if (italic_) name = times ? QStringLiteral("Times-Italic") : fam + QStringLiteral("-Oblique");
    else name = times ? QStringLiteral("Times-Roman") : fam;
    fontName_ = name;
    fontSize_ = size;
    return true;
}

// The number is the one-based position in the font table, written as /Fn; no font chosen yet gives
// 1, the first entry, and a name missing from the table gives 0, which checkFontReady refuses.
int qdrPDF::fontNumber() const {
    if (fontName_.isEmpty()) return 1;
    const int i = int(fontTable_.indexOf(fontName_));
    return i < 0 ? 0 : i + 1;
}

// The font that text is measured with: the chosen one, or before any choice
// the first table entry, which is the one the text names (F1).
QString qdrPDF::currentFont() const {
    if (!fontName_.isEmpty()) return fontName_;
    return fontTable_.isEmpty() ? QString() : fontTable_.front();
}

// A cache entry holding metrics is returned directly; otherwise the file is read and parsed, and
// only a parse that succeeds is stored.
const qdrPDF::Metrics* qdrPDF::metrics(const QString& font) {
    auto it = metricsCache_.find(font);
    if (it != metricsCache_.end()) {
        if (it->second) return &*it->second;
    }
    // The exact file name is tried first; the fallback needs the same base name compared with
    // case, and only the extension may differ in case.
    QString path = pathConfig_ + QLatin1Char('/') + font + QStringLiteral(".afm");
    if (!font.isEmpty() && !QFileInfo::exists(path)) {
        // The table takes names like HELVETICA.AFM too: the same base name
        // with the extension in another case is the font's file.
        const QStringList names = QDir(pathConfig_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& n : names) {
            if (n.size() == font.size() + 4 && n.startsWith(font) && n.endsWith(QLatin1String(".afm"), Qt::CaseInsensitive)) {
                path = pathConfig_ + QLatin1Char('/') + n;
                break;
            }
        }
    }
    QFile f(path);
    // An empty name or an unreadable file fails without adding anything to the cache.
    if (font.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("File not found: %1").arg(path));
        return nullptr;
    }
    // At most 64 MB; a metric file is a few kilobytes, so read what it holds
    // rather than asking for (and allocating) the whole limit.
    constexpr qint64 kMaxMetrics = 64 * 1024 * 1024;
    const qint64 size = f.size();
    // A reported size of zero or over the limit reads up to the limit instead.
    const QByteArray all = f.read(size > 0 && size < kMaxMetrics ? size : kMaxMetrics);
    f.close();
    // Splitting on LF and chopping a trailing CR takes both LF and CRLF files.
    const QList<QByteArray> lines = all.split('\n');
    Metrics m;
    int first = 0, last = 0, prev = 0;
    bool inMetrics = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        // The StartCharMetrics line carries no width: the loop moves to the next line and treats
        // it as the first metric line, stopping if the file ends there.
        if (line.contains("StartCharMetrics")) {
            if (++i >= lines.size()) break;
            line = lines[i];
            if (line.endsWith('\r')) line.chop(1);
            inMetrics = true;
        }
        // Reading stops at EndCharMetrics or at the first line holding "-1 ;", checked on every
        // line read, and the last code read tops the kept range; if neither appears, last stays 0
        // and the loop below zeroes every width.
        if (line.contains("EndCharMetrics") || line.contains("-1 ;")) {
            last = prev;
            break;
        }
        if (!inMetrics) continue;
        if (line.trimmed().isEmpty()) continue; // the end of a file cut short, or a blank line
        // A metric line reads like "C 65 ; WX 667 ; N A": the second word of the first field is
        // the code and the second word of the second field the width, here 65 and 667.
        const QList<QByteArray> fields = line.split(';');
        if (fields.size() < 2) {
            fail(QStringLiteral("%1: malformed metric line \"%2\"").arg(path, QString::fromLatin1(line)));
            return nullptr;
        }
        const QList<QByteArray> f0 = fields[0].trimmed().split(' ');
        const QList<QByteArray> f1 = fields[1].trimmed().split(' ');
        bool okc = false, okw = false;
        const int code = f0.size() > 1 ? f0[1].toInt(&okc) : 0;
        const double width = f1.size() > 1 ? f1[1].toDouble(&okw) : 0;
        // An unparsable code or width, or a width not finite or over 1e9 in size, refuses the
        // whole file.
        if (!okc || !okw || !std::isfinite(width) || std::fabs(width) > 1e9) {
            fail(QStringLiteral("%1: malformed metric line \"%2\"").arg(path, QString::fromLatin1(line)));
            return nullptr;
        }
        // Code 0 is left out because widthWith refuses it; codes above 255 do not fit the one-byte
        // table.
        if (code < 1 || code > 255) {
            fail(QStringLiteral("%1: character code %2 is outside 1 to 255").arg(path).arg(code));
            return nullptr;
        }
        if (first == 0) first = code;
        // Widths are floored, so 277.5 is stored as 277.
        m.widths[size_t(code)] = int(std::floor(width));
        prev = code;
    }
    // Everything outside the first and last codes read is forced to zero: with codes 32 to 251,
    // codes 1 to 31 and 252 to 255 measure 0.
    for (int c = 1; c <= 255; ++c)
        if (c < first || c > last) m.widths[size_t(c)] = 0;
    auto& slot = metricsCache_[font];
    slot = m;
    return &*slot;
}

std::optional<double> qdrPDF::widthOf(const QByteArray& text, const QString& font, int size) {
    const Metrics* m = metrics(font);
    if (!m) return std::nullopt;
    return widthWith(*m, text, size);
}

std::optional<double> qdrPDF::widthCurrent(const QByteArray& text) {
    // A resolved font reuses the metrics kept by checkFontReady; otherwise the name is looked up,
    // which may read the file.
    if (fontResolved_) return widthWith(*fontMetrics_, text, fontSize_);
    return widthOf(text, currentFont(), fontSize_);
}

// Widths are thousandths of the font size, summed in 64 bits and checked against int after each
// character and after scaling: "AB" with widths 667 each at size 10 gives 1334 * 10 / 1000 =
// 13.34.
std::optional<double> qdrPDF::widthWith(const Metrics& m, const QByteArray& text, int size) {
    long long sum = 0;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0) {
            fail(QStringLiteral("Character code 0 has no width."));
            return std::nullopt;
        }
        sum += m.widths[c];
        if (sum > INT_MAX || sum < INT_MIN) {
            fail(QStringLiteral("Overflow: the text is too wide to measure."));
            return std::nullopt;
        }
    }
    const long long product = sum * size;
    if (product > INT_MAX || product < INT_MIN) {
        fail(QStringLiteral("Overflow: the text is too wide to measure."));
        return std::nullopt;
    }
    return double(product) / 1000.0;
}

std::optional<double> qdrPDF::PDFGetStringWidth(const QByteArray& text, const QString& font, int size) {
    return widthOf(text, font.isEmpty() ? currentFont() : font, size);
}

// Every change of the font, the font table or the metrics folder drops the
// cached look-up; the next text, cell or link resolves the font once.
bool qdrPDF::checkFontReady() {
    // The checks run in order: a loaded table, a font present in it, then its readable metrics;
    // only when all pass are the number and the metrics kept together.
    if (fontResolved_) return true;
    if (fontTable_.isEmpty()) return fail(QStringLiteral("No font table: no .afm file was loaded."));
    const int number = fontNumber();
    if (number == 0) return fail(QStringLiteral("Font %1 has no .afm file in %2.").arg(fontName_, pathConfig_));
    const Metrics* m = metrics(currentFont());
    if (!m) return false;
    fontMetrics_ = m;
    fontNumber_ = number;
    fontResolved_ = true;
    return true;
}

const qdrPDF::Metrics* qdrPDF::currentMetrics() { return checkFontReady() ? fontMetrics_ : nullptr; }

// ---------------------------------------------------------------------------
// Text output

bool qdrPDF::underlineOp(int mode, const QByteArray& text, double x, double y, QByteArray& out) {
    // The rounded width of the text "up" in the current font is the offset u that places the bar
    // vertically in mode 0.
    const auto up = widthCurrent("up");
    const auto blank = widthCurrent(" ");
    const auto t = widthCurrent(text);
    if (!up || !blank || !t) return false;
    const double u = core::roundHalfEven(*up);
    const int n = int(text.count(' '));
    // With n blanks the length adds n blank widths and n word spacings to the text's width: "a b"
    // gives n = 1 and L = blank + width("a b") + wordSpacing_.
    double L = n * *blank + *t + n * wordSpacing_;
    if (wordSpacing_ != 0) L -= (n + 1) * cellMargin_;
    // The thickness is -2/1000 of the length, so L = 50 gives T = -0.1.
    const double T = -2.0 / 1000.0 * L;
    double left, top, len;
    // Mode 0 takes x and y already scaled to points, adds the left margin in points and flips y
    // from the page height; any other mode uses x and y as given, 3 lower, with the bar one cell
    // margin shorter.
    if (mode == 0) {
        left = core::roundHalfEven(leftMargin_ * k_ + x);
        top = pageH() - (y - fontSize_ * u / 1000.0) - 2;
        len = L;
    } else {
        left = x;
        top = y - 3;
        len = L - cellMargin_;
    }
    Put(out) << fx(left, 2) << ' ' << fx(top, 2) << ' ' << fx(len, 2) << ' ' << fx(T, 2) << " re f";
    return true;
}

bool qdrPDF::textOut(const QByteArray& text, double x, double y) {
    // Zero means the current position, so text cannot be placed at exactly 0 on either axis; a
    // zero font size becomes 10 and stays so.
    if (x == 0) x = x_;
    if (y == 0) y = y_;
    if (fontSize_ == 0) fontSize_ = 10;
    if (!checkFontReady()) return false;
    const auto w = widthCurrent(text);
    if (!w) return false;
    QByteArray u;
    // The underline is built into its own buffer before anything is written, so a failed measure
    // leaves content_ untouched.
    if (underline_ && !underlineOp(0, text, x * k_, y * k_, u)) return false;
    Put out(content_);
    // A text colour wraps the text in q and Q so it does not carry into later drawing.
    if (!textColorOp_.isEmpty()) out << "q " << textColorOp_ << ' ' << crlf;
    out << "%DEBUT_TEXT/%" << crlf << "BT" << crlf;
    if (rotation_ != 0) {
        // Degrees become radians with pi taken as 3.1416; the rotation serves this one text only.
        const double r = rotation_ * 3.1416 / 180.0;
        const double c = std::cos(r), s = std::sin(r);
        out << fx(c, 5) << ' ' << fx(-s, 5) << ' ' << fx(s, 5) << ' ' << fx(c, 5) << ' ';
        putPoint(content_, x, y);
        out << " Tm" << crlf;
        rotation_ = 0;
    } else {
        out << fx((leftMargin_ + x) * k_, 2) << ' ' << fx(pageH() - y * k_, 2) << " Td" << crlf;
    }
    // The font is named by its table position, /F1 for the first entry.
    out << "/F" << fontNumber_ << ' ' << fx(fontSize_, 2) << " Tf" << crlf << '(';
    bytes::appendEscaped(content_, text);
    out << ") Tj" << crlf << "ET" << crlf;
    if (underline_) out << u << crlf;
    if (!textColorOp_.isEmpty()) out << 'Q' << crlf;
    out << "%FIN_TEXT/%" << crlf;
    // The next position follows this text: x_ moves by its measured width and y_ by one font size.
    underline_ = false;
    x_ = x + *w;
    y_ = y + fontSize_;
    return true;
}

bool qdrPDF::PDFTextOut(const QByteArray& text, double x, double y) { return textOut(text, x, y); }
bool qdrPDF::PDFTextOut(const QString& text, double x, double y) { return textOut(core::toCp1252(text), x, y); }

bool qdrPDF::PDFRotatedText(double x, double y, const QByteArray& text, int angle) {
    // The rotation is cleared here too because textOut can fail before it uses it.
    PDFSetRotation(angle);
    const bool ok = textOut(text, x, y);
    rotation_ = 0;
    return ok;
}

// ---------------------------------------------------------------------------
// Links

bool qdrPDF::checkLinkRoom() const {
    // Links need a page from 1 to 1000 and fewer than 1000 links so far, counted over the whole
    // document.
    return pageCount_ >= 1 && pageCount_ <= 1000 && linkCount_ < 1000;
}

void qdrPDF::addLinkRecord(double x, double y, int w, int h, const QByteArray& target) {
    ++linkCount_;
    // Links are grouped by page, the list grown to the current page count; coordinates become
    // points with y flipped from the page height.
    const size_t p = size_t(std::max(pageCount_, 1));
    if (links_.size() < p) links_.resize(p);
    links_[p - 1].push_back({x * k_, pageH() - y * k_, w * k_, h * k_, target});
}

bool qdrPDF::PDFLink(double x, double y, const QByteArray& text, const QByteArray& target) {
    if (!checkLinkRoom())
        return fail(QStringLiteral("The link table is full (1000 links a page, 1000 pages)."));
    if (!checkFontReady()) return false;
    // The width comes, in order, from a placed image (height clamped to 16 bits), from the shape
    // text for ellipse and cell links, from the fixed rectangle width, or from the link text, the
    // only case that draws text.
    const LinkShape kind = linkShape_;
    double wd = 0;
    int h = fontSize_;
    QByteArray shown;
    if (linkOnImage_) {
        wd = std::floor(linkImageWidth_);
        h = int(std::clamp(core::roundHalfEvenToInt(std::floor(linkImageHeight_)), -32768LL, 32767LL)); // NaN: 0
    } else if (kind == LinkShape::Ellipse || kind == LinkShape::Cell) {
        const auto w = widthCurrent(linkShapeText_);
        if (!w) return false;
        wd = std::floor(*w);
    } else if (kind == LinkShape::Rectangle) {
        wd = linkRectWidth_;
    } else {
        const auto w = widthCurrent(text);
        if (!w) return false;
        wd = std::floor(*w);
        shown = text;
    }
    if (!std::isfinite(wd) || wd < -32768 || wd > 32767) return fail(QStringLiteral("Overflow: link width %1.").arg(wd));
    // The content size is kept so a failed text output is cut back out together with the opening
    // marker.
    const qsizetype mark = content_.size();
    appendLine(content_, "%DEBUT_LINK/%");
    // Link text is never underlined and is drawn in red; the earlier text colour is restored only
    // on failure.
    underline_ = false;
    const QByteArray keepColor = textColorOp_;
    setColorNumber(ColorKind::Text, 0xFF0000);
    // The position is resolved before textOut, which moves x_ and y_.
    const double xr = x == 0 ? x_ : x, yr = y == 0 ? y_ : y;
    if (!textOut(shown, x, y)) {
        content_.truncate(mark);
        textColorOp_ = keepColor;
        return false;
    }
    // On success the image, underline and shape settings are reset so each applies to one link
    // only.
    linkOnImage_ = false;
    underline_ = false;
    linkShape_ = LinkShape::None;
    // The area sits 9 above the given y and is 2 taller than the font size or image height; with
    // no target the link text is the target.
    addLinkRecord(xr, yr - 9, int(wd), h + 2, target.isEmpty() ? text : target);
    appendLine(content_, "%FIN_LINK/%");
    return true;
}

bool qdrPDF::PDFLink(double x, double y, const QString& text, const QString& target) {
    return PDFLink(x, y, core::toCp1252(text), core::toCp1252(target));
}

bool qdrPDF::objectLink(const QByteArray& target, const char* kind, double x, double y) {
    // Only the kind "IMAGE" sends PDFLink down its image branch; an empty target places no link
    // and still succeeds, and the shape text and image flag are cleared either way.
    linkOnImage_ = qstrcmp(kind, "IMAGE") == 0;
    bool ok = true;
    if (!target.isEmpty()) ok = PDFLink(x, y, target, QByteArray());
    linkShapeText_.clear();
    linkOnImage_ = false;
    return ok;
}

} // namespace pdf
