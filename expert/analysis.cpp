/*
 * Computes the Expert Analysis figures from the event, historical and chart tables carried in
 * Inputs: trend direction, three-point moving means, regularity of event codes, recurring times of
 * day and the nominal line voltage. Table access goes through wellFormed and rowCount, which give
 * no rows for a missing or ragged table, and event times go through rowSerial, which turns the six
 * time fields into serial days. Historical tables are read in days of 48 records with the final
 * download-time row left out. chooseNominalVoltage chains the proposal, an optional prompt
 * callback and validation.
 */
#include "expert/analysis.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "core/numfmt.h"

namespace expert {

namespace {

constexpr int kDayRecords = 48; // half-hour records in a day
constexpr int kCodeField = core::ts::Code;

// A field of a logged time as the two-digit text would hold it: the whole
// number (halves to even) from 0 to 99, or nothing.
std::optional<int> timeField(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double r = core::roundHalfEven(v);
    if (r < 0 || r > 99) return std::nullopt;
    return int(r);
}

// Halves round to even and one digit gets a leading zero: 5 gives "05".
QString twoDigits(double v) { return core::formatNumber(v, u"00"); }

} // namespace

bool wellFormed(const core::DataTable* t, int fields) {
    // At least `fields` fields are needed, and every field in the table, not only the first
    // `fields`, must have the first field's length.
    if (!t || t->size() < fields || fields <= 0) return false;
    const qsizetype rows = (*t)[0].size();
    for (const auto& f : *t)
        if (f.size() != rows) return false;
    return true;
}

int rowCount(const core::DataTable* t, int fields) {
    return wellFormed(t, fields) ? int((*t)[0].size()) : 0;
}

std::optional<double> rowSerial(const core::DataTable& t, int row) {
    // Reads the six fields Year to Second of the row; any missing or out-of-range field gives
    // nothing.
    if (t.size() < 6 || row < 0) return std::nullopt;
    int f[6];
    for (int i = 0; i < 6; ++i) {
        if (row >= t[i].size()) return std::nullopt;
        const auto v = timeField(t[i][row]);
        if (!v) return std::nullopt;
        f[i] = *v;
    }
    // Months beyond 12 roll into the next year and month 0 is the December
    // before; days and times add on as they come.
    const int year = 2000 + f[core::ts::Year];
    const int month0 = f[core::ts::Month] - 1;
    // Month 14 gives month0 13, the next year and February; month 0 gives month0 -1, the year
    // before and December.
    const int y = year + (month0 >= 0 ? month0 / 12 : -1);
    const int m = (month0 % 12 + 12) % 12 + 1;
    // Serial day 0 is 1899-12-30, so 2000-01-01 is day 36526; day 0 of a month lands on the day
    // before its 1st, and days past the month's end run into the next month.
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    const qint64 days = QDate(y, m, 1).toJulianDay() - epoch + (f[core::ts::Day] - 1);
    const double secs = f[core::ts::Hour] * 3600.0 + f[core::ts::Minute] * 60.0 + f[core::ts::Second];
    return double(days) + secs / 86400.0;
}

int getSlope(QStringView mode, const QVector<double>& v, int deviceModel) {
    const qsizetype n = v.size();
    // Least-squares slope of the values against their index 0, 1, ..., n - 1.
    if (n < 2) return 0;
    double sumX = 0, sumY = 0;
    for (qsizetype i = 0; i < n; ++i) {
        sumX += double(i);
        sumY += v[i];
    }
    const double xBar = sumX / double(n), yBar = sumY / double(n);
    double sxy = 0, sxx = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double dx = double(i) - xBar;
        sxy += (v[i] - yBar) * dx;
        sxx += dx * dx;
    }
    // Also catches a NaN sum, for which the comparison is false.
    if (!(sxx > 0)) return 0;
    double slope = sxy / sxx;
    // In chart mode a series with mean below 1 in magnitude counts as flat.
    if (mode == kChart && std::abs(yBar) < 1) slope = 0;
    if (!std::isfinite(slope)) return 0;
    // The slope per index step must pass 0.01 for model 1, else 0.05, to count as rising (1) or
    // falling (-1).
    const double w = deviceModel == 1 ? 0.01 : 0.05;
    if (slope > w) return 1;
    if (slope < -w) return -1;
    return 0;
}

QVector<double> movingMean(const Inputs& in, QStringView mode, int first, int second) {
    // Every case without data returns this single zero, so the result is never an empty vector.
    const QVector<double> none{0.0};
    if (mode == kHist) {
        const int rows = rowCount(in.histData, core::hist::FieldCount);
        if (first < 0 || first >= core::hist::FieldCount || rows < 1) return none;
        const int u = rows - 1; // the last row holds the download time
        // With u = 480 (ten days), d = 8: days 0..8 from the oldest row are averaged, rows 0..431,
        // and seven three-day means come out; d below 2 gives no result.
        const long long d = core::roundHalfEvenToInt(double(u) / kDayRecords - 2);
        if (d < 2) return none;
        const QVector<double>& col = (*in.histData)[first];
        QVector<double> daily(d + 1);
        for (long long b = 0; b <= d; ++b) {
            double sum = 0;
            for (int r = 0; r < kDayRecords; ++r) sum += col[b * kDayRecords + r];
            daily[b] = sum / kDayRecords; // oldest day first
        }
        QVector<double> out(d - 1);
        for (long long i = 0; i < d - 1; ++i) out[i] = (daily[i] + daily[i + 1] + daily[i + 2]) / 3;
        return out;
    }
    if (mode == kChart) {
        const core::ChartData* c = in.chartData;
        if (!c || first < 0 || first >= c->table.size()) return none;
        // s excludes the open sample, and the chosen field must hold at least s values.
        const int s = c->samples(); // the open sample of a running chart never counts
        if (s < 3 || c->table[first].size() < s) return none;
        const QVector<double>& col = c->table[first];
        QVector<double> out(s - 2);
        for (int i = 0; i < s - 2; ++i) out[i] = (col[i] + col[i + 1] + col[i + 2]) / 3;
        return out;
    }
    // Counts, for each day of the span, the readable events whose code is first or second, then
    // gives each day the sum of it and the two following days over 3; the last two days have fewer
    // days to add but are still divided by 3, so counts {3, 0, 3} give {2, 1, 1}.
    if (mode == kTimestamp) {
        const int rows = rowCount(in.tsData, kCodeField + 1);
        if (rows < 1) return none;
        const core::DataTable& t = *in.tsData;
        // The span runs from the earliest to the latest event, whatever the
        // order of the rows.
        QVector<double> when(rows);
        QVector<bool> readable(rows);
        double lo = 0, hi = 0;
        bool any = false;
        for (int r = 0; r < rows; ++r) {
            const auto s = rowSerial(t, r);
            readable[r] = s.has_value();
            if (!s) continue;
            when[r] = *s;
            lo = any ? std::min(lo, *s) : *s;
            hi = any ? std::max(hi, *s) : *s;
            any = true;
        }
        if (!any) return none;
        // Day offsets are rounded, so an event half a day or more after the earliest falls on the
        // next day.
        const long long n = core::roundHalfEvenToInt(hi - lo);
        QVector<double> counts(n + 1, 0.0);
        for (int r = 0; r < rows; ++r) {
            const double code = t[kCodeField][r];
            // Codes are compared as exact doubles against the two wanted codes.
            if (!readable[r] || (code != first && code != second)) continue;
            const long long d = core::roundHalfEvenToInt(when[r] - lo);
            if (d >= 0 && d <= n) counts[d] += 1;
        }
        QVector<double> out(n + 1);
        for (long long i = 0; i <= n; ++i) {
            double sum = counts[i];
            if (i + 1 <= n) sum += counts[i + 1];
            if (i + 2 <= n) sum += counts[i + 2];
            out[i] = sum / 3;
        }
        return out;
    }
    return none;
}

bool isRegular(const Inputs& in, QStringView mode, int first, int second) {
    // Takes the intervals between successive events with code first or second, the last row
    // excluded; the codes are regular when more than 1% of u - 1 intervals exist, at least two,
    // and getSlope finds no trend in them; mode only chooses getSlope's rule.
    const int rows = rowCount(in.tsData, kCodeField + 1);
    if (rows < 1) return false;
    const core::DataTable& t = *in.tsData;
    const int u = rows - 1;
    QVector<double> intervals{0.0};
    double prev = 0;
    for (int r = 0; r < u; ++r) {
        const double code = t[kCodeField][r];
        if (code != first && code != second) continue;
        const auto s = rowSerial(t, r);
        // One unreadable matching row makes the whole answer false.
        if (!s) return false;
        // A serial is never 0 since years start at 1999, so prev is 0 only before the first match,
        // which then just sets prev; each interval fills the last slot and a new zero slot
        // follows.
        if (*s != 0 && prev != 0) {
            intervals.back() = *s - prev;
            intervals.append(0.0);
        }
        prev = *s;
    }
    const qsizetype k = intervals.size() - 1;
    return double(k) > 0.01 * double(u - 1) && k > 1 && getSlope(mode, intervals, in.deviceModel) == 0;
}

Times getPeakUsage(const Inputs& in, QStringView mode, int column) {
    Times result;
    if (mode != kHist) return result;
    const int rows = rowCount(in.histData, core::hist::FieldCount);
    if (column < 0 || column >= core::hist::FieldCount || rows < 1) return result;
    const core::DataTable& t = *in.histData;
    const int u = rows - 1;
    // f whole days: u = 480 gives f = 10, days 0..8 are examined, and the last entry of runEnd
    // stays empty.
    const long long f = core::roundHalfEvenToInt(double(u) / kDayRecords);
    if (f < 2) return result;
    const int days = int(f) - 1; // examined days 0..f-2
    const QVector<double>& col = t[column];
    const bool peakTest = column == core::hist::AvgPower;
    // A hit is a value above twice the day's mean for AvgPower, and below 95% of the nominal
    // voltage for any other column.
    const double lowLimit = 0.95 * in.nominalVoltage;

    // The row of the last hit of each day's first, second and third run; -1
    // when the day has no run of that order.
    QVector<std::array<int, 3>> runEnd(int(f), {-1, -1, -1});
    // Row of the last hit added to each run, kept across days; -2 keeps row 0 from counting as a
    // continuation.
    int tracker[3] = {-2, -2, -2};
    for (int i = 0; i < days; ++i) {
        double sum = 0;
        for (int j = 0; j < kDayRecords; ++j) sum += col[i * kDayRecords + j];
        const double dayMean = sum / kDayRecords;
        for (int j = 0; j < kDayRecords; ++j) {
            const int row = i * kDayRecords + j;
            const double v = col[row];
            const bool hit = peakTest ? v > 2 * dayMean : v < lowLimit;
            if (!hit) continue;
            auto& e = runEnd[i];
            // A hit extends the first run that ended on the previous row, or opens the first empty
            // slot; hits 10, 11, 15, 20 end runs at 11, 15 and 20, and later hits that extend none
            // of them are dropped.
            for (int s = 0; s < 3; ++s) {
                if (e[s] < 0 || row == tracker[s] + 1) {
                    e[s] = tracker[s] = row;
                    break;
                }
            }
        }
    }
    for (int s = 0; s < 3; ++s) {
        for (int k = 0; k < int(f); ++k) {
            if (runEnd[k][s] < 0) continue;
            // The half-hour slot of the day, 0..47.
            const int vk = runEnd[k][s] % kDayRecords;
            int count = 1;
            for (int m = 0; m < int(f); ++m)
                if (m != k && runEnd[m][s] >= 0 && std::abs(runEnd[m][s] % kDayRecords - vk) < 2) ++count;
            // Needs more than a quarter of f days and at least two; with f = 10 that is three
            // days, and the first such day in order gives the time.
            if (count > 0.25 * double(f) && count > 1) {
                const int row = runEnd[k][s];
                const double h = t[core::hist::Hour][row], mi = t[core::hist::Minute][row];
                if (!std::isfinite(h) || !std::isfinite(mi)) continue;
                result[s] = twoDigits(h) + QLatin1Char(':') + twoDigits(mi);
                break;
            }
        }
    }
    return result;
}

QString timesText(const Times& p) {
    // An empty first time gives an empty text whatever the other two hold.
    if (p[0].isEmpty()) return QString();
    if (!p[2].isEmpty())
        return p[0] + QStringLiteral(", ") + p[1] + QStringLiteral(", and ") + p[2] + QLatin1Char('.');
    if (!p[1].isEmpty()) return p[0] + QStringLiteral(" and ") + p[1] + QLatin1Char('.');
    return p[0] + QLatin1Char('.');
}

int proposeNominalVoltage(int voltageRating, double m) {
    // A 120 V rating keeps 120; otherwise the mean voltage picks 208, 230 or 240, and below 190
    // the rating stays.
    if (voltageRating == 120) return 120;
    if (m >= 190 && m < 220) return 208;
    if (m >= 220 && m < 235) return 230;
    if (m >= 235) return 240;
    return voltageRating;
}

namespace {
// The number typed, read in the PC's number format: blanks around, an
// optional sign, digits with at most one decimal separator. Nothing when the
// text is not such a number.
std::optional<double> typedNumber(const QString& text) {
    const QString s = text.trimmed();
    const QChar dec = core::numLocale().decimal;
    int i = 0, digits = 0;
    bool seenDec = false;
    // The whole text must match: "12V" and "1,2,3" in a comma locale are rejected, and digits are
    // required, so a lone separator is too.
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) ++i;
    for (; i < s.size(); ++i) {
        if (s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9')) ++digits;
        else if (s[i] == dec && !seenDec) seenDec = true;
        else return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    QString plain = s;
    // leadingNumber reads a dot by default, so the PC's separator is turned into one.
    if (dec != QLatin1Char('.')) plain.replace(dec, QLatin1Char('.'));
    return core::leadingNumber(plain);
}
} // namespace

int confirmNominalVoltage(int voltageRating, int proposal, const std::optional<QString>& answer) {
    int v = proposal;
    if (answer) {
        if (const auto n = typedNumber(*answer)) {
            // Rounds down, so "229.9" gives 229; a value outside the short integer range keeps the
            // proposal.
            const double whole = std::floor(*n);
            if (whole >= -32768 && whole <= 32767) v = int(whole);
        }
    }
    // Anything outside 100..260 V, a proposal included, falls back to the rating: "300" gives the
    // rating.
    if (v < 100 || v > 260) v = voltageRating;
    return v;
}

QString nominalPrompt(int proposal) {
    return QStringLiteral("The Expert Analysis will use a nominal line voltage of ") + QString::number(proposal) +
           QStringLiteral("V. If this is incorrect, enter a new value.");
}

int chooseNominalVoltage(int voltageRating, double meanVolts, const AskText& ask) {
    const int proposal = proposeNominalVoltage(voltageRating, meanVolts);
    std::optional<QString> answer;
    // Without a callback there is no answer and the proposal goes straight to validation; the
    // callback gets the prompt, the title and the proposal as default text.
    if (ask) answer = ask(nominalPrompt(proposal), kNominalTitle, QString::number(proposal));
    return confirmNominalVoltage(voltageRating, proposal, answer);
}

} // namespace expert
