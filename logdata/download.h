#pragma once
// The log downloads over the link, without any widget: the event log ("gE")
// and the history ("gD") as one image each under one watchdog interval for
// the whole transfer, and the chart memory ("g`" page by page, polled, no
// watchdog). The data view (dataview.h) runs them with its progress slide,
// captions and mode buttons through DownloadSteps; the command-line export
// runs them with no steps at all.
#include <QByteArray>
#include <functional>

#include "core/datatables.h"
#include "link/link.h"
#include "link/unitstate.h"

namespace logdata {

// What one log command brings back.
struct LogKind {
    QByteArray command;   // written after the drain
    int length = 0;       // bytes of the image
    int limitMs = 0;      // watchdog interval for the whole transfer
};
inline const LogKind kEventLogKind{QByteArrayLiteral("gE"), 8196, 10000};
inline const LogKind kHistoryLogKind{QByteArrayLiteral("gD"), 110599, 60000};

// Chart memory: 32768 data bytes a page, each page reply carries two header
// bytes in front (the second on page 0 is the memory size code).
inline constexpr int kChartPageData = 32768;
inline constexpr int kChartPageReply = kChartPageData + 2;
inline constexpr int kChartPagesAtMost = 12;
// The two address bytes of page k (0..11): 0x0200 + 0x80 * k, high byte first.
QByteArray chartPageAddress(int page);

// The display side of a transfer. Every member may be empty: the step is then
// skipped (a Boolean one counts as success, stillWanted as "go on").
struct DownloadSteps {
    std::function<bool()> checkCable;          // cable driver settings right
    std::function<bool()> preSteps;            // between the drain and the command
    std::function<void()> busy;                // captions, progress shown, mode buttons off
    std::function<void(double)> progress;      // 0..100 (a log's: at most every kProgressStepMs, and 100)
    std::function<void()> restore;             // controls back after a complete transfer
    std::function<bool()> stillWanted;         // false once the view was left or a stop asked for
};

// How often a log's download shows its progress at most.
inline constexpr int kProgressStepMs = 200;

enum class DownloadEnd {
    Done,     // the whole image arrived
    Failed,   // a step failed, the port failed or the watchdog ran out
    Stopped,  // stopped, the view left or the program closing: nothing more is read
};

// After a stopped transfer the unit goes on sending the rest of its reply:
// reads and drops what arrives until the line has been quiet for `quietMs`
// (at most `limitMs` in all, under Timer1), so that the next exchange starts
// on a clean line. Window events run meanwhile. The reads go through
// Link::collect: false when the line was found gone (hang-up, I/O error;
// the error is recorded, commReadFailed), which ends the drain at once.
bool drainRestOfReply(link::Link& link, int quietMs, int limitMs);

// The drain before every download: reads and drops what comes for one 200 ms
// watchdog interval (through Link::collect), then flushes and pauses 50 ms.
// False when the watchdog was found disarmed, the port failed or the
// program is closing.
bool drainPort(link::Link& link);

// One log download: cable check, drain, pre-steps, the command, then the
// image read under one watchdog interval for the whole transfer. On Done
// `image` holds the last kind.length bytes received and the controls are
// restored (steps.restore); otherwise `image` holds what had arrived. The
// image is read through Link::collect. A stop (steps.stillWanted false) is
// noticed before the command is written and at the next turn of the read,
// however silent the line; the caller puts the controls back and drains the
// rest of the reply. A line found gone is Failed, a stop asked for or not.
// Progress is shown for the first read that brings bytes, then at most every
// kProgressStepMs and at the end. Timer1 is off on every way out.
DownloadEnd downloadLog(link::Link& link, const LogKind& kind, const DownloadSteps& steps,
                        QByteArray& image);

// The chart memory read: cable check and drain, then page by page (each page
// asked for up to five times when its reply stalls), until the memory's page
// count or a page whose last 20 data bytes are erased (0xFF). `image` gets
// the data bytes of the pages read, in order. Progress runs over the page
// count (4 or 12 from the size code on page 0). A stop or a view left is
// noticed at the next poll (Stopped; nothing is restored or drained).
DownloadEnd readChartMemory(link::Link& link, const DownloadSteps& steps, QByteArray& image);

// The event-log download with no display, for the command-line export and
// tests. The first family: the counters ("g>" ...) as the pre-step, "gE",
// the 8196-byte image and its decoded rows. The second family: its memory
// image and event age (link::importPIC, which also fills the counts and the
// thresholds) and the rows of secondModelEvents. The rows are the event
// table, no fields when the log is empty. `rawData` of the unit is set to
// the image on success; ok is false when the transfer failed or the image is
// not an event log.
struct EventLogDownload {
    bool ok = false;
    QByteArray image;
    core::DataTable rows;
};
EventLogDownload downloadEventLog(link::Link& link, link::UnitState& unit,
                                  const std::function<bool()>& checkCable = {});

} // namespace logdata
