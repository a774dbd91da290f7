#pragma once
// The Expert Analysis flow: which kind of logged data the window shows, the
// one rule set that fits it and the analysis period the report prints.
#include <QDate>
#include <QString>

#include "expert/rules.h"

namespace expert {

enum class DataKind {
    NoReport,  // nothing to analyse: no report at all
    Empty,     // a report with no rules run and an empty period
    Events,
    History,
    Chart,
};

// The controls shown at the moment of the release, the data loaded.
struct Shown {
    bool scopeChannels = false;  // CH1togBtn: the scope view
    bool chartTraces = false;    // vlnChartBtn: live chart, or chart memory in the data view
    bool historyButton = false;  // histDataBtn: data view, first family
    bool eventsButton = false;   // tsDataBtn: data view
};

// Picks the data kind. rawDataLength is the length of the last downloaded or
// opened device image (0 when the tables were opened from table files).
DataKind chooseDataKind(const Shown& shown, int deviceModel, qsizetype rawDataLength,
                        const core::DataTable& histData, const core::DataTable& tsData);

// Clears every mark and sets the lead texts of the two built findings.
void resetFindings(Findings& f);

struct Outcome {
    DataKind kind = DataKind::NoReport;
    RunStatus status = RunStatus::Complete;
    QString period;          // "<start> To <end>", empty when no rule set ran
    bool report() const { return kind != DataKind::NoReport; }
};

// Runs the rule set of `kind` over `in` and builds the period ("MM/dd/yyyy
// To MM/dd/yyyy"). The flow clears the findings first. `today` ends an event
// period.
Outcome runExpertAnalysis(DataKind kind, Inputs& in, Findings& f, const AskText& ask, const QDate& today);

// Period pieces, exposed for the tests.
QString serialDayText(double serial);                          // "MM/dd/yyyy", empty when unreadable
QString rowDateText(const core::DataTable& t, int row);        // from fields 0..2: "MM/dd/20yy"
QString chartPeriod(const core::ChartData& c);
QString eventPeriod(const core::DataTable& ts, const QDate& today);
QString historyPeriod(const core::DataTable& hist);

} // namespace expert
