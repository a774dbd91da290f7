// Time to a finished PDF: the event report of 512 events (eight pages) and
// an Expert-sized report on the report frame (three pages of findings text).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "core/cp1252.h"
#include "core/dictionary.h"
#include "reports/eventreport.h"
#include "reports/reportframe.h"

namespace {

// Installs the English dictionary from the build's bin folder as the global dictionary; both
// benchmarks call it before building a report.
void loadEnglish() {
    QStringList lines;
    core::readAnsiLines(QStringLiteral(ZB_BIN_DIR "/EN.dictionary"), lines);
    core::setDictionary(core::Dictionary(lines));
}

reports::ReportIdentity identity() {
    return {QStringLiteral("UNIT-1"), QStringLiteral("1.GB0"), QStringLiteral("0A.1B.2C"), 120, 0};
}

void BM_EventReport512(benchmark::State& state) {
    loadEnglish();
    QTemporaryDir dir;
    reports::EventReportInput in;
    // One column per field; each row below is appended value by value across the columns.
    in.ts = core::DataTable(core::ts::FieldCount);
    const double codes[] = {1, 2, 4, 8, 16, 32, 64, 129};
    for (int i = 0; i < 512; ++i) {
        // Rows vary by position: for i = 30 the second value is 1 + 30 % 28 = 3, the third 1 + 30
        // / 28 % 12 = 2, and the code is codes[30 % 8] = 64.
        const double row[] = {24, double(1 + i % 28), double(1 + i / 28 % 12), double(i % 24), double(i % 60),
                              double(i * 7 % 60), codes[i % 8], double(90 + i % 50)};
        for (int f = 0; f < core::ts::FieldCount; ++f) in.ts[f] << row[f];
    }
    in.rowsShown = 512;
    in.counts = {12, 3, 40, 22, 5, 9, 2};
    in.identity = identity();
    in.path = dir.filePath(QStringLiteral("events.pdf"));
    in.programFolder = QStringLiteral(ZB_BIN_DIR);
    // The input is built once outside the timed loop, so only writing the PDF is timed; each
    // iteration rewrites the same file.
    for (auto _ : state)
        if (!reports::writeEventReport(in, nullptr, false)) state.SkipWithError("the report failed");
}
BENCHMARK(BM_EventReport512)->Unit(benchmark::kMillisecond);

void BM_ExpertSizedFrame(benchmark::State& state) {
    loadEnglish();
    QTemporaryDir dir;
    // The frame is set up inside the loop, so its setup is part of the measured time.
    for (auto _ : state) {
        reports::FrameSetup s;
        s.kind = reports::ReportKind::Expert;
        s.path = dir.filePath(QStringLiteral("expert.pdf"));
        s.programFolder = QStringLiteral(ZB_BIN_DIR);
        s.identity = identity();
        s.pageCount = 3;
        s.analysisPeriod = QStringLiteral("01/02/2024 To 03/04/2024");
        reports::ReportFrame f(s);
        bool ok = f.begin();
        while (ok) {
            f.header();
            f.footer();
            f.pdf().PDFSetFont(0, 10, 0);
            // Forty cells per page, placed at y = 180 up to 180 + 39 * 15 = 765.
            for (int line = 0; line < 40; ++line)
                f.check(f.pdf().PDFCell(QByteArray("Finding text of a plausible length that wraps across the width of "
                                                   "the page in two or three lines of the report body."),
                                        20, 180 + line * 15, 520, 12));
            // Breaking before nextPage means exactly pageCount pages get drawn when begin
            // succeeds.
            if (f.isLastPage()) break;
            f.nextPage();
        }
        if (!f.finish(false)) state.SkipWithError("the frame failed");
    }
}
BENCHMARK(BM_ExpertSizedFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
