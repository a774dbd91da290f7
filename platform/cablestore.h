#pragma once
// Where the USB-serial cable's driver keeps its per-device settings. The tool
// wants the latency timer at 2 and bytes 2 and 3 of the configuration data at
// 63 on every cable of the make it uses (vendor 0403, product 6001).
//
// Two stores: SysfsCableStore reads and writes the Linux driver's latency
// timer (the configuration data has no Linux counterpart and always reads as
// right); MemoryCableStore keeps everything in memory for tests and can fail
// in every way the configuration has to survive.
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

inline constexpr uint32_t kWantedLatency = 2;
inline constexpr uint8_t kWantedConfigByte = 63;

class CableStore {
public:
    virtual ~CableStore() = default;
    // The device keys of the driver, each "VID_xxxx+PID_xxxx+<serial>". False
    // when the driver's list itself cannot be read.
    virtual bool listDevices(QStringList& keys) = 0;
    virtual bool getLatency(const QString& key, uint32_t& value) = 0;
    virtual bool setLatency(const QString& key, uint32_t value) = 0;
    virtual bool getConfigData(const QString& key, QByteArray& bytes) = 0;
    virtual bool setConfigData(const QString& key, const QByteArray& bytes) = 0;
    // Whether the device at a port path is a cable of this make. A port that
    // is not such a device needs no driver settings.
    virtual bool portIsCable(const QString& devicePath) = 0;
    // Whether this user may change a device's latency timer (on Linux only
    // root may, which is why packaging/ ships a udev rule that sets it).
    virtual bool canSetLatency(const QString& key) = 0;
};

// True when a device key names the cable: split at "+", the first part is
// exactly "VID_0403" and the second exactly "PID_6001". `wellFormed` is set
// false when the key does not split into at least two parts.
bool keyIsCable(const QString& key, bool* wellFormed = nullptr);

// Linux: /sys/bus/usb-serial/devices/ttyUSB*/latency_timer.
class SysfsCableStore : public CableStore {
public:
    explicit SysfsCableStore(QString sysRoot = QStringLiteral("/sys"));
    bool listDevices(QStringList& keys) override;
    bool getLatency(const QString& key, uint32_t& value) override;
    bool setLatency(const QString& key, uint32_t value) override;
    bool getConfigData(const QString& key, QByteArray& bytes) override;
    bool setConfigData(const QString& key, const QByteArray& bytes) override;
    bool portIsCable(const QString& devicePath) override;
    bool canSetLatency(const QString& key) override;

private:
    QString ttyOf(const QString& key) const;
    bool idsOf(const QString& tty, QString& vid, QString& pid) const;
    QString root_;
};

// In memory, for tests.
class MemoryCableStore : public CableStore {
public:
    struct Device {
        uint32_t latency = 16;
        bool hasLatency = true;
        QByteArray configData = QByteArray(16, '\0');
        bool hasConfigData = true;
        bool writeProtected = false; // writes report success but change nothing
        bool latencyLocked = false;  // this user may not change the latency timer
    };
    bool driverPresent = true;   // false: the device list cannot be read
    bool portCable = true;       // answer of portIsCable for a path not in cablePorts
    QSet<QString> cablePorts;    // device paths that are cables (when not empty,
                                 // every other path is not)
    QStringList order;           // keys in listing order
    QMap<QString, Device> devices;
    int writes = 0;              // number of write calls that reached a device

    void add(const QString& key, const Device& dev) { order << key; devices[key] = dev; }

    bool listDevices(QStringList& keys) override;
    bool getLatency(const QString& key, uint32_t& value) override;
    bool setLatency(const QString& key, uint32_t value) override;
    bool getConfigData(const QString& key, QByteArray& bytes) override;
    bool setConfigData(const QString& key, const QByteArray& bytes) override;
    bool portIsCable(const QString& devicePath) override;
    bool canSetLatency(const QString& key) override;
};

} // namespace platform
