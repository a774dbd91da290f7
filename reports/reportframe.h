#pragma once
// The page frame that both PDF reports share (the event report and the
// Expert Analysis report): the writer's set-up, the header block at the top
// of every page (rules, title picture, caption, identity lines), the footer
// (rule, maker, web link, "p of n"), the change of page and the end of the
// document. The body between header and footer belongs to each report.
//
// Use, per report:
//   reports::ReportFrame f(setup);            // kind, file, identity, date, n
//   if (!f.begin()) -> f.error()              // writer set up, page 1 open
//   for each page: f.header(); <body part 1>; f.footer(); <body part 2>;
//                  if (!f.isLastPage()) f.nextPage();
//   f.finish(open)                            // ends the document; may open it
// Every drawing call's failure is remembered; finish() then refuses the
// document and nothing replaces an existing file (the writer writes through
// a temporary file). Coordinates are points, x from the left edge and y down
// from the top edge; a text's (x, y) is the left end of its baseline.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "pdf/qdrpdf.h"

namespace reports {

enum class ReportKind { Event, Expert };

// What the header shows of the unit.
struct ReportIdentity {
    QString userId;
    QString firmwareVersion;
    QString chipId;
    int voltageRating = 0; // 120 or 240; anything else gives no voltage class
    int deviceModel = 0;   // 1 the second family, else the first
};

struct FrameSetup {
    ReportKind kind = ReportKind::Event;
    QString path;            // the file chosen in the save dialog
    QString programFolder;   // holds Fonts/; empty: core::programFolder()
    ReportIdentity identity;
    QDateTime reportDate;    // invalid: now
    int pageCount = 1;       // n, from the body (at least one page is drawn)
    QString analysisPeriod;  // the Expert Analysis period line
    // The Save button's progress state: true at the start, false at the end
    // on every path (may be empty).
    std::function<void(bool busy)> progress;
};

// The maker line and the web link of the footer.
inline constexpr const char* kMakerLine = "Zarn Brontil";
inline constexpr const char* kMakerSite = "www.zarnbrontil.example";
inline constexpr const char* kMakerUrl = "https://www.zarnbrontil.example/";

class ReportFrame {
public:
    explicit ReportFrame(FrameSetup setup);
    ~ReportFrame();
    ReportFrame(const ReportFrame&) = delete;
    ReportFrame& operator=(const ReportFrame&) = delete;

    // Sets the writer up (title, file, fonts, layout, A4 portrait, points)
    // and opens page 1. False with error() when the file or the fonts are
    // not there.
    bool begin();
    pdf::qdrPDF& pdf() { return *pdf_; }
    double pageWidth() const { return width_; } // W: 595 on A4 portrait
    int page() const { return page_; }
    int pageCount() const { return setup_.pageCount; }
    bool isLastPage() const { return page_ >= setup_.pageCount; }

    // The header block of the current page; leaves black text and solid black
    // lines 1.25 wide set (and, for the event report of the second family,
    // Helvetica 10).
    void header();
    // The footer of the current page; leaves Helvetica 9, black text and
    // solid black lines 1.25 wide.
    void footer();
    // Ends the current page and opens the next one (p + 1).
    void nextPage();

    // Records a body call's result: a false one fails the report.
    bool check(bool ok);
    bool failed() const { return failed_; }
    QString error() const { return error_; }

    // Ends the document. On success, and when openInViewer is set, hands the
    // file to the desktop's viewer, or, when no viewer could be started, says
    // where the file was written. False with error() when anything failed:
    // the document is then dropped and an existing file keeps its content.
    bool finish(bool openInViewer);

    // The texts the header computes, for checks.
    static QString reportDateText(const QDateTime& t); // MM/dd/yyyy HH:mm:ss
    static QString voltageClassText(int voltageRating);
    double firmwareValueX() const;
    double chipValueX() const;
    double periodValueX() const;

private:
    void identityLine(double y, const QString& label, const QString& value, double valueX,
                      bool ignoreValueError = false);
    void text(const QString& s, double x, double y);
    void setLineState();

    FrameSetup setup_;
    std::unique_ptr<pdf::qdrPDF> pdf_;
    QString folder_;
    QString dateText_, classText_;
    double width_ = 595;
    int page_ = 1;
    bool begun_ = false, failed_ = false, ended_ = false;
    QString error_;
};

} // namespace reports
