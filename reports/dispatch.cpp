/*
 * Maps the view state the window gathers to the Save button's writer and whether it takes its raw
 * branch: pick applies the ordered rules stated in dispatch.h, and chooseWriter keeps Raw mode
 * only for writers that honour it.
 */
#include "reports/dispatch.h"

namespace reports {

// Chart and SettingsSummary fall to the default, so chooseWriter never sets raw for them even in
// Raw mode.
bool honoursRawMode(Writer w) {
    switch (w) {
    case Writer::Scope:
    case Writer::ChartMemory:
    case Writer::EventReport:
    case Writer::History: return true;
    default: return false;
    }
}

namespace {

Writer pick(const DispatchInput& in) {
    if (in.scopeShown) return Writer::Scope;
    if (in.chartShown)
        return in.chartSource == core::ChartSource::Unit ? Writer::ChartMemory : Writer::Chart;
    if (!in.histButtonShown) {
        if (in.tsButtonShown && in.deviceModel == 1) return Writer::EventReport;
        if (in.settingsMode) return Writer::SettingsSummary;
        return Writer::None;
    }
    // Both bounds are exclusive: a length of 10000, 100000 or anything between (say 50000) gives
    // None, even when the tables hold data.
    if (in.rawDataLength > 0) {
        if (in.rawDataLength < kEventBelow) return Writer::EventReport;
        if (in.rawDataLength > kHistoryAbove) return Writer::History;
        return Writer::None;
    }
    // The last history row holds the download time, so one row alone is no record.
    if (in.histPresent) return in.histRows >= 2 ? Writer::History : Writer::None;
    return in.tsPresent ? Writer::EventReport : Writer::None;
}

} // namespace

SaveChoice chooseWriter(const DispatchInput& in) {
    const Writer w = pick(in);
    return {w, in.rawMode && honoursRawMode(w)};
}

} // namespace reports
