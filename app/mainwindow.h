#pragma once
// The main window: it owns all program state (the fields below), the timers
// and every control of the seven views. It is a coordinator: the view
// switching lives in viewlayout.*, the view buttons in modebuttons.*, the
// captions in captions.*, the help box in helpbox.*, device exchanges in
// link/, each view's own handlers in views/ and logdata/.
//
// Controls are public members named as the program's texts name them, so any
// part of the program can work on a Main&. Positions are in layout units: the
// design's inner area of 9885 x 7095 twips measures 10005 x 7864.74 units;
// vertically, start-up declares the inner height as 6783.962 units (banner
// hidden) or 7864.74 units (banner shown) and the unit size stays fixed after.
#include <QLineEdit>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/config.h"
#include "core/datatables.h"
#include "app/formcontrol.h"
#include "app/language.h"
#include "app/viewpictures.h"
#include "controls/cwbutton.h"
#include "controls/cwnumedit.h"
#include "controls/cwslide.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/link.h"
#include "link/unitstate.h"
#include "views/scope.h"

class CWGraph;
class QComboBox;
class QLabel;
class QTreeWidget;

namespace platform {
class CableStore;
}

namespace app {

class DeviceBridge;

// A table of numbers indexed by field and then by row (sample, event,
// record): table[field][row]. Empty means erased / no dimensions.
using DataTable = core::DataTable;

// A text box that tells when it is clicked (EUtxt turns the energy reading
// on and off). Otherwise a plain QLineEdit.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// The views, in the order in which their flags decide which one is shown.
enum class View { None, Scope, Chart, Settings, Meter, Outlets, Data, ComSetup };

// Entry points that the live views and the device queries provide. The
// window calls them at the documented moments; an empty one is skipped (a
// Boolean one counts as success), so the shell runs before those parts are
// wired in. They are set once, after the window is built.
struct ViewHooks {
    // Live chart: prepares and shows CWGraph2 for the chart view (called by
    // showActiveView), starts chartTimer with the interval of
    // chartIntervalSlide (ChartBtn's view start), and places the value labels
    // after a rescale.
    std::function<void()> setupLiveChart;
    std::function<void()> applyChartInterval;
    std::function<void()> placeChartLabels;
    // Multimeter: thresholds read before the view is shown.
    std::function<bool()> getThresholds;
    // Settings reads after the settings view is shown.
    std::function<bool()> getTime;
    std::function<bool()> getBattery;
    std::function<bool()> getInternalChartState;  // also the data view's chart-memory check
    std::function<bool()> getGndDetectState;
    std::function<bool()> getOLcoState;
    std::function<bool()> getPowerFailHold;
    std::function<bool()> getAutoTXstate;
    // Scope: the capture loop, run inside ScopeBtn's press after the view is
    // shown; it returns when scopeRunning is cleared. The release path
    // (before the 10 ms pause).
    std::function<void()> runScopeLoop;
    std::function<void()> scopeRelease;
    // The cable driver settings check used by connectSub (true: settings right).
    std::function<bool()> checkCOMsettings;
    // Added below its failure message: what to install when the cable's
    // latency timer is wrong and cannot be set by this user.
    std::function<QString()> cableCheckAdvice;
    // The command-line export: takes the command line, gives the exit code.
    std::function<int(const QString&)> commandLineExport;
    // The command-line export's event log: downloaded and decoded into the
    // table without widgets (the data view's decoder fills it; empty: the log
    // is read and the event section has no rows).
    std::function<bool(DataTable& ts)> downloadEventTable;
    // The logged-data writers the save dispatch runs (argument: Raw mode):
    // the event report (.pdf), event table (.csv) or raw event image, and
    // the history table or raw history image.
    std::function<void(bool raw)> saveEventReport;
    std::function<void(bool raw)> saveHistData;
    // The screen's free area the first window size must fit (empty: the
    // window's screen).
    std::function<QRect()> availableScreenArea;
};

// The scope's fields (scopeRunningFlag, uiInterrupted, savedFormTop/Left,
// the mode, time base, scales, hold, one-shot, channels and the last frame)
// come from views::ScopeState, so the scope view works on them directly.
class Main : public QMainWindow, public link::LinkHost, public views::ScopeState {
    Q_OBJECT
public:
    // How the window builds its controls.
    enum class Build {
        // Every control before start-up.
        Whole,
        // The start screen's controls (the view buttons, the Expert and Save
        // buttons, the help button and the banners, with their pictures and
        // texts) before start-up; the others once the window has first been
        // drawn on screen, or at once when a start-screen button changes
        // before that (the window's program: its first complete frame comes
        // sooner).
        StartScreenFirst
    };
    explicit Main(QWidget* parent = nullptr, Build build = Build::Whole);
    ~Main() override;

    // Builds and wires the controls the start screen does not show when they
    // are still to be built, and, when start-up has run, gives them what it
    // gave the others: the settings, the language list and captions, the
    // window's present scale, the layout record and the reset meters.
    // Returns at once when every control is built.
    void completeControls();
    bool controlsComplete() const { return complete_; }


    // ---------------------------------------------------------------
    // Start-up and shut-down
    // ---------------------------------------------------------------
    // The Load event: start state, config.txt, dictionary, command line,
    // window height by the banner setting, layout capture, meters reset, COM
    // setup button. Returns nothing when the window is to be shown, or the
    // exit code when the program ends here (the fatal dictionary message was
    // shown, "expert", or the command-line export ran). Shows no window.
    std::optional<int> load(const QString& commandLine);
    // The command-line export over this window's link and state (never
    // shown): the program's arguments after its name; the exit code.
    int runCommandLineExport(const QStringList& args);
    // Sets the start state of the fields (start-up step 1).
    void setStartState();
    // Stops the scope loop, drops RTS and DTR and closes the port. Sends
    // nothing. Safe to call more than once (the Unload and Terminate events).
    void shutDown();

    // ---------------------------------------------------------------
    // Layout units
    // ---------------------------------------------------------------
    static constexpr double kDesignWidthUnits = 10005.0;
    static constexpr double kDesignHeightUnits = 7864.74;   // banner shown
    static constexpr double kShortHeightUnits = 6783.962;   // banner hidden
    static constexpr double kDesignWidthTwips = 9885.0;
    static constexpr double kDesignHeightTwips = 7095.0;
    static constexpr double kOuterHeightTallTwips = 7500.0;
    static constexpr double kOuterHeightShortTwips = 6690.0;
    static constexpr double kPixelsPerTwip = 1.0 / 15.0;    // 96 dots per inch
    // Room left around the first window for a title bar and borders, which
    // are not known before the window is shown.
    static constexpr QSize kFrameAllowance{16, 48};
    // The layout record and the conversions between layout units and pixels.
    FormControl& form() { return *form_; }
    const FormControl& form() const { return *form_; }
    // Places a control at a position in layout units.
    void place(QWidget* w, double left, double top, double width, double height);
    // A control's position and size in layout units.
    QRectF unitGeometry(const QWidget* w) const;
    // The inner area (the parent of every control) and its size in units.
    QWidget* inner() const { return inner_; }
    QSizeF innerSizeUnits() const;

    // Every control in the window's order, with its name (the objectName);
    // the two banner pictures are both named "adBanner" with their index in
    // the "bannerIndex" property. Timers are not widgets and are not listed.
    const QList<QWidget*>& controlList() const { return controls_; }
    // A control by its name ("adBanner998" and "adBanner999" for the banners).
    QWidget* control(const QString& name) const;

    // The layout record and rescaling (FormControl): capture, rescale.
    void captureLayout();
    void scaleControls();
    void scaleControlsSafe();

    // ---------------------------------------------------------------
    // Views
    // ---------------------------------------------------------------
    // The view whose flag is first in the order scope, chart, settings,
    // multimeter, outlets, data, COM setup; None when no flag is set.
    View activeView() const;
    // Resets the multimeter displays and zeroes the event counts.
    void resetMeters() override;
    // Changes the language to the code chosen in langCombo.
    void changeLanguage(const QString& code);

    // ---------------------------------------------------------------
    // LinkHost (the window side of connecting and disconnecting)
    // ---------------------------------------------------------------
    bool performComCheck() const override { return config.performComCheck; }
    bool checkCOMsettings() override;
    QString cableCheckAdvice() override { return hooks.cableCheckAdvice ? hooks.cableCheckAdvice() : QString(); }
    QString comLabelCaption() const override;
    bool dataButtonPressed() const override;
    void setViewButtonValue(link::ViewButton button, bool value) override;
    void setComButtonVisible(bool visible) override;
    bool setBannerPicture(int slot, const QString& path) override;
    void setWindowCaption(const QString& caption) override;
    void setUserIdText(const QString& text) override;
    void setYorCTbuttonValue(bool value) override;
    void setYorCTbuttonEnabled(bool enabled) override;
    bool scopeRunning() const override { return scopeRunningFlag; }
    void setScopeRunning(bool running) override { scopeRunningFlag = running; }
    void setNominalVoltage(double volts) override { nominalVoltage = volts; }

    // The view button of a LinkHost slot.
    CWButton* viewButton(link::ViewButton button) const;

    // ---------------------------------------------------------------
    // State
    // ---------------------------------------------------------------
    link::Link link;            // the exchange, Timer1, commBuffer, timedOut, comPort
    link::UnitState unit;       // identity, readings, counts, thresholds, rawData
    link::Connection conn;      // connectSub, disconnectSub, errorSub over link and unit
    ViewHooks hooks;

    // The device layer on this window: the model of the controls kept in
    // step with the widgets (devicebridge.h), the device over link, unit and
    // that model, and the cable driver settings store (Linux sysfs unless a
    // test puts another in).
    DeviceBridge& deviceView() { return *bridge_; }
    link::Device& device() { return *device_; }
    platform::CableStore& cableStore() { return *cableStore_; }
    void setCableStore(std::unique_ptr<platform::CableStore> store);

    // config.txt (the COM port text lives in COMlbl's caption; config's
    // comPortText mirrors it when the file is written).
    Config config;
    QString commandLine;

    // View-mode flags. scopeRunning is scopeRunningFlag (ScopeState; the
    // accessor above serves the link layer).
    bool meterMode = false;
    bool chartMode = false;
    bool outletsMode = false;
    bool settingsMode = false;
    bool dataMode = false;
    bool comSetupMode = false;

    // Window state (uiInterrupted, savedFormTop/Left: ScopeState)
    int lastWindowState = 0;                   // 0 normal, 1 minimised, 2 maximised
    int savedGraphWidth = 0, savedGraphHeight = 0;

    // The scope view (capture loop and scope controls) over ScopeState.
    views::ScopeView& scope() { return *scope_; }

    // Live chart and logged data. chartData.table[field][sample]; fields 0..8,
    // with the open-sample flag and the source of the samples.
    std::array<bool, 8> chartTraceOn{true, true, true, true, true, true, true, true};
    core::ChartData chartData;
    DataTable tsData;      // [0..7][event]
    DataTable histData;    // [0..11][record]

    // Expert Analysis: expert.texts (entries 215..270) and expert.applies.
    double nominalVoltage = 0;
    ExpertTexts expert;
    QString analysisPeriod;              // "<first date> To <last date>"; empty when no rule set ran

    // ---------------------------------------------------------------
    // Controls (named as the program's texts name them)
    // ---------------------------------------------------------------
    // Shared
    CWGraph* CWGraph2 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    CWButton* measBtn = nullptr;
    CWButton* ScopeBtn = nullptr;
    CWButton* ChartBtn = nullptr;
    CWButton* outletsBtn = nullptr;
    CWButton* dataBtn = nullptr;
    CWButton* setupBtn = nullptr;
    CWButton* comBtn = nullptr;
    CWButton* expertBtn = nullptr;
    CWButton* saveBtn = nullptr;
    CWButton* helpBtn = nullptr;
    QLabel* adBanner998 = nullptr;   // bottom left
    QLabel* adBanner999 = nullptr;   // bottom right
    QLabel* adBanner(int index) const { return index == 998 ? adBanner998 : index == 999 ? adBanner999 : nullptr; }
    QLabel* COMlbl = nullptr;
    QLabel* langLbl = nullptr;
    QComboBox* langCombo = nullptr;

    // Multimeter
    CWSlide* VlnSlide = nullptr;
    CWSlide* ISlide = nullptr;
    CWSlide* PSlide = nullptr;
    CWSlide* VngSlide = nullptr;
    CWSlide* fSlide = nullptr;
    CWSlide* pfSlide = nullptr;
    CWSlide* cfSlide = nullptr;
    QLabel* VlnLbl = nullptr;
    QLabel* Ilbl = nullptr;
    QLabel* Plbl = nullptr;
    QLabel* VngLbl = nullptr;
    QLabel* fLbl = nullptr;
    QLabel* pfLbl = nullptr;
    QLabel* cfLbl = nullptr;
    CWSlide* recSlide = nullptr;          // seven pointers: olPtr 1 .. sgPtr 7
    TextBox* SGrecTxt = nullptr;
    TextBox* OVcorecTxt = nullptr;
    TextBox* OVrerecTxt = nullptr;
    TextBox* UVrerecTxt = nullptr;
    TextBox* UVcorecTxt = nullptr;
    TextBox* POrecTxt = nullptr;
    TextBox* OLrecTxt = nullptr;
    QLabel* PDlbl1 = nullptr;
    QLabel* PDlbl2 = nullptr;
    QLabel* PDlbl3 = nullptr;
    QLabel* PDlbl4 = nullptr;
    QLabel* PDlbl5 = nullptr;
    QLabel* PDlbl6 = nullptr;
    QLabel* PDlbl7 = nullptr;
    CWButton* clrCountBtn = nullptr;
    TextBox* EUtxt = nullptr;
    CWButton* clrEUbtn = nullptr;
    QLabel* EUlbl = nullptr;
    TextBox* EnRateTxt = nullptr;
    QLabel* EnCostLbl = nullptr;

    // Live chart
    CWButton* vlnChartBtn = nullptr;
    CWButton* aChartBtn = nullptr;
    CWButton* pChartBtn = nullptr;
    CWButton* vngChartBtn = nullptr;
    CWButton* fChartBtn = nullptr;
    CWButton* pfChartBtn = nullptr;
    CWButton* cfChartBtn = nullptr;
    CWButton* euChartBtn = nullptr;
    CWSlide* chartIntervalSlide = nullptr;   // pointer chartTimePtr, 0..60 s

    // Scope
    CWButton* CH1togBtn = nullptr;
    CWButton* CH2togBtn = nullptr;
    CWButton* CH3togBtn = nullptr;
    CWButton* p1upBtn = nullptr;
    CWButton* p1downBtn = nullptr;
    CWButton* p2upBtn = nullptr;
    CWButton* p2downBtn = nullptr;
    CWButton* p3upBtn = nullptr;
    CWButton* p3downBtn = nullptr;
    CWButton* XinBtn = nullptr;
    CWButton* XoutBtn = nullptr;
    QLabel* xTimeLbl = nullptr;
    CWButton* holdBtn = nullptr;
    CWButton* oneShotVbtn = nullptr;
    CWButton* oneShotAbtn = nullptr;

    // Outlets
    CWButton* oOnBtn = nullptr;
    CWButton* oCycBtn = nullptr;
    CWButton* oFltBtn = nullptr;

    // Settings
    CWNumEdit* OVcoNumEdit = nullptr;
    CWNumEdit* OVreNumEdit = nullptr;
    CWNumEdit* OVrsNumEdit = nullptr;
    CWNumEdit* UVrsNumEdit = nullptr;
    CWNumEdit* UVreNumEdit = nullptr;
    CWNumEdit* UVcoNumEdit = nullptr;
    CWNumEdit* OLreNumEdit = nullptr;
    QLabel* OVcoLbl = nullptr;
    QLabel* OVreLbl = nullptr;
    QLabel* OVrslbl = nullptr;
    QLabel* UVrsLbl = nullptr;
    QLabel* UVreLbl = nullptr;
    QLabel* UVcoLbl = nullptr;
    QLabel* OLreLbl = nullptr;
    CWButton* updateLimsBtn = nullptr;
    CWButton* defaultBtn = nullptr;
    TextBox* userIDtxt = nullptr;
    CWButton* updateIDBtn = nullptr;
    CWNumEdit* timeNumEdit = nullptr;
    CWButton* setTimeBtn = nullptr;
    CWButton* setTimeAutoBtn = nullptr;
    CWButton* enableAutoTXbtn = nullptr;
    CWButton* startInternalCMbtn = nullptr;
    CWButton* enableGndBtn = nullptr;
    CWButton* enableOLcoBtn = nullptr;
    CWButton* enablePowerFailHoldBtn = nullptr;
    CWButton* YorCTbutton = nullptr;
    QLabel* yLbl = nullptr;
    QLabel* ctLbl = nullptr;

    // Data view
    CWButton* tsDataBtn = nullptr;
    CWButton* clrTsDataBtn = nullptr;
    CWSlide* dataProgSlide = nullptr;
    CWButton* histDataBtn = nullptr;
    CWButton* clrHistDataBtn = nullptr;
    CWButton* cmDataBtn = nullptr;
    CWButton* PavgHistBtn = nullptr;
    CWButton* VavgHistBtn = nullptr;
    CWButton* maxMinHistBtn = nullptr;
    CWButton* vMaxBtn = nullptr;
    CWButton* vMinBtn = nullptr;
    CWButton* iMaxBtn = nullptr;
    CWButton* pMaxBtn = nullptr;

    // COM setup
    CWNumEdit* comNumEdit = nullptr;
    TextBox* comPathTxt = nullptr;  // device path typed for the COM port (may be empty)
    QLabel* comDeviceLbl = nullptr; // the device the chosen port uses and where that comes from
    CWButton* saveComBtn = nullptr;
    CWButton* detectComBtn = nullptr;
    CWButton* configComBtn = nullptr;

    // Timers (Timer1, the reply watchdog, is link.Timer1)
    QTimer measurementTimer;   // 200 ms multimeter poll
    QTimer chartTimer;         // live chart sampling interval
    QTimer outletTimer;        // 1000 ms outlet state
    QTimer Timer2;             // 1000 ms one shot: settings captions back
    QTimer Timer3;             // 1000 ms settings clock display

signals:
    // After showActiveView built a view (tests and views listen).
    void viewShown(app::View view);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildStartControls();
    void buildViewControls();
    // The start screen's pictures (the view buttons' drawings at the
    // screen's pixel ratio, the banners) and the texts of its buttons.
    void setStartPicturesAndTexts();
    // The view buttons along the bottom, left to right.
    std::array<CWButton*, kViewButtonCount> viewButtons() const {
        return {measBtn, ScopeBtn, ChartBtn, outletsBtn, dataBtn, setupBtn, comBtn};
    }
    void wireViewControls();
    void applySettingsToControls();
    template <class W> W* add(W* w, const char* name, double l, double t, double wd, double h);
    CWButton* button(const char* name, double l, double t, double w, double h, bool latch);
    QLabel* label(const char* name, double l, double t, double w, double h, const QString& text = {});
    TextBox* textBox(const char* name, double l, double t, double w, double h);
    CWSlide* meter(const char* name, double l, double t, double w, double h, double lo, double hi);
    CWNumEdit* numEdit(const char* name, double l, double t, double w, double h,
                       double value, double lo, double hi);
    void handleResize();
    void setInnerPixels(const QSize& px);
    void fillLanguageList(const QStringList& items, int selected);

    QWidget* inner_ = nullptr;
    QList<QWidget*> controls_;
    std::unique_ptr<FormControl> form_;
    std::unique_ptr<DeviceBridge> bridge_;
    std::unique_ptr<link::Device> device_;
    std::unique_ptr<platform::CableStore> cableStore_;
    std::unique_ptr<views::ScopeView> scope_;
    bool shutDownDone_ = false;
    bool closePending_ = false;  // a close waits for the end of an exchange
    bool loaded_ = false;
    bool complete_ = false;
    bool settingsRead_ = false;  // config.txt and the dictionary
    // The language list start-up read, for controls built after it.
    QStringList languages_;
    int languageSelected_ = 0;
    // The inner area's size in units when start-up recorded the layout on
    // the design: the size at which the design's positions hold.
    QSizeF designUnits_;
};

} // namespace app
