#include "views/settings.h"

#include "controls/cwbutton.h"
#include "controls/cwnumedit.h"
#include "core/numfmt.h"
#include "link/commands.h"
#include "link/datetime.h"
#include "link/settingsquery.h"
#include "platform/uiport.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace views {

namespace {

enum { OVco, OVre, OVrs, UVrs, UVre, UVco, OLre };

// The bounds link::setThresholds puts on the first family's restore points,
// on the 120 V scale.
int overVoltageRestoreFloor(const QString& firmware) {
    const bool older = firmware == QLatin1String("1.JD1") ||
                       !link::versionAtOrAbove(firmware, QStringLiteral("1.JB3"));
    return older ? 130 : 110;
}
constexpr int kUnderVoltageRestoreCeiling = 110;

} // namespace

std::array<std::optional<double>, 7> defaultThresholds(bool second, int rating) {
    using O = std::optional<double>;
    std::array<O, 7> v{};
    v[OLre] = 25;
    if (!second && rating == 120) v = {150, 145, 140, 105, 100, 80, 25};
    if (!second && rating == 240) v = {280, 270, 260, 190, 180, 160, 25};
    if (second && rating == 120) v = {150, 135, O(), O(), 100, 0, 25};
    if (second && rating == 240) v = {260, 260, O(), O(), 180, 140, 25};
    return v;
}

std::vector<double> secondModelThresholds(int editor, int rating) {
    if (rating == 120) {
        switch (editor) {
        case OVco:
        case OVre: return {135, 140, 145, 150, 160};
        case UVre: return {80, 85, 90, 95, 100};
        case UVco: return {0, 80, 85, 90, 95};
        }
    } else if (rating == 240) {
        switch (editor) {
        case OVco:
        case OVre: return {260, 270, 280, 290, 300};
        case UVre: return {140, 150, 160, 170, 180};
        case UVco: return {0, 140, 150, 160, 170};
        }
    }
    return {};
}

double settledThreshold(int editor, bool second, int rating, double value, double previous,
                        double minimum, double maximum, const QString& firmware) {
    if (!std::isfinite(value)) return value;
    if (second) {
        const auto jump = stepRule(editor, rating, value, previous);
        if (jump && *jump >= minimum && *jump <= maximum) return *jump;
        const std::vector<double> allowed = secondModelThresholds(editor, rating);
        if (allowed.empty()) return value;
        // The nearest value the unit has within the editor's limits; of two
        // as near, the one nearer the previous value.
        std::optional<double> best;
        for (double a : allowed) {
            if (a < minimum || a > maximum) continue;
            if (!best) { best = a; continue; }
            const double d = std::abs(a - value), bestD = std::abs(*best - value);
            if (d < bestD || (d == bestD && std::abs(a - previous) < std::abs(*best - previous)))
                best = a;
        }
        return best.value_or(value);
    }
    // The first family keeps whole volts on a 120 V scale, the restore
    // points within the bounds the threshold command puts on them: what goes
    // out is what the editor shows. The overload point is a whole number.
    double settled = value;
    if (editor == OLre) {
        settled = core::roundHalfEven(value);
    } else if (editor >= OVco && editor <= UVco && (rating == 120 || rating == 240)) {
        int wire = link::thresholdToWire(value, rating);
        if (editor == OVrs) wire = std::max(wire, overVoltageRestoreFloor(firmware));
        if (editor == UVrs) wire = std::min(wire, kUnderVoltageRestoreCeiling);
        settled = wire * rating / 120.0;
    }
    return settled >= minimum && settled <= maximum ? settled : value;
}

std::optional<double> stepRule(int editor, int rating, double nv, double prev) {
    if ((editor == OVco || editor == OVre) && rating == 120 && nv == 155) {
        if (prev == 150) return 160;
        if (prev == 160) return 150;
    }
    if (editor == UVco) {
        const double lowest = rating == 120 ? 80 : rating == 240 ? 140 : -1;
        const double step = rating == 120 ? 5 : 10;
        if (lowest < 0) return std::nullopt;
        if (prev == 0 && nv == step) return lowest;
        if (prev == lowest && nv == lowest - step) return 0;
    }
    return std::nullopt;
}

Settings::Settings(const SettingsControls& controls, const LiveLink& link, QObject* parent)
    : QObject(parent), c_(controls), link_(link), turns_(link.link.turns) {
    // Any key on the clock editor stops its running clock, also keys that
    // edit nothing (a step or a typed digit already tells by editStarted).
    c_.timeNumEdit->installEventFilter(this);
    if (QLineEdit* line = c_.timeNumEdit->findChild<QLineEdit*>()) line->installEventFilter(this);
}

bool Settings::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && c_.timeNumEdit->isEnabled()) c_.Timer3->stop();
    return QObject::eventFilter(watched, e);
}

// ---------------------------------------------------------------------
// Editors
// ---------------------------------------------------------------------

void Settings::editorChanged(int editor, double nv, double prev) {
    if (editor < OVco || editor > OLre) return;
    const link::UnitState& u = link_.unit;
    const bool second = u.deviceModel == 1;
    CWNumEdit* const* e = c_.editors.data();
    // A value the unit cannot hold (typed off the step grid, or a step onto
    // a value the unit lacks) becomes the nearest one it can; the change
    // runs this handler again with it.
    const double settled = settledThreshold(editor, second, u.voltageRating, nv, prev,
                                            e[editor]->minimum(), e[editor]->maximum(), u.firmwareVersion);
    if (settled != nv) {
        e[editor]->setValue(settled);
        return;
    }
    // Limits from the editor's value as it stands now. A value outside a new
    // limit is clamped, and that change runs its own editor's rule. The
    // second family's restore points are not the user's: the unit derives
    // them from its own table (the over-voltage one may lie above the record
    // point), so no other editor limits them.
    const double v = e[editor]->value();
    switch (editor) {
    case OVco:
        e[OVre]->setMaximum(v);
        if (!second) e[OVrs]->setMaximum(v);
        break;
    case OVre:
        if (!second) e[OVrs]->setMaximum(v);
        break;
    case OVrs: e[OVre]->setMinimum(v); break;
    case UVrs: e[UVre]->setMaximum(v); break;
    case UVre:
        if (!second) e[UVrs]->setMinimum(v);
        break;
    case UVco:
        e[UVre]->setMinimum(v);
        if (!second) e[UVrs]->setMinimum(v);
        if (second) {
            const double floor = u.voltageRating == 240 ? 140 : 80;
            if (e[UVre]->minimum() < floor) e[UVre]->setMinimum(floor);
        }
        break;
    }
}

void Settings::defaultPressed(bool pressed) {
    if (!pressed) return;
    // During a write it waits for the read-back, which would replace it.
    turns_.run([this] { putDefaults(); });
}

void Settings::putDefaults() {
    const auto values = defaultThresholds(link_.unit.deviceModel == 1, link_.unit.voltageRating);
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i]) c_.editors[i]->setValue(*values[i]);
}

// ---------------------------------------------------------------------
// Writes and read-backs
// ---------------------------------------------------------------------

void Settings::setGroupEnabled(bool enabled, bool withWiring) {
    views::setEnabled({c_.updateLimsBtn, c_.updateIDBtn, c_.setTimeBtn, c_.setTimeAutoBtn,
                       c_.timeNumEdit, c_.enableAutoTXbtn, c_.startInternalCMbtn, c_.enableGndBtn,
                       c_.enableOLcoBtn, c_.enablePowerFailHoldBtn},
                      enabled);
    if (withWiring) c_.YorCTbutton->setEnabled(enabled);
}

void Settings::begin(CWButton* button, bool withWiring) {
    setGroupEnabled(false, withWiring);
    // The button's release, which a disabled button no longer receives: its
    // resting face shows the busy and done captions.
    settle(button);
}

void Settings::startTimer2() {
    c_.Timer2->setInterval(1000);
    c_.Timer2->start();
}

void Settings::fail() {
    turns_.dropWaiting();
    if (!link_.link.shuttingDown) link_.conn.errorSub();
}

void Settings::resting(CWButton* button, int entry) {
    button->setOffText(link::dict(entry));
    settle(button);
}

bool Settings::writeAndReadBack(CWButton* button, bool withWiring, bool readBackAlways,
                                const std::function<bool()>& write, const std::function<bool()>& readBack,
                                std::initializer_list<std::pair<CWButton*, int>> restingOnFailure) {
    bool ok = write();
    if (ok || readBackAlways) {
        link_.link.wait(100);
        ok = readBack() && ok;
    }
    if (ok) {
        button->setOffText(link::dict(31));
        settle(button);
        startTimer2();
        return true;
    }
    setGroupEnabled(true, withWiring);
    for (const auto& [b, k] : restingOnFailure) resting(b, k);
    settle(button);
    fail();
    return false;
}

// ---------------------------------------------------------------------
// Thresholds the unit cannot take
// ---------------------------------------------------------------------

namespace {

QString number(double v) { return core::formatGeneral(v); }

} // namespace

std::optional<QString> Settings::takeTypedThresholds() {
    std::optional<QString> refusal;
    for (int i = 0; i < int(c_.editors.size()); ++i) {
        CWNumEdit* e = c_.editors[size_t(i)];
        const QLineEdit* line = e->findChild<QLineEdit*>();
        if (!line || line->text() == e->textForValue(e->value())) continue;
        const QString typed = line->text().trimmed();
        double v = 0;
        const bool isNumber = e->valueForText(typed, &v);
        // The editor settles it (or puts its value back) as at Enter.
        emit e->editingFinished();
        if (refusal || (isNumber && v == e->value())) continue;
        QString why;
        if (!isNumber) why = QStringLiteral("it is not a number");
        else if (v < e->minimum() || v > e->maximum())
            why = QStringLiteral("it lies outside %1 to %2").arg(number(e->minimum()), number(e->maximum()));
        else why = unitSteps(i);
        refusal = QStringLiteral("%1: \"%2\" cannot be sent to the unit: %3. The box now shows %4. "
                                 "Nothing was sent; press %5 again to write the values shown.")
                      .arg(link::dict(158 + i), typed, why, number(e->value()), link::dict(32));
    }
    return refusal;
}

QString Settings::unitSteps(int editor) const {
    const link::UnitState& u = link_.unit;
    if (u.deviceModel == 1) {
        QStringList values;
        for (double a : secondModelThresholds(editor, u.voltageRating)) values << number(a);
        if (!values.isEmpty())
            return QStringLiteral("the unit takes only %1").arg(values.join(QStringLiteral(", ")));
    }
    if (editor == OLre || (u.voltageRating != 120 && u.voltageRating != 240))
        return QStringLiteral("the unit keeps whole numbers");
    QString why = u.voltageRating == 240 ? QStringLiteral("the unit keeps it in steps of 2 V")
                                         : QStringLiteral("the unit keeps it in whole volts");
    const double scale = u.voltageRating / 120.0;
    if (editor == OVrs)
        why += QStringLiteral(", from %1 V up").arg(number(overVoltageRestoreFloor(u.firmwareVersion) * scale));
    if (editor == UVrs) why += QStringLiteral(", up to %1 V").arg(number(kUnderVoltageRestoreCeiling * scale));
    return why;
}

std::optional<QString> Settings::unsendableThreshold() const {
    const link::UnitState& u = link_.unit;
    if (u.deviceModel != 1) return std::nullopt;
    for (int i : {OVco, OVre, UVre, UVco}) {
        const double v = c_.editors[size_t(i)]->value();
        const std::vector<double> allowed = secondModelThresholds(i, u.voltageRating);
        if (allowed.empty() || std::find(allowed.begin(), allowed.end(), v) != allowed.end()) continue;
        return QStringLiteral("%1: %2 cannot be sent to the unit: %3. Nothing was sent.")
            .arg(link::dict(158 + i), number(v), unitSteps(i));
    }
    return std::nullopt;
}

void Settings::updateLimsChanged(bool pressed) {
    if (!pressed) return;
    turns_.run([this] { writeThresholds(); });
}

void Settings::writeThresholds() {
    // Text still being typed is taken first. A value that had to change on
    // the way is not sent unseen, and one the unit cannot take is not sent
    // at all: the user is told which and why; the link stays as it is.
    std::optional<QString> refusal = takeTypedThresholds();
    if (!refusal) refusal = unsendableThreshold();
    if (refusal) {
        settle(c_.updateLimsBtn);
        platform::ui().message(*refusal, QString(), platform::MsgIcon::Warning);
        return;
    }
    begin(c_.updateLimsBtn, true);
    // A write the unit refused is a failure even when the read-back works:
    // the editors then show what the unit holds.
    writeAndReadBack(c_.updateLimsBtn, true, true, [this] { return link_.device(link::setThresholds); },
                     [this] { return link_.device(link::getThresholds); }, {{c_.updateLimsBtn, 32}});
}

void Settings::updateIdChanged(bool pressed) {
    if (!pressed) return;
    turns_.run([this] { writeUserId(); });
}

void Settings::writeUserId() {
    begin(c_.updateIDBtn, false);
    writeAndReadBack(c_.updateIDBtn, false, false, [this] { return link_.device(link::setUserID); },
                     [this] { return link_.conn.getUserID(); }, {{c_.updateIDBtn, 33}});
}

namespace {

// The PC's time zone by name (", Europe/Berlin"), so that a PC set to
// another zone than the user expects shows why; empty when it has none.
QString pcZoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? QString() : QStringLiteral(", ") + QString::fromUtf8(id);
}

} // namespace

std::optional<QString> Settings::takeTypedClock() {
    CWNumEdit* e = c_.timeNumEdit;
    const QLineEdit* line = e->findChild<QLineEdit*>();
    if (!line || line->text() == e->textForValue(e->value())) return std::nullopt;
    const QString typed = line->text().trimmed();
    double v = 0;
    const bool isTime = e->valueForText(typed, &v);
    // The editor takes it (or puts its time back) as at Enter.
    emit e->editingFinished();
    if (isTime && v == e->value()) return std::nullopt;
    const QString why = isTime
        ? QStringLiteral("it lies outside %1 to %2")
              .arg(e->textForValue(e->minimum()), e->textForValue(e->maximum()))
        : QStringLiteral("it is not a date and time that exists in this PC's time zone%1 (month/day/year "
                         "hours:minutes:seconds; the hour the clocks skip when they go forward does not exist)")
              .arg(pcZoneName());
    return QStringLiteral("%1: \"%2\" cannot be sent to the unit: %3. The box now shows %4. "
                          "Nothing was sent; press %1 again to write the time shown.")
        .arg(link::dict(34), typed, why, e->textForValue(e->value()));
}

std::optional<QString> Settings::unsendableClock() const {
    const CWNumEdit* e = c_.timeNumEdit;
    if (link::unitClockHolds(e->value() + link::utcOffset())) return std::nullopt;
    return QStringLiteral("%1 cannot be sent to the unit: its clock keeps the years 2000 to 2099 in UTC, "
                          "and this time in UTC lies outside them. Nothing was sent.")
        .arg(e->textForValue(e->value()));
}

void Settings::writeClock(CWButton* button) {
    // A time the unit's clock cannot keep is not sent: the user is told, and
    // the link stays as it is.
    if (const std::optional<QString> refusal = unsendableClock()) {
        setGroupEnabled(true, false);
        resting(c_.setTimeBtn, 34);
        resting(c_.setTimeAutoBtn, 35);
        settle(button);
        platform::ui().message(*refusal, QString(), platform::MsgIcon::Warning);
        return;
    }
    writeAndReadBack(button, false, false, [this] { return link_.device(link::setTime); },
                     [this] { return link_.device(link::getTime); },
                     {{c_.setTimeBtn, 34}, {c_.setTimeAutoBtn, 35}});
}

void Settings::setTimeChanged(bool pressed) {
    if (!pressed) return;
    turns_.run([this] { writeTypedClock(); });
}

void Settings::writeTypedClock() {
    // Text still being typed is taken first; a time that had to change on
    // the way, or text that is no time, is not sent.
    if (const std::optional<QString> refusal = takeTypedClock()) {
        settle(c_.setTimeBtn);
        platform::ui().message(*refusal, QString(), platform::MsgIcon::Warning);
        return;
    }
    begin(c_.setTimeBtn, false);
    writeClock(c_.setTimeBtn);
}

void Settings::setTimeAutoChanged(bool pressed) {
    if (!pressed) return;
    turns_.run([this] { writePcClock(); });
}

void Settings::writePcClock() {
    begin(c_.setTimeAutoBtn, false);
    c_.timeNumEdit->setEnabled(true);
    c_.timeNumEdit->setValue(link::serialDate(link::wallClock().localNow()) + 0.5 / 86400.0);
    c_.timeNumEdit->setEnabled(false);
    writeClock(c_.setTimeAutoBtn);
}

void Settings::startInternalCMChanged(bool pressed) {
    if (!pressed) return;
    turns_.run([this] { startChartLogging(); });
}

void Settings::startChartLogging() {
    begin(c_.startInternalCMbtn, false);
    writeAndReadBack(c_.startInternalCMbtn, false, false,
                     [this] { return link_.device(link::setStartInternalCM); },
                     [this] { return link_.device(link::getInternalChartState); }, {});
}

void Settings::timer2Tick() {
    c_.updateLimsBtn->setOffText(link::dict(32));
    c_.updateIDBtn->setOffText(link::dict(33));
    c_.setTimeBtn->setOffText(link::dict(34));
    c_.setTimeAutoBtn->setOffText(link::dict(35));
    c_.startInternalCMbtn->setOffText(c_.startInternalCMbtn->onText());
    c_.Timer2->stop();
    if (link_.unit.connected) setGroupEnabled(true);
}

// ---------------------------------------------------------------------
// Feature switches
// ---------------------------------------------------------------------

void Settings::feature(bool withWiring, std::function<bool(link::Device&)> write, double pauseMs,
                       bool (*readBack)(link::Device&)) {
    // A switch flipped while another exchange runs is sent when that ends.
    turns_.run([this, withWiring, write = std::move(write), pauseMs, readBack] {
        setGroupEnabled(false, withWiring);
        bool ok = link_.run(write);
        if (ok) {
            link_.link.wait(pauseMs);
            ok = link_.device(readBack);
        }
        setGroupEnabled(true, withWiring);
        if (!ok) fail();
    });
}

void Settings::autoTxChanged(bool on) {
    feature(true, [on](link::Device& d) { return link::setEnableAutoTX(d, on); },
            100, link::getAutoTXstate);
}

void Settings::gndDetectChanged(bool on) {
    feature(false, [on](link::Device& d) { return link::setEnableGndDetect(d, on); },
            200, link::getGndDetectState);
}

void Settings::olShutdownChanged(bool on) {
    feature(false, [on](link::Device& d) { return link::setEnableOLshutdown(d, on); },
            100, link::getOLcoState);
}

void Settings::powerFailHoldChanged(bool on) {
    feature(false,
            [on](link::Device& d) { return link::setEnablePowerFailHold(d, on); }, 100,
            link::getPowerFailHold);
}

void Settings::wiringChanged(bool wye) {
    turns_.run([this, wye] {
        bool ok = link_.run([wye](link::Device& d) { return link::setYorCT(d, wye); });
        if (ok) {
            link_.link.wait(100);
            ok = link_.conn.getYorCT() != 0;
        }
        if (!ok) fail();
    });
}

} // namespace views
