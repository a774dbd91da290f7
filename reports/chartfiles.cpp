/*
 * Builds the chart CSV files. The layout, chosen from model, firmware and rating, decides the
 * column line and which fields each sample row carries. chartCsvFile writes the header, title and
 * column line through ansiLines, then appends rows byte by byte: a "MM/dd/yyyy,HH:mm:ss" stamp
 * from the serial day number, then fixed-decimal numbers, each line ending in CR LF. saveChartData
 * and saveCMdata hand chartCsvFile to saveWith under a .csv target; saveCMdata in Raw mode saves
 * the image instead.
 */
#include "reports/chartfiles.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace reports {

namespace {

// Julian day of 30 December 1899, day 0 of the serial day numbers.
constexpr qint64 kSerialDayZero = 2415019;

// Keeps only the two lowest decimal digits: 7 gives "07", 123 gives "23".
void appendTwo(QByteArray& out, int v) {
    out += char('0' + (v / 10) % 10);
    out += char('0' + v % 10);
}

void appendField(QByteArray& out, const QString& text) {
    out += ',';
    // Qt writes '?' for characters outside Latin-1.
    out += text.toLatin1();
}

// A number by a pattern whose decimals are all required ("##0.00",
// "00.00", "###0.0000", "##0"): minInt digits at least before the point and
// exactly `decimals` after it, halves of the binary value to even, "-" only
// when a digit is not 0. The text core::formatNumber gives, with "." (the dot
// rule), written straight into the line.
void appendNumber(QByteArray& out, double v, int minInt, int decimals) {
    // NaN and infinities are written as zero.
    if (!std::isfinite(v)) v = 0;
    char buf[400];
    // Only the magnitude is formatted and the sign is added after. A value that rounds to all
    // zeros, such as -0.001 with 2 decimals giving "0.00", therefore prints without "-".
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        buf[0] = '0';
        r.ptr = buf + 1;
    }
    const char* const begin = buf;
    const char* const end = r.ptr;
    // With 0 decimals there is no point, so dot equals end and the whole text counts as integer
    // digits.
    const char* const dot = std::find(begin, end, '.');
    const bool zero = std::all_of(begin, end, [](char c) { return c == '0' || c == '.'; });
    out += ',';
    if (v < 0 && !zero) out += '-';
    // Pads to minInt integer digits: 5.5 with minInt 2 and 2 decimals gives "5.50", then "05.50".
    for (qsizetype i = dot - buf; i < minInt; ++i) out += '0';
    out.append(buf, end - buf);
}

void appendDateTime(QByteArray& out, double serialDay) {
    // Non-finite values, and values beyond 3e6 days either way, become day 0, which is 30 December
    // 1899.
    if (!std::isfinite(serialDay) || std::fabs(serialDay) > 3e6) serialDay = 0;
    // The whole part counts days, the fraction is the time of day (also for
    // days before day 0).
    double whole = std::trunc(serialDay);
    // For example, 1.5 gives whole 1 and 43200 seconds, which is 12/31/1899,12:00:00. -1.25 gives
    // whole -1 and 21600 seconds, which is 12/29/1899,06:00:00.
    long long secs = std::llround(std::fabs(serialDay - whole) * 86400.0);
    // A fraction that rounds to a full day moves one day away from zero: 0.9999999 becomes day 1
    // at 00:00:00.
    if (secs >= 86400) {
        secs -= 86400;
        whole += serialDay < 0 ? -1 : 1;
    }
    const QDate d = QDate::fromJulianDay(kSerialDayZero + qint64(whole));
    appendTwo(out, d.month());
    out += '/';
    appendTwo(out, d.day());
    out += '/';
    // Years below 1000 are padded with zeros to four digits.
    out += QByteArray::number(d.year()).rightJustified(4, '0');
    out += ',';
    appendTwo(out, int(secs / 3600));
    out += ':';
    appendTwo(out, int(secs / 60 % 60));
    out += ':';
    appendTwo(out, int(secs % 60));
}

} // namespace

ChartLayout liveChartLayout(int deviceModel, const QString& firmwareVersion, int voltageRating) {
    // Any model other than 1 takes the first family's columns.
    if (deviceModel != 1) return ChartLayout::FirstModel;
    // Compares as text: "2.00" and "2.10" pass, while "10.0" fails because '1' sorts before '2'.
    const bool from200 = QString::compare(firmwareVersion, QLatin1String("2.00"), Qt::CaseSensitive) >= 0;
    return from200 && voltageRating == 120 ? ChartLayout::SecondModelNG : ChartLayout::SecondModel;
}

QString chartColumnLine(ChartLayout layout, const core::Dictionary& dict) {
    QStringList cols{dict.text(55), dict.text(56), dict.text(201)};
    const QString ng = QStringLiteral("N-G ") + dict.text(139);
    switch (layout) {
    case ChartLayout::FirstModel:
        cols << dict.text(143) + QLatin1Char(' ') + dict.text(140)
             << dict.text(143) + QLatin1Char(' ') + dict.text(141) << ng << dict.text(202)
             << dict.text(129) << dict.text(130) << dict.text(131);
        break;
    case ChartLayout::SecondModelNG: cols << ng; break;
    case ChartLayout::SecondModel: break;
    }
    return cols.join(QLatin1Char(','));
}

QString chartDateTime(double serialDay) {
    QByteArray out;
    appendDateTime(out, serialDay);
    return QString::fromLatin1(out);
}

QByteArray chartCsvFile(const core::ChartData& data, ChartLayout layout, const QString& title,
                        const Identity& id, const link::SystemTime& now, const core::NumLocale& /*numbers take "." in any locale*/,
                        const core::Dictionary& dict) {
    QStringList head = fileHeader(id, now, dict);
    head << title << chartColumnLine(layout, dict);
    QByteArray out = ansiLines(head);
    // A table with fewer fields than FieldCount gives the header lines and no rows.
    if (data.table.size() < core::ChartData::FieldCount) return out;
    const int rows = data.samples();
    // Reserves about 96 or 40 bytes per row; this is only a capacity hint.
    out.reserve(out.size() + qsizetype(rows) * (layout == ChartLayout::FirstModel ? 96 : 40));
    using F = core::ChartData;
    const bool first = layout == ChartLayout::FirstModel;
    for (int r = 0; r < rows; ++r) {
        appendDateTime(out, data.at(F::Time, r));
        // The first family writes volts with two decimals and the others with none.
        appendNumber(out, data.at(F::Volts, r), 1, first ? 2 : 0);
        if (first) {
            appendNumber(out, data.at(F::Amps, r), 1, 4);
            // Watts use the general number form with "." instead of a fixed pattern.
            appendField(out, core::formatGeneral(data.at(F::Watts, r), core::NumLocale::dot()));
            appendNumber(out, data.at(F::VoltsNG, r), 1, 3);
            appendNumber(out, data.at(F::Hertz, r), 2, 2);
            appendNumber(out, data.at(F::PowerFactor, r), 1, 3);
            appendNumber(out, data.at(F::CrestFactor, r), 1, 3);
            appendNumber(out, data.at(F::Kwh, r), 1, 4);
        } else if (layout == ChartLayout::SecondModelNG) {
            appendNumber(out, data.at(F::VoltsNG, r), 1, 0);
        }
        out += "\r\n";
    }
    return out;
}

SaveResult saveChartData(const core::ChartData& data, const Identity& id, int deviceModel) {
    const core::Dictionary& dict = core::dictionary();
    const link::SystemTime now = localNow();
    const QString title = dict.text(122) + QLatin1Char(' ') + dict.text(124);
    const ChartLayout layout = liveChartLayout(deviceModel, id.firmwareVersion, id.voltageRating);
    const SaveTarget target{{dict.text(122), dict.text(124)}, QStringLiteral(".csv"),
                            QStringLiteral("Comma-Separated (*.csv)"), true};
    return saveWith(target, now, [&]() -> std::optional<QByteArray> {
        return chartCsvFile(data, layout, title, id, now, core::numLocale(), dict);
    });
}

SaveResult saveCMdata(const core::ChartData& data, const Identity& id, const QByteArray& image, bool raw) {
    const core::Dictionary& dict = core::dictionary();
    // Raw mode saves the image alone; the chart data is not used.
    if (raw) return saveRawDataFile(RawKind::ChartMemory, {dict.text(155)}, id, {}, image);
    const link::SystemTime now = localNow();
    const SaveTarget target{{dict.text(155)}, QStringLiteral(".csv"),
                            QStringLiteral("Comma-Separated (*.csv)"), true};
    return saveWith(target, now, [&]() -> std::optional<QByteArray> {
        // Chart memory always takes the first family's columns, whatever the unit's model or
        // firmware.
        return chartCsvFile(data, ChartLayout::FirstModel, dict.text(155), id, now, core::numLocale(), dict);
    });
}

} // namespace reports
