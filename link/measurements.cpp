/*
 * Reads the unit's live values for both model families and runs the multimeter's polling cycle.
 * Each get function sends its query through the Link, or through its own sampling loop. It scales
 * the reply into its UnitState field and passes the value to showReading, where meterDisplay
 * decides label, needle, colour and scale. getMeasurements picks a cycle by deviceModel. Each
 * cycle walks a fixed list of steps and skips meters that are switched off. It can stop at a step
 * boundary and store the step in cycleStep, so the next call resumes there; partial second-family
 * sample sums survive such a stop in UnitState too.
 */
#include "link/measurements.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/numfmt.h"
#include "link/commands.h"
#include "link/datetime.h"
#include "link/decode.h"
#include "link/importpic.h"
#include "link/meterdisplay.h"
#include "link/modcomm.h"
#include "link/outlets.h"

namespace zb::link {

// Copies the unit's model and voltage limits into the context that meterDisplay judges colours by,
// so new thresholds in UnitState take effect at the next reading; the decision is applied to the
// view's meter and the view is told which meter changed.
void showReading(Device& d, Meter m, double value) {
    MeterContext c;
    c.secondModel = d.unit.deviceModel == 1;
    c.voltageRating = d.unit.voltageRating;
    c.uvCutoff = d.unit.uvCutoff;
    c.uvRecord = d.unit.uvRecord;
    c.ovRecord = d.unit.ovRecord;
    c.ovCutoff = d.unit.ovCutoff;
    MeterModel& meter = d.view.meter(m);
    applyMeterDecision(meter, meterDisplay(m, value, c, meter));
    d.view.changed(What::Meter, int(m));
}

// Used when a meter's readout is off: only the unit text (for example "V") is shown, and the
// needle and colour stay as they were.
static void showBareUnit(Device& d, Meter m) {
    d.view.meter(m).label = meterUnit(m);
    d.view.changed(What::Meter, int(m));
}

namespace {

// One fixed-point query: command and reply length for getUnscaledFraction, the factor and decimal
// count that turn the fraction into the value, and the UnitState member and meter it lands on.
struct FractionReading {
    const char* command;
    int n;
    bool isSigned;
    double scale;
    int decimals;
    float UnitState::*field;
    Meter meter;
};

bool fractionReading(Device& d, const FractionReading& r) {
    const float f = d.link.getUnscaledFraction(r.command, r.n, r.isSigned);
    // On the query's error value neither the field nor the meter changes.
    if (f == kFractionErrorF) return false;
    // Example for getIrms (scale 256, 3 decimals): a fraction of 0.05 gives 12.8, stored and shown
    // as 12.800 A.
    d.unit.*r.field = float(core::roundHalfEvenTo(double(f) * r.scale, r.decimals));
    showReading(d, r.meter, d.unit.*r.field);
    return true;
}

} // namespace

bool getVLNrms(Device& d) {
    return fractionReading(d, {"g4", 2, false, 512, 2, &UnitState::vlnRms, Meter::Vln});
}
bool getIrms(Device& d) {
    return fractionReading(d, {"g6", 2, false, 256, 3, &UnitState::iRms, Meter::I});
}
bool getPavg(Device& d) {
    return fractionReading(d, {"g8", 2, true, 262144, 2, &UnitState::pAvg, Meter::P});
}
bool getVNGrms(Device& d) {
    return fractionReading(d, {"g5", 3, false, 65536, 3, &UnitState::vngRms, Meter::Vng});
}
bool getFrequency(Device& d) {
    return fractionReading(d, {"g;", 3, false, 8000, 2, &UnitState::lineFrequency, Meter::F});
}

// The reply is two bytes: the first is the signed fraction, the second a letter choosing the tool
// tip text ('C' and 'L' each have their own, any other byte a third).
bool getPF(Device& d) {
    QByteArray reply;
    if (!exchangeAll(d.link, "g:", 2, 400, reply)) return false;
    // Only the last two bytes are kept, so anything received before them is dropped.
    reply = reply.right(2);
    const double f = unscaledFraction(reply.left(1), true);
    if (float(f) == kFractionErrorF) return false;
    // Example: a fraction of 0.45 gives a power factor of 0.900.
    d.unit.powerFactor = float(core::roundHalfEvenTo(f * 2.0, 3));
    showReading(d, Meter::Pf, d.unit.powerFactor);
    const char letter = reply[1];
    d.view.pfToolTip = dict(letter == 'C' ? 69 : letter == 'L' ? 70 : 129);
    d.view.changed(What::PfToolTip);
    return true;
}

bool getCF(Device& d) {
    // The line voltage is read first so the crest factor divides by a fresh RMS; if only the peak
    // read then fails, vlnRms has already been updated and shown.
    if (!getVLNrms(d)) return false;
    const float f = d.link.getUnscaledFraction("g7", 2, true);
    if (f == kFractionErrorF) return false;
    // Example: a fraction of -0.25 gives a peak of 256; with vlnRms 120 the crest factor is 256 /
    // 120 = 2.133. A zero RMS divides by 1 instead.
    const double peak = std::fabs(double(f)) * 1024.0;
    const double rms = d.unit.vlnRms == 0 ? 1.0 : double(d.unit.vlnRms);
    d.unit.crestFactor = float(core::roundHalfEvenTo(peak / rms, 3));
    showReading(d, Meter::Cf, d.unit.crestFactor);
    return true;
}

void showEventCounts(Device& d) {
    const UnitState& u = d.unit;
    // Running shares in the order overload, outage, UV cut-off, UV record,
    // OV record, OV cut-off, surge (pointers 1..7).
    const int32_t counts[7] = {u.overloadCount, u.powerOffCount, u.uvCutoffCount, u.uvRecordCount,
                               u.ovRecordCount, u.ovCutoffCount, u.surgeCount};
    double total = 0;
    for (int32_t c : counts) total += c;
    // A zero total becomes 1, so with no events every pointer reads 0 instead of dividing by zero.
    if (total == 0) total = 1;
    int running = 0;
    for (int i = 0; i < 7; ++i) {
        // Each share is rounded before it is added, so the last pointer can end below 100: three
        // equal counts give 33, 66, 99. Overload 1, outage 1, surge 2 give 25, 50, 50, 50, 50, 50,
        // 100.
        running += int(core::roundHalfEven(counts[i] / total * 100.0));
        d.view.recPointers[i] = running;
    }
    d.view.changed(What::EventSlide);
    // The count boxes run in reverse order, surge first and overload last.
    const int32_t boxes[7] = {u.surgeCount, u.ovCutoffCount, u.ovRecordCount, u.uvRecordCount,
                              u.uvCutoffCount, u.powerOffCount, u.overloadCount};
    for (int i = 0; i < 7; ++i) d.view.countTexts[i] = QString::number(boxes[i]);
    d.view.changed(What::CountBoxes);
}

bool getPDevents(Device& d) {
    d.link.wait(20);
    struct Counter { const char* cmd; int32_t UnitState::*field; };
    // Overload must stay last: for firmware below 1.GB0 the loop stops at it, leaving
    // overloadCount at its previous value.
    const Counter counters[] = {
        {"g>", &UnitState::powerOffCount}, {"g@", &UnitState::uvCutoffCount},
        {"g?", &UnitState::uvRecordCount}, {"gA", &UnitState::ovRecordCount},
        {"gB", &UnitState::ovCutoffCount}, {"gC", &UnitState::surgeCount},
        {"g_", &UnitState::overloadCount},
    };
    const bool withOverload = versionAtOrAbove(d.unit.firmwareVersion, QStringLiteral("1.GB0"));
    for (const Counter& c : counters) {
        if (c.field == &UnitState::overloadCount && !withOverload) break;
        const int v = d.link.getDecimal(c.cmd, 2);
        // A failed counter is set to 0 and the function returns before showEventCounts; counters
        // read before it keep their new values but are not shown.
        if (v < 0) {
            d.unit.*c.field = 0;
            return false;
        }
        d.unit.*c.field = v;
    }
    showEventCounts(d);
    return true;
}

bool getEU(Device& d) {
    QByteArray reply;
    // The 23-byte reply holds a 4-byte unsigned fraction, then 19 characters of the energy count's
    // start time.
    if (!exchangeAll(d.link, "g9", 23, 1200, reply)) return false;
    reply = reply.right(23);
    const double value = unscaledFraction(reply.left(4), false);
    if (float(value) == kFractionErrorF) return false;
    d.unit.energyKwh = float(value) * 232.0f;
    // The energy is stored even while the multimeter view is hidden; only its texts are skipped
    // then.
    if (!d.view.meterMode()) return true;
    d.view.euLabel = dict(90) + QStringLiteral(": ") +
                     localTimeString(QString::fromLatin1(reply.mid(4, 19)));
    d.view.euText = core::formatNumber(d.unit.energyKwh, u"###0.0000");
    const CurrencySymbol cur = currencySymbol();
    d.view.costCharset = cur.charset;
    // Cost is the energy times the rate typed in rateText, after the locale's currency symbol.
    d.view.costText = cur.symbol + QLatin1Char(' ') +
                      core::formatNumber(double(d.unit.energyKwh) * energyRate(d.view.rateText),
                                         u"###0.00##");
    d.view.changed(What::Energy);
    return true;
}

// Turns a mean sample code into volts, with a the mean less 5. On 240 V units a is scaled by 1.65,
// moved a tenth of the way toward 240, then nudged down in steps at both ends; on others it is
// moved a sixth of the way toward 120. Example at 120 V: mean 113 gives a 108, v 110. At 240 V:
// mean 145 gives b 231, v 231.9, minus 1 above 228, rounded to 231.
double vlgCalibration(double average, int rating, bool centerTap, bool fault20, bool faultRP) {
    const double a = average - 5;
    double v;
    if (rating == 240) {
        const double b = 1.65 * a;
        v = b + (240 - b) / 10;
        if (v > 280) v -= 4;
        else if (v > 250) v -= 3;
        else if (v > 240) v -= 2;
        else if (v > 228) v -= 1;
        if (v < 105) v -= 6;
        else if (v < 120) v -= 5;
        else if (v < 123) v -= 4;
        else if (v < 130) v -= 3;
        else if (v < 145) v -= 2;
        else if (v < 160) v -= 1;
        if (centerTap) v += 10;
    } else {
        v = a + (120 - a) / 6;
    }
    // Low results are remapped: below 30 the 120 V formula less 4 is used for either rating, and
    // on 240 V units results below 95 are pushed further down in proportion to their distance from
    // 100.
    if (v < 30) v = a + (120 - a) / 6 - 4;
    else if (rating == 240 && v < 65) v = v + (v - 100) / 3.2;
    else if (rating == 240 && v < 95) v = v + (v - 100) / 4;
    // Outlet faults override the reading: fault20 forces 208, then faultRP scales by 120/144, so
    // 208 becomes 173 after rounding.
    if (fault20) v = 208;
    if (faultRP) v = v * 120 / 144;
    v = core::roundHalfEven(v);
    // Results under 40 V on 240 V units, or under 20 V otherwise, read as 0.
    if (v < (rating == 240 ? 40 : 20)) v = 0;
    return v;
}

double vngCalibration(double average, bool fault20, bool faultRP, double vlnRms) {
    double m = average;
    // Above 3 the mean gains 1 before rounding, and a result below 3 reads 0: 3.4 gives 4, 2.4
    // gives 0, 2.6 rounds to 3 and stays. faultRP copies the line reading, and fault20, applied
    // last, forces 120 over both.
    if (m > 3) m += 1;
    m = core::roundHalfEven(m);
    if (m < 3) m = 0;
    if (faultRP) m = vlnRms;
    if (fault20) m = 120;
    return m;
}

namespace {

enum class Sampled { Done, Cut, Failed };

// 50 one-character samples of "v" or "p", with the second family's
// tolerance of missed requests. Failed after ten misses in a row. A person's
// input waiting ends the sampling at the next command boundary (after at
// least one request of this call): the samples taken are kept in the unit
// state and the next sampling of the same command goes on with them (Cut).
Sampled sampleNu(Device& d, char command, double& average) {
    Link& l = d.link;
    UnitState& u = d.unit;
    // Each 'v' reply byte has 48 taken off; a 'p' byte is used as it is.
    const int offset = command == 'v' ? 48 : 0;
    double sum = 0;
    int taken = 0;
    // Saved samples are resumed only for the same command; the saved state is cleared either way,
    // so a cut sampling of the other command is dropped.
    if (u.nuSampling == command) {
        sum = u.nuSampleSum;
        taken = u.nuSamplesTaken;
    }
    u.nuSampling = 0;
    u.nuSamplesTaken = 0;
    u.nuSampleSum = 0;
    int misses = 0;
    bool asked = false;
    for (;;) {
        if (asked && commInputWaiting()) {
            // The saved state is written only here, so a Done or Failed return leaves nuSampling
            // at 0, which the cycles read as not cut.
            u.nuSampling = command;
            u.nuSamplesTaken = taken;
            u.nuSampleSum = sum;
            return Sampled::Cut;
        }
        asked = true;
        CommFlush(l.comPort);
        writePiece(l, QByteArray(1, command));
        QByteArray reply;
        l.timedOut = false;
        l.Timer1.setInterval(200);
        l.Timer1.start();
        // misses counts requests since the last answer and is reset only when a byte arrives, so a
        // resend counts as a miss too.
        ++misses;
        bool resend = false;
        for (;;) {
            // The answer cannot be there the moment the request has left:
            // wait for input (or an event) first, then read, so each
            // request costs one read, not an empty one before it.
            l.pump();
            QByteArray piece;
            const int got = CommRead(l.comPort, piece, 10);
            if (got > 0) reply += piece;
            l.commBuffer = piece;
            if (got < 0) { l.Timer1.stop(); return Sampled::Failed; } // the line is gone
            if (!reply.isEmpty()) break;
            if (l.timedOut) break;
            // Timer1 off without its tick means a nested exchange stopped it; the request is sent
            // again at once, without the timeout's pause.
            if (!l.Timer1.isActive()) { resend = true; break; }
            if (l.shuttingDown) { l.Timer1.stop(); return Sampled::Failed; }
        }
        if (!reply.isEmpty()) {
            l.Timer1.stop();
            misses = 0;
            // Only the first byte of a reply is used; the next request's flush drops anything
            // after it.
            sum += uint8_t(reply[0]) - offset;
            if (++taken >= 50) {
                // Example: 50 'v' replies of code 173 each add 125, giving an average of 125.
                average = sum / 50.0;
                return Sampled::Done;
            }
            continue;
        }
        if (resend) continue;
        // Timed out: a fresh average after a pause, unless ten in a row failed.
        l.Timer1.stop();
        if (misses >= 10) return Sampled::Failed;
        // A timeout discards the samples so far; the 50 are started afresh after a 400 ms pause.
        sum = 0;
        taken = 0;
        l.wait(400);
    }
}

} // namespace

bool getVLGnu(Device& d) {
    d.link.wait(50);
    double average = 0;
    const Sampled s = sampleNu(d, 'v', average);
    if (s == Sampled::Failed) return false;
    // A cut returns true with vlnRms and its meter unchanged; the cycle sees nuSampling set and
    // resumes the sampling next time.
    if (s == Sampled::Cut) return true;
    const UnitState& u = d.unit;
    d.unit.vlnRms = float(vlgCalibration(average, u.voltageRating, u.centerTap, u.outletFault20,
                                          u.outletFaultRP));
    showReading(d, Meter::Vln, d.unit.vlnRms);
    return true;
}

bool getVNGnu(Device& d) {
    double average = 0;
    const Sampled s = sampleNu(d, 'p', average);
    if (s == Sampled::Failed) return false;
    if (s == Sampled::Cut) return true;
    const UnitState& u = d.unit;
    // With faultRP this uses the stored vlnRms; the second-family cycle reads the line step before
    // the neutral step.
    d.unit.vngRms = float(vngCalibration(average, u.outletFault20, u.outletFaultRP, u.vlnRms));
    showReading(d, Meter::Vng, d.unit.vngRms);
    return true;
}

namespace {

// A failed step stops the watchdog; the failure is reported as false only while the multimeter
// view is shown, otherwise the cycle counts as completed.
bool cycleFailed(Device& d) {
    d.link.Timer1.stop();
    return !d.view.meterMode();
}

// If the clear command fails, clearCountsRequest stays set and the button untouched, so a later
// cycle sends it again.
bool serveCountsRequest(Device& d) {
    if (!d.unit.clearCountsRequest) return true;
    if (!setClrPDCounts(d)) return false;
    d.unit.clearCountsRequest = false;
    d.view.button(Btn::clrCountBtn).enabled = true;
    d.view.changed(What::Button, int(Btn::clrCountBtn));
    return true;
}

// A command boundary of a polling cycle: when a person's input waits and
// the cycle has talked to the unit since it began (so that every cycle gets
// on), the cycle ends here and the next one begins with `step`.
// A memory image's reply left on the line is over once the line has been
// quiet this long (a serial adapter holds bytes back for some milliseconds);
// it takes at most its wire time (512 bytes at 9600 baud) and a margin.
constexpr int kImageQuietMs = 50;
constexpr int kImageLeftLimitMs = 2000;

// Records where the next cycle starts and stops the watchdog; it returns true so endsAt and the
// cycles can end a cycle in one expression.
bool cutAt(Device& d, int step) {
    d.unit.cycleStep = step;
    d.link.Timer1.stop();
    return true;
}
bool endsAt(Device& d, bool spoke, int step) { return spoke && commInputWaiting() && cutAt(d, step); }

bool firstFamilyCycle(Device& d) {
    DeviceView& v = d.view;
    UnitState& u = d.unit;
    struct Step { Meter m; bool (*read)(Device&); bool pause; };
    static const Step readings[] = {
        {Meter::Vln, getVLNrms, true}, {Meter::I, getIrms, true}, {Meter::P, getPavg, true},
        {Meter::Vng, getVNGrms, true}, {Meter::F, getFrequency, true}, {Meter::Pf, getPF, true},
        {Meter::Cf, getCF, false},
    };
    constexpr int kReadings = int(std::size(readings));
    // Steps 0..6 are the readings in table order, then counts (7), energy (8), clear counts (9)
    // and clear energy (10); kSteps is 11.
    enum { kCounts = kReadings, kEnergy, kClearCounts, kClearEnergy, kSteps };
    // A stored step out of range is clamped. cycleStep is reset at once, so only a cut sets it
    // again and an uncut cycle leaves the next one starting at 0.
    const int first = std::clamp(u.cycleStep, 0, int(kSteps) - 1);
    u.cycleStep = 0;
    bool spoke = false;
    for (int step = first; step < kSteps; ++step) {
        if (endsAt(d, spoke, step)) return true;
        if (step < kReadings) {
            const Step& s = readings[step];
            // A switched-off meter shows its bare unit and sends nothing, so it does not set
            // spoke.
            if (!v.meter(s.m).readoutOn) {
                showBareUnit(d, s.m);
                continue;
            }
            if (!s.read(d)) return cycleFailed(d);
            spoke = true;
            // Every reading but the crest factor is followed by a 10 ms pause; getCF queries the
            // line voltage again itself.
            if (s.pause) d.link.wait(10);
        } else if (step == kCounts) {
            if (!v.countsOn) continue;
            if (!getPDevents(d)) return cycleFailed(d);
            spoke = true;
        } else if (step == kEnergy) {
            if (!v.energyOn) continue;
            if (!getEU(d)) return cycleFailed(d);
            spoke = true;
        } else if (step == kClearCounts) {
            if (!u.clearCountsRequest) continue;
            if (!serveCountsRequest(d)) return cycleFailed(d);
            spoke = true;
        } else if (u.clearEnergyRequest) {
            if (!setClrEU(d)) return cycleFailed(d);
            u.clearEnergyRequest = false;
            v.button(Btn::clrEUbtn).enabled = true;
            v.changed(What::Button, int(Btn::clrEUbtn));
            spoke = true;
        }
    }
    return true;
}

bool secondFamilyCycle(Device& d) {
    DeviceView& v = d.view;
    UnitState& u = d.unit;
    // Image and outlets run only while nuPollCount is 0; the outlets step advances the count and
    // wraps it at 5, so they run one cycle in five. A cut at the image step leaves the count at 0,
    // so the next cycle retries both.
    enum { kImage, kOutlets, kLine, kNeutral, kClearCounts, kSteps };
    const int first = std::clamp(u.cycleStep, 0, int(kSteps) - 1);
    u.cycleStep = 0;
    bool spoke = false;
    for (int step = first; step < kSteps; ++step) {
        if (endsAt(d, spoke, step)) return true;
        switch (step) {
        case kImage: {
            if (u.nuPollCount != 0) break;
            // The image's reply takes half a second on the wire: a person's
            // input that comes meanwhile does not wait for it. The read is
            // left (its reply dropped before the next command) and made
            // at the next cycle, whole that time.
            bool left = false;
            // mayLeave is fixed for the whole step from nuImageLeft, which the previous cycle's
            // leave set.
            const bool mayLeave = !u.nuImageLeft;
            const auto leave = [&] { return left = mayLeave && commInputWaiting(); };
            d.link.wait(100);
            // With input waiting during the transfer, leave() returns true and importPIC fails.
            // The unread reply is then drained until the line is quiet 50 ms, 2 s at most, and the
            // cycle ends to resume at the image step.
            if (!importPIC(d, leave)) {
                if (!left) return cycleFailed(d);
                u.nuImageLeft = true;
                commLeaveReply(d.link.comPort, kImageQuietMs, kImageLeftLimitMs);
                return cutAt(d, step);
            }
            u.nuImageLeft = false;
            d.link.wait(40);
            spoke = true;
            break;
        }
        case kOutlets:
            if (u.nuPollCount == 0) {
                if (!getOutletsNU(d)) return cycleFailed(d);
                d.link.wait(40);
                spoke = true;
            }
            if (++u.nuPollCount >= 5) u.nuPollCount = 0;
            break;
        case kLine:
            if (!v.meter(Meter::Vln).readoutOn) {
                showBareUnit(d, Meter::Vln);
                break;
            }
            if (!getVLGnu(d)) return cycleFailed(d);
            spoke = true;
            // Its average cut short for a person's input: the cycle ends
            // here and the next goes on with the samples taken.
            if (u.nuSampling) return cutAt(d, step);
            d.link.wait(40);
            break;
        case kNeutral:
            if (!v.meter(Meter::Vng).readoutOn) {
                showBareUnit(d, Meter::Vng);
                break;
            }
            // The neutral reading is taken only from firmware 2.00 on and on 120 V units;
            // otherwise the step is skipped without touching the meter.
            if (!versionAtOrAbove(u.firmwareVersion, QStringLiteral("2.00")) || u.voltageRating != 120) break;
            if (!getVNGnu(d)) return cycleFailed(d);
            spoke = true;
            if (u.nuSampling) return cutAt(d, step);
            d.link.wait(40);
            break;
        case kClearCounts:
            if (!u.clearCountsRequest) break;
            if (!serveCountsRequest(d)) return cycleFailed(d);
            spoke = true;
            break;
        }
    }
    return true;
}

} // namespace

bool getMeasurements(Device& d) {
    // deviceModel 1 is the second family, as showReading treats it; any other value runs the
    // first-family cycle.
    return d.unit.deviceModel == 1 ? secondFamilyCycle(d) : firstFamilyCycle(d);
}

} // namespace zb::link
