#pragma once
// The Save button's dispatch: which writer the release of Save runs, from
// what the current view shows and which data are loaded. A pure function of
// plain data; the window gathers them (app/savebutton.cpp).
#include <QtGlobal>

#include "core/datatables.h"

namespace reports {

enum class Writer {
    None,             // nothing is saved, no message
    Scope,            // saveScopeData: scope table .csv, or raw .dat
    Chart,            // saveChartData: chart table .csv (ignores Raw mode)
    ChartMemory,      // saveCMdata: chart-memory table .csv, or raw .dat
    EventReport,      // saveEventReport: event report .pdf or table .csv, or raw .dat
    History,          // saveHistData: history table .csv, or raw .dat
    SettingsSummary,  // saveSettingsSummary: settings summary .txt (ignores Raw mode)
};

// Whether a writer writes a raw image file in Raw mode.
bool honoursRawMode(Writer w);

// What the dispatch looks at.
struct DispatchInput {
    bool scopeShown = false;       // CH1togBtn visible
    bool chartShown = false;       // vlnChartBtn visible (live chart, or chart memory in the data view)
    bool histButtonShown = false;  // histDataBtn visible (the first family's data view)
    bool tsButtonShown = false;    // tsDataBtn visible
    int deviceModel = 0;
    bool settingsMode = false;
    qsizetype rawDataLength = 0;
    core::ChartSource chartSource = core::ChartSource::None;
    bool histPresent = false;      // histData holds its record layout
    int histRows = 0;              // its rows, the download-time row included
    bool tsPresent = false;        // tsData holds one event or more
    bool rawMode = false;          // the Save button's Raw mode
};

struct SaveChoice {
    Writer writer = Writer::None;
    bool raw = false;              // the writer takes its raw branch
    bool operator==(const SaveChoice&) const = default;
};

// Data-view bounds of rawData: fewer than this many characters is the
// event image, more than kHistoryAbove the history image, between them
// nothing is saved.
inline constexpr qsizetype kEventBelow = 10000;
inline constexpr qsizetype kHistoryAbove = 100000;

// The rules in order, the first that matches decides:
//  1. the scope view: Scope;
//  2. the chart shown: ChartMemory for samples read from the unit's chart
//     memory, Chart for the live chart and for samples opened from a file;
//  3. no history button: EventReport in the second family's data view,
//     else SettingsSummary in the settings view, else None;
//  4. the first family's data view: by the length of rawData (bounds above),
//     or with no image by the table that holds records (History when it has
//     a record besides its download-time row, else EventReport when events
//     are present, else None).
SaveChoice chooseWriter(const DispatchInput& in);

} // namespace reports
