/*
 * Carries out the connection procedures. connectSub opens the link's port at the rate of the
 * family last seen and drains the line once with waitForQuietLine. It then probes with
 * getFirmwareVersion; on silence it flips deviceModel and probes once at the other rate. After an
 * answer it shows the family's banner and reads chip ID, user ID, rating and, for some units, the
 * wiring, in that order. noAnswer_ carries the reason a connection failed from connectSub to
 * errorSub, which shows it below entry 46 and clears it; disconnectSub closes without a message.
 */
#include "link/connection.h"

#include "core/cp1252.h"
#include "core/dictionary.h"
#include "core/numfmt.h"
#include "core/paths.h"
#include "link/modcomm.h"
#include "platform/uiport.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace zb::link {

namespace {

// Path of a banner picture inside the program folder's Fonts subfolder.
QString bannerPath(const char* file) {
    return QDir(core::programFolder()).filePath(QStringLiteral("Fonts/") + QLatin1String(file));
}

// The byte is read unsigned, so 0xFF gives "FF" and not a negative number; the result is always
// two upper-case digits.
QString twoHex(char c) {
    return QStringLiteral("%1").arg(int(static_cast<unsigned char>(c)), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

Connection::Connection(Link& link, UnitState& unit, LinkHost& host) : link_(link), unit_(unit), host_(host) {}

// deviceModel 1 gives 9600 baud; any other value, 0 included, gives 115200.
QString Connection::portSettings(int deviceModel) {
    return QStringLiteral("baud=") + QLatin1String(deviceModel == 1 ? "9600" : "115200") +
           QStringLiteral(" parity=N data=8 stop=1");
}

bool Connection::openPort(const QString& rate) {
    const QString settings = QStringLiteral("baud=") + rate + QStringLiteral(" parity=N data=8 stop=1");
    if (CommOpen(link_.comPort, QStringLiteral("COM") + QString::number(link_.comPort), settings) != 0)
        return false;
    CommSetLine(link_.comPort, 3, true);
    CommSetLine(link_.comPort, 2, true);
    return true;
}

// Lowers the two lines openPort raised before the port is closed.
void Connection::dropLinesAndClose() {
    CommSetLine(link_.comPort, 3, false);
    CommSetLine(link_.comPort, 2, false);
    CommClose(link_.comPort);
}

bool Connection::connectSub() {
    QString rate = QLatin1String(unit_.deviceModel == 1 ? "9600" : "115200");
    host_.resetMeters();
    // A failed cable check only warns: the message is shown and the connection goes on.
    if (host_.performComCheck() && !host_.checkCOMsettings())
        platform::ui().message(core::dictionary().text(68) + host_.cableCheckAdvice());

    // COMlbl's caption is read as a number and rounded half to even. A non-finite value, or one of
    // magnitude 1e9 or more, gives port 0, which keeps the int conversion in range.
    const double n = core::leadingNumber(host_.comLabelCaption());
    link_.comPort = (std::isfinite(n) && std::fabs(n) < 1e9) ? int(core::roundHalfEvenToInt(n)) : 0;

    // Cleared so a reason left by an earlier attempt is not shown for this one.
    noAnswer_.clear();
    bool opened = openPort(rate);
    // Once per connection, at the first rate: bytes still on the line reach
    // the port at either rate (a foreign rate's as garbled bytes), so a line
    // quiet at one is quiet at the other.
    if (opened) {
        switch (waitForQuietLine(rate.toInt())) {
        case LineQuiet::Quiet: break;
        // The port stays open here; the caller's errorSub closes it and shows this text.
        case LineQuiet::StillSending: noAnswer_ = stillSendingText(rate.toInt()); return false;
        case LineQuiet::Lost:    // errorSub names the loss
        case LineQuiet::Closed: return false;
        }
    }
    if (opened && !getFirmwareVersion()) {
        // A line found gone is not asked again at the other rate; the port
        // stays open for the caller's errorSub, which names the loss.
        if (commReadFailed(link_.comPort)) return false;
        // Kept because the message names both rates tried, the first one and then the other.
        const QString firstRate = rate;
        // Flips the family: 0 becomes 1 and any other value becomes 0, so the second open uses the
        // other rate.
        unit_.deviceModel = unit_.deviceModel == 0 ? 1 : 0;
        rate = QLatin1String(unit_.deviceModel == 1 ? "9600" : "115200");
        dropLinesAndClose();
        opened = openPort(rate);
        // No answer at either rate: the port stays open for the caller to
        // close, and errorSub says where and how the unit was asked.
        if (opened && !getFirmwareVersion()) {
            if (commReadFailed(link_.comPort)) return false;
            noAnswer_ = QStringLiteral("No unit answered on %1 at %2 or %3 baud.")
                            .arg(commDevicePath(QStringLiteral("COM") + QString::number(link_.comPort)),
                                 firstRate, rate);
            return false;
        }
    }
    // Reached when the first open failed or the open at the other rate failed.
    if (!opened) {
        QString report;
        commErrorReport(report);
        // While dataBtn is pressed, nothing is said about the port at all.
        if (!host_.dataButtonPressed()) {
            const QString text = QStringLiteral("COM Error: ") + report;
            // With openFailureInErrorSub the text waits in noAnswer_, and errorSub shows it below
            // entry 46.
            if (openFailureInErrorSub) noAnswer_ = text;
            else platform::ui().message(text);
        }
        return false;
    }

    // connected is set and comBtn hidden before the banner and identity queries. A later false
    // return leaves both so for the caller's errorSub or disconnectSub to undo.
    unit_.connected = true;
    hideComButton();
    // Only the found family's slot gets a picture and the other slot is cleared. Only a failure to
    // load the family's own picture ends the connection.
    if (unit_.deviceModel == 0) {
        if (!host_.setBannerPicture(kBannerLeft, bannerPath(kBannerFirstFamily))) return false;
        host_.setBannerPicture(kBannerRight, QString());
    } else {
        host_.setBannerPicture(kBannerLeft, QString());
        if (!host_.setBannerPicture(kBannerRight, bannerPath(kBannerSecondFamily))) return false;
    }
    if (!getChipID() || !getUserID()) return false;

    int rating;
    if (unit_.deviceModel == 0) {
        rating = link_.getDecimal("gV", 1);
        // No reply, or a rating of 0 volts, which no unit has: identification failed.
        if (rating <= 0) return false;
    } else {
        // The second family is not asked for a rating: a '*' anywhere in its firmware text means
        // 240, otherwise 120.
        rating = unit_.firmwareVersion.contains(QLatin1Char('*')) ? 240 : 120;
    }
    unit_.voltageRating = rating;
    host_.setNominalVoltage(rating);

    const QString& fw = unit_.firmwareVersion;
    // The wiring is asked only of second-family 240 V units whose firmware text starts with a
    // number of at least 1 and ends with a two-character number of at least 14.
    if (unit_.deviceModel == 1 && rating == 240 && core::leadingNumber(QStringView(fw).left(1)) >= 1 &&
        core::leadingNumber(QStringView(fw).right(2)) >= 14) {
        // Only getYorCT's 0 (the exchange failed) fails the connection; 180 and 120 both pass.
        if (getYorCT() == 0) return false;
    }
    return true;
}

namespace {

// The longest reply of a unit talking at a rate, in bytes: the first
// family's half-hour history (115200 baud), the second family's memory
// image (9600 baud).
int longestReplyBytes(int baud) { return baud >= 115200 ? 110599 : 512; }

} // namespace

// kQuietLineMs scaled by ReplyWatchdog::stretch and rounded up.
int Connection::quietLineMs() { return int(std::ceil(kQuietLineMs * ReplyWatchdog::stretch())); }

// Each byte takes 10 bit times. With a stretch of 1, 512 bytes at 9600 baud take 533.3 ms, so the
// bound is ceil(100 + 666.7) = 767 ms; at 115200 baud it is ceil(100 + 1.25 × 9600.8) = 12101 ms.
// max(baud, 1) keeps a zero rate from dividing by zero.
int Connection::quietLineBoundMs(int baud) {
    const double wireMs = longestReplyBytes(baud) * 10.0 * 1000.0 / std::max(baud, 1);
    return int(std::ceil((kQuietLineMs + wireMs * 1.25) * ReplyWatchdog::stretch()));
}

Connection::LineQuiet Connection::waitForQuietLine(int baud) {
    // The lambda lets the wait end early (as Closed) once the link is shutting down.
    return commDropUntilQuiet(link_.comPort, quietLineMs(), quietLineBoundMs(baud), [this] { return link_.shuttingDown; });
}

// The bound is written in seconds with one decimal; for example, 12101 ms is shown as 12.1.
QString Connection::stillSendingText(int baud) const {
    return QStringLiteral("%1 is still sending: the line did not fall quiet for %2 ms within %3 s at %4 baud, "
                          "so nothing it sent was taken for the unit's answers (another program may still "
                          "be reading the unit).")
        .arg(commDevicePath(QStringLiteral("COM") + QString::number(link_.comPort)), QString::number(quietLineMs()),
             core::formatNumber(quietLineBoundMs(baud) / 1000.0, u"0.0"), QString::number(baud));
}

void Connection::disconnectSub() {
    // A running scope loop has its run flag cleared, and the link waits before the port is closed.
    if (host_.scopeRunning()) {
        host_.setScopeRunning(false);
        link_.wait(10);
    }
    dropLinesAndClose();
    unit_.connected = false;
    noAnswer_.clear();
    showComButton();
}

void Connection::errorSub() {
    // A read that failed outright (the line hung up, an I/O error) is named
    // with entry 46, so the user learns what happened and to which device.
    QString detail;
    // A failed read takes precedence over noAnswer_; only one of the two details is shown.
    if (commReadFailed(link_.comPort)) {
        commErrorReport(detail);
        detail = QStringLiteral("\n\nCOM Error: ") + detail;
    } else if (!noAnswer_.isEmpty()) {
        detail = QStringLiteral("\n\n") + noAnswer_;
    }
    noAnswer_.clear();
    // Each set-false runs that button's release path, as a click would, before the port closes.
    for (ViewButton b : {ViewButton::Meas, ViewButton::Scope, ViewButton::Chart, ViewButton::Outlets,
                         ViewButton::Data, ViewButton::Setup})
        host_.setViewButtonValue(b, false);
    dropLinesAndClose();
    unit_.connected = false;
    showComButton();
    platform::ui().message(core::dictionary().text(46) + detail);
}

void Connection::showComButton() { host_.setComButtonVisible(true); }
void Connection::hideComButton() { host_.setComButtonVisible(false); }

bool Connection::getFirmwareVersion() {
    // Any deviceModel other than 1 is probed as the first family with "gN"; the second family is
    // asked with "r".
    const bool first = unit_.deviceModel != 1;
    unit_.firmwareVersion.clear();
    QByteArray reply;
    const bool ok = link_.commandExchange(first ? "gN" : "r", 4, 100, reply);
    if (!ok) {
        // On failure, whatever part of a reply arrived is kept as the firmware text.
        unit_.firmwareVersion = QString::fromLatin1(reply);
        return false;
    }
    // The first family's reply gets a dot after its first character; for example, "2150" becomes
    // "2.150".
    unit_.firmwareVersion = first ? QString::fromLatin1(reply.left(1)) + QLatin1Char('.') +
                                        QString::fromLatin1(reply.mid(1))
                                  : QString::fromLatin1(reply);
    return true;
}

bool Connection::getChipID() {
    unit_.chipId.clear();
    QByteArray reply;
    if (!link_.commandExchange(unit_.deviceModel != 1 ? "gO" : "i", 5, 200, reply)) {
        unit_.chipId = QString::fromLatin1(reply);
        return false;
    }
    unit_.chipId = twoHex(reply.at(0)) + QLatin1Char('.') + twoHex(reply.at(2)) + QLatin1Char('.') +
                   twoHex(reply.at(4));
    return true;
}

bool Connection::getUserID() {
    // Only the first family is asked for its user ID, and the reply is read as CP1252 text.
    if (unit_.deviceModel != 1) {
        unit_.userId.clear();
        QByteArray reply;
        if (!link_.commandExchange("gP", 10, 800, reply)) {
            unit_.userId = core::fromCp1252(reply);
            return false;
        }
        unit_.userId = core::fromCp1252(reply);
    } else if (unit_.userId.isEmpty()) {
        unit_.userId = QStringLiteral("VantrelZQM");
    }
    host_.setWindowCaption(QLatin1String(kTitlePrefix) + unit_.userId);
    host_.setUserIdText(unit_.userId);
    return true;
}

int Connection::getYorCT() {
    QByteArray reply;
    if (!link_.commandExchange("g", 3, 600, reply)) return 0;
    // The button is disabled while its Value is set, so its change handler does nothing. A reply
    // of exactly "180" means center tap (Value false); any other reply means Wye (Value true).
    host_.setYorCTbuttonEnabled(false);
    int result;
    if (reply == "180") {
        unit_.centerTap = true;
        host_.setYorCTbuttonValue(false);
        result = 180;
    } else {
        unit_.centerTap = false;
        host_.setYorCTbuttonValue(true);
        result = 120;
    }
    host_.setYorCTbuttonEnabled(true);
    return result;
}

// A reason that does not end in a full stop gets one; an empty reason leaves entry 47 alone.
void saveErrorSub(const QString& reason) {
    QString text = core::dictionary().text(47);
    if (!reason.isEmpty()) {
        text += QStringLiteral("\n\n") + reason;
        if (!reason.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    }
    platform::ui().message(text);
}

} // namespace zb::link
