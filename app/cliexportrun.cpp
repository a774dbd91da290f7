// The command-line export: the program's own (headless, for main()) and the
// window's (Main::runCommandLineExport, for a window that was loaded with an
// export command line). Both run reports::commandLineExport over a
// connection, the event-log download of logdata/ and one measurement cycle.
#include "app/cliexportrun.h"

#include <QCoreApplication>
#include <cstdio>

#include "app/config.h"
#include "app/language.h"
#include "app/mainwindow.h"
#include "core/numfmt.h"
#include "link/comsetup.h"
#include "link/connection.h"
#include "link/deviceview.h"
#include "link/measurements.h"
#include "logdata/download.h"
#include "platform/cablestore.h"
#include "platform/serialport.h"
#include "reports/cliexport.h"

namespace app {

namespace {

// The connection's window side when there is no window: it keeps the unit's
// counts as the window would and shows nothing.
class HeadlessHost : public link::LinkHost {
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
    QString comLabelCaption() const override { return config_.comPortText; }
    bool dataButtonPressed() const override { return false; }
    void setViewButtonValue(link::ViewButton, bool) override {}
    void setComButtonVisible(bool) override {}
    bool setBannerPicture(int, const QString&) override { return true; }
    void setWindowCaption(const QString&) override {}
    void setUserIdText(const QString&) override {}
    void setYorCTbuttonValue(bool) override {}
    void setYorCTbuttonEnabled(bool) override {}
    bool scopeRunning() const override { return false; }
    void setScopeRunning(bool) override {}
    void setNominalVoltage(double) override {}

private:
    link::UnitState& unit_;
    const Config& config_;
    platform::SysfsCableStore store_;
};

// The export over a connection: `checkCable` is the cable driver check the
// first family's download runs first; `download` may replace the download.
int exportOver(const QStringList& args, link::Link& link, link::UnitState& unit, link::Connection& conn,
               const std::function<bool()>& checkCable,
               const std::function<bool(core::DataTable&)>& download) {
    link::DeviceView model; // the readout switches as at start-up: every quantity is read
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
    const reports::ExportResult r = reports::commandLineExport(args, unit, s);
    if (!r.message.isEmpty()) std::fprintf(stderr, "%s\n", r.message.toLocal8Bit().constData());
    return r.exitCode;
}

} // namespace

int runHeadlessExport(const QStringList& args) {
    const Config config = loadConfig().config;
    if (!config.comDevicePath.isEmpty())
        platform::setComDevicePath(int(core::roundHalfEvenToInt(comPortValue(config.comPortText))),
                                   config.comDevicePath);
    ExpertTexts expert;
    if (!startupDictionary(config.languageCode, expert)) return 1;

    link::Link link;
    link::UnitState unit;
    unit.voltageRating = 0; // nothing known until a unit answers
    HeadlessHost host(unit, config);
    link::Connection conn(link, unit, host);
    return exportOver(args, link, unit, conn, [&host] { return host.checkCOMsettings(); }, {});
}

int Main::runCommandLineExport(const QStringList& args) {
    // dataMode is set while the log downloads, as the data view's transfers
    // expect.
    const auto download = [this](core::DataTable& ts) {
        if (hooks.downloadEventTable) return hooks.downloadEventTable(ts);
        dataMode = true;
        logdata::EventLogDownload log = logdata::downloadEventLog(link, unit, [this] { return checkCOMsettings(); });
        dataMode = false;
        ts = std::move(log.rows);
        return log.ok;
    };
    return exportOver(args, link, unit, conn, {}, download);
}

} // namespace app
