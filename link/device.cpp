/*
 * Small helpers shared by the device commands: a text comparison of firmware versions, a
 * dictionary lookup, and the framed write-then-collect exchange over a Link, with Timer1 as its
 * watchdog.
 */
#include "link/device.h"


#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/modcomm.h"

namespace zb::link {

// "1.10" is below "1.9" because '1' is below '9'; "1.2a" is at or above "1.2", since a shared
// prefix lets the longer text win.
bool versionAtOrAbove(const QString& version, const QString& threshold) {
    const QByteArray a = version.toLatin1(), b = threshold.toLatin1();
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const auto x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x != y) return x > y;
    }
    return a.size() >= b.size();
}

QString dict(int k) { return core::dictionary().text(k); }

bool writePiece(Link& link, const QByteArray& bytes) {
    link.commBuffer = bytes;
    return CommWrite(link.comPort, bytes) == bytes.size();
}

bool exchangeAll(Link& link, const QByteArray& command, int n, int intervalMs, QByteArray& reply) {
    reply.clear();
    link.timedOut = false;
    CommFlush(link.comPort);
    if (!writePiece(link, command)) {
        link.Timer1.stop();
        return false;
    }
    link.commBuffer.clear();
    link.Timer1.setInterval(intervalMs);
    link.Timer1.start();
    return link.collect(reply, n);
}

} // namespace zb::link
