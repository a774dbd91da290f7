/*
 * Counts the event kinds, works out the summary percentages and the stacked bar's heights, and
 * draws the event report PDF through a ReportFrame. writeEventReport clamps the shown rows to the
 * table, sizes the page count from them, begins the frame and runs EventReport. Its run loop draws
 * header, frame, footer and grid on every page, adds the summary table and bar on the first page
 * only, then up to 64 event rows per page. The frame's finish is called whether or not begin
 * succeeded, and its error text is what the caller gets on failure.
 */
#include "reports/eventreport.h"

#include <algorithm>
#include <cmath>

#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/device.h"
#include "logdata/eventcodes.h"
#include "reports/eventfiles.h"

namespace reports {

namespace {
QString dict(int k) { return core::dictionary().text(k); }

// Matches the grid: 64 row slots at y 168 to 798, below the header line at 160 and inside the
// frame from 150 to 800.
constexpr int kRowsPerPage = 64;
// kBarHeight is kBarBottom minus kBarTop.
constexpr double kBarTop = 250, kBarBottom = 800, kBarHeight = 550;

// Fill colours (&HBBGGRR) of the kinds.
constexpr int kYellow = 65535, kRed = 255, kOrange = 33023, kLightBlue = 16749092, kBlue = 16711680, kBlack = 0,
              kWhite = 16777215, kGrey = 12632256;

// caption is a dictionary entry, with -1 leaving the row blank; fill and text are colours; total
// marks the row that prints 100 instead of a computed percentage.
struct SummaryRow {
    int caption;
    int64_t count;
    int fill, text;
    bool total = false;
};
} // namespace

// Only whole codes from 1 to 255 count, and the 0x7F mask drops the top bit, so 129 counts as a
// power outage and 160 as a surge. A masked value that is not one of the seven listed bits, such
// as 3, counts as no kind.
EventCounts countEvents(const core::DataTable& ts, int rows) {
    EventCounts c;
    const int n = std::min(rows, eventRows(ts));
    for (int i = 0; i < n; ++i) {
        const double code = ts[core::ts::Code][i];
        if (code != std::floor(code) || code < 1 || code > 255) continue;
        switch (int(code) & 0x7F) {
        case 1: ++c.powerOff; break;
        case 2: ++c.uvCutoff; break;
        case 4: ++c.uvRecord; break;
        case 8: ++c.ovRecord; break;
        case 16: ++c.ovCutoff; break;
        case 32: ++c.surge; break;
        case 64: ++c.overload; break;
        default: break;
        }
    }
    return c;
}

// 0 events still give one page (the summary page); 64 give 1, 65 give 2.
int eventReportPages(int events) { return events <= 0 ? 1 : (events - 1) / kRowsPerPage + 1; }

static int64_t total(const EventCounts& c) {
    return int64_t(c.surge) + c.ovCutoff + c.ovRecord + c.uvRecord + c.uvCutoff + c.powerOff + c.overload;
}

// With a zero total the count is divided by 1, so its percentage is count times 100, then clamped
// into the short range. Example: 3 of 7 is 42.857 and prints 43.
int eventPercent(int64_t count, int64_t t) {
    const double d = t == 0 ? 1.0 : double(t);
    const double p = core::roundHalfEven(double(count) / d * 100.0);
    return int(std::clamp(p, -32768.0, 32767.0));
}

// Overload is not one of the six segments, but it is part of the total, so its share falls into
// closing. Example: one surge and one overload give t = 2, a surge height of 50% of 550 = 275, and
// closing = 800 - 250 - 275 = 275.
BarSegments eventBarSegments(const EventCounts& c) {
    BarSegments b;
    const int64_t t = total(c);
    // No events: the default segments are returned unchanged.
    if (t <= 0) return b;
    const int64_t kinds[6] = {c.surge, c.ovCutoff, c.ovRecord, c.uvRecord, c.uvCutoff, c.powerOff};
    double y = kBarTop;
    for (int k = 0; k < 6; ++k) {
        if (kinds[k] <= 0) continue;
        const double h = core::roundHalfEven(eventPercent(kinds[k], t) / 100.0 * kBarHeight);
        // Clamped to the frame: a segment never reaches below its bottom.
        b.heights[k] = std::clamp(h, 0.0, kBarBottom - y);
        y += b.heights[k];
    }
    b.closing = kBarBottom - y;
    return b;
}

namespace {

class EventReport {
public:
    // Holds references only: the input and the frame must outlive the report, as they do inside
    // writeEventReport.
    EventReport(const EventReportInput& in, ReportFrame& f) : in_(in), f_(f), p_(f.pdf()) {}

    void run(int events, const EventCounts& counts) {
        counts_ = counts;
        for (;;) {
            // The page number is read before drawing, so only page 1 gets the summary.
            const bool first = f_.page() == 1;
            f_.header();
            eventFrame(first);
            f_.footer();
            grid(first);
            if (first) {
                summary();
                bar();
                f_.check(p_.PDFSetTextColor(0));
                // This matches the page count: no rows shown means eventReportPages(0), a single
                // page.
                if (in_.rowsShown <= 0) return; // no events shown: the summary page alone
            }
            rows(events);
            // Ends on the page count the frame was set up with; rows() takes its slice from the
            // same page number.
            if (f_.isLastPage()) return;
            f_.nextPage();
        }
    }

private:
    // Outline style for the event frame, the summary frame and the bar's outline; bar() sets it
    // again because summary() leaves fill on and the draw colour changed.
    void frameStyle() {
        p_.PDFSetFill(false);
        f_.check(p_.PDFSetDrawColor(kWhite));
        f_.check(p_.PDFSetLineColor(0));
        p_.PDFSetLineStyle(0);
        p_.PDFSetLineWidth(1.25);
        p_.PDFSetDrawMode(2);
    }

    bool secondFamily() const { return in_.identity.deviceModel == 1; }

    void eventFrame(bool first) {
        const double W = f_.pageWidth();
        frameStyle();
        f_.check(p_.PDFDrawRectangle(15, 150, 340, 650));
        // The summary frame's height fits its rows at 10 points each: 5 rows end at 210 for the
        // second family, 8 rows at 240 otherwise.
        if (first) f_.check(p_.PDFDrawRectangle(375, 150, W - 405, secondFamily() ? 60 : 90));
    }

    void text(const QString& s, double x, double y) { f_.check(p_.PDFTextOut(s, x, y)); }

    void grid(bool first) {
        const double W = f_.pageWidth();
        p_.PDFSetLineWidth(0.7);
        p_.PDFSetLineStyle(0);
        f_.check(p_.PDFSetLineColor(kGrey));
        f_.check(p_.PDFSetFont(0, 9, 0));
        f_.check(p_.PDFDrawLine(15.5, 160, 354.5, 160));
        p_.PDFSetLineStyle(1);
        // 63 dotted lines at 170 to 790 split the 64 row slots under the solid header line.
        for (int i = 1; i <= 63; ++i) f_.check(p_.PDFDrawLine(15.5, 160 + 10 * i, 354.5, 160 + 10 * i));
        if (first) {
            p_.PDFSetLineStyle(0);
            f_.check(p_.PDFDrawLine(375.5, 160, W - 30.5, 160));
            p_.PDFSetLineStyle(1);
            // The last line is drawn solid, setting the total row apart from the kind rows.
            const int m = secondFamily() ? 4 : 7;
            for (int i = 1; i <= m; ++i) {
                if (i == m) p_.PDFSetLineStyle(0);
                f_.check(p_.PDFDrawLine(375.5, 160 + 10 * i, W - 30.5, 160 + 10 * i));
            }
        }
        p_.PDFSetLineStyle(0);
        f_.check(p_.PDFSetLineColor(0));
        // The dividers split date, time, name and value, the columns whose texts start at x 26,
        // 86, 146 and 302.
        for (double x : {75.0, 135.0, 292.0}) f_.check(p_.PDFDrawLine(x, 150, x, 800));
        f_.check(p_.PDFSetTextColor(0));
        text(dict(55), 26, 158);
        text(dict(56), 86, 158);
        text(dict(57), 146, 158);
        text(dict(58), 302, 158);
    }

    QList<SummaryRow> summaryRows() const {
        const EventCounts& c = counts_;
        const int64_t t = total(c);
        if (secondFamily())
            return {{59, c.surge, kYellow, kBlack},
                    {61, c.ovRecord, kOrange, kBlack},
                    {62, c.uvRecord, kLightBlue, kWhite},
                    {64, c.powerOff, kBlack, kWhite},
                    {66, t, kGrey, kBlack, true}};
        QList<SummaryRow> rows = {{59, c.surge, kYellow, kBlack},      {60, c.ovCutoff, kRed, kBlack},
                                  {61, c.ovRecord, kOrange, kBlack},   {62, c.uvRecord, kLightBlue, kWhite},
                                  {63, c.uvCutoff, kBlue, kWhite},     {64, c.powerOff, kBlack, kWhite},
                                  {65, c.overload, kWhite, kBlack},    {66, t, kGrey, kBlack, true}};
        // Without an overload counter the row stays blank (its count still
        // enters the total and the bar).
        if (!link::versionAtOrAbove(in_.identity.firmwareVersion, QStringLiteral("1.GB0"))) rows[6].caption = -1;
        return rows;
    }

    void summary() {
        const bool second = secondFamily();
        const QList<SummaryRow> rows = summaryRows();
        const int64_t t = total(counts_);
        // Same bottoms as the summary frame drawn in eventFrame.
        const double bottom = second ? 210 : 240;
        f_.check(p_.PDFDrawLine(485, 150, 485, bottom));
        f_.check(p_.PDFDrawLine(540, 150, 540, bottom));
        text(dict(57), 380, 158);
        for (int k = 0; k < rows.size(); ++k)
            if (rows[k].caption >= 0) text(dict(rows[k].caption), 380, 168 + 10 * k);
        text(dict(67), 490, 158);
        text(QStringLiteral("%"), 545, 158);
        for (int k = 0; k < rows.size(); ++k)
            if (rows[k].caption >= 0) text(QString::number(rows[k].count), 490, 168 + 10 * k);
        f_.check(p_.PDFSetDrawColor(kYellow));
        f_.check(p_.PDFSetTextColor(0));
        p_.PDFSetAlignement(0);
        p_.PDFSetBorder(0);
        p_.PDFSetFill(true);
        for (int k = 0; k < rows.size(); ++k) {
            const SummaryRow& r = rows[k];
            if (r.caption < 0) continue;
            // Each row's fill colour goes through the draw colour, with fill on, before its cell
            // is drawn.
            f_.check(p_.PDFSetDrawColor(r.fill));
            f_.check(p_.PDFSetTextColor(r.text));
            // The total row prints 100 even when the other percentages round to a different sum or
            // the total is 0.
            const QString pct = r.total ? QStringLiteral("100") : QString::number(eventPercent(r.count, t));
            f_.check(p_.PDFCell(pct, 543.5, 160.5 + 10 * k, 23.5, 9));
        }
    }

    void bar() {
        const double W = f_.pageWidth();
        frameStyle();
        f_.check(p_.PDFDrawRectangle(485, kBarTop, W - 515, kBarHeight));
        // Without events only the empty outline is drawn.
        if (total(counts_) <= 0) return;
        const BarSegments b = eventBarSegments(counts_);
        const int colours[6] = {kYellow, kRed, kOrange, kLightBlue, kBlue, kBlack};
        double y = kBarTop;
        for (int k = 0; k < 6; ++k) {
            if (b.heights[k] <= 0) continue;
            f_.check(p_.PDFSetDrawColor(colours[k]));
            f_.check(p_.PDFDrawRectangle(485, y, W - 515, b.heights[k]));
            y += b.heights[k];
        }
        if (b.closing > 0) {
            // Closing holds the overload share plus any rounding remainder; it is white when there
            // are overloads and black, the power-outage colour, otherwise.
            f_.check(p_.PDFSetDrawColor(counts_.overload > 0 ? kWhite : kBlack));
            f_.check(p_.PDFDrawRectangle(485, y, W - 515, b.closing));
        }
    }

    void rows(int events) {
        // Page 2 shows indices 64 to 127, cut short at the last event.
        const int first = (f_.page() - 1) * kRowsPerPage;
        const int last = std::min(events, first + kRowsPerPage);
        for (int i = first; i < last; ++i) {
            const double y = 158 + 10 * (i - first + 1);
            const double code = in_.ts[core::ts::Code][i];
            text(eventDateText(in_.ts, i), 26, y);
            text(eventTimeText(in_.ts, i), 86, y);
            text(logdata::pqString(code), 146, y);
            QString value;
            if (eventHasValue(code)) {
                value = core::formatGeneral(in_.ts[core::ts::Value][i]);
                // A two-character value gets two leading spaces, so "42" prints as "  42".
                if (value.size() == 2) value.prepend(QStringLiteral("  "));
            }
            text(value, 312, y);
        }
    }

    const EventReportInput& in_;
    ReportFrame& f_;
    pdf::qdrPDF& p_;
    EventCounts counts_;
};

} // namespace

bool writeEventReport(const EventReportInput& in, QString* error, bool openInViewer) {
    // Never negative and never past the table's rows, so rows() and countEvents index only
    // existing rows.
    const int events = std::max(0, std::min(in.rowsShown, eventRows(in.ts)));
    FrameSetup setup;
    setup.kind = ReportKind::Event;
    setup.path = in.path;
    setup.programFolder = in.programFolder;
    setup.identity = in.identity;
    setup.reportDate = in.reportDate;
    setup.pageCount = eventReportPages(events);
    setup.progress = in.progress;
    ReportFrame frame(setup);
    if (frame.begin()) {
        EventReport report(in, frame);
        // Either counts the shown rows or takes the counts the caller supplied.
        report.run(events, in.countShownEvents ? countEvents(in.ts, events) : in.counts);
    }
    // The viewer opens only when asked for and when event rows were shown.
    const bool ok = frame.finish(openInViewer && in.rowsShown > 0);
    if (!ok && error) *error = frame.error();
    return ok;
}

} // namespace reports
