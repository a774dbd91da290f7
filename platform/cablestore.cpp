/*
 * Implements the two cable stores. The sysfs store finds each usb-serial tty under a configurable
 * sysfs root, walks up to the USB device for its vendor and product ids, and builds keys
 * "VID_x+PID_y+tty". Later calls recover the tty from the key and read or write that tty's
 * latency_timer file. The memory store answers from its public maps and flags, which the tests
 * arrange beforehand. keyIsCable checks a key's first two parts against the cable's ids.
 */
#include "platform/cablestore.h"

#include "core/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace platform {

bool keyIsCable(const QString& key, bool* wellFormed) {
    // For example, "VID_0403+PID_6001+ttyUSB0" is a cable, "VID_0403+PID_1234+x" is well formed
    // but not a cable, and "VID_0403" is not well formed.
    const QStringList parts = key.split(QLatin1Char('+'));
    if (wellFormed) *wellFormed = parts.size() >= 2;
    return parts.size() >= 2 && parts[0] == QLatin1String("VID_0403") &&
           parts[1] == QLatin1String("PID_6001");
}

// ---- sysfs

SysfsCableStore::SysfsCableStore(QString sysRoot) : root_(std::move(sysRoot)) {}

static QString readLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Only the first line is read, with surrounding whitespace and the newline trimmed. A file
    // that cannot be opened yields empty text.
    return QString::fromLatin1(f.readLine()).trimmed();
}

bool SysfsCableStore::idsOf(const QString& tty, QString& vid, QString& pid) const {
    // The tty's device directory lies below the USB interface, whose parent
    // (the USB device) carries idVendor and idProduct.
    QString dir = QFileInfo(root_ + QStringLiteral("/bus/usb-serial/devices/") + tty).canonicalFilePath();
    // canonicalFilePath resolves the symlink and is empty when the path does not exist, which
    // skips the loop. At most the resolved directory and three of its parents are searched.
    for (int up = 0; up < 4 && !dir.isEmpty(); ++up) {
        if (QFile::exists(dir + QStringLiteral("/idVendor"))) {
            // The ids are upper-cased so that keys and comparisons see one spelling of any hex
            // letters.
            vid = readLine(dir + QStringLiteral("/idVendor")).toUpper();
            pid = readLine(dir + QStringLiteral("/idProduct")).toUpper();
            return true;
        }
        dir = QFileInfo(dir).path();
    }
    return false;
}

// Returns everything after the second '+', for example "ttyUSB0". A key with fewer than three
// parts gives empty text.
QString SysfsCableStore::ttyOf(const QString& key) const { return key.section(QLatin1Char('+'), 2); }

bool SysfsCableStore::listDevices(QStringList& keys) {
    keys.clear();
    QDir dir(root_ + QStringLiteral("/bus/usb-serial/devices"));
    // Only a missing directory fails the listing. A tty whose ids cannot be found is skipped, and
    // keys come out sorted by tty name.
    if (!dir.exists()) return false;
    for (const QString& tty : dir.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        QString vid, pid;
        if (!idsOf(tty, vid, pid)) continue;
        keys << QStringLiteral("VID_%1+PID_%2+%3").arg(vid, pid, tty);
    }
    return true;
}

bool SysfsCableStore::getLatency(const QString& key, uint32_t& value) {
    const QString text = readLine(root_ + QStringLiteral("/bus/usb-serial/devices/") + ttyOf(key) +
                                  QStringLiteral("/latency_timer"));
    bool ok = false;
    // Empty or non-numeric text makes ok false, and the call reports failure.
    value = text.toUInt(&ok);
    return ok;
}

bool SysfsCableStore::setLatency(const QString& key, uint32_t value) {
    QFile f(root_ + QStringLiteral("/bus/usb-serial/devices/") + ttyOf(key) + QStringLiteral("/latency_timer"));
    // Unbuffered: the attribute refuses a value in the write itself, which a
    // buffered file would only meet at its unchecked close.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray text = QByteArray::number(value) + '\n';
    // The write succeeds only if every byte, including the newline, is written.
    return f.write(text) == text.size();
}

bool SysfsCableStore::getConfigData(const QString&, QByteArray& bytes) {
    // No counterpart on Linux: reads as already right.
    bytes = QByteArray(4, '\0');
    bytes[2] = char(kWantedConfigByte);
    bytes[3] = char(kWantedConfigByte);
    return true;
}

bool SysfsCableStore::setConfigData(const QString&, const QByteArray&) { return true; }

bool SysfsCableStore::portIsCable(const QString& devicePath) {
    // The device the path leads to, its name taken as bytes (a link named
    // in another encoding still leads to its own device).
    char resolved[PATH_MAX];
    // realpath follows every link to the device itself and fails for a path that does not exist.
    if (!::realpath(core::encodePath(devicePath).constData(), resolved)) return false;
    const QString name = QFileInfo(core::decodePath(QByteArray(resolved))).fileName();
    if (!name.startsWith(QLatin1String("ttyUSB"))) return false;
    QString vid, pid;
    // The sysfs ids are compared without the "VID_" and "PID_" prefixes that keys carry.
    return idsOf(name, vid, pid) && vid == QLatin1String("0403") && pid == QLatin1String("6001");
}

bool SysfsCableStore::canSetLatency(const QString& key) {
    const QByteArray path = QFile::encodeName(root_ + QStringLiteral("/bus/usb-serial/devices/") + ttyOf(key) +
                                              QStringLiteral("/latency_timer"));
    // access checks write permission on the latency_timer file for the process's real user.
    return ::access(path.constData(), W_OK) == 0;
}

// ---- memory

bool MemoryCableStore::portIsCable(const QString& devicePath) {
    // An empty cablePorts set makes portCable the answer for every path.
    return cablePorts.isEmpty() ? portCable : cablePorts.contains(devicePath);
}

bool MemoryCableStore::canSetLatency(const QString& key) {
    auto it = devices.find(key);
    return it != devices.end() && !it->latencyLocked;
}

bool MemoryCableStore::listDevices(QStringList& keys) {
    if (!driverPresent) return false;
    // Returns the keys in insertion order, even if a key was removed from devices.
    keys = order;
    return true;
}

bool MemoryCableStore::getLatency(const QString& key, uint32_t& value) {
    auto it = devices.find(key);
    if (it == devices.end() || !it->hasLatency) return false;
    value = it->latency;
    return true;
}

bool MemoryCableStore::setLatency(const QString& key, uint32_t value) {
    auto it = devices.find(key);
    if (it == devices.end()) return false;
    // The write is counted before the lock check, so a refused write to a locked device still
    // counts.
    ++writes;
    if (it->latencyLocked) return false;
    // A write-protected device reports success but keeps its old value.
    if (!it->writeProtected) { it->latency = value; it->hasLatency = true; }
    return true;
}

bool MemoryCableStore::getConfigData(const QString& key, QByteArray& bytes) {
    auto it = devices.find(key);
    if (it == devices.end() || !it->hasConfigData) return false;
    bytes = it->configData;
    return true;
}

bool MemoryCableStore::setConfigData(const QString& key, const QByteArray& bytes) {
    auto it = devices.find(key);
    if (it == devices.end()) return false;
    // Configuration writes ignore latencyLocked, and they count even when write protection leaves
    // the data unchanged.
    ++writes;
    if (!it->writeProtected) { it->configData = bytes; it->hasConfigData = true; }
    return true;
}

} // namespace platform
