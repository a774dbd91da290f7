// The report frame shared by the event and Expert Analysis reports: header,
// footer, pages and the end of the document, checked from the content stream
// and with the project's PDF check.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "pdf/pdfcheck.h"
#include "platform/uiport.h"
#include "platform/uiport_scripted.h"
#include "reports/reportframe.h"
#include "reportstest.h"

using namespace reportstest;
using reports::FrameSetup;
using reports::ReportFrame;
using reports::ReportKind;

namespace {

// Each test gets the English dictionary and a fresh temporary folder, and installs the scripted UI
// as the platform UI; TearDown clears that pointer so nothing after the test reaches this
// fixture's ScriptedUi once it is destroyed.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadEnglish();
        platform::setUi(&ui);
    }
    void TearDown() override { platform::setUi(nullptr); }

    // Every call writes to the same frame.pdf in the temporary folder, with a fixed identity and
    // the pinned report date, so the tests can match the date, ID and versions literally; kind,
    // model, rating and page count are the only things a test varies.
    FrameSetup setup(ReportKind kind, int model = 0, int rating = 120, int pages = 1) {
        FrameSetup s;
        s.kind = kind;
        s.path = dir.filePath(QStringLiteral("frame.pdf"));
        s.identity = {QStringLiteral("ID-0042"), QStringLiteral("1.GB0"), QStringLiteral("0A.1B.2C"), rating, model};
        s.reportDate = pinnedDate();
        s.pageCount = pages;
        s.analysisPeriod = QStringLiteral("01/02/2024 To 03/04/2024");
        return s;
    }

    // Draws every page with nothing between header and footer.
    QByteArray write(FrameSetup s, bool* ok = nullptr) {
        // The loop draws one page per pass and stops after the page isLastPage reports, so a setup
        // with pages = 3 calls nextPage twice; if begin fails the loop never runs.
        ReportFrame f(s);
        bool good = f.begin();
        while (good) {
            f.header();
            f.footer();
            if (f.isLastPage()) break;
            f.nextPage();
        }
        // finish is called before the && so it runs even when begin failed, and ok is true only if
        // both steps succeeded.
        good = f.finish(false) && good;
        if (ok) *ok = good;
        return readFile(s.path);
    }

    QTemporaryDir dir;
    platform::ScriptedUi ui;
};

} // namespace

// Each case is written, then checked against the first page's content stream: first the rules,
// picture and footer text shared by every report, then the strings that case must contain and must
// not contain.
TEST_F(FrameTest, HeaderAndFooterStandWhereTheReportsExpectThem) {
    struct Case {
        ReportKind kind;
        int model, rating;
        QList<QByteArray> present, absent;
    };
    // Text x is the writer's left margin (1) plus the frame's x; y is 842 - y.
    const QList<Case> cases = {
        {ReportKind::Event, 0, 120,
         {"(Tessora ZQM Event Report) Tj", "16.00 752.00 Td\r\n/F2 12.00 Tf\r\n(\x95 Report Date: ) Tj",
          "156.00 752.00 Td\r\n/F1 12.00 Tf\r\n(03/07/2024 09:05:41) Tj", "46.00 737.00 Td\r\n/F1 12.00 Tf\r\n(ID-0042) Tj",
          "136.00 722.00 Td\r\n/F1 12.00 Tf\r\n(1.GB0 , 120V Unit) Tj", "75.98 707.00 Td\r\n/F1 12.00 Tf\r\n(0A.1B.2C) Tj"},
         {"160.00 682.00 m", "Data Acquisition Period", "approximate"}},
        {ReportKind::Event, 1, 240,
         {"(Vantrel ZQM Event Report) Tj", "(1.GB0 , 208/240V Unit) Tj", "16.00 696.00 Td\r\n/F1 10.00 Tf\r\n(This unit keeps"},
         {}},
        {ReportKind::Expert, 0, 0,
         {"(Tessora ZQM Expert Analysis) Tj", "15.00 682.00 m\r\n565.00 682.00 l", "(1.GB0 , ) Tj",
          "76.00 707.00 Td\r\n/F1 12.00 Tf\r\n(0A.1B.2C) Tj", "(\x95 Data Acquisition Period: ) Tj",
          "171.00 692.00 Td\r\n/F1 12.00 Tf\r\n(01/02/2024 To 03/04/2024) Tj"},
         {"approximate"}},
        {ReportKind::Expert, 1, 240, {"(Vantrel ZQM Expert Analysis) Tj"}, {"approximate"}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const QByteArray file = write(setup(c.kind, c.model, c.rating), &ok);
        ASSERT_TRUE(ok);
        // value(0) yields an empty stream when no page was found, so the contains checks fail
        // instead of indexing past the end.
        const QByteArray s = pageStreams(file).value(0);
        // Rules: top at 50, footer at 810, from x 15 to W - 30; the picture 545 x 30 at (20, 18).
        for (const QByteArray& want : QList<QByteArray>{"15.00 792.00 m\r\n565.00 792.00 l", "15.00 32.00 m\r\n565.00 32.00 l",
                                                       "545.00 0 0 30.00 20.00 794.00 cm /ImgJPEG1 Do Q",
                                                       "16.00 22.00 Td\r\n/F1 9.00 Tf\r\n(Zarn Brontil) Tj",
                                                       "201.00 22.00 Td\r\n/F1 9.00 Tf\r\n(www.zarnbrontil.example) Tj",
                                                       "540.00 22.00 Td\r\n/F1 9.00 Tf\r\n(1 of 1) Tj"})
            EXPECT_TRUE(s.contains(want)) << int(c.kind) << c.model << " " << want.toStdString();
        for (const QByteArray& want : c.present) EXPECT_TRUE(s.contains(want)) << int(c.kind) << c.model << " " << want.toStdString();
        for (const QByteArray& no : c.absent) EXPECT_FALSE(s.contains(no)) << int(c.kind) << c.model << " " << no.toStdString();
        EXPECT_TRUE(file.contains("/URI (https://www.zarnbrontil.example/)"));
        // The document title differs by kind: event reports carry one fixed title, Expert Analysis
        // reports one that includes the model name.
        EXPECT_TRUE(file.contains(c.kind == ReportKind::Event ? "/Title (Zarn Brontil Event Report)"
                                                              : "/Title (Zarn Brontil Tessora ZQM Expert Analysis)"));
        // The check reads the file back from disk at the path setup chose, after the frame has
        // closed it.
        const auto check = pdfcheck::checkPdf(dir.filePath(QStringLiteral("frame.pdf")));
        EXPECT_TRUE(check.ok) << check.problems.toStdString();
    }
    // Across all four cases the frame must show no message, so an odd rating or an empty model
    // field stays silent.
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(FrameTest, PagesAreNumberedPOfN) {
    // Three pages in a single report; each page's stream must carry its own "p of 3", and the file
    // must hold exactly three page objects.
    const QByteArray file = write(setup(ReportKind::Expert, 0, 120, 3));
    const auto streams = pageStreams(file);
    ASSERT_EQ(streams.size(), 3);
    for (int p = 1; p <= 3; ++p) EXPECT_TRUE(streams[p - 1].contains(QStringLiteral("(%1 of 3) Tj").arg(p).toLatin1()));
    EXPECT_EQ(pageCount(file), 3);
    const auto check = pdfcheck::checkPdf(dir.filePath(QStringLiteral("frame.pdf")));
    EXPECT_TRUE(check.ok) << check.problems.toStdString();
}

// Each ID, plus a firmware version that opens a PDF string with "(", goes through header drawing;
// the result bytes are ignored because ok and the PDF check carry the test.
TEST_F(FrameTest, IdentityFromAnywhereGivesAValidDocument) {
    // A user ID with a character that cannot be written, others outside
    // Windows-1252, PDF delimiters: the page goes on, the document is valid.
    for (const QString& id : {QStringLiteral("a\0b(c)\\d"), QStringLiteral("日本語\u20AC"), QString(200, QLatin1Char('W'))}) {
        FrameSetup s = setup(ReportKind::Event);
        s.identity.userId = QString(id);
        s.identity.firmwareVersion = QStringLiteral("(x");
        bool ok = false;
        write(s, &ok);
        EXPECT_TRUE(ok) << id.toStdString();
        const auto check = pdfcheck::checkPdf(s.path);
        EXPECT_TRUE(check.ok) << check.problems.toStdString();
    }
}

TEST_F(FrameTest, AFailedReportLeavesTheFileAsItWas) {
    // Missing folder: begin fails with a reason, nothing is created.
    FrameSetup s = setup(ReportKind::Event);
    // The folder named in the path does not exist, so begin cannot create the file and must set a
    // non-empty error.
    s.path = dir.filePath(QStringLiteral("missing/r.pdf"));
    ReportFrame a(s);
    EXPECT_FALSE(a.begin());
    // finish after a failed begin also reports failure, even when a viewer is requested.
    EXPECT_FALSE(a.finish(true));
    EXPECT_FALSE(a.error().isEmpty());
    EXPECT_FALSE(QFile::exists(s.path));

    // A failure in the body: the existing file keeps its bytes, no viewer.
    s = setup(ReportKind::Event);
    {
        QFile f(s.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old report");
    }
    int busy = 0, idle = 0;
    // The callback counts busy and idle calls; the test expects exactly one of each, so the
    // progress indicator is turned off again after a failed body.
    s.progress = [&](bool on) { ++(on ? busy : idle); };
    ReportFrame b(s);
    ASSERT_TRUE(b.begin());
    b.header();
    // check(false) marks the body as failed; finish(true) must then return false, leave the old
    // bytes at the path and record no Viewer call.
    b.check(false);
    EXPECT_FALSE(b.finish(true));
    EXPECT_EQ(readFile(s.path), "old report");
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(idle, 1);
    EXPECT_TRUE(ui.callsOf(platform::ScriptedUi::Kind::Viewer).isEmpty());

    // No fonts folder: refused before the file is touched.
    FrameSetup noFonts = setup(ReportKind::Expert);
    // noFonts uses the same frame.pdf path as s, so the final readFile shows that a begin refused
    // for lack of fonts leaves the earlier file as it was.
    noFonts.programFolder = dir.filePath(QStringLiteral("nowhere"));
    ReportFrame c(noFonts);
    EXPECT_FALSE(c.begin());
    EXPECT_FALSE(c.finish(false));
    EXPECT_EQ(readFile(s.path), "old report");
}
