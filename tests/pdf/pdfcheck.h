#pragma once
// Checks a written PDF file the way the tests of every PDF writer use it:
// qpdf --check passes without warnings, poppler reads and renders it without
// a "Syntax Error", every cross-reference entry is 20 bytes and points at its
// object, "startxref" points at "xref", and every stream's /Length is right.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace pdfcheck {

struct Result {
    bool ok = true;
    QString problems; // one line per problem
    explicit operator bool() const { return ok; }
};

Result checkPdf(const QString& path);
// The structural part alone (cross-reference table and stream lengths).
Result checkStructure(const QByteArray& file);

// Runs a program; its exit code, with stdout and stderr.
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr);

// Renders one page (1-based) at the given resolution.
QImage renderPage(const QString& path, int page, int dpi = 72);

// qpdf --json of the file (empty on failure).
QByteArray qpdfJson(const QString& path);

// A word as poppler places it (pdftotext -bbox): page (1-based) and box in
// points from the page's top left corner, y downwards.
struct WordBox {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};
QList<WordBox> wordBoxes(const QString& path);

} // namespace pdfcheck
