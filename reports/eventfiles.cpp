/*
 * Builds the text of event-log and history rows and joins them into whole CSV files. Every value
 * is read through a bounds-checked accessor, so a short or missing column yields 0 rather than
 * failing. Both file writers put the dictionary title and the column line after the caller's
 * header lines and hand the whole list to core::joinAnsiLines.
 */
#include "reports/eventfiles.h"

#include "core/cp1252.h"
#include "core/dictionary.h"
#include "core/numfmt.h"
#include "logdata/eventcodes.h"

namespace reports {

namespace {
QString dict(int k) { return core::dictionary().text(k); }

// A date or time part: at least two digits ("0#").
QString part(double v) { return core::formatNumber(v, u"0#"); }

// A field past the table's end or an index outside its column gives 0.0, which a date part prints
// as "00".
double at(const core::DataTable& t, int field, int i) {
    return field < t.size() && i >= 0 && i < t[field].size() ? t[field][i] : 0.0;
}

QString threeParts(double a, double b, double c, QChar sep) { return part(a) + sep + part(b) + sep + part(c); }
} // namespace

// The shortest column bounds the count, so every field can be read at each index; a table with
// fewer than core::ts::FieldCount columns counts as having no rows.
int eventRows(const core::DataTable& ts) {
    if (ts.size() < core::ts::FieldCount) return 0;
    qsizetype n = ts[0].size();
    for (const auto& f : ts) n = std::min(n, f.size());
    return int(n);
}

QString eventDateText(const core::DataTable& ts, int i) {
    using namespace core::ts;
    return threeParts(at(ts, Month, i), at(ts, Day, i), at(ts, Year, i), QLatin1Char('/'));
}

QString eventTimeText(const core::DataTable& ts, int i) {
    using namespace core::ts;
    return threeParts(at(ts, Hour, i), at(ts, Minute, i), at(ts, Second, i), QLatin1Char(':'));
}

bool eventHasValue(double code) { return code != 1 && code != 32 && !(code > 100); }

QString eventCsvLine(const core::DataTable& ts, int i) {
    const double code = at(ts, core::ts::Code, i);
    QString line = eventDateText(ts, i) + QLatin1Char(',') + eventTimeText(ts, i) + QLatin1Char(',') +
                   logdata::pqString(code) + QLatin1Char(',');
    if (eventHasValue(code)) line += core::formatGeneral(at(ts, core::ts::Value, i));
    return line;
}

QByteArray eventCsvFile(const QStringList& headerLines, const core::DataTable& ts, int rowsShown) {
    QStringList lines = headerLines;
    lines << dict(145);
    lines << QStringList{dict(55), dict(56), dict(57), dict(58)}.join(QLatin1Char(','));
    // rowsShown only switches the rows on: any positive value writes every row eventRows counts,
    // not just rowsShown of them.
    if (rowsShown > 0)
        for (int i = 0, n = eventRows(ts); i < n; ++i) lines << eventCsvLine(ts, i);
    return core::joinAnsiLines(lines);
}

QString histCsvLine(const core::DataTable& h, int i) {
    using namespace core::hist;
    // The second column takes row i+1's time and the third row i's own, so each line pairs the
    // next row's time with this one's; that is why the caller stops one row before the last.
    QString line = threeParts(at(h, Month, i), at(h, Day, i), at(h, Year, i), QLatin1Char('/')) + QLatin1Char(',') +
                   threeParts(at(h, Hour, i + 1), at(h, Minute, i + 1), at(h, Second, i + 1), QLatin1Char(':')) +
                   QLatin1Char(',') + threeParts(at(h, Hour, i), at(h, Minute, i), at(h, Second, i), QLatin1Char(':'));
    for (int f : {AvgPower, MaxPower, AvgVolts, MaxVolts, MinVolts, MaxAmps})
        line += QLatin1Char(',') + core::dotRule(core::formatGeneral(at(h, f, i)));
    return line;
}

QByteArray histCsvFile(const QStringList& headerLines, const core::DataTable& hist, int rowsShown) {
    QStringList lines = headerLines;
    lines << dict(147);
    QStringList cols;
    for (int k : {55, 149, 150, 82, 83, 151, 152, 153, 154}) cols << dict(k);
    lines << cols.join(QLatin1Char(','));
    // A table with fewer than core::hist::FieldCount columns writes the title and column line
    // only.
    if (rowsShown > 0 && hist.size() >= core::hist::FieldCount) {
        qsizetype n = hist[0].size();
        for (const auto& f : hist) n = std::min(n, f.size());
        // With n rows this writes n-1 lines: a table holding only the download-time row writes
        // none.
        for (int i = 0; i + 1 < n; ++i) lines << histCsvLine(hist, i);
    }
    return core::joinAnsiLines(lines);
}

} // namespace reports
