#pragma once
// The scope's frame arithmetic, free of widgets and of the port: what a mode
// requests and how many characters its reply carries at each time-base
// factor, the decoding of a reply into samples, the X axis span and the
// time-per-division label, the per-division ladders, the mode each channel
// button asks for, and the one-shot trigger test.
//
// Modes: 0 none, 1 voltage ("gS", header "VV", one signed byte per sample,
// volts = value x 4), 2 current ("gT", header "AA", two bytes high first,
// amperes = value / 128), 3 both ("gU", header "VA", the voltage byte then
// the two current bytes; watts = volts x amperes of the same sample).
#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

#include "core/numfmt.h"

namespace views {

inline constexpr int kScopeOff = 0;
inline constexpr int kScopeVolts = 1;
inline constexpr int kScopeAmps = 2;
inline constexpr int kScopeBoth = 3;

// Samples per frame: 256 x k, k the factor when above 1, else 1.
int scopeSampleCount(float timeBase);
// Bytes per sample of a mode (1, 2, 3); 0 for any other mode.
int scopeBytesPerSample(int mode);
// Characters a reply carries: the two header characters and the samples;
// 0 for a mode that requests nothing.
int scopeAwaited(int mode, float timeBase);
// The request ("gS", "gT", "gU"); empty for any other mode.
QByteArray scopeRequest(int mode);
// The header of a mode's reply ("VV", "AA", "VA"); empty for any other mode.
QByteArray scopeHeader(int mode);
// How many "a" steps follow the request: one at factor 2, three at 4.
int scopeTimeBaseSteps(float timeBase);

struct ScopeSamples {
    QVector<double> volts, amps, watts;  // n entries each; channels the mode lacks stay 0
};

enum class FrameError { None, BadMode, NoHeader, Short };

// Decodes n samples of a mode from a reply: the data follow the first
// occurrence of the mode's header. A reply without the header, or with
// fewer data after it than n samples take, is a failed frame and leaves
// `out` untouched; extra characters after the frame are ignored.
FrameError decodeScopeFrame(const QByteArray& reply, int mode, int n, ScopeSamples& out);

// One sample's values (the byte-to-value rules).
inline double scopeVoltsOf(unsigned char b) { return double(static_cast<signed char>(b)) * 4.0; }
inline double scopeAmpsOf(unsigned char hi, unsigned char lo) {
    return double(static_cast<short>(static_cast<unsigned short>((hi << 8) | lo))) / 128.0;
}

// X axis maximum (the minimum is 0): the factor x 256, 225 or 155 for modes
// 1, 2, 3; 0 for other modes. The factor itself, not k: below 1 only the
// first part of the frame is in view.
double scopeXSpan(int mode, float timeBase);
// The time-base label: the factor x 6 in its shortest form, " ms/Div".
QString scopeTimeLabel(float timeBase, const core::NumLocale& loc = core::numLocale());

// Milliseconds between two samples of a mode: the unit samples 4020, 3540
// and 2400 times a second in modes 1, 2, 3 (the step the scope's data file
// writes, whatever the factor); 0 for other modes. At each mode's span the
// axis shows about 64 ms at factor 1, the same stretch of time in every
// mode.
double scopeSampleStepMs(int mode);
// One division of the time axis, in milliseconds: the factor x 6, what the
// time-base label reads.
double scopeDivisionMs(float timeBase);
// The time axis's maximum in milliseconds (its minimum is 0): the span in
// samples times the sample step.
double scopeXSpanMs(int mode, float timeBase);
// The number of divisions on each side of a channel's zero line: its axis
// runs from -4 to +4 times the per-division scale.
inline constexpr int kScopeHalfDivisions = 4;

// The per-division ladders: each step doubles or halves, and the ends stop it.
enum class ScopeScale { Volts, Amps, Watts, TimeBase };
float scaleMinimum(ScopeScale s);
float scaleMaximum(ScopeScale s);
// The next value of a ladder one step up or down; the same value at its end.
float scaleStep(ScopeScale s, float value, bool up);
// A channel button's caption: "Ch1: 100V/Div", "Ch2: 4A/Div", "Ch3: 400W/Div".
QString channelText(int channel, float perDiv, const core::NumLocale& loc = core::numLocale());

// The mode a channel button's press or release asks for, given the three
// buttons' Values after the change (ch[0] channel 1 ...); nullopt when that
// change asks for nothing.
std::optional<int> modeOnChannelPress(int channel, const bool ch[3]);
std::optional<int> modeOnChannelRelease(int channel, const bool ch[3]);

// The one-shot test over one channel's samples against a level: a positive
// level fires on a sample above it in the first half of the frame (indices
// below (n - 1) / 2), a negative level on a sample below it anywhere; a level
// of 0 never fires.
bool oneShotFires(const QVector<double>& samples, double level);

} // namespace views
