#pragma once
// Shared fixture of the PDF writer tests: a writer with the program's fonts,
// a fixed clock and collected messages, writing into a temporary folder.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/commalocale.h"
#include "pdf/qdrpdf.h"
#include "pdfcheck.h"

namespace pdftest {

// Expected content-stream lines, written as a list of literals.
inline QList<QByteArray> L(std::initializer_list<const char*> ls) {
    QList<QByteArray> out;
    for (const char* l : ls) out << QByteArray(l);
    return out;
}

inline QString fontsDir() { return QStringLiteral(ZB_BIN_DIR "/Fonts"); }
inline QString allFontsDir() { return QStringLiteral(ZB_BIN_DIR "/../afm-all"); }
inline QDateTime fixedClock() { return QDateTime(QDate(2024, 1, 31), QTime(14, 25, 30)); }

// Lines of a content text (CR LF ends each line).
inline QList<QByteArray> lines(const QByteArray& text) {
    QList<QByteArray> out = text.split('\n');
    if (!out.isEmpty() && out.back().isEmpty()) out.pop_back();
    for (QByteArray& l : out)
        if (l.endsWith('\r')) l.chop(1);
    return out;
}

inline qsizetype countContaining(const QList<QByteArray>& ls, const QByteArray& part) {
    qsizetype n = 0;
    for (const QByteArray& l : ls) n += l.contains(part) ? 1 : 0;
    return n;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a JPEG with Qt; `format` is a QImage format such as Grayscale8.
bool makeJpeg(const QString& path, int w, int h, QImage::Format format, bool progressive = false, int quality = 90);
// Writes a CMYK JPEG with ImageMagick (Qt cannot).
bool makeCmykJpeg(const QString& path, int w, int h);

// The reports' set-up on a fresh writer: fonts, layout 3, A4, portrait, points.
void reportSetup(pdf::qdrPDF& w, const QString& file);

class PdfTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString path(const QString& name) const { return dir.filePath(name); }
    // A writer set up like the reports and begun on `file`.
    void begin(const QString& file = QStringLiteral("t.pdf"));
    // The same on an A4 page of 595.28 x 841.89 points (no orientation call).
    void beginPlain(const QString& file = QStringLiteral("t.pdf"));
    // Ends the document and runs the full check on it.
    void endAndCheck();
    QList<QByteArray> content() const { return lines(w->pageContent()); }

    QTemporaryDir dir;
    std::unique_ptr<pdf::qdrPDF> w;
    QString file;
};

// Sets a comma decimal locale for the whole process while alive.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    bool active() const { return active_; }
    QString name() const { return name_; }

private:
    testfix::CommaCLocale c_;
    bool active_ = false;
    QString name_;
};

} // namespace pdftest
