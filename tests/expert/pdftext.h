#pragma once
// What the report tests share: the fonts and pictures a report needs in a
// test's program folder, and a written PDF's text.
#include <QFile>
#include <QProcess>
#include <QString>

namespace testtables {

inline void copyReportFonts(const QString& programFolder) {
    const QString bin = QStringLiteral(ZB_BIN_DIR "/Fonts/");
    for (const char* f : {"Helvetica.afm", "Helvetica-Bold.afm", "PDF_titleTQ.jpg", "PDF_titleNU.jpg"})
        QFile::copy(bin + QLatin1String(f), programFolder + QStringLiteral("/Fonts/") + QLatin1String(f));
}

// The text of a PDF as pdftotext lays it out, blanks simplified.
inline QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

} // namespace testtables
