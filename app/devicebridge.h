#pragma once
// The window side of the device layer. The device queries and commands
// (link/) work on a plain model of the controls (link::DeviceView); this
// bridge keeps that model and the window's widgets in step:
//
//  - pull() copies the controls into the model. It runs before every device
//    procedure the window starts, so a procedure reads what the user sees
//    (editor values, the user ID, the energy rate, the port number, which
//    readings are on) and judges its changes against the present state.
//  - changed() copies what a procedure changed onto the widgets at once, the
//    control disabled while its Value is set so its own handler does not act.
//    A push writes only what differs from the model as last copied, so it
//    never overwrites a control the user changed meanwhile (device exchanges
//    let window events run).
//
// Also here: the limits of the threshold editors for a rating, the device
// hooks of Main (the settings reads, the cable check) and the COM setup
// view's buttons.
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "link/device.h"
#include "link/deviceview.h"

class CWButton;
class CWNumEdit;
class CWSlide;
class QLabel;

namespace app {

class Main;

// Minimum, maximum and step of one threshold editor.
struct EditorLimits {
    double minimum = 0, maximum = 0, step = 1;
    bool operator==(const EditorLimits&) const = default;
};

// The limits of the six voltage editors (OVco, OVre, OVrs, UVrs, UVre, UVco)
// after a threshold read, for a unit's rating, family, firmware and the
// shutdown points just read. Nothing for a rating other than 120 or 240 V
// (the editors then keep the limits they have).
std::optional<std::array<EditorLimits, 6>> thresholdLimits(int rating, bool secondModel,
                                                           const QString& firmware, int ovCutoff,
                                                           int uvCutoff);

class DeviceBridge : public link::DeviceView {
public:
    explicit DeviceBridge(Main& m);

    // Copies the controls into the model.
    void pull();

    bool meterMode() const override;
    bool chartMode() const override;
    bool settingsMode() const override;
    bool dataMode() const override;

    void changed(link::What what, int index = 0) override;
    void setThresholdRanges(int rating) override;
    // Rewrites config.txt with COMlbl's caption as the port.
    void saveConfig() override;

    // The widgets behind the model's controls.
    CWButton* buttonWidget(link::Btn b) const;
    CWSlide* meterSlide(link::Meter meter) const;
    QLabel* meterLabel(link::Meter meter) const;
    CWNumEdit* editorWidget(link::Edit e) const;

    // While held, what a procedure shows on the meters, the count boxes and
    // the energy group is put on the controls when the hold ends.
    void hold();
    void release();

private:
    void pushButton(int index);
    void pushDisplay(link::What what, int index);
    void pushHeld();
    void pushMeter(int index);
    void pushEditors();
    void applyRanges(int rating);

    Main& m_;
    // The model as last copied to or from the widgets.
    std::array<link::ButtonModel, size_t(link::Btn::Count)> shownButtons_{};
    std::array<link::MeterModel, link::kMeterCount> shownMeters_{};
    int holds_ = 0;
    unsigned heldMeters_ = 0;
    unsigned heldOthers_ = 0;
};

// Runs one device procedure for the window: the controls are copied into the
// model first. Its result is the procedure's.
bool runDevice(Main& m, const std::function<bool(link::Device&)>& procedure);

// Fills Main's hooks that the device layer serves (the settings reads and
// the cable check), connects the COM setup view's buttons (saveComBtn on
// press, detectComBtn and configComBtn on release) and the clock display
// (Timer3 adds a second to timeNumEdit; editing the clock stops it).
void wireDevice(Main& m);

// The COM setup view's device box: its hint and the label below it show the
// device the port in comNumEdit uses now, and the label where that comes from
// (a path saved in config.txt, the environment variable ZBDT_COM<n>, or the
// port's usual device).
void showComDevice(Main& m);

} // namespace app
