/*
 * Builds the Expert Analysis PDF by wrapping the findings' body in a ReportFrame. The frame is set
 * up from the input, with its page count taken from the findings and run status, and begun. The
 * body drawer then calls pageStart and pageEnd around each page it draws.
 */
#include "reports/expertreport.h"

namespace reports {

bool writeExpertReport(const ExpertReportInput& in, QString* error, bool openInViewer) {
    FrameSetup setup;
    setup.kind = ReportKind::Expert;
    setup.path = in.path;
    setup.programFolder = in.programFolder;
    setup.identity = in.identity;
    setup.reportDate = in.reportDate;
    setup.pageCount = expert::expertReportPageCount(in.findings, in.status);
    setup.analysisPeriod = in.analysisPeriod;
    setup.progress = in.progress;
    ReportFrame frame(setup);
    if (!frame.begin()) {
        if (error) *error = frame.error();
        return false;
    }
    expert::ReportFrame pages;
    // Tells the body drawer whether the frame has failed so far.
    pages.pageStart = [&](int, int) {
        frame.header();
        frame.check(frame.pdf().PDFSetFont(0, 12, 2));
        frame.footer(); // leaves Helvetica 9, black, for the body
        return !frame.failed();
    };
    pages.pageEnd = [&](int, int) {
        // The last page is left open for finish() to end. Earlier pages are ended and the next is
        // opened, which advances the footer's page number.
        if (!frame.isLastPage()) frame.nextPage();
        return !frame.failed();
    };
    // The body's own result is recorded as well, so a false return makes finish() refuse the
    // document even when every frame call succeeded.
    frame.check(expert::drawExpertReportBody(frame.pdf(), in.findings, in.status, pages));
    const bool ok = frame.finish(openInViewer);
    if (!ok && error) *error = frame.error();
    return ok;
}

} // namespace reports
