#include "logdata/download.h"

#include "logdata/decoders.h"
#include "logdata/nuevents.h"

#include "link/device.h"
#include "link/deviceview.h"
#include "link/importpic.h"
#include "link/measurements.h"
#include "link/modcomm.h"

#include <QElapsedTimer>
#include <algorithm>

namespace logdata {

namespace {

bool passes(const std::function<bool()>& f) { return !f || f(); }
void run(const std::function<void()>& f) {
    if (f) f();
}

double percent(qsizetype have, qsizetype total) {
    const double p = double(have) / double(total) * 100.0;
    return p >= 100.0 ? 100.0 : p;
}

} // namespace

QByteArray chartPageAddress(int page) {
    const int address = 0x0200 + 0x80 * page;
    QByteArray out;
    out.append(char(address >> 8));
    out.append(char(address & 0xFF));
    return out;
}

bool drainRestOfReply(link::Link& link, int quietMs, int limitMs) {
    // Read through the link's one collecting loop, which ends at once at a
    // hang-up or I/O error with the error recorded, and at the limit (the
    // watchdog's tick, which also flushes what is queued).
    link.timedOut = false;
    link.Timer1.setInterval(limitMs);
    link.Timer1.start();
    QElapsedTimer quiet;
    quiet.start();
    qsizetype seen = 0;
    QByteArray dropped;
    link.collect(dropped, [&](const QByteArray& got) {
        if (got.size() != seen) {
            seen = got.size();
            quiet.restart();
        }
        return quiet.elapsed() >= quietMs ? 0 : 1;
    }, link::kCommReadMax);
    link.timedOut = false;
    link.commBuffer.clear();
    return !link::commReadFailed(link.comPort);
}

bool drainPort(link::Link& link) {
    // One watchdog interval of reads through the collecting loop; its tick
    // is the drain's normal end. Ended otherwise (the port failed, the
    // watchdog disarmed, the program closing), the drain failed.
    link.Timer1.setInterval(200);
    link.Timer1.start();
    QByteArray dropped;
    if (!link.timedOut)
        link.collect(dropped, [&](const QByteArray&) { return link.timedOut ? 0 : 1; }, link::kCommReadMax);
    link.Timer1.stop();
    if (!link.timedOut || link.shuttingDown || link::commReadFailed(link.comPort)) return false;
    link.timedOut = false;
    link::CommFlush(link.comPort);
    link.wait(50);
    return true;
}

DownloadEnd downloadLog(link::Link& link, const LogKind& kind, const DownloadSteps& steps,
                        QByteArray& image) {
    image.clear();
    const auto fail = [&] {
        link.Timer1.stop();
        return DownloadEnd::Failed;
    };
    if (!passes(steps.checkCable)) return fail();
    if (!drainPort(link)) return fail();
    if (!passes(steps.preSteps)) return fail();
    if (steps.preSteps) {
        link.wait(50);
        link::CommFlush(link.comPort);
        link.wait(50);
    }
    // A stop that came during the drain or the pre-steps is taken before
    // the unit is asked for anything.
    if (link.shuttingDown || !passes(steps.stillWanted)) return DownloadEnd::Stopped;
    link.commBuffer = kind.command;
    if (link::CommWrite(link.comPort, link.commBuffer) != kind.command.size()) return fail();

    link.commBuffer.clear();
    image.reserve(kind.length + link::kCommReadMax);
    run(steps.busy);
    link.Timer1.setInterval(kind.limitMs);
    link.Timer1.start();
    // Progress is shown for the first read that brings bytes, then at most
    // every kProgressStepMs and at the end: each step shown costs the window
    // a paint (and round trips to the display), and a bar that moves five
    // times a second is seen to move as well as one that moves fifty times.
    QElapsedTimer shown;
    const auto stillWanted = [&](const QByteArray& got) {
        if (steps.progress && !got.isEmpty() &&
            (!shown.isValid() || shown.elapsed() >= kProgressStepMs || got.size() >= kind.length)) {
            shown.start();
            steps.progress(percent(got.size(), kind.length));
        }
        return int(kind.length - got.size());
    };
    // A stop is looked at before every read, so that a press of the busy
    // button ends a silent transfer as at once as one in full flow.
    const auto stopAsked = [&] { return !passes(steps.stillWanted); };
    if (!link.collect(image, stillWanted, link::kCommReadMax, stopAsked)) {
        // The line gone is a failure even when a stop had been asked for.
        if (!link::commReadFailed(link.comPort) && (link.shuttingDown || stopAsked()))
            return DownloadEnd::Stopped;
        return fail();
    }
    image = image.right(kind.length);
    run(steps.restore);
    link.Timer1.stop();
    return DownloadEnd::Done;
}

DownloadEnd readChartMemory(link::Link& link, const DownloadSteps& steps, QByteArray& image) {
    image.clear();
    link.timedOut = false;
    const auto fail = [&] {
        link.Timer1.stop();
        return DownloadEnd::Failed;
    };
    if (!passes(steps.checkCable)) return fail();
    if (!drainPort(link)) return fail();
    link.commBuffer.clear();
    run(steps.busy);

    int pages = kChartPagesAtMost;
    qsizetype total = qsizetype(kChartPagesAtMost) * kChartPageData + 1;
    image.reserve(qsizetype(kChartPagesAtMost) * kChartPageData);
    const QByteArray pageCommand("g`");
    for (int k = 0; k < pages; ++k) {
        QByteArray page;
        int attempts = 0;
        link.timedOut = false;
        bool request = true;
        const auto stopped = [&] { return link.shuttingDown || !passes(steps.stillWanted); };
        while (page.size() < kChartPageReply) {
            // A view left or a stop asked for ends the read at once.
            if (stopped()) return DownloadEnd::Stopped;
            if (request) {
                link::CommFlush(link.comPort);
                link.wait(100);
                link.commBuffer = pageCommand;
                if (link::CommWrite(link.comPort, link.commBuffer) != 2) return fail();
                link.wait(50);
                link.commBuffer = chartPageAddress(k);
                if (link::CommWrite(link.comPort, link.commBuffer) != 2) return fail();
                request = false;
            }
            const qsizetype before = page.size();
            link.wait(100);
            if (link::CommRead(link.comPort, link.commBuffer, link::kCommReadMax) < 0) return fail();
            page += link.commBuffer;
            if (page.size() == before) {
                // A stall: ask for the page again from its start, five times at most.
                link.wait(400);
                if (stopped()) return DownloadEnd::Stopped;
                if (++attempts >= 5) return fail();
                // The unit may only have paused: what it still sends of this
                // reply must not run into the page asked for again.
                if (!drainRestOfReply(link, 500, 10000)) return fail();
                if (stopped()) return DownloadEnd::Stopped;
                page.clear();
                request = true;
            } else if (link.timedOut) {
                return fail();
            } else if (steps.progress) {
                steps.progress(percent(image.size() + page.size(), total));
            }
        }
        if (k == 0) {
            const char size = page.at(1);
            if (size == '2') {
                pages = 4;
                total = 4 * qsizetype(kChartPageData) + 1;
            } else if (size == '4') {
                pages = 12;
                total = 12 * qsizetype(kChartPageData) + 1;
            }
        }
        image += page.mid(2, kChartPageData);
        if (stopped()) return DownloadEnd::Stopped;
        if (steps.progress) steps.progress(percent(image.size(), total));
        const QByteArray tail = image.right(20);
        if (std::all_of(tail.begin(), tail.end(), [](char c) { return uchar(c) == 0xFF; })) break;
    }
    link.Timer1.stop();
    return DownloadEnd::Done;
}

EventLogDownload downloadEventLog(link::Link& link, link::UnitState& unit,
                                  const std::function<bool()>& checkCable) {
    link::DeviceView view;
    link::Device device{link, unit, view};
    EventLogDownload out;
    if (unit.deviceModel == 1) {
        // The second family keeps its events in the memory image, read with
        // its counts and thresholds.
        if (!link::importPIC(device)) return out;
        out.ok = true;
        out.image = unit.rawData;
        out.rows = secondModelEvents(unit);
        return out;
    }
    DownloadSteps steps;
    steps.checkCable = checkCable;
    steps.preSteps = [&device] { return link::getPDevents(device); };
    unit.rawData.clear();
    if (downloadLog(link, kEventLogKind, steps, out.image) != DownloadEnd::Done) return out;
    unit.rawData = out.image;
    EventLog log = decodeEventLog(out.image, unit.voltageRating);
    out.ok = log.status != Status::Failed;
    out.rows = std::move(log.table);
    return out;
}

} // namespace logdata
