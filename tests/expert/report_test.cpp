// The report body: wrapping, numbering, pages, the no-findings and
// could-not-run lines, and a written PDF read back.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "expert/report.h"
#include "pdf/qdrpdf.h"

using namespace expert;

namespace {

// A text of `len` characters: 'x' everywhere except blanks at the given
// 1-based positions.
QString textWith(int len, std::initializer_list<int> blanks) {
    QString t(len, QLatin1Char('x'));
    // Positions are 1-based: textWith(131, {100, 120}) puts blanks at indices 99 and 119.
    for (int p : blanks) t[p - 1] = QLatin1Char(' ');
    return t;
}

// Sets each listed slot's text and its applies flag; a slot listed twice keeps its last text.
Findings marked(std::initializer_list<std::pair<int, QString>> slotTexts) {
    Findings f;
    for (const auto& [slot, text] : slotTexts) {
        f.texts[slot] = text;
        f.applies[slot] = true;
    }
    return f;
}

// Keeps only the texts, in page order, so a comparison ignores the y positions.
QStringList texts(const ReportPage& page) {
    QStringList out;
    for (const ReportLine& l : page) out << l.text;
    return out;
}

} // namespace

TEST(ExpertReport, Wrapping) {
    const QString six = QStringLiteral("      ");
    struct Case {
        const char* name;
        QString text;
        QStringList want;
    };
    // Blanks at 100 and 120 both lie within 130, and the later one wins. The first line is "07. "
    // plus characters 1 to 120, ending on that blank, and the second holds the last 11 behind a
    // six-blank indent.
    const QString t131 = textWith(131, {100, 120});
    // With its only blank at 150, nothing but the number fits the first line, and all 200
    // characters go to the second.
    const QString t200 = textWith(200, {150});
    const QString t300 = textWith(300, {50, 100});
    // A blank at exactly 130 still counts, so the first line takes all 130 characters. The second
    // line finds no blank and is left with its indent alone.
    const QString t270 = textWith(270, {130});
    const QString t400 = textWith(400, {120, 250, 380});
    const Case cases[] = {
        {"130 characters", textWith(130, {5}), {QStringLiteral("07. ") + textWith(130, {5})}},
        {"131: at the last blank within 130", t131, {QStringLiteral("07. ") + t131.left(120), six + t131.mid(120)}},
        {"no blank in the first 130", t200, {QStringLiteral("07. "), six + t200}},
        {"no blank from 130 to 260", t300, {QStringLiteral("07. ") + t300.left(100), six + t300.mid(100, 29),
                                             six + t300.mid(129)}},
        {"only blank at 130", t270, {QStringLiteral("07. ") + t270.left(130), six, six + t270.mid(130)}},
        {"three lines, the third unbounded", t400, {QStringLiteral("07. ") + t400.left(120),
                                                    six + t400.mid(120, 130), six + t400.mid(250)}},
    };
    // Each expected list compares whole lines, number and indent included.
    for (const Case& c : cases) EXPECT_EQ(wrapFinding(7, c.text), c.want) << c.name;
    // Numbers are two digits: 7 prints as "07. " and 12 as "12. ".
    EXPECT_TRUE(wrapFinding(12, QStringLiteral("abc"))[0].startsWith(QStringLiteral("12. ")));
}

TEST(ExpertReport, NoFindingsAndCouldNotRun) {
    Findings none;
    // Without findings, both statuses give one page of two caution lines and one line numbered 00,
    // whose text tells a finished run from a stopped one.
    for (RunStatus st : {RunStatus::Complete, RunStatus::Stopped}) {
        const QList<ReportPage> pages = expertReportLayout(none, st);
        ASSERT_EQ(pages.size(), 1);
        ASSERT_EQ(pages[0].size(), 3);
        EXPECT_EQ(pages[0][0].text, kCaution1);
        EXPECT_EQ(pages[0][0].y, 175);
        EXPECT_EQ(pages[0][1].text, kCaution2);
        EXPECT_EQ(pages[0][1].y, 185);
        // Lines step 10 apart, but the first finding line sits 20 below the second caution.
        EXPECT_EQ(pages[0][2].y, 205);
        EXPECT_EQ(pages[0][2].text, QStringLiteral("00. ") + (st == RunStatus::Complete ? kNoFindings : kCouldNotRun));
    }
    // Findings from the part that ran, then the note.
    const QList<ReportPage> part = expertReportLayout(marked({{3, QStringLiteral("Three.")}}), RunStatus::Stopped);
    // mid(2) drops the two caution lines. Slot 3 prints as 01 because numbers count printed
    // findings, not slots, and the incomplete note follows with the continuation indent and no
    // number.
    EXPECT_EQ(texts(part[0]).mid(2),
              QStringList({QStringLiteral("01. Three."), QStringLiteral("      ") + kIncomplete}));
}

TEST(ExpertReport, NumberedInSlotOrderAcrossPages) {
    // 25 findings of three lines: 20 fill page 1 (60 lines), page 2 goes on at 21.
    Findings f;
    for (int s = 0; s < 25; ++s) {
        // Slots start at 10, yet numbering starts at 01. Each text breaks at its blanks at 100 and
        // 200 into three lines, and the appended index keeps the texts distinct.
        f.texts[s + 10] = textWith(265, {100, 200}) + QString::number(s);
        f.applies[s + 10] = true;
    }
    ASSERT_EQ(expertReportPageCount(f, RunStatus::Complete), 2);
    const QList<ReportPage> pages = expertReportLayout(f, RunStatus::Complete);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].size(), 2 + 60);
    EXPECT_EQ(pages[0].last().y, 795);
    EXPECT_TRUE(pages[1][2].text.startsWith(QStringLiteral("21. ")));
    EXPECT_EQ(pages[1][2].y, 205);
    // Page 2 also begins with two leading lines. Findings 21 to 25 take three lines each from
    // index 2, so finding 25 starts at 2 + 3 × 4 = 14.
    EXPECT_TRUE(pages[1][2 + 3 * 4].text.startsWith(QStringLiteral("25. ")));
    EXPECT_EQ(pages[1].size(), 2 + 15);

    // Three texts of exactly 130 characters estimate six lines but print three.
    const Findings h = marked({{1, textWith(130, {})}, {2, textWith(130, {})}, {3, textWith(130, {})}});
    // Page count and layout follow the printed lines, not the estimate: the two leading lines plus
    // one line per 130-character text.
    EXPECT_EQ(expertReportPageCount(h, RunStatus::Complete), 1);
    EXPECT_EQ(expertReportLayout(h, RunStatus::Complete)[0].size(), 5);
}

TEST(ExpertReport, AFindingThatWouldPassTheLastLineStartsTheNextPage) {
    // 59 lines of one-line findings are impossible with 56 slots, so use
    // two-line texts: 29 of them fill 58 lines, a one-line one takes 59, and a
    // three-line one would end on 62 (y 815, on the footer's rule and text):
    // it starts page 2 whole.
    Findings f;
    for (int s = 0; s < 29; ++s) {
        f.texts[s] = textWith(200, {100});
        f.applies[s] = true;
    }
    f.texts[29] = QStringLiteral("one");
    f.applies[29] = true;
    f.texts[30] = textWith(300, {100, 200});
    f.applies[30] = true;
    f.texts[31] = QStringLiteral("next page");
    f.applies[31] = true;
    const QList<ReportPage> pages = expertReportLayout(f, RunStatus::Complete);
    ASSERT_EQ(pages.size(), 2); // estimate 29 x 2 + 1 + 3 + 1 = 63 lines
    EXPECT_EQ(pages[0].last().y, 785);
    EXPECT_EQ(pages[0].last().text, QStringLiteral("30. one"));
    // After the two leading lines, page 2 holds finding 31's three lines and finding 32's one, so
    // index 5 is the last.
    ASSERT_EQ(pages[1].size(), 2 + 4);
    EXPECT_TRUE(pages[1][2].text.startsWith(QStringLiteral("31. ")));
    EXPECT_EQ(pages[1][2].y, 205);
    EXPECT_EQ(pages[1][5].text, QStringLiteral("32. next page"));
    EXPECT_EQ(expertReportPageCount(f, RunStatus::Complete), 2);

    // When findings kept whole need more pages than the estimate, the report
    // has them: 29 two-line findings, 20 three-line ones and one more
    // two-line one estimate 120 lines (2 pages), but page 1 ends at 58 lines,
    // page 2 holds the 20 three-line ones and page 3 the last.
    Findings g;
    for (int s = 0; s < 50; ++s) {
        // Slots 29 to 48 get three-line texts and the rest two-line ones. Page 1 takes 29 × 2 = 58
        // lines, page 2 exactly 20 × 3 = 60, and page 3 slot 49.
        g.texts[s] = s >= 29 && s < 49 ? textWith(300, {100, 200}) : textWith(200, {100});
        g.applies[s] = true;
    }
    const QList<ReportPage> many = expertReportLayout(g, RunStatus::Complete);
    ASSERT_EQ(many.size(), 3);
    int printed = 0;
    for (const ReportPage& p : many) {
        // Each page's size, less its two leading lines, is its count of finding lines.
        printed += int(p.size()) - 2;
        EXPECT_LE(p.last().y, 795);
    }
    // 30 two-line and 20 three-line findings make 120 lines, so moving findings to a new page
    // drops or splits none.
    EXPECT_EQ(printed, 30 * 2 + 20 * 3);
    // Slot 49 is the 50th finding and the first on page 3.
    EXPECT_TRUE(many[2][2].text.startsWith(QStringLiteral("50. ")));
    // The page count must follow the kept-whole layout, not the two pages the 120-line estimate
    // gives.
    EXPECT_EQ(expertReportPageCount(g, RunStatus::Complete), int(many.size()));
}

TEST(ExpertReport, WrittenPdfHoldsEveryLineOnItsPage) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("expert.pdf"));
    pdf::qdrPDF w;
    w.PDFFileName(file);
    ASSERT_TRUE(w.PDFLoadAfm(QStringLiteral(ZB_BIN_DIR "/Fonts")));
    w.PDFSetLayoutMode(3);
    w.PDFFormatPage(0);
    w.PDFOrientation(1);
    w.PDFSetUnit(0);
    ASSERT_TRUE(w.PDFBeginDoc());
    Findings f;
    // Only even slots apply, giving 28 findings. Each text, "Finding of slot N " plus 150
    // characters, has its last blank within 130 at character 98 or 99, so it takes two lines. That
    // makes 56 lines, which fit one page, as the pageStart calls confirm.
    for (int s = 0; s < 56; ++s) {
        f.texts[s] = QStringLiteral("Finding of slot %1 ").arg(s) + textWith(150, {40, 80, 120}).replace(QLatin1Char('x'), QLatin1Char('z'));
        f.applies[s] = s % 2 == 0;
    }
    QList<int> started;
    ReportFrame frame;
    // Writes the page footer at y 830, below the last finding line at 795, and returns whether the
    // text went out.
    frame.pageStart = [&](int page, int count) {
        started << page;
        w.PDFSetFont(0, 9, 0);
        return w.PDFTextOut(QStringLiteral("Page %1 of %2").arg(page).arg(count), 15, 830);
    };
    frame.pageEnd = [&](int page, int count) {
        // A page before the last is closed and followed by a new one. The last page also ends the
        // document, so the file is complete before pdftotext reads it.
        if (page < count) return w.PDFEndPage() && w.PDFNewPage();
        return w.PDFEndPage() && w.PDFEndDoc();
    };
    ASSERT_TRUE(drawExpertReportBody(w, f, RunStatus::Complete, frame)) << w.lastError().toStdString();
    EXPECT_EQ(started, QList<int>({1}));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(-1));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    // Slot 0 prints as 01 and slot 54 as 28, since odd slots are skipped.
    EXPECT_TRUE(out.contains(QStringLiteral("01. Finding of slot 0 "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("28. Finding of slot 54 ")));
    EXPECT_TRUE(out.contains(QStringLiteral("Page 1 of 1")));
    EXPECT_TRUE(out.contains(QStringLiteral("Before taking any of the recommended actions")));
}
