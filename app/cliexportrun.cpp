// The command-line export over a connection, the event-log download of
// logdata/ and one measurement cycle; the program's own runs it with no
// window (runHeadlessExport). Nothing here touches a widget, so the export
// links without the window's code (app/windowexport.cpp has the window's).
#include "app/cliexportrun.h"

#include <QCoreApplication>
#include <cstdio>

#include "app/config.h"
#include "app/language.h"
#include "core/atomicfile.h"
#include "core/filenames.h"
#include "core/numfmt.h"
#include "core/paths.h"
#include "link/comsetup.h"
#include "link/connection.h"
#include "link/deviceview.h"
#include "link/measurements.h"
#include "link/modcomm.h"
#include "logdata/download.h"
#include "platform/cablestore.h"
#include "platform/serialport.h"
#include "reports/cliexport.h"

namespace app {

namespace {

// The connection's window side when there is no window: it keeps the unit's
// counts as the window would and shows nothing.
class HeadlessHost : public link::WindowlessHost {
public:
    HeadlessHost(link::UnitState& unit, const Config& config) : unit_(unit), config_(config) {}
    void resetMeters() override {
        unit_.surgeCount = unit_.ovCutoffCount = unit_.ovRecordCount = unit_.uvRecordCount = 0;
        unit_.uvCutoffCount = unit_.powerOffCount = unit_.overloadCount = 0;
    }
    bool performComCheck() const override { return config_.performComCheck; }
    bool checkCOMsettings() override {
        const int port = int(core::roundHalfEvenToInt(comPortValue(config_.comPortText)));
        return link::checkCOMsettings(store_, platform::comDevicePath(port));
    }
    QString cableCheckAdvice() override { return link::cableCheckAdvice(store_); }
    QString comLabelCaption() const override { return config_.comPortText; }

private:
    link::UnitState& unit_;
    const Config& config_;
    platform::SysfsCableStore store_;
};

} // namespace

int exportOver(const QStringList& args, link::Link& link, link::UnitState& unit, link::Connection& conn,
               const std::function<bool()>& checkCable,
               const std::function<bool(core::DataTable&)>& download) {
    // The readout switches as at start-up: every quantity is read. The cycle
    // runs as the multimeter's, so a step that fails fails the cycle.
    link::DeviceView model;
    model.modes.meter = true;
    reports::ExportServices s;
    s.connect = [&] { return conn.connectSub(); };
    s.disconnect = [&] { conn.disconnectSub(); };
    s.download = [&](core::DataTable& ts) {
        if (download) return download(ts);
        logdata::EventLogDownload log = logdata::downloadEventLog(link, unit, checkCable);
        ts = std::move(log.rows);
        return log.ok;
    };
    s.measure = [&] {
        link::Device d{link, unit, model};
        return link::getMeasurements(d);
    };
    s.device = [&] { return platform::comDevicePath(link.comPort); };
    s.noAnswer = [&] { return conn.noAnswerText(); };
    s.linkError = [&] {
        QString report;
        if (link::commReadFailed(link.comPort)) link::commErrorReport(report);
        return report;
    };
    const reports::ExportResult r = reports::commandLineExport(args, unit, s);
    for (const QString& line : {r.warning, r.message})
        if (!line.isEmpty()) std::fprintf(stderr, "%s\n", core::encodePath(line).constData());
    return r.exitCode;
}

int runHeadlessExport(const QStringList& args) {
    // Run from scripts and scheduled jobs: an interrupted export leaves no
    // temporary file behind and ends with 128 + the signal.
    core::removeTempFileOnSignals();
    ConfigRead read = loadConfig();
    settleLanguage(read);
    const Config config = read.config;
    if (!config.comDevicePath.isEmpty())
        platform::setComDevicePath(int(core::roundHalfEvenToInt(comPortValue(config.comPortText))),
                                   config.comDevicePath);
    ExpertTexts expert;
    if (!startupDictionary(config.languageCode, expert)) return 1;
    // No window shows the config message: one line on stderr says which
    // values could not be read and what was taken in their place.
    if (const QString notes = configNotesLine(read, core::configReadPath()); !notes.isEmpty())
        std::fprintf(stderr, "%s\n", core::encodePath(notes).constData());

    link::Link link;
    link::UnitState unit;
    unit.voltageRating = 0; // nothing known until a unit answers
    HeadlessHost host(unit, config);
    link::Connection conn(link, unit, host);
    return exportOver(args, link, unit, conn, [&host] { return host.checkCOMsettings(); }, {});
}

} // namespace app
