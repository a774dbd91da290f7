/*
 * Builds the event table from the unit's event rows, newest first. It takes as many rows as the
 * four record counts add up to, clamped to 0..60, so nuEventTable must hold at least that many.
 */
#include "logdata/nuevents.h"

#include <QStringList>
#include <algorithm>

namespace logdata {

core::DataTable secondModelEvents(const link::UnitState& unit) {
    const int n = std::min(60, std::max(0, unit.uvRecordCount + unit.ovRecordCount +
                                                unit.powerOffCount + unit.surgeCount));
    const int rows = n;
    core::DataTable t(core::ts::FieldCount);
    for (int i = 0; i < rows; ++i) {
        // Newest first: row i comes from table row rows - 1 - i.
        const link::NuEventRow& r = unit.nuEventTable[size_t(rows - 1 - i)];
        const QStringList parts = r.time.split(QLatin1Char(' '));
        const QStringList date = parts.value(0).split(QLatin1Char('/'));
        const QStringList time = parts.value(1).split(QLatin1Char(':'));
        // A row whose date or time does not split into three parts is skipped; toInt reads an
        // unreadable part as 0.
        if (date.size() < 3 || time.size() < 3) continue;
        const auto num = [](const QString& text) { return double(text.trimmed().toInt()); };
        const double code = r.code;
        const double values[] = {num(date[2]), num(date[1]), num(date[0]), num(time[0]),
                                 num(time[1]),  num(time[2]), code,
                                 code == 4 ? double(unit.uvRecord) : code == 8 ? double(unit.ovRecord) : 0.0};
        for (int f = 0; f < core::ts::FieldCount; ++f) t[f].append(values[f]);
    }
    // With no rows the table loses all its fields, so callers must check its size before they use
    // t[0].
    if (t[0].isEmpty()) t.clear();
    return t;
}

} // namespace logdata
