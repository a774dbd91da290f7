/*
 * Finds the serial port where a unit answers, and checks or sets the latency timer and two
 * configuration bytes of the USB cables a CableStore lists. detectComPort tries each port from 1
 * to lastPort, first at the settings for deviceModel 0 and then at those for deviceModel 1, and
 * stops at the first port where getFirmwareVersion succeeds, putting that number in the view.
 * configureCable writes the wanted values to every cable key and reads them back. checkCOMsettings
 * only reads them, and cableCheckAdvice names the cables whose timer is wrong and cannot be set by
 * this user. Detection and cable setup disable both setup buttons while they run and enable them
 * again at the end.
 */
#include "link/comsetup.h"

#include "link/device.h"
#include "link/modcomm.h"
#include "platform/serialport.h"
#include "platform/uiport.h"

#include <cerrno>

namespace zb::link {

// The label is set from the chosen number before saveConfig, so the label and the saved settings
// name the same port.
void saveComBtn(DeviceView& view) {
    view.comLabel = QString::number(view.comNumber);
    view.changed(What::ComLabel);
    view.saveConfig();
}

namespace {

void setSetupButtonsEnabled(DeviceView& v, bool enabled) {
    v.button(Btn::detectComBtn).enabled = enabled;
    v.button(Btn::configComBtn).enabled = enabled;
    v.changed(What::Button, int(Btn::detectComBtn));
    v.changed(What::Button, int(Btn::configComBtn));
}

void setDetectText(DeviceView& v, int entry) {
    v.button(Btn::detectComBtn).offText = dict(entry);
    v.changed(What::Button, int(Btn::detectComBtn));
}

// The ports the scan could not open for lack of permission, and what to do.
QString deniedText(const QStringList& denied) {
    // An empty result adds nothing to the message when every port could be opened.
    if (denied.isEmpty()) return QString();
    return QStringLiteral("\n\nNot searched, permission denied: ") + denied.join(QStringLiteral(", ")) +
           QStringLiteral("\n") + platform::serialOpenAdvice(denied.first(), EACCES);
}

} // namespace

bool detectComPort(Connection& c, DeviceView& v, int lastPort) {
    Link& l = c.link();
    UnitState& u = c.unit();
    if (u.connected) return false;
    setSetupButtonsEnabled(v, false);
    setDetectText(v, 41);
    bool found = false;
    QStringList denied; // ports this user may not open: a unit may sit there
    QStringList busy;   // ports whose line never fell quiet, said as such
    try {
        l.comPort = 0;
        u.deviceModel = 0;
        for (;;) {
            const QString settings = Connection::portSettings(u.deviceModel);
            l.wait(10);
            // The port only advances when deviceModel is 0, so each port is tried twice before the
            // next one. With lastPort 3 the order is 1/0, 1/1, 2/0, 2/1, 3/0, 3/1, and the next
            // turn reaches the message branch.
            if (l.comPort < lastPort && u.deviceModel == 0) {
                ++l.comPort;
            } else if (u.deviceModel != 1) {
                platform::ui().message(dict(42) + deniedText(denied) +
                                       (busy.isEmpty() ? QString() : QStringLiteral("\n\n") + busy.join(QLatin1Char('\n'))));
                setDetectText(v, 39);
                break;
            }
            CommFlush(l.comPort);
            // A port that cannot be opened is still tried at the other settings. Its device path
            // is listed once if the error was a permission error.
            if (const int e = CommOpen(l.comPort, QStringLiteral("COM%1").arg(l.comPort), settings); e != 0) {
                const QString path = commDevicePath(QStringLiteral("COM%1").arg(l.comPort));
                if ((e == EACCES || e == EPERM) && !denied.contains(path)) denied << path;
                // Toggling the model either retries the same port at the other settings (0 to 1)
                // or lets the next turn advance (1 to 0).
                u.deviceModel = u.deviceModel == 0 ? 1 : 0;
                CommClose(l.comPort);
                continue;
            }
            CommSetLine(l.comPort, 3, true);
            CommSetLine(l.comPort, 2, true);
            // At a port's first opening what a unit is still sending to an
            // earlier program is let go by first; a line that never falls
            // quiet is not asked (at either rate) and is named at the end.
            if (u.deviceModel == 0) {
                const Connection::LineQuiet quiet = c.waitForQuietLine(115200);
                if (quiet == Connection::LineQuiet::StillSending) busy << c.stillSendingText(115200);
                if (quiet != Connection::LineQuiet::Quiet) {
                    CommClose(l.comPort);
                    // When the link is shutting down, the scan ends here without the not-found
                    // message.
                    if (l.shuttingDown) break;
                    continue;
                }
            }
            if (c.getFirmwareVersion()) {
                v.comNumber = l.comPort;
                v.changed(What::ComNumber);
                setDetectText(v, 43);
                c.disconnectSub();
                found = true;
                break;
            }
            u.deviceModel = u.deviceModel == 0 ? 1 : 0;
            CommClose(l.comPort);
        }
    } catch (...) {
        // Which ports were open is not tracked, so every port from 1 to 256 is closed.
        for (int p = 1; p <= 256; ++p) CommClose(p);
        c.errorSub();
    }
    setSetupButtonsEnabled(v, true);
    return found;
}

bool configureCable(platform::CableStore& store, DeviceView& v) {
    setSetupButtonsEnabled(v, false);
    bool outcome = false;
    QStringList keys;
    if (store.listDevices(keys)) {
        for (const QString& key : keys) {
            bool wellFormed = true;
            const bool cable = platform::keyIsCable(key, &wellFormed);
            // A key that cannot be parsed ends the whole run as a failure, whatever the earlier
            // cables did.
            if (!wellFormed) { outcome = false; break; }
            if (!cable) continue;
            store.setLatency(key, platform::kWantedLatency);
            QByteArray config;
            // Bytes 2 and 3 are rewritten, so a configuration block shorter than 4 bytes counts as
            // a failure.
            if (!store.getConfigData(key, config) || config.size() < 4) { outcome = false; break; }
            QByteArray copy = config;
            copy[2] = char(platform::kWantedConfigByte);
            copy[3] = char(platform::kWantedConfigByte);
            store.setConfigData(key, copy);
            QByteArray back;
            uint32_t latency = 0;
            // Everything is read back, so a write the store accepted but did not keep is caught by
            // the check below.
            if (!store.getConfigData(key, back) || !store.getLatency(key, latency) || back.size() < 4) {
                outcome = false;
                break;
            }
            if (latency != platform::kWantedLatency || uint8_t(back[2]) != platform::kWantedConfigByte ||
                uint8_t(back[3]) != platform::kWantedConfigByte) {
                outcome = false;
                break;
            }
            // The outcome is true only if at least one cable key was listed and every cable key
            // passed. A list with no cable keys leaves it false.
            outcome = true;
        }
    }
    if (outcome) {
        v.button(Btn::configComBtn).offText = dict(31);
        v.changed(What::Button, int(Btn::configComBtn));
    }
    setSetupButtonsEnabled(v, true);
    if (!outcome) platform::ui().message(dict(44) + cableCheckAdvice(store));
    return outcome;
}

bool checkCOMsettings(platform::CableStore& store, const QString& portDevicePath) {
    // A port that is not on such a cable needs no check.
    if (!store.portIsCable(portDevicePath)) return true;
    QStringList keys;
    if (!store.listDevices(keys)) return false;
    int checked = 0;
    for (const QString& key : keys) {
        bool wellFormed = true;
        const bool cable = platform::keyIsCable(key, &wellFormed);
        if (!wellFormed) return false;
        if (!cable) continue;
        QByteArray config;
        uint32_t latency = 0;
        if (!store.getConfigData(key, config) || !store.getLatency(key, latency) || config.size() < 4)
            return false;
        if (latency != platform::kWantedLatency || uint8_t(config[2]) != platform::kWantedConfigByte ||
            uint8_t(config[3]) != platform::kWantedConfigByte)
            return false;
        ++checked;
    }
    // A cable port with no cable key in the list counts as not set up.
    return checked > 0;
}

QString cableCheckAdvice(platform::CableStore& store) {
    QStringList keys;
    if (!store.listDevices(keys)) return QString();
    QStringList locked;
    uint32_t shown = 0;
    for (const QString& key : keys) {
        uint32_t latency = 0;
        // Only cables whose latency can be read, is wrong, and cannot be set by this user are
        // named.
        if (!platform::keyIsCable(key) || !store.getLatency(key, latency) || latency == platform::kWantedLatency ||
            store.canSetLatency(key))
            continue;
        // The name is the key from its third '+'-separated field onward, or the whole key when
        // that part is empty.
        const QString name = key.section(QLatin1Char('+'), 2);
        locked << (name.isEmpty() ? key : name);
        // Only the last such latency is kept, and it is shown only when a single cable is named.
        shown = latency;
    }
    if (locked.isEmpty()) return QString();
    const QString which = locked.size() == 1
                              ? QStringLiteral("The cable's latency timer (%1) is %2 ms instead of %3 ms")
                                    .arg(locked.first())
                                    .arg(shown)
                                    .arg(platform::kWantedLatency)
                              : QStringLiteral("The latency timers of the cables %1 are not %2 ms")
                                    .arg(locked.join(QStringLiteral(", ")))
                                    .arg(platform::kWantedLatency);
    return QStringLiteral("\n\n") + which +
           QStringLiteral(", and only the system administrator may change it. Install the udev rule %1 "
                          "(README.md, \"Serial ports on Linux\"), then unplug the cable and plug it in again.")
               .arg(QLatin1String(kCableRule));
}

} // namespace zb::link
