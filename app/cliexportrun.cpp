// The command-line export on the program's own state: the connection, the
// event-log download and one measurement cycle of the window's link, with no
// window shown and no widget touched.
#include <QCoreApplication>
#include <cstdio>

#include "app/mainwindow.h"
#include "link/deviceview.h"
#include "link/importpic.h"
#include "link/measurements.h"
#include "logdata/decoders.h"
#include "logdata/download.h"
#include "reports/cliexport.h"

namespace app {

int Main::runCommandLineExport(const QStringList& args) {
    reports::ExportServices s;
    s.connect = [this] { return conn.connectSub(); };
    s.disconnect = [this] { conn.disconnectSub(); };
    link::DeviceView model; // the readout switches as at start-up: every quantity is read
    s.download = [this, &model](core::DataTable& ts) {
        if (hooks.downloadEventTable) return hooks.downloadEventTable(ts);
        // The first family's log image is decoded into rows; the second
        // family's memory image is read (its counters with it) and gives no
        // rows here.
        dataMode = true;
        bool ok;
        if (unit.deviceModel == 1) {
            link::Device d{link, unit, model};
            ok = link::importPIC(d);
        } else {
            const auto log = logdata::downloadEventLog(link, unit, [this] { return checkCOMsettings(); });
            ok = log.ok;
            if (ok) ts = logdata::decodeEventLog(log.image, unit.voltageRating).table;
        }
        dataMode = false;
        return ok;
    };
    s.measure = [this, &model] {
        link::Device d{link, unit, model};
        return link::getMeasurements(d);
    };
    const reports::ExportResult r = reports::commandLineExport(args, unit, s);
    if (!r.message.isEmpty()) std::fprintf(stderr, "%s\n", r.message.toLocal8Bit().constData());
    return r.exitCode;
}

} // namespace app
