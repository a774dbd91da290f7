#pragma once
// The body of the Expert Analysis report: two caution lines on every page,
// the marked findings numbered 01, 02, ... and wrapped by character count,
// at most 60 finding lines to a page (a finding is never split, and one that
// would pass the 60th line starts the next page, clear of the footer), and
// the line printed when there is no finding or when the analysis could not
// run. A line wider than the frame is set a point smaller at a time until it
// fits (drawExpertReportBody). The page frame (header with the
// analysis period, footer with the page count, page change and end of the
// document) is drawn by a caller-given frame; this body only prints text.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "expert/rules.h"

namespace pdf {
class qdrPDF;
}

namespace expert {

inline const QString kCaution1 = QStringLiteral(
    "Before taking any of the recommended actions, verify that "
    "logged events are associated with connected equipment problems/malfunctions.");
inline const QString kCaution2 = QStringLiteral(
    "In some cases, it may be necessary to take the recommended "
    "course of action to prevent future equipment malfunction or damage.");
inline const QString kNoFindings = QStringLiteral(
    "Analysis of the acquired data shows no indication of improper connected "
    "equipment operation or power quality concerns.");
// In place of the no-findings line when a rule set ran out of data.
inline const QString kCouldNotRun = QStringLiteral(
    "The analysis could not be run: the loaded data hold too few records or samples, or could not be read.");
// After the findings when a rule set stopped part way.
inline const QString kIncomplete = QStringLiteral(
    "The analysis could not be completed: the loaded data hold too few records or samples for the remaining rules.");

struct ReportLine {
    double x = 15, y = 0;
    QString text;
};
using ReportPage = QList<ReportLine>;

// The lines of a finding of number `number` (prefix "01. " and so on), wrapped
// at blanks within 130 and 260 characters.
QStringList wrapFinding(int number, const QString& text);
// Pages the report will have: the line estimate of the marked findings / 60,
// at least 1, or more when the findings kept whole need them.
int expertReportPageCount(const Findings& f, RunStatus status);
// Every page's body lines, in print order.
QList<ReportPage> expertReportLayout(const Findings& f, RunStatus status);

// The frame: pageStart draws a page's header and footer and leaves
// Helvetica 9 black set; pageEnd ends the page (after the last page: ends the
// document). Either returns false to stop the report.
struct ReportFrame {
    std::function<bool(int page, int pageCount)> pageStart;
    std::function<bool(int page, int pageCount)> pageEnd;
};

// Prints the body through the frame. False when the frame or a write failed.
bool drawExpertReportBody(pdf::qdrPDF& pdf, const Findings& f, RunStatus status, const ReportFrame& frame);

} // namespace expert
