#include "link/device.h"


#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/modcomm.h"

namespace zb::link {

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

bool collectAtLeast(Link& link, int n, QByteArray& reply, int readSize, const std::function<bool()>& stopAsked) {
    while (reply.size() < n) {
        // The window is closing or a stop was asked for: give up at once
        // instead of waiting for the watchdog.
        if (link.shuttingDown || (stopAsked && stopAsked())) {
            link.Timer1.stop();
            return false;
        }
        QByteArray piece;
        const int got = CommRead(link.comPort, piece, readSize);
        if (got > 0) reply += piece;
        link.commBuffer = piece;
        // got < 0: hang-up or I/O error, recorded by the serial module.
        if (got < 0 || link.timedOut || !link.Timer1.isActive()) {
            link.Timer1.stop();
            return false;
        }
        if (got <= 0 && reply.size() < n) link.pump(n - int(reply.size()));
    }
    link.Timer1.stop();
    return true;
}

bool exchangeAll(Link& link, const QByteArray& command, int n, int intervalMs, QByteArray& reply,
                 int readSize, bool checkWrite) {
    reply.clear();
    link.timedOut = false;
    CommFlush(link.comPort);
    const bool written = writePiece(link, command);
    if (checkWrite && !written) {
        link.Timer1.stop();
        return false;
    }
    link.commBuffer.clear();
    link.Timer1.setInterval(intervalMs);
    link.Timer1.start();
    return collectAtLeast(link, n, reply, readSize);
}

} // namespace zb::link
