#pragma once
// The Expert Analysis report: the findings' body (expert/report.h) on the
// report frame both PDF reports share, the analysis period in its header.
#include <QDateTime>
#include <QString>
#include <functional>

#include "expert/report.h"
#include "reports/reportframe.h"

namespace reports {

struct ExpertReportInput {
    expert::Findings findings;
    expert::RunStatus status = expert::RunStatus::Complete;
    QString analysisPeriod;
    ReportIdentity identity;
    QString path;
    QString programFolder;    // empty: the program's folder
    QDateTime reportDate;     // invalid: now
    std::function<void(bool busy)> progress;
};

// Writes the report and, when openInViewer, opens it. False with *error on
// failure; an existing file at the path is then left as it was.
bool writeExpertReport(const ExpertReportInput& in, QString* error = nullptr, bool openInViewer = true);

} // namespace reports
