#pragma once
// The settings view's own handlers: the rules by which the threshold editors
// limit one another, the default values, the buttons that write the
// thresholds, the user ID, the clock and the chart logging start and read
// them back, the feature switches, Timer2 (captions back one second after a
// write) and the keys that stop the running clock display (Timer3).
#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "views/liveview.h"

class CWButton;
class CWNumEdit;
class QLineEdit;
class QTimer;

namespace views {

struct SettingsControls {
    // OVco, OVre, OVrs, UVrs, UVre, UVco, OLre
    std::array<CWNumEdit*, 7> editors{};
    CWButton* defaultBtn = nullptr;
    CWButton* updateLimsBtn = nullptr;
    QLineEdit* userIDtxt = nullptr;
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
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
};

// The editor values defaultBtn puts in for a family and rating, in the order
// of the editors; nullopt leaves an editor as it is.
std::array<std::optional<double>, 7> defaultThresholds(bool secondModel, int rating);

// The second family's step rule of an editor (0..5) on a unit of a rating:
// the value that replaces a new value after the previous one, or nullopt.
std::optional<double> stepRule(int editor, int rating, double newValue, double previous);

// The values a second-family unit of a rating takes in editor 0..6 (empty
// for the editors it is not sent, and for other ratings).
std::vector<double> secondModelThresholds(int editor, int rating);

// The value an editor (0..6) settles on when it changes to `value` from
// `previous`: the nearest the unit can hold within the editor's limits
// (second family: its step rules, then the nearest value of its table, of
// two as near the one nearer `previous`; first family: whole volts on a
// 120 V scale, the restore points within the command's bounds for the
// firmware, the overload point a whole number). Anything else is kept.
double settledThreshold(int editor, bool secondModel, int rating, double value, double previous,
                        double minimum, double maximum, const QString& firmware);

class Settings : public QObject {
    Q_OBJECT
public:
    Settings(const SettingsControls& controls, const LiveLink& link, QObject* parent = nullptr);

    // An editor's change (0..6 in the order of the controls): a value the
    // unit cannot hold is settled, then the editors limit one another.
    void editorChanged(int editor, double newValue, double previous);
    void defaultPressed(bool pressed);

    // The buttons and switches. One pressed while another of them talks to
    // the unit is carried out when that exchange ends.
    void updateLimsChanged(bool pressed);
    void updateIdChanged(bool pressed);
    void setTimeChanged(bool pressed);
    void setTimeAutoChanged(bool pressed);
    void startInternalCMChanged(bool pressed);
    // Feature switches: the new Value goes to the unit and is read back.
    void autoTxChanged(bool on);
    void gndDetectChanged(bool on);
    void olShutdownChanged(bool on);
    void powerFailHoldChanged(bool on);
    void wiringChanged(bool wye);

    void timer2Tick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The eleven controls disabled while a write runs, with or without
    // YorCTbutton.
    void setGroupEnabled(bool enabled, bool withWiring = true);
    // The start of a push button's write: the controls disabled, the button up.
    void begin(CWButton* button, bool withWiring);
    void startTimer2();
    void fail();
    void feature(bool withWiring, std::function<bool(link::Device&)> write, double pauseMs,
                 bool (*readBack)(link::Device&));
    void putDefaults();
    void writeThresholds();
    void writeUserId();
    void writeTypedClock();
    void writePcClock();
    void startChartLogging();
    // Takes text still being typed into the threshold editors, as at Enter;
    // the message for the first whose value changed on the way (not a
    // number, out of the limits, off the unit's steps), or nullopt.
    std::optional<QString> takeTypedThresholds();
    // The message for a second-family threshold the unit's tables lack.
    std::optional<QString> unsendableThreshold() const;
    // Takes text still being typed into the clock editor, as at Enter; the
    // message when it is no time or the time changed on the way, or nullopt.
    std::optional<QString> takeTypedClock();
    // The message when the clock editor's time, in UTC, lies outside what
    // the unit's clock keeps.
    std::optional<QString> unsendableClock() const;
    // Why a value is off the unit's steps, for the messages.
    QString unitSteps(int editor) const;
    void resting(CWButton* button, int entry);
    // A push button's write and read-back: the done caption and Timer2 on
    // success; otherwise the controls enabled again, the resting captions
    // back and the communication error. The read-back is skipped after a
    // failed write unless readBackAlways.
    bool writeAndReadBack(CWButton* button, bool withWiring, bool readBackAlways,
                          const std::function<bool()>& write, const std::function<bool()>& readBack,
                          std::initializer_list<std::pair<CWButton*, int>> restingOnFailure);
    void writeClock(CWButton* button);

    SettingsControls c_;
    LiveLink link_;
    Turns turns_;
};

} // namespace views
