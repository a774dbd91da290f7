// Both PDF reports as a reader sees them: every word that poppler finds on
// a page stands inside the frame (from x 15 to the right end of its rules)
// and clear of the header's and footer's rules, and the event report's note
// for the second family clears the table's top border.
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "expert/rules.h"
#include "pdf/pdfcheck.h"
#include "platform/uiport.h"
#include "platform/uiport_scripted.h"
#include "reports/eventreport.h"
#include "reports/expertreport.h"
#include "reportstest.h"

using namespace reportstest;

namespace {

constexpr double kPageWidth = 595.28, kLeft = 15, kRight = kPageWidth - 30;
// Half the frame's line width: a rule at y covers y ± this.
constexpr double kHalfRule = 1.25 / 2;

struct Rule {
    double y, x0, x1;
};

// The words of the file that leave the frame or touch one of the rules.
// With ZBDT_TEST_SHOTS naming a folder the file is also kept there, to be
// rendered and looked at.
QStringList strayWords(const QString& path, const QList<Rule>& rules) {
    if (const QByteArray shots = qgetenv("ZBDT_TEST_SHOTS"); !shots.isEmpty()) {
        const QString kept = QFile::decodeName(shots) + QLatin1Char('/') + QFileInfo(path).fileName();
        QFile::remove(kept);
        QFile::copy(path, kept);
    }
    QStringList out;
    const QList<pdfcheck::WordBox> words = pdfcheck::wordBoxes(path);
    if (words.isEmpty()) out << QStringLiteral("no words found");
    for (const pdfcheck::WordBox& w : words) {
        const QString where = QStringLiteral("page %1 \"%2\" x %3..%4 y %5..%6")
                                  .arg(w.page).arg(w.text).arg(w.xMin).arg(w.xMax).arg(w.yMin).arg(w.yMax);
        if (w.xMin < kLeft - 0.01 || w.xMax > kRight + 0.01) out << QStringLiteral("outside the margins: ") + where;
        for (const Rule& r : rules)
            if (w.xMax > r.x0 && w.xMin < r.x1 && w.yMax > r.y - kHalfRule && w.yMin < r.y + kHalfRule)
                out << QStringLiteral("on the rule at y %1: ").arg(r.y) + where;
    }
    return out;
}

class ReportPages : public ::testing::Test {
protected:
    void SetUp() override {
        loadEnglish();
        platform::setUi(&ui);
    }
    void TearDown() override { platform::setUi(nullptr); }
    reports::ReportIdentity identity(int model) const {
        return {QStringLiteral("WWWWWWWWWW"), QStringLiteral("1.KD1"), QStringLiteral("0A.1B.2C"), 240, model};
    }

    QTemporaryDir dir;
    platform::ScriptedUi ui;
};

} // namespace

TEST_F(ReportPages, EventReportTextStaysInsideTheFrame) {
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        reports::EventReportInput in;
        in.ts = events(70, {4, 5, 6, 9, 10, 11, 16, 17, 31}, {96, 140, 7});
        in.rowsShown = 70;
        in.counts = {3, 4, 5, 6, 7, 8, 9};
        in.identity = identity(model);
        in.path = dir.filePath(QStringLiteral("events%1.pdf").arg(model));
        in.reportDate = pinnedDate();
        QString error;
        ASSERT_TRUE(reports::writeEventReport(in, &error, false)) << error.toStdString();
        // The table's top border (and the summary's) at y 150 runs under the
        // identity lines and, for the second family, the note.
        const QStringList stray = strayWords(in.path, {{50, kLeft, kRight}, {810, kLeft, kRight}, {150, kLeft, kRight}});
        EXPECT_TRUE(stray.isEmpty()) << stray.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ReportPages, ExpertReportTextStaysInsideTheFrame) {
    QStringList texts;
    for (int i = 0; i < 56; ++i) texts << core::dictionary().text(215 + i);
    QList<int> all;
    for (int s = 0; s < 56; ++s) all << s;
    // Four two-line findings and 51 one-line ones fill 59 lines: the last,
    // of three lines, starts on the page's last line.
    QStringList filling;
    const QString words = QStringLiteral("one two six ten ").repeated(20);
    for (int s = 0; s < 56; ++s) filling << (s < 4 ? words.left(200) : s < 55 ? words.left(100) : words.left(300));
    const struct Case {
        const char* name;
        QStringList texts;
        QList<int> marked;
    } cases[] = {{"no findings", texts, {}}, {"every finding", texts, all}, {"a full page", filling, all}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports::ExpertReportInput in;
        in.findings = expert::Findings(c.texts);
        for (int s : c.marked) in.findings.applies[s] = true;
        in.analysisPeriod = QStringLiteral("01/02/2024 To 03/04/2024");
        in.identity = identity(0);
        in.path = dir.filePath(QStringLiteral("expert-%1.pdf").arg(&c - cases));
        in.reportDate = pinnedDate();
        QString error;
        ASSERT_TRUE(reports::writeExpertReport(in, &error, false)) << error.toStdString();
        const QStringList stray = strayWords(in.path, {{50, kLeft, kRight}, {160, kLeft, kRight}, {810, kLeft, kRight}});
        EXPECT_TRUE(stray.isEmpty()) << stray.join(QLatin1Char('\n')).toStdString();
    }
}
