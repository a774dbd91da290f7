/*
 * Checks the PDF files the tests write and reads them back through external tools. checkStructure
 * walks the cross-reference table named by the last startxref. It checks that each in-use entry
 * lands on its "N 0 obj" header and that each stream's /Length, direct or indirect, ends right at
 * endstream. checkPdf adds runs of qpdf --check, pdftotext and pdftoppm through run, and problem
 * sets ok to false and appends one line per fault to the same Result. renderPage, qpdfJson and
 * wordBoxes use the same tools to return pixels, JSON and word positions.
 */
#include "pdfcheck.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace pdfcheck {

// Returns the exit code, or -1 if the program does not start within 10 s, -2 if it runs past 120 s
// (it is then killed and reaped), and -3 if it crashes.
int run(const QString& program, const QStringList& args, QByteArray* out, QByteArray* err) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    // Closing stdin lets a tool that reads it see end of input instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out) *out = p.readAllStandardOutput();
    if (err) *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

namespace {

void problem(Result& r, const QString& text) {
    r.ok = false;
    r.problems += text + QLatin1Char('\n');
}

// Reads at most 12 digits from pos and returns the position after them, or -1 when pos holds no
// digit: "123 0" at 0 gives 123 and returns 3. The cap keeps the value within qint64.
qsizetype parseUInt(const QByteArray& b, qsizetype pos, qint64& value) {
    value = 0;
    qsizetype i = pos;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9' && i - pos < 12) value = value * 10 + (b[i++] - '0');
    return i == pos ? -1 : i;
}

} // namespace

Result checkStructure(const QByteArray& f) {
    Result r;
    // The last startxref is the one that applies to the file as written.
    const qsizetype sx = f.lastIndexOf("startxref");
    if (sx < 0) {
        problem(r, QStringLiteral("no startxref"));
        return r;
    }
    qsizetype p = sx + 9;
    while (p < f.size() && (f[p] == '\r' || f[p] == '\n')) ++p;
    qint64 xref = 0;
    // The offset must lie inside the file and land on the xref keyword.
    if (parseUInt(f, p, xref) < 0 || xref < 0 || xref >= f.size() || f.mid(xref, 4) != "xref") {
        problem(r, QStringLiteral("startxref does not point at xref"));
        return r;
    }
    p = xref + 4;
    while (p < f.size() && (f[p] == '\r' || f[p] == '\n')) ++p;
    qint64 first = 0, count = 0;
    p = parseUInt(f, p, first);
    // Only the first subsection, "first count", is read.
    if (p < 0 || f[p] != ' ' || (p = parseUInt(f, p + 1, count)) < 0) {
        problem(r, QStringLiteral("bad xref subsection header"));
        return r;
    }
    while (p < f.size() && (f[p] == '\r' || f[p] == '\n' || f[p] == ' ')) ++p;
    QList<qint64> pos(count, -1);
    for (qint64 i = 0; i < count; ++i) {
        // Entries are a fixed 20 bytes, so entry i starts at p + 20 * i.
        const QByteArray e = f.mid(p + i * 20, 20);
        static const QRegularExpression entry(QStringLiteral("^\\d{10} \\d{5} [nf](\\r\\n| \\r| \\n)$"));
        if (e.size() != 20 || !entry.match(QString::fromLatin1(e)).hasMatch()) {
            problem(r, QStringLiteral("xref entry %1 is not 20 bytes: %2").arg(first + i).arg(QString::fromLatin1(e.toPercentEncoding())));
            return r;
        }
        // Offset 17 holds the type letter after 10 offset digits, a space, 5 generation digits and
        // a space; free entries keep -1 and are skipped below.
        if (e[17] == 'n') pos[i] = e.left(10).toLongLong();
    }
    // Maps an object number to its offset, or to -1 when the number lies outside the subsection or
    // the entry is free.
    auto objectAt = [&](qint64 num) -> qint64 {
        const qint64 i = num - first;
        return (i >= 0 && i < count) ? pos[i] : -1;
    };
    for (qint64 i = 0; i < count; ++i) {
        if (pos[i] < 0) continue;
        const QByteArray head = QByteArray::number(first + i) + " 0 obj";
        if (f.mid(pos[i], head.size()) != head) {
            problem(r, QStringLiteral("xref entry of object %1 points at \"%2\"").arg(first + i).arg(QString::fromLatin1(f.mid(pos[i], 12))));
            continue;
        }
        const qsizetype end = f.indexOf("endobj", pos[i]);
        const qsizetype st = f.indexOf("stream", pos[i]);
        // Objects with no stream keyword before their endobj need no length check.
        if (st < 0 || (end >= 0 && st > end)) continue;
        const QByteArray dict = f.mid(pos[i], st - pos[i]);
        static const QRegularExpression lenRe(QStringLiteral("/Length (\\d+)( 0 R)?"));
        const auto m = lenRe.match(QString::fromLatin1(dict));
        if (!m.hasMatch()) {
            problem(r, QStringLiteral("stream of object %1 has no /Length").arg(first + i));
            continue;
        }
        qint64 len = m.captured(1).toLongLong();
        // An indirect length such as /Length 5 0 R is read as the first number after object 5's
        // obj keyword.
        if (!m.captured(2).isEmpty()) {
            const qint64 lp = objectAt(len);
            if (lp < 0) {
                problem(r, QStringLiteral("length object %1 missing").arg(len));
                continue;
            }
            qsizetype q = f.indexOf("obj", lp) + 3;
            while (q < f.size() && (f[q] == '\r' || f[q] == '\n' || f[q] == ' ')) ++q;
            if (parseUInt(f, q, len) < 0) {
                problem(r, QStringLiteral("length object of object %1 holds no number").arg(first + i));
                continue;
            }
        }
        // Data starts after stream and its CRLF or LF. With /Length 3,
        // "stream\r\nabc\r\nendstream" puts data at st + 8 and after at data + 3, and endstream
        // follows the CRLF.
        qsizetype data = st + 6;
        if (f.mid(data, 2) == "\r\n") data += 2;
        else if (f[data] == '\n') data += 1;
        qsizetype after = data + len;
        if (f.mid(after, 2) == "\r\n") after += 2;
        else if (after < f.size() && (f[after] == '\n' || f[after] == '\r')) after += 1;
        if (f.mid(after, 9) != "endstream")
            problem(r, QStringLiteral("stream of object %1: /Length %2 does not end at endstream").arg(first + i).arg(len));
    }
    return r;
}

Result checkPdf(const QString& path) {
    Result r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem(r, QStringLiteral("cannot open ") + path);
        return r;
    }
    const QByteArray bytes = file.readAll();
    const Result s = checkStructure(bytes);
    if (!s.ok) {
        r.ok = false;
        r.problems += s.problems;
    }
    QByteArray out, err;
    // Each tool runs even after earlier problems, so one report lists them all.
    int rc = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &out, &err);
    if (rc != 0) problem(r, QStringLiteral("qpdf --check exit %1: %2%3").arg(rc).arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(err)));
    rc = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &out, &err);
    // pdftotext and pdftoppm can exit 0 while still printing syntax errors or warnings on stderr,
    // and those count as problems too.
    if (rc != 0 || err.contains("Syntax Error") || err.contains("Syntax Warning"))
        problem(r, QStringLiteral("pdftotext exit %1: %2").arg(rc).arg(QString::fromLocal8Bit(err)));
    QTemporaryDir dir;
    // Rendering at 10 dpi into a temporary folder only checks that the pages render; the images go
    // away with the folder.
    rc = run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("10"), path, dir.filePath(QStringLiteral("p"))}, &out, &err);
    if (rc != 0 || err.contains("Syntax Error") || err.contains("Syntax Warning"))
        problem(r, QStringLiteral("pdftoppm exit %1: %2").arg(rc).arg(QString::fromLocal8Bit(err)));
    return r;
}

QImage renderPage(const QString& path, int page, int dpi) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    const QString n = QString::number(page);
    // -f and -l with the same number render only that page, and -singlefile names the output
    // base.png; any failure gives a null image.
    if (run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), n,
                                         QStringLiteral("-l"), n, QStringLiteral("-singlefile"), path, base}) != 0)
        return {};
    return QImage(base + QStringLiteral(".png"));
}

QByteArray qpdfJson(const QString& path) {
    QByteArray out;
    // Gives an empty array when qpdf fails.
    if (run(QStringLiteral("qpdf"), {QStringLiteral("--json"), path}, &out) != 0) return {};
    return out;
}

} // namespace pdfcheck

namespace pdfcheck {

QList<WordBox> wordBoxes(const QString& path) {
    QByteArray out;
    QList<WordBox> words;
    if (run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}, &out) != 0) return words;
    const QString html = QString::fromUtf8(out);
    // The pattern matches either a page start or a word with its four coordinates and text, in
    // document order.
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Pages count from 1, so a word before the first page tag would get page 0; word text is
        // kept as written, entities included.
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble(), m.captured(5)});
    }
    return words;
}

} // namespace pdfcheck
