#pragma once
// Opening and closing the link to the unit and identifying it: connectSub
// tells the model family by the baud rate at which the unit answers the
// firmware probe, then reads chip ID, user ID, rating and (for some second
// family units) the wiring. errorSub is the one path by which views, timers
// and downloads give up the link after a failed exchange.
//
// The window-side effects (buttons, banner, caption, texts, flags that live in
// the main window) go through LinkHost, which the main window implements.
#include <QString>

#include "link/link.h"
#include "link/unitstate.h"

// POSIX declares a function ::link (unistd.h, which the standard library and
// Qt pull in), so a namespace of that name cannot live at global scope. The
// link layer is zb::link; the using-directive below lets callers write link::X.
// Open it in other files as `namespace zb::link {`.
namespace zb::link {

// The six latching view buttons, in the order errorSub releases them.
enum class ViewButton { Meas, Scope, Chart, Outlets, Data, Setup };

// Banner picture slots of the lower banner.
inline constexpr int kBannerLeft = 998;   // first family picture
inline constexpr int kBannerRight = 999;  // second family picture
inline constexpr const char* kBannerFirstFamily = "LowerTQ.gif";
inline constexpr const char* kBannerSecondFamily = "LowerNU.gif";
// Window caption before the user ID (four blanks after the colon).
inline constexpr const char* kTitlePrefix = "Zarn Brontil Diagnostic Tool:    ";

// What the connection needs from the main window. Every call happens on the
// window's thread, possibly nested inside an event pump.
class LinkHost {
public:
    virtual ~LinkHost() = default;

    // Clear the multimeter displays and the event counts (resetMeters).
    virtual void resetMeters() = 0;
    // The performComCheck setting from config.txt.
    virtual bool performComCheck() const = 0;
    // The cable driver settings check; true when the settings are right.
    virtual bool checkCOMsettings() = 0;
    // Words to add below the failed check's message (what to install so the
    // settings can be right); empty when there is nothing to add.
    virtual QString cableCheckAdvice() { return QString(); }
    // Caption of the hidden label COMlbl (the saved COM port number as text).
    virtual QString comLabelCaption() const = 0;
    // Value of dataBtn (true while pressed).
    virtual bool dataButtonPressed() const = 0;
    // Sets Value of one latching view button. A change runs that button's own
    // change handler (its release path when set false), as a click would.
    virtual void setViewButtonValue(ViewButton button, bool value) = 0;
    // comBtn Visible.
    virtual void setComButtonVisible(bool visible) = 0;
    // Loads a picture file into banner slot 998 or 999; an empty path clears
    // the slot. False when the picture cannot be loaded.
    virtual bool setBannerPicture(int slot, const QString& path) = 0;
    // Caption of the main window.
    virtual void setWindowCaption(const QString& caption) = 0;
    // Text of userIDtxt.
    virtual void setUserIdText(const QString& text) = 0;
    // YorCTbutton Value and Enabled. Code disables the button before it sets
    // the Value, so its change handler does nothing then.
    virtual void setYorCTbuttonValue(bool value) = 0;
    virtual void setYorCTbuttonEnabled(bool enabled) = 0;
    // The scope loop's run flag.
    virtual bool scopeRunning() const = 0;
    virtual void setScopeRunning(bool running) = 0;
    // The nominal line voltage the Expert Analysis works against.
    virtual void setNominalVoltage(double volts) = 0;
};

// A window side with no window: every call that shows something does
// nothing, no check is asked for, the scope never runs. Programs and tests
// without a window take it and override what they need.
class WindowlessHost : public LinkHost {
public:
    void resetMeters() override {}
    bool performComCheck() const override { return false; }
    bool checkCOMsettings() override { return true; }
    QString comLabelCaption() const override { return QStringLiteral("1"); }
    bool dataButtonPressed() const override { return false; }
    void setViewButtonValue(ViewButton, bool) override {}
    void setComButtonVisible(bool) override {}
    bool setBannerPicture(int, const QString&) override { return true; }
    void setWindowCaption(const QString&) override {}
    void setUserIdText(const QString&) override {}
    void setYorCTbuttonValue(bool) override {}
    void setYorCTbuttonEnabled(bool) override {}
    bool scopeRunning() const override { return false; }
    void setScopeRunning(bool) override {}
    void setNominalVoltage(double) override {}
};

// The connection procedures of the main window, over the link's exchange,
// the unit's state and the host. The objects passed in must outlive it.
class Connection {
public:
    Connection(Link& link, UnitState& unit, LinkHost& host);

    // Opens the port at the rate of the family last seen, lets the line
    // fall quiet (waitForQuietLine, once), probes, tries the other family
    // once, then identifies the unit. True when identified.
    // On false the port may stay open; the caller runs errorSub or
    // disconnectSub, which close it.
    bool connectSub();
    // Closes the link quietly (no message; view buttons left as they are).
    void disconnectSub();
    // Releases the six view buttons, closes the link, shows comBtn and shows
    // dictionary entry 46, followed by what went wrong where that is known:
    // the lost line's error, or the device and rates a silent unit was asked at.
    void errorSub();
    // "No unit answered on <device> at <rate> or <rate> baud." after a
    // connectSub that no unit answered at either rate, stillSendingText after
    // one whose line never fell quiet (with openFailureInErrorSub, the port's
    // open failure); empty otherwise.
    const QString& noAnswerText() const { return noAnswer_; }
    // The window runs errorSub after every connectSub that fails (but for
    // the data view, which opens offline in silence): a port that cannot be
    // opened is then said once, below entry 46 ("COM Error: " and the
    // report), not in a message of its own first. Off for the export.
    bool openFailureInErrorSub = false;

    void showComButton();
    void hideComButton();

    // A port just opened for a unit: what arrives is read and dropped until
    // the line has been quiet for kQuietLineMs, so the rest of a reply the
    // unit is still sending to an earlier program (one stopped in the middle
    // of a log's download) is never taken for its answers. The wait is
    // bounded by the longest reply's time on the wire at `baud`, with a
    // margin. Both times are stretched as the reply limits are
    // (ReplyWatchdog::stretch). It ends as commDropUntilQuiet's wait does;
    // Closed also when the program is closing.
    using LineQuiet = zb::link::LineQuiet;
    LineQuiet waitForQuietLine(int baud);
    static constexpr int kQuietLineMs = 100;
    // The quiet asked for, and the longest wait at a rate, in milliseconds.
    static int quietLineMs();
    static int quietLineBoundMs(int baud);
    // "<device> is still sending: ..." for a port of the link that never
    // fell quiet at `baud`.
    QString stillSendingText(int baud) const;

    // Identity queries; each leaves Timer1 off.
    bool getFirmwareVersion();
    bool getChipID();
    bool getUserID();
    // 180 center tap, 120 Wye, 0 on failure.
    int getYorCT();

    // Settings text given to CommOpen for a family: "baud=115200 parity=N
    // data=8 stop=1" (first) or with "9600" (second).
    static QString portSettings(int deviceModel);

    Link& link() { return link_; }
    UnitState& unit() { return unit_; }
    LinkHost& host() { return host_; }

private:
    void dropLinesAndClose();
    bool openPort(const QString& rate);

    Link& link_;
    UnitState& unit_;
    LinkHost& host_;
    QString noAnswer_;
};

// Dictionary entry 47 in a message box (a file could not be saved), followed
// by the reason when one is given (what failed, the path and the system's
// error text).
void saveErrorSub(const QString& reason = QString());

} // namespace zb::link

using namespace zb;
