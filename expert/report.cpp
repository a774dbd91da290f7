#include "expert/report.h"

#include <algorithm>

#include "core/cp1252.h"
#include "core/numfmt.h"
#include "pdf/qdrpdf.h"

namespace expert {

namespace {

constexpr int kLineChars = 130;
constexpr int kLinesPerPage = 60;
constexpr double kX = 15, kCaution1Y = 175, kCaution2Y = 185, kFirstLineY = 195, kLineStep = 10;
// The body's type size, and the right end of the frame's rules: the page
// width less this.
constexpr int kBodySize = 9;
constexpr double kRightMargin = 30;
const QString kIndent = QStringLiteral("      ");

// The highest 1-based position from a down to b holding a blank, or b - 1.
int lastBlank(const QString& t, int a, int b) {
    for (int pos = a; pos >= b; --pos)
        if (pos - 1 < t.size() && t[pos - 1] == QLatin1Char(' ')) return pos;
    return b - 1;
}

QString prefix(int number) { return core::formatNumber(number, u"00") + QStringLiteral(". "); }

int estimateLines(const Findings& f, RunStatus status) {
    int est = 0;
    for (int s : f.markedSlots()) est += int(f.texts.value(s).size()) / kLineChars + 1;
    if (status == RunStatus::Stopped && est > 0) est += 1; // the closing note
    return est;
}

} // namespace

QStringList wrapFinding(int number, const QString& t) {
    const int len = int(t.size());
    if (len <= kLineChars) return {prefix(number) + t};
    if (len <= 2 * kLineChars) {
        const int p = lastBlank(t, kLineChars, 1);
        return {prefix(number) + t.left(p), kIndent + t.mid(p)};
    }
    const int q = lastBlank(t, 2 * kLineChars, kLineChars);
    const int p = lastBlank(t, kLineChars, 1);
    return {prefix(number) + t.left(p), kIndent + t.mid(p, q - p), kIndent + t.mid(q)};
}

int expertReportPageCount(const Findings& f, RunStatus status) { return int(expertReportLayout(f, status).size()); }

QList<ReportPage> expertReportLayout(const Findings& f, RunStatus status) {
    // The estimate's pages at least; more when findings kept whole need them.
    const int est = estimateLines(f, status);
    const int estimatedPages = std::max(1, est / kLinesPerPage + (est % kLinesPerPage > 0 ? 1 : 0));
    const QList<int> slotList = f.markedSlots();
    QList<ReportPage> pages;
    int number = 0;
    qsizetype cursor = 0; // index into slotList
    bool noteDone = false;
    while (pages.size() < estimatedPages || cursor < slotList.size() || (status == RunStatus::Stopped && !noteDone)) {
        const int page = int(pages.size()) + 1;
        ReportPage lines;
        lines.append({kX, kCaution1Y, kCaution1});
        lines.append({kX, kCaution2Y, kCaution2});
        int lineCounter = 0;
        const auto put = [&](const QString& text) {
            ++lineCounter;
            lines.append({kX, kFirstLineY + kLineStep * lineCounter, text});
        };
        // A finding that would run past the page's last line (onto the
        // footer's rule and text) starts the next page.
        while (cursor < slotList.size()) {
            const QStringList wrapped = wrapFinding(number + 1, f.texts.value(slotList[cursor]));
            if (lineCounter > 0 && lineCounter + wrapped.size() > kLinesPerPage) break;
            ++cursor;
            ++number;
            for (const QString& l : wrapped) put(l);
        }
        if (number == 0 && page == 1) {
            put(prefix(0) + (status == RunStatus::Stopped ? kCouldNotRun : kNoFindings));
            noteDone = true;
        } else if (status == RunStatus::Stopped && !noteDone && cursor >= slotList.size() &&
                   lineCounter < kLinesPerPage) {
            put(kIndent + kIncomplete);
            noteDone = true;
        }
        pages.append(lines);
    }
    return pages;
}

namespace {

// The largest whole point size, at most the body's, at which every one of
// the lines fits between x and the right end of the frame's rules.
int fittingSize(pdf::qdrPDF& pdf, const QStringList& lines, double x) {
    const double room = pdf.PDFGetPageWidth() - kRightMargin - x;
    int size = kBodySize;
    for (; size > 1; --size) {
        bool fits = true;
        for (const QString& l : lines) {
            const std::optional<double> w = pdf.PDFGetStringWidth(core::toCp1252(l), QString(), size);
            if (w && *w > room) fits = false;
        }
        if (fits) break;
    }
    return size;
}

} // namespace

bool drawExpertReportBody(pdf::qdrPDF& pdf, const Findings& f, RunStatus status, const ReportFrame& frame) {
    const QList<ReportPage> pages = expertReportLayout(f, status);
    const int count = int(pages.size());
    // Text stays inside the frame's rules: a line that would run past them
    // is set a whole point smaller at a time until it fits (the two caution
    // lines together, so the paragraph keeps one size). In English only the
    // first caution line needs it.
    const int cautionSize = fittingSize(pdf, {kCaution1, kCaution2}, kX);
    for (int i = 0; i < count; ++i) {
        if (frame.pageStart && !frame.pageStart(i + 1, count)) return false;
        for (const ReportLine& l : pages[i]) {
            const bool caution = l.y == kCaution1Y || l.y == kCaution2Y;
            const int size = caution ? cautionSize : fittingSize(pdf, {l.text}, l.x);
            if (size != kBodySize && !pdf.PDFSetFont(0, size, 0)) return false;
            if (!pdf.PDFTextOut(l.text, l.x, l.y)) return false;
            if (size != kBodySize && !pdf.PDFSetFont(0, kBodySize, 0)) return false;
        }
        if (frame.pageEnd && !frame.pageEnd(i + 1, count)) return false;
    }
    return true;
}

} // namespace expert
