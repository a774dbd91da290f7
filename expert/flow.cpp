/*
 * Decides which rule set runs for the data the window shows, runs it, and builds the analysis
 * period the report prints. chooseDataKind is called first. runExpertAnalysis then clears the
 * findings, calls the one rule set for that kind, and derives the period from the same tables. The
 * date helpers return empty text on unreadable input rather than failing.
 */
#include "expert/flow.h"

#include <cmath>

#include "core/numfmt.h"

namespace expert {

namespace {
const QString kTo = QStringLiteral(" To ");

QString twoDigits(double v) { return core::formatNumber(v, u"00"); }
} // namespace

// Order matters: the scope view wins over a chart, and a chart wins over the data view. With the
// history button shown, the image length decides: 5000 gives Events, 50000 gives Empty and 200000
// gives History. A length of 0 falls through to the tables, where a history table of one row holds
// only the download time and so gives Empty.
DataKind chooseDataKind(const Shown& shown, int deviceModel, qsizetype rawDataLength,
                        const core::DataTable& histData, const core::DataTable& tsData) {
    if (shown.scopeChannels) return DataKind::NoReport;
    if (shown.chartTraces) return DataKind::Chart;
    if (shown.historyButton) {
        if (rawDataLength >= 1 && rawDataLength <= 9999) return DataKind::Events;
        if (rawDataLength >= 10000 && rawDataLength <= 100000) return DataKind::Empty;
        if (rawDataLength > 100000) return DataKind::History;
        // Tables opened from table files: whichever is loaded.
        const int histRows = rowCount(&histData, core::hist::FieldCount);
        if (histRows >= 2) return DataKind::History;
        if (histRows == 1) return DataKind::Empty;
        if (rowCount(&tsData, core::ts::Code + 1) >= 1) return DataKind::Events;
        return DataKind::NoReport;
    }
    if (shown.eventsButton && deviceModel == 1) return DataKind::Events;
    return DataKind::Empty;
}

void resetFindings(Findings& f) {
    f.applies = QList<bool>(kSlotCount, false);
    while (f.texts.size() < kSlotCount) f.texts.append(QString());
    // The history rules replace these two texts with lead plus times, so restoring the leads
    // starts every run from the bare lead.
    f.texts[kPowerPeakSlot] = kPowerPeakLead;
    f.texts[kVoltageMinSlot] = kVoltageMinLead;
}

QString serialDayText(double serial) {
    // The range check keeps addDays within reach, and floor sends a fraction to its own day, so
    // 1.5 gives 12/31/1899 and -0.5 gives 12/29/1899.
    if (!std::isfinite(serial) || serial < -600000 || serial > 3000000) return QString();
    const QDate d = QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
    if (!d.isValid()) return QString();
    return d.toString(QStringLiteral("MM/dd/yyyy"));
}

QString rowDateText(const core::DataTable& t, int row) {
    if (t.size() < 3 || row < 0) return QString();
    for (int i = 0; i < 3; ++i)
        if (row >= t[i].size() || !std::isfinite(t[i][row])) return QString();
    return twoDigits(t[core::ts::Month][row]) + QLatin1Char('/') + twoDigits(t[core::ts::Day][row]) +
           QStringLiteral("/20") + twoDigits(t[core::ts::Year][row]);
}

QString chartPeriod(const core::ChartData& c) {
    const int s = c.samples(); // the last real sample ends the period
    if (s < 1 || c.table.isEmpty() || c.table[0].size() < s) return QString();
    return serialDayText(c.table[0][0]) + kTo + serialDayText(c.table[0][s - 1]);
}

QString eventPeriod(const core::DataTable& ts, const QDate& today) {
    const int rows = rowCount(&ts, core::ts::Code + 1);
    if (rows < 1) return QString();
    // From the earliest event, whatever the order of the rows.
    int first = rows - 1;
    std::optional<double> earliest;
    for (int r = 0; r < rows; ++r) {
        const auto s = rowSerial(ts, r);
        if (s && (!earliest || *s < *earliest)) {
            earliest = s;
            first = r;
        }
    }
    // The period ends at the given day, not at the latest event.
    return rowDateText(ts, first) + kTo + today.toString(QStringLiteral("MM/dd/yyyy"));
}

QString historyPeriod(const core::DataTable& hist) {
    const int rows = rowCount(&hist, core::hist::FieldCount);
    if (rows < 1) return QString();
    // The first record to the download time in the last row.
    return rowDateText(hist, 0) + kTo + rowDateText(hist, rows - 1);
}

Outcome runExpertAnalysis(DataKind kind, Inputs& in, Findings& f, const AskText& ask, const QDate& today) {
    resetFindings(f);
    Outcome out;
    out.kind = kind;
    // An unloaded table is read as this empty one, so the period helpers return empty text instead
    // of following a null pointer.
    static const core::DataTable kNoTable;
    switch (kind) {
    case DataKind::NoReport:
    case DataKind::Empty:
        break;
    case DataKind::Events:
        out.status = expertTS(in, f);
        // The period is built even when the rule set stopped.
        out.period = eventPeriod(in.tsData ? *in.tsData : kNoTable, today);
        break;
    case DataKind::History:
        out.status = expertHist(in, f, ask);
        out.period = historyPeriod(in.histData ? *in.histData : kNoTable);
        break;
    case DataKind::Chart: {
        out.status = expertChart(in, f, ask);
        static const core::ChartData kNoChart;
        out.period = chartPeriod(in.chartData ? *in.chartData : kNoChart);
        break;
    }
    }
    return out;
}

} // namespace expert
