// The command-line export of a window that was loaded with an export
// command line: the same export on the window's own link and unit.
#include "app/cliexportrun.h"
#include "app/mainwindow.h"
#include "logdata/download.h"

#include <utility>

namespace app {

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
    // No errorSub follows the export's connect: a port that cannot be opened
    // is said at once, as on the command line.
    const bool inErrorSub = std::exchange(conn.openFailureInErrorSub, false);
    const int code = exportOver(args, link, unit, conn, {}, download);
    conn.openFailureInErrorSub = inErrorSub;
    return code;
}

} // namespace app
