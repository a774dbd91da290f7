#include "app/devicebridge.h"

#include "core/numfmt.h"

#include "app/config.h"
#include "app/mainwindow.h"
#include "controls/cwbutton.h"
#include "controls/cwcolor.h"
#include "controls/cwnumedit.h"
#include "controls/cwslide.h"
#include "link/comsetup.h"
#include "link/settingsquery.h"
#include "platform/cablestore.h"
#include "platform/serialport.h"
#include "platform/uiport.h"

#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace app {

using link::Btn;
using link::Edit;
using link::Meter;
using link::What;

// ---------------------------------------------------------------------
// Threshold editor limits
// ---------------------------------------------------------------------

std::optional<std::array<EditorLimits, 6>> thresholdLimits(int rating, bool secondModel,
                                                           const QString& firmware, int ovCutoff,
                                                           int uvCutoff) {
    enum { OVco, OVre, OVrs, UVrs, UVre, UVco };
    std::array<EditorLimits, 6> l;
    if (rating == 120) {
        l = {{{130, 160, 1}, {130, 160, 1}, {130, 160, 1}, {80, 110, 1}, {0, 110, 1}, {0, 110, 1}}};
    } else if (rating == 240) {
        l = {{{260, 300, 2}, {260, 300, 2}, {260, 300, 2}, {80, 220, 2}, {0, 220, 2}, {0, 220, 2}}};
    } else {
        return std::nullopt;
    }
    // Newer firmware: the same test as the threshold command's restore floor.
    const bool newer = firmware != QLatin1String("1.JD1") &&
                       link::versionAtOrAbove(firmware, QStringLiteral("1.JB3"));
    if (rating == 240 && newer)
        for (int e : {OVco, OVre, OVrs}) l[e].minimum = 220;

    // The restore points may go below the shutdown point read.
    if (rating == 120 && ovCutoff == 130) l[OVrs].minimum = 125;
    if (rating == 240 && !newer && ovCutoff == 260) l[OVrs].minimum = 250;
    if (rating == 240 && newer && ovCutoff == 220) l[OVrs].minimum = 210;
    if (rating == 120 && uvCutoff == 110) l[UVrs].maximum = 115;
    if (rating == 240 && uvCutoff == 220) l[UVrs].maximum = 230;

    if (secondModel) {
        if (rating == 120) {
            l[OVco].minimum = 135; l[OVco].step = 5;
            l[OVre].minimum = 135; l[OVre].step = 5;
            l[UVre] = {80, 100, 5};
            l[UVco] = {0, 95, 5};
        } else {
            l[OVco].minimum = 260; l[OVco].step = 10;
            l[OVre].minimum = 260; l[OVre].step = 10;
            l[UVre] = {140, 180, 10};
            l[UVco] = {0, 170, 10};
        }
    }
    return l;
}

// ---------------------------------------------------------------------
// The bridge
// ---------------------------------------------------------------------

namespace {

// A control's Value set by code: disabled meanwhile so that its own change
// handler does not act, then back to the Enabled wanted.
template <class W, class F>
void quietly(W* w, bool enabledAfter, F&& set) {
    w->setEnabled(false);
    set();
    w->setEnabled(enabledAfter);
}

// A box's text, set only when it differs: a text box lays its text out
// anew on every setText, and the counts and the energy are pushed every
// polling cycle while they seldom change.
void showText(QLineEdit* box, const QString& text) {
    if (box->text() != text) box->setText(text);
}

} // namespace

DeviceBridge::DeviceBridge(Main& m) : m_(m) {}

bool DeviceBridge::meterMode() const { return m_.meterMode; }
bool DeviceBridge::chartMode() const { return m_.chartMode; }
bool DeviceBridge::settingsMode() const { return m_.settingsMode; }
bool DeviceBridge::dataMode() const { return m_.dataMode; }

CWButton* DeviceBridge::buttonWidget(Btn b) const {
    switch (b) {
    case Btn::oOnBtn: return m_.oOnBtn;
    case Btn::oCycBtn: return m_.oCycBtn;
    case Btn::oFltBtn: return m_.oFltBtn;
    case Btn::enableAutoTXbtn: return m_.enableAutoTXbtn;
    case Btn::startInternalCMbtn: return m_.startInternalCMbtn;
    case Btn::enableGndBtn: return m_.enableGndBtn;
    case Btn::enableOLcoBtn: return m_.enableOLcoBtn;
    case Btn::enablePowerFailHoldBtn: return m_.enablePowerFailHoldBtn;
    case Btn::cmDataBtn: return m_.cmDataBtn;
    case Btn::updateLimsBtn: return m_.updateLimsBtn;
    case Btn::updateIDBtn: return m_.updateIDBtn;
    case Btn::setTimeBtn: return m_.setTimeBtn;
    case Btn::setTimeAutoBtn: return m_.setTimeAutoBtn;
    case Btn::tsDataBtn: return m_.tsDataBtn;
    case Btn::detectComBtn: return m_.detectComBtn;
    case Btn::configComBtn: return m_.configComBtn;
    case Btn::clrCountBtn: return m_.clrCountBtn;
    case Btn::clrEUbtn: return m_.clrEUbtn;
    case Btn::Count: break;
    }
    return nullptr;
}

CWSlide* DeviceBridge::meterSlide(Meter meter) const {
    CWSlide* const slides[] = {m_.VlnSlide, m_.ISlide, m_.PSlide, m_.VngSlide,
                               m_.fSlide, m_.pfSlide, m_.cfSlide};
    return slides[int(meter)];
}

QLabel* DeviceBridge::meterLabel(Meter meter) const {
    QLabel* const labels[] = {m_.VlnLbl, m_.Ilbl, m_.Plbl, m_.VngLbl, m_.fLbl, m_.pfLbl, m_.cfLbl};
    return labels[int(meter)];
}

CWNumEdit* DeviceBridge::editorWidget(Edit e) const {
    CWNumEdit* const editors[] = {m_.OVcoNumEdit, m_.OVreNumEdit, m_.OVrsNumEdit, m_.UVrsNumEdit,
                                  m_.UVreNumEdit, m_.UVcoNumEdit, m_.OLreNumEdit};
    return editors[int(e)];
}

namespace {

// Text typed into an editor counts from Enter or when the editor loses the
// focus; the window's buttons take no focus, so a press would otherwise act
// on the value from before the typing. A text that is no value is put back.
void takeTypedText(CWNumEdit* e) {
    const QLineEdit* line = e->findChild<QLineEdit*>();
    if (line && line->text() != e->textForValue(e->value())) emit e->editingFinished();
}

// The count boxes in the order of link::CountBox.
std::array<QLineEdit*, 7> countBoxes(Main& m) {
    return {m.SGrecTxt, m.OVcorecTxt, m.OVrerecTxt, m.UVrerecTxt, m.UVcorecTxt, m.POrecTxt, m.OLrecTxt};
}

} // namespace

void DeviceBridge::pull() {
    // A procedure started inside another's wait reads the controls as they
    // are to be: what the outer one holds goes on them first.
    pushHeld();
    for (int i = 0; i < 7; ++i) takeTypedText(editorWidget(Edit(i)));
    takeTypedText(m_.timeNumEdit);
    takeTypedText(m_.comNumEdit);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const CWButton* w = buttonWidget(Btn(i));
        link::ButtonModel& b = buttons[i];
        b.value = w->value();
        b.enabled = w->isEnabled();
        b.visible = !w->isHidden();
        b.onText = w->onText();
        b.offText = w->offText();
        b.toolTip = w->toolTip();
        shownButtons_[i] = b;
    }
    for (int i = 0; i < link::kMeterCount; ++i) {
        CWSlide* s = meterSlide(Meter(i));
        link::MeterModel& mm = meters[size_t(i)];
        mm.readoutOn = s->pointer().readoutOn() == 1;
        mm.value = s->value();
        mm.pointerColor = controls::toBgr(s->pointer().color());
        mm.axisMin = s->axis().minimum();
        mm.axisMax = s->axis().maximum();
        mm.majorTick = s->axis().majorTicks();
        mm.minorTick = s->axis().minorTicks();
        mm.label = meterLabel(Meter(i))->text();
        shownMeters_[size_t(i)] = mm;
    }
    for (int i = 0; i < 7; ++i) {
        const CWNumEdit* e = editorWidget(Edit(i));
        editors[size_t(i)].value = e->value();
        editors[size_t(i)].enabled = e->isEnabled();
    }
    countsOn = m_.recSlide->pointer().readoutOn() == 1;
    const auto boxes = countBoxes(m_);
    for (int i = 0; i < 7; ++i) {
        recPointers[size_t(i)] = int(std::lround(m_.recSlide->pointers(i + 1).value()));
        countTexts[size_t(i)] = boxes[size_t(i)]->text();
    }
    pfToolTip = m_.pfLbl->toolTip();
    energyOn = !m_.EUlbl->isHidden();
    euLabel = m_.EUlbl->text();
    euText = m_.EUtxt->text();
    costText = m_.EnCostLbl->text();
    rateText = m_.EnRateTxt->text();
    timeValue = m_.timeNumEdit->value();
    timer3Running = m_.Timer3.isActive();
    userIdText = m_.userIDtxt->text();
    comNumber = int(std::lround(m_.comNumEdit->value()));
    comLabel = m_.COMlbl->text();
}

void DeviceBridge::pushButton(int index) {
    CWButton* w = buttonWidget(Btn(index));
    const link::ButtonModel& b = buttons[size_t(index)];
    link::ButtonModel& shown = shownButtons_[size_t(index)];
    // Enabled as the procedure left it when it changed it, else as it is now.
    const bool enabled = b.enabled != shown.enabled ? b.enabled : w->isEnabled();
    quietly(w, enabled, [&] {
        if (b.value != shown.value) w->setValue(b.value);
        if (b.onText != shown.onText) w->setOnText(b.onText);
        if (b.offText != shown.offText) w->setOffText(b.offText);
        if (b.toolTip != shown.toolTip) w->setToolTip(b.toolTip);
    });
    if (b.visible != shown.visible) w->setVisible(b.visible);
    shown = b;
}

void DeviceBridge::pushMeter(int index) {
    CWSlide* s = meterSlide(Meter(index));
    const link::MeterModel& mm = meters[size_t(index)];
    link::MeterModel& shown = shownMeters_[size_t(index)];
    if (mm.label != shown.label) meterLabel(Meter(index))->setText(mm.label);
    if (mm.readoutOn != shown.readoutOn) s->pointer().setReadoutOn(mm.readoutOn ? 1 : 0);
    if (mm.axisMin != shown.axisMin || mm.axisMax != shown.axisMax)
        s->axis().setRange(mm.axisMin, mm.axisMax);
    if (mm.majorTick != shown.majorTick || mm.minorTick != shown.minorTick)
        s->axis().setTicks(mm.majorTick, mm.minorTick);
    if (mm.value != shown.value) s->setValue(mm.value);
    if (mm.pointerColor != shown.pointerColor) s->pointer().setColor(controls::fromBgr(mm.pointerColor));
    if (mm.refreshes != shown.refreshes) s->refresh();
    shown = mm;
}

void DeviceBridge::pushEditors() {
    for (int i = 0; i < 7; ++i) {
        CWNumEdit* e = editorWidget(Edit(i));
        const link::EditorModel& em = editors[size_t(i)];
        quietly(e, em.enabled, [&] { e->setValue(em.value); });
    }
}

void DeviceBridge::applyRanges(int rating) {
    const auto limits = thresholdLimits(rating, m_.unit.deviceModel == 1, m_.unit.firmwareVersion,
                                        m_.unit.ovCutoff, m_.unit.uvCutoff);
    if (!limits) return;
    for (int i = 0; i < 6; ++i) {
        CWNumEdit* e = editorWidget(Edit(i));
        const EditorLimits& l = (*limits)[size_t(i)];
        // A limit may clamp the value: the editor's own rules must not act on that.
        quietly(e, e->isEnabled(), [&] {
            e->setMaximum(l.maximum);
            e->setMinimum(l.minimum);
            e->setIncrement(l.step);
        });
    }
}

void DeviceBridge::setThresholdRanges(int rating) {
    thresholdRangeRating = rating;
    applyRanges(rating);
}

void DeviceBridge::saveConfig() {
    m_.config.comPortText = m_.COMlbl->text();
    app::saveConfigOrSay(m_.config);  // a failed write keeps the settings in memory
}

void DeviceBridge::hold() { ++holds_; }

void DeviceBridge::release() {
    if (holds_ == 0 || --holds_ > 0) return;
    pushHeld();
}

void DeviceBridge::pushHeld() {
    const unsigned heldMeters = heldMeters_, others = heldOthers_;
    heldMeters_ = heldOthers_ = 0;
    for (int i = 0; i < link::kMeterCount; ++i) {
        if (!(heldMeters & (1u << i))) continue;
        // A meter the user switched on or off meanwhile keeps the label its
        // click gave it.
        if ((meterSlide(Meter(i))->pointer().readoutOn() == 1) != shownMeters_[size_t(i)].readoutOn)
            meters[size_t(i)].label = shownMeters_[size_t(i)].label;
        pushMeter(i);
    }
    for (What w : {What::EventSlide, What::CountBoxes, What::PfToolTip, What::Energy})
        if (others & (1u << int(w))) pushDisplay(w, 0);
}

void DeviceBridge::changed(What what, int index) {
    if (holds_ > 0) {
        if (what == What::Meter && index >= 0 && index < link::kMeterCount) {
            heldMeters_ |= 1u << index;
            return;
        }
        if (what == What::EventSlide || what == What::CountBoxes || what == What::PfToolTip || what == What::Energy) {
            heldOthers_ |= 1u << int(what);
            return;
        }
    }
    pushDisplay(what, index);
}

void DeviceBridge::pushDisplay(What what, int index) {
    switch (what) {
    case What::Button:
        if (index >= 0 && index < int(Btn::Count)) pushButton(index);
        break;
    case What::Meter:
        if (index >= 0 && index < link::kMeterCount) pushMeter(index);
        break;
    case What::Editors:
        pushEditors();
        break;
    case What::ThresholdRanges:
        applyRanges(thresholdRangeRating);
        break;
    case What::Clock:
        quietly(m_.timeNumEdit, m_.timeNumEdit->isEnabled(), [&] { m_.timeNumEdit->setValue(timeValue); });
        break;
    case What::Timer3:
        if (timer3Running) m_.Timer3.start(1000);
        else m_.Timer3.stop();
        break;
    case What::EventSlide:
        for (int i = 0; i < 7; ++i) m_.recSlide->pointers(i + 1).setValue(recPointers[size_t(i)]);
        break;
    case What::CountBoxes: {
        const auto boxes = countBoxes(m_);
        for (int i = 0; i < 7; ++i) showText(boxes[size_t(i)], countTexts[size_t(i)]);
        break;
    }
    case What::PfToolTip:
        m_.pfLbl->setToolTip(pfToolTip);
        break;
    case What::Energy:
        m_.EUlbl->setText(euLabel);
        showText(m_.EUtxt, euText);
        m_.EnCostLbl->setText(costText);
        break;
    case What::Battery:
        m_.EUlbl->setText(euLabel);
        break;
    case What::ComNumber:
        m_.comNumEdit->setValue(comNumber);
        break;
    case What::ComLabel:
        m_.COMlbl->setText(comLabel);
        break;
    case What::UserIdText:
        m_.userIDtxt->setText(userIdText);
        break;
    case What::CostCharset:
        // Labels draw any character: the character set is kept for whoever
        // asks, the text needs no font change.
        m_.EnCostLbl->setProperty("charset", costCharset);
        break;
    }
}

// ---------------------------------------------------------------------
// The window's device hooks and the COM setup buttons
// ---------------------------------------------------------------------

bool runDevice(Main& m, const std::function<bool(link::Device&)>& procedure) {
    m.deviceView().pull();
    struct Hold {
        DeviceBridge& b;
        explicit Hold(DeviceBridge& bridge) : b(bridge) { b.hold(); }
        ~Hold() { b.release(); }
    } hold(m.deviceView());
    return procedure(m.device());
}

void showComDevice(Main& m) {
    const double n = m.comNumEdit->value();
    const int port = std::isfinite(n) ? int(std::lround(n)) : 0;
    const QString path = platform::comDevicePath(port);
    QString from;
    switch (platform::comDeviceSource(port)) {
    case platform::ComDeviceSource::Typed: from = QStringLiteral("the path saved in config.txt"); break;
    case platform::ComDeviceSource::Environment:
        from = QStringLiteral("the environment variable ZBDT_COM%1").arg(port);
        break;
    case platform::ComDeviceSource::Usual: from = QStringLiteral("the usual device of COM%1").arg(port); break;
    }
    m.comPathTxt->setPlaceholderText(path);
    // The path begins a line: the label's wrapping, which breaks after a
    // slash or a hyphen too, then breaks it only where the path alone is
    // wider than the label.
    m.comDeviceLbl->setText(QStringLiteral("COM%1 uses\n%2, from %3.").arg(port).arg(path, from));
    m.comPathTxt->setToolTip(QStringLiteral("A device path typed here and saved is used for COM%1 in place "
                                            "of /dev/ttyUSB%2; the environment variable ZBDT_COM%1, when "
                                            "set, comes before both.")
                                 .arg(port)
                                 .arg(port - 1));
}

void wireDevice(Main& m) {
    const auto query = [&m](bool (*procedure)(link::Device&)) {
        return [&m, procedure] { return runDevice(m, procedure); };
    };
    m.hooks.getThresholds = query(link::getThresholds);
    m.hooks.getTime = query(link::getTime);
    m.hooks.getBattery = query(link::getBattery);
    m.hooks.getInternalChartState = query(link::getInternalChartState);
    m.hooks.getGndDetectState = query(link::getGndDetectState);
    m.hooks.getOLcoState = query(link::getOLcoState);
    m.hooks.getPowerFailHold = query(link::getPowerFailHold);
    m.hooks.getAutoTXstate = query(link::getAutoTXstate);

    // The port about to be opened is the one COMlbl names.
    m.hooks.checkCOMsettings = [&m] {
        const int port = int(core::roundHalfEvenToInt(comPortValue(m.comLabelCaption())));
        return link::checkCOMsettings(m.cableStore(), platform::comDevicePath(port));
    };
    m.hooks.cableCheckAdvice = [&m] { return link::cableCheckAdvice(m.cableStore()); };

    // COM setup view. A disabled button runs none of these (CWButton).
    QObject::connect(m.saveComBtn, &CWButton::valueChanged, &m, [&m](bool pressed) {
        if (!pressed) return;
        m.deviceView().pull();
        // A typed device path goes with the port being saved; an empty box
        // brings back the port's usual device. A path that is refused saves
        // nothing.
        const QString path = m.comPathTxt->text().trimmed();
        if (!path.isEmpty() && !storableComDevicePath(path)) {
            platform::ui().message(
                QStringLiteral("\"%1\" is not a usable device path. Type a full path such as "
                               "/dev/ttyUSB0 (it starts with / and holds no control characters), "
                               "or leave the box empty. Nothing was saved.")
                    .arg(path),
                QString(), platform::MsgIcon::Warning);
            return;
        }
        // config.txt keeps one path, for the saved port: the old port's goes.
        const int oldPort = int(core::roundHalfEvenToInt(comPortValue(m.comLabelCaption())));
        platform::setComDevicePath(oldPort, QString());
        platform::setComDevicePath(m.deviceView().comNumber, path);
        m.config.comDevicePath = path;
        m.comPathTxt->setText(path);
        link::saveComBtn(m.deviceView());
        showComDevice(m);
    });
    QObject::connect(m.comNumEdit, &CWNumEdit::valueChanged, &m, [&m] { showComDevice(m); });
    QObject::connect(m.detectComBtn, &CWButton::valueChanged, &m, [&m](bool pressed) {
        if (pressed) return;
        // The search asks each port for a unit: a turn of the window's exchanges.
        const link::ExchangeTurns::Turn turn(m.link.turns);
        m.deviceView().pull();
        link::detectComPort(m.conn, m.deviceView());
    });
    QObject::connect(m.configComBtn, &CWButton::valueChanged, &m, [&m](bool pressed) {
        if (pressed) return;
        m.deviceView().pull();
        link::configureCable(m.cableStore(), m.deviceView());
    });

    // The clock display runs on from a clock read until the user edits it.
    QObject::connect(&m.Timer3, &QTimer::timeout, &m, [&m] {
        m.timeNumEdit->setValue(m.timeNumEdit->value() + 1.0 / 86400.0);
    });
    QObject::connect(m.timeNumEdit, &CWNumEdit::editStarted, &m, [&m] { m.Timer3.stop(); });
}

} // namespace app
