#pragma once
// The window side of the device queries and commands: the state of every
// control they read or write, held here as plain data, and one notification
// per change so the window can copy it onto its widgets.
//
// The queries write the model and then call changed(); a window subclass
// overrides changed() and applies the new state with the control's handler
// disabled (the "Enabled false, set, Enabled true" rule of the window).
// Before a command that reads an editor runs, the window stores the editor's
// present value here. The default implementation is a pure model, which is
// what the tests and the command-line export use.
#include <QString>
#include <array>
#include <cstdint>

namespace zb::link {

// Colours in the window system's form &HBBGGRR.
inline constexpr uint32_t kRed = 0x0000FF;
inline constexpr uint32_t kYellow = 0x00FFFF;
inline constexpr uint32_t kGreen = 0x00FF00;

// A two-state button as the queries see it.
struct ButtonModel {
    bool value = false;
    bool enabled = true;
    bool visible = true;
    QString onText, offText, toolTip;
};

// One meter slide with its value label.
struct MeterModel {
    bool readoutOn = true;        // the pointer's ReadoutOn (reading polled)
    double value = 0;             // slide Value (needle position)
    uint32_t pointerColor = kGreen;
    double axisMin = 0, axisMax = 0;   // scale
    double majorTick = 0, minorTick = 0;
    QString label;                // value label text
    int refreshes = 0;            // repaints asked for
};

enum class Meter { Vln, I, P, Vng, F, Pf, Cf };
inline constexpr int kMeterCount = 7;

enum class Btn {
    oOnBtn, oCycBtn, oFltBtn,
    enableAutoTXbtn, startInternalCMbtn, enableGndBtn, enableOLcoBtn, enablePowerFailHoldBtn,
    cmDataBtn, updateLimsBtn, updateIDBtn, setTimeBtn, setTimeAutoBtn, tsDataBtn,
    detectComBtn, configComBtn, clrCountBtn, clrEUbtn,
    Count
};

// The seven threshold editors, in the order OVco, OVre, OVrs, UVrs, UVre, UVco, OLre.
enum class Edit { OVco, OVre, OVrs, UVrs, UVre, UVco, OLre };
struct EditorModel {
    double value = 0;
    bool enabled = true;
};

// The seven count boxes, in the order of the event kinds:
// surge, OV cut-off, OV record, UV record, UV cut-off, power outage, overload.
enum class CountBox { SG, OVco, OVre, UVre, UVco, PO, OL };

// What changed, for changed().
enum class What {
    Button, Meter, Editors, ThresholdRanges, Clock, Timer3, EventSlide, CountBoxes,
    PfToolTip, Energy, Battery, ComNumber, ComLabel, UserIdText, CostCharset
};

class DeviceView {
public:
    virtual ~DeviceView() = default;

    std::array<ButtonModel, size_t(Btn::Count)> buttons{};
    std::array<MeterModel, kMeterCount> meters = defaultMeters();
    std::array<EditorModel, 7> editors{};
    int thresholdRangeRating = 0;      // last setThresholdRanges argument

    // recSlide: on while its pointer's ReadoutOn is 1; pointers 1..7 at [0..6].
    bool countsOn = true;
    std::array<int, 7> recPointers{};
    std::array<QString, 7> countTexts{};

    // Power factor label tooltip (dictionary entry 69, 70 or 129).
    QString pfToolTip;

    // Energy group: on while EUlbl is visible.
    bool energyOn = true;
    QString euLabel;                   // EUlbl caption (also the battery text)
    QString euText;                    // EUtxt
    QString costText;                  // EnCostLbl
    QString rateText = QStringLiteral("0.17"); // EnRateTxt
    int costCharset = 238;

    // Clock editor: serial day number in local time, and whether Timer3 runs.
    double timeValue = 0;
    bool timer3Running = false;

    QString userIdText;                // userIDtxt
    int comNumber = 1;                 // comNumEdit
    QString comLabel = QStringLiteral("1"); // COMlbl caption

    ButtonModel& button(Btn b) { return buttons[size_t(b)]; }
    MeterModel& meter(Meter m) { return meters[size_t(m)]; }
    EditorModel& editor(Edit e) { return editors[size_t(e)]; }

    // View-mode flags of the main window.
    struct Modes { bool meter = false, chart = false, settings = false, data = false; } modes;
    virtual bool meterMode() const { return modes.meter; }
    virtual bool chartMode() const { return modes.chart; }
    virtual bool settingsMode() const { return modes.settings; }
    virtual bool dataMode() const { return modes.data; }

    // Called after the model changed. `index` is the Btn, Meter or 0.
    virtual void changed(What what, int index = 0) { (void)what; (void)index; }
    // The settings view's editor limits and steps for a rating.
    virtual void setThresholdRanges(int rating) {
        thresholdRangeRating = rating;
        changed(What::ThresholdRanges);
    }
    // Rewrites config.txt after the COM port label changed.
    virtual void saveConfig() {}

    static std::array<MeterModel, kMeterCount> defaultMeters() {
        std::array<MeterModel, kMeterCount> m{};
        const double lo[] = {0, 0, 0, 0, 55, 0, 0};
        const double hi[] = {280, 30, 3200, 10, 65, 1, 2};
        for (int i = 0; i < kMeterCount; ++i) { m[i].axisMin = lo[i]; m[i].axisMax = hi[i]; }
        return m;
    }
};

} // namespace zb::link

using namespace zb;
