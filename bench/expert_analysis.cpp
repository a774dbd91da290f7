// The Expert Analysis on the largest inputs a unit gives: 6911 half-hour
// records, 512 events and 12 pages of chart memory (12 x 3276 samples), each
// analysed and written as its report. "Whole" runs all three in a row.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <cmath>

#include "expert/flow.h"
#include "expert/report.h"
#include "pdf/qdrpdf.h"

namespace {

// The history loop runs r from 0 through kHistory inclusive, so it appends one row more than
// kHistory; kChart comes to 39312 samples.
constexpr int kHistory = 6911, kEvents = 512, kChart = 12 * 3276;
const QDateTime kStart(QDate(2019, 1, 1), QTime(0, 0));

// Fills the first six columns of every table built here, in the order two-digit year, day, month,
// hour, minute, second. For example, 2019-01-01 00:00 is appended as 19, 1, 1, 0, 0, 0.
void putTime(core::DataTable& t, const QDateTime& when) {
    t[0].append(when.date().year() % 100);
    t[1].append(when.date().day());
    t[2].append(when.date().month());
    t[3].append(when.time().hour());
    t[4].append(when.time().minute());
    t[5].append(when.time().second());
}

// Rows are 1800 s apart and pos is the row's half-hour slot within the day. Slot 36 adds 2000 to
// column 6, slot 28 lifts column 9 to 128 and slot 15 drops column 10 to 105; every other row
// follows the smooth formulas.
core::DataTable historyTable() {
    core::DataTable t(core::hist::FieldCount);
    for (int r = 0; r <= kHistory; ++r) {
        putTime(t, kStart.addSecs(qint64(r) * 1800));
        const int pos = r % 48;
        t[6].append(100 + 0.05 * r + (pos == 36 ? 2000 : 0));
        t[7].append(200 + 0.1 * r);
        t[8].append(119 + std::sin(r * 0.01));
        t[9].append(pos == 28 ? 128 : 123);
        t[10].append(pos == 15 ? 105 : 117);
        t[11].append(2 + 0.001 * r);
    }
    return t;
}

// Events are 5000 s apart plus (i % 7) * 600 s, so i = 8 lands at 40000 + 600 = 40600 s after
// kStart; the ten codes repeat in turn.
core::DataTable eventTable() {
    core::DataTable t(core::ts::FieldCount);
    const int codes[] = {1, 2, 4, 8, 16, 32, 64, 130, 132, 160};
    for (int i = 0; i < kEvents; ++i) {
        putTime(t, kStart.addSecs(qint64(i) * 5000 + (i % 7) * 600));
        t[6].append(codes[i % 10]);
        t[7].append(0);
    }
    return t;
}

// Column 0 counts days from 1899-12-30, and samples are 5 s apart (5/86400 of a day). Column 1 is
// 0 on every 500th sample, column 4 is 7 on every 97th and column 7 is 1.0 on every 50th.
core::ChartData chartTable() {
    core::ChartData c;
    c.source = core::ChartSource::Unit;
    c.table = core::DataTable(core::ChartData::FieldCount);
    const double t0 = QDate(1899, 12, 30).daysTo(kStart.date());
    for (int i = 0; i < kChart; ++i) {
        c.table[0].append(t0 + i * 5 / 86400.0);
        c.table[1].append(i % 500 == 0 ? 0 : 118 + 4 * std::sin(i * 0.001));
        c.table[2].append(2 + std::sin(i * 0.0005));
        c.table[3].append(240 + 100 * std::sin(i * 0.0005));
        c.table[4].append(1 + (i % 97 == 0 ? 6 : 0));
        c.table[5].append(60 + 0.02 * std::sin(i * 0.1));
        c.table[6].append(0.95);
        c.table[7].append(i % 50 == 0 ? 1.0 : 1.41);
        c.table[8].append(i * 0.001);
    }
    return c;
}

struct Data {
    core::DataTable hist = historyTable(), ts = eventTable();
    core::ChartData chart = chartTable();
};
// The tables are built once, on the first call, and live to the end of the program.
const Data& data() {
    static const Data d;
    return d;
}

// The inputs point into the static tables, so they stay valid for every run.
expert::Inputs inputs() {
    expert::Inputs in;
    in.histData = &data().hist;
    in.tsData = &data().ts;
    in.chartData = &data().chart;
    return in;
}

// One analysis and, when a file is named, its report.
void analyse(expert::DataKind kind, const QString& file) {
    expert::Inputs in = inputs();
    // Every one of the kSlotCount finding slots gets the same text.
    expert::Findings f(QStringList(expert::kSlotCount, QStringLiteral("A finding of moderate length that the report "
                                                                       "prints on one line or two when it runs on.")));
    const expert::Outcome out = expert::runExpertAnalysis(kind, in, f, {}, QDate(2019, 6, 1));
    benchmark::DoNotOptimize(f.applies);
    // With no file named, only the rules run, as in BM_RulesOnly.
    if (file.isEmpty()) return;
    pdf::qdrPDF w;
    w.PDFFileName(file);
    w.PDFLoadAfm(QStringLiteral(ZB_BIN_DIR "/Fonts"));
    w.PDFSetLayoutMode(3);
    w.PDFFormatPage(0);
    w.PDFOrientation(1);
    w.PDFSetUnit(0);
    w.PDFBeginDoc();
    expert::ReportFrame frame;
    // Each page opens with the period under a rule and a "Page n of m" footer; the lambda returns
    // whether that last text was written.
    frame.pageStart = [&](int page, int count) {
        w.PDFSetFont(0, 12, 2);
        w.PDFDrawLine(15, 160, 565, 160);
        w.PDFTextOut(out.period, 15, 150);
        w.PDFSetFont(0, 9, 0);
        return w.PDFTextOut(QStringLiteral("Page %1 of %2").arg(page).arg(count), 15, 820);
    };
    frame.pageEnd = [&](int page, int count) {
        // A failed PDFEndPage stops here; otherwise every page but the last opens the next one,
        // and the last ends the document.
        return w.PDFEndPage() && (page < count ? w.PDFNewPage() : w.PDFEndDoc());
    };
    expert::drawExpertReportBody(w, f, out.status, frame);
}

void BM_History(benchmark::State& st) {
    QTemporaryDir dir;
    // Builds the tables before the timed loop, so their cost is not measured.
    data();
    for (auto _ : st) analyse(expert::DataKind::History, dir.filePath(QStringLiteral("h.pdf")));
}
void BM_Events(benchmark::State& st) {
    QTemporaryDir dir;
    data();
    for (auto _ : st) analyse(expert::DataKind::Events, dir.filePath(QStringLiteral("e.pdf")));
}
void BM_Chart(benchmark::State& st) {
    QTemporaryDir dir;
    data();
    for (auto _ : st) analyse(expert::DataKind::Chart, dir.filePath(QStringLiteral("c.pdf")));
}
void BM_Whole(benchmark::State& st) {
    QTemporaryDir dir;
    data();
    for (auto _ : st) {
        // Each pass overwrites the same three files.
        analyse(expert::DataKind::History, dir.filePath(QStringLiteral("h.pdf")));
        analyse(expert::DataKind::Events, dir.filePath(QStringLiteral("e.pdf")));
        analyse(expert::DataKind::Chart, dir.filePath(QStringLiteral("c.pdf")));
    }
}

// The three rule sets alone, no report.
void BM_RulesOnly(benchmark::State& st) {
    data();
    for (auto _ : st)
        for (auto kind : {expert::DataKind::History, expert::DataKind::Events, expert::DataKind::Chart})
            analyse(kind, QString());
}

} // namespace

BENCHMARK(BM_RulesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Events)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
