/*
 * Holds the three rule sets, for the event log, the history records and the chart samples. Each
 * reads Inputs and marks numbered finding slots in a Findings. Each rule compares counts, shares,
 * interval lists and trends from the shared analysis routines against fixed thresholds, and marks
 * several slots at once. Marking is idempotent, so later rules may mark a slot again. The history
 * and chart sets first settle the nominal voltage through the caller's input box and store it in
 * Inputs. They then return Stopped wherever too few records or samples remain, keeping the marks
 * already made.
 */
#include "expert/rules.h"

#include <cmath>
#include <optional>

#include "core/numfmt.h"

namespace expert {

// Pads with empty texts or drops extra ones so there are exactly kSlotCount texts, and starts with
// no slot marked.
Findings::Findings(QStringList t) : texts(std::move(t)) {
    while (texts.size() < kSlotCount) texts.append(QString());
    while (texts.size() > kSlotCount) texts.removeLast();
    applies = QList<bool>(kSlotCount, false);
}

void Findings::mark(std::initializer_list<int> slotList) {
    // Slots outside the applies list are ignored, and marking an already marked slot changes
    // nothing.
    for (int s : slotList)
        if (s >= 0 && s < applies.size()) applies[s] = true;
}

int Findings::markedCount() const { return int(applies.count(true)); }

// Slots come back in ascending order, so the report numbers findings by slot, not by the order the
// rules marked them.
QList<int> Findings::markedSlots() const {
    QList<int> out;
    for (int s = 0; s < applies.size(); ++s)
        if (applies[s]) out.append(s);
    return out;
}

namespace {

// A list of the intervals between passing rows, in days, ending in one 0
// entry. A time of 0 (or unreadable) gives no interval on either side.
struct IntervalList {
    // Starts with the one open 0 entry that each add fills in and then reopens.
    QVector<double> list{0.0};
    double prev = 0;
    // For example, times 10, 12, 0, 15, 16 give [2, 1, 0] with k 2; the 0 between 12 and 15 leaves
    // no interval across it.
    void add(double t) {
        if (t != 0 && prev != 0) {
            list.back() = t - prev;
            list.append(0.0);
        }
        prev = t;
    }
    qsizetype k() const { return list.size() - 1; }
};

} // namespace

// ---------------------------------------------------------------------------
// Event rules
// ---------------------------------------------------------------------------
RunStatus expertTS(const Inputs& in, Findings& f) {
    // Needs every field up to the code field, all of one length; otherwise nothing is marked.
    if (!wellFormed(in.tsData, core::ts::Code + 1)) return RunStatus::Stopped;
    const QVector<double>& codes = (*in.tsData)[core::ts::Code];
    int overloads = 0, surges = 0, overVolts = 0, underVolts = 0, outages = 0, repeatSurges = 0;
    int overVoltRecords = 0;
    bool has130 = false, has132 = false;
    // Codes are compared exactly. Both 8 and 16 count as over-voltage, but only 8 feeds the record
    // count used for files. Any other code is ignored.
    for (double c : codes) {
        if (c == 64) ++overloads;
        else if (c == 32) ++surges;
        else if (c == 8 || c == 16) {
            ++overVolts;
            if (c == 8) ++overVoltRecords;
        } else if (c == 2 || c == 4) ++underVolts;
        else if (c == 1) ++outages;
        else if (c == 130) has130 = true;
        else if (c == 132) has132 = true;
        else if (c == 160) ++repeatSurges;
    }
    // A steady event frequency counts with a rising one.
    const auto falling = [&](int a, int b) {
        // Only a trend of -1 counts as falling; 0 and 1 both take the else branches.
        return getSlope(kTimestamp, movingMean(in, kTimestamp, a, b), in.deviceModel) == -1;
    };
    const auto regular = [&](int a, int b) { return isRegular(in, kTimestamp, a, b); };

    // One or two irregular overloads mark slot 3 alone; the trend is read only from the third
    // overload on.
    if (overloads > 0) {
        if (regular(64, 64)) {
            f.mark({0, 1, 2});
        } else {
            f.mark({3});
            if (overloads > 2) {
                if (falling(64, 64)) f.mark({5, 0});
                else f.mark({4});
            }
        }
    }
    // Surges, under-voltages, outages and repeated surges need more than two events before any of
    // their rules run.
    if (surges > 2) {
        if (regular(32, 32)) f.mark({0, 6});
        else if (falling(32, 32)) f.mark({5, 9, 10});
        else f.mark({7, 8});
    }
    if (overVolts > 0) {
        // Any over-voltage event marks 12 and 13 before its regularity and trend are read.
        f.mark({12, 13});
        if (overVolts > 2) {
            if (regular(8, 16)) f.mark({11});
            else if (falling(8, 16)) f.mark({14});
            else f.mark({12, 13});
        }
    }
    // Data opened from a file: the over-voltage records it holds stand for
    // the counter of whatever unit was read last.
    const int overVoltCounter = in.eventsFromFile ? overVoltRecords : in.ovRecordCount;
    // For downloaded events the unit's own counter decides, so 12 and 13 can be marked even when
    // the log holds no over-voltage event.
    if (overVoltCounter > 0) f.mark({12, 13});
    if (underVolts > 2) {
        if (regular(2, 4)) f.mark({15});
        else if (falling(2, 4)) f.mark({14, 18});
        else f.mark({16, 17, 13});
    }
    if (outages > 2) {
        if (regular(1, 1)) f.mark({19});
        else if (falling(1, 1)) f.mark({14});
        else f.mark({20, 21, 22});
    }
    if (has132) f.mark({23});
    // Codes 130 and 132 mark on a single occurrence.
    if (has130) f.mark({3, 24});
    if (repeatSurges > 2) {
        if (regular(160, 160)) f.mark({25});
        else if (falling(160, 160)) f.mark({14, 27});
        else f.mark({26});
    }
    return RunStatus::Complete;
}

// ---------------------------------------------------------------------------
// Historical rules
// ---------------------------------------------------------------------------
RunStatus expertHist(Inputs& in, Findings& f, const AskText& ask) {
    using namespace core::hist;
    // This is set before any early return, so a stop before the question leaves the rating as the
    // nominal voltage.
    in.nominalVoltage = in.voltageRating;
    const bool ok = wellFormed(in.histData, FieldCount);
    // Without a well-formed table, records stays 0 and the run stops, after the question for a 120
    // V rating or before it otherwise.
    const int records = ok ? int((*in.histData)[0].size()) - 1 : 0; // the last row is the download time
    double meanVolts = 0;
    // Only a unit not rated 120 V needs the mean voltage for the proposal, so only such a unit
    // stops here, unasked, when there are no records.
    if (in.voltageRating != 120) {
        if (records < 1) return RunStatus::Stopped;
        double sum = 0;
        for (int r = 0; r < records; ++r) sum += (*in.histData)[AvgVolts][r];
        meanVolts = sum / records;
    }
    // n is a whole number, since the confirmed value keeps only the whole part of what was typed.
    const int n = in.nominalVoltage = chooseNominalVoltage(in.voltageRating, meanVolts, ask);
    if (records < 1) return RunStatus::Stopped;
    const core::DataTable& t = *in.histData;
    const auto col = [&](int c, int r) { return t[c][r]; };
    const auto trend = [&](int c) {
        const QVector<double> m = movingMean(in, kHist, c, c);
        // The means list must hold at least four entries, so the [0] returned for short data
        // always gives a trend of 0.
        return m.size() - 1 < 3 ? 0 : getSlope(kHist, m, in.deviceModel);
    };
    const auto regular = [&](const IntervalList& l) {
        // For example, 1001 records need more than 10 intervals, with no trend in their lengths.
        return double(l.k()) > 0.01 * double(records - 1) && l.k() > 1 &&
               getSlope(kHist, l.list, in.deviceModel) == 0;
    };
    // An unreadable time becomes 0, which IntervalList treats as a break in the chain.
    const auto timeOf = [&](int r) { return rowSerial(t, r).value_or(0.0); };

    // 1. High current.
    double currentSum = 0;
    for (int r = 0; r < records; ++r) {
        if (col(MaxAmps, r) > 30) {
            if (col(MinVolts, r) < 0.95 * n) f.mark({22, 17, 28});
            else f.mark({3, 29});
        }
        currentSum += col(MaxAmps, r);
    }
    // records is at least 1 here, so the division is safe. A mean of 4 A makes a spike any record
    // above 8 A whose minimum is under 0.9 × n.
    const double meanCurrent = currentSum / records;
    // 2. Current spikes.
    for (int r = 0; r < records; ++r)
        if (col(MaxAmps, r) > 2 * meanCurrent && col(MinVolts, r) < 0.9 * n) f.mark({22, 17, 28});
    // 3. Current trend.
    switch (trend(MaxAmps)) {
    case 1: f.mark({30, 4, 31}); break;
    case -1: f.mark({5, 9, 14}); break;
    }
    // 4. Voltage dips below 40 V and low minimums.
    IntervalList dips;
    int lowMinimums = 0;
    for (int r = 0; r < records; ++r) {
        // Dips below 40 V are timed for the regularity test; low minimums are only counted here
        // and used after the share check.
        if (col(MinVolts, r) < 40) dips.add(timeOf(r));
        if (col(MinVolts, r) < 0.95 * n) ++lowMinimums;
    }
    if (regular(dips)) f.mark({19});
    // 5. Times of day of the voltage minimums.
    const Times lows = getPeakUsage(in, kHist, MinVolts);
    // The voltage-minimum slot gets its lead plus the times, and slot 32 is marked with it.
    if (!lows[0].isEmpty()) {
        f.mark({32});
        f.texts[kVoltageMinSlot] = kVoltageMinLead + timesText(lows);
        f.mark({kVoltageMinSlot});
    }
    // 6. Minimum voltage trend and share of low minimums.
    switch (trend(MinVolts)) {
    case -1: f.mark({16, 17, 13}); break;
    case 1: f.mark({14, 18}); break;
    }
    // Marks from the rules above stay. With one record, the share divisor records - 1 would be 0.
    if (records < 2) return RunStatus::Stopped; // a share needs two records
    const double shareBase = records - 1;
    // For example, 101 records give a base of 100, so 6 low minimums exceed 5%.
    if (lowMinimums / shareBase > 0.05) f.mark({33, 22, 17, 13});
    // 7. High maximum voltage.
    IntervalList highs;
    int highMaximums = 0;
    for (int r = 0; r < records; ++r) {
        // Above 105% of n, which means above 126 V at n = 120, a record is both timed and counted.
        if (col(MaxVolts, r) > 1.05 * n) {
            highs.add(timeOf(r));
            ++highMaximums;
        }
    }
    if (regular(highs)) f.mark({11});
    switch (trend(MaxVolts)) {
    case 1: f.mark({12, 13}); break;
    case -1: f.mark({14}); break;
    }
    if (highMaximums / shareBase > 0.05) f.mark({34, 12, 13, 11});
    // 8. Average voltage out of band.
    int above = 0, below = 0;
    for (int r = 0; r < records; ++r) {
        const double v = col(AvgVolts, r);
        // A zero or negative average counts as neither above nor below.
        if (v > 1.05 * n) ++above;
        else if (v < 0.95 * n && v > 0) ++below;
    }
    switch (trend(AvgVolts)) {
    case 1: f.mark({35, 13, 14}); break;
    case -1: f.mark({16, 13}); break;
    }
    // Average voltage uses a 1% share, where the low-minimum and high-maximum rules use 5%.
    if (above / shareBase > 0.01) f.mark({12, 13});
    if (below / shareBase > 0.01) f.mark({22, 13});
    // 9. Heavy power.
    for (int r = 0; r < records; ++r) {
        if (col(MaxPower, r) > 6000) {
            if (col(MinVolts, r) < 0.95 * n) f.mark({22, 17, 28});
            else f.mark({3, 29});
        }
    }
    switch (trend(MaxPower)) {
    case 1: f.mark({30, 4, 31}); break;
    case -1: f.mark({5, 9, 14}); break;
    }
    // 10. Times of day of the power peaks.
    const Times peaks = getPeakUsage(in, kHist, AvgPower);
    if (!peaks[0].isEmpty()) {
        // The text is assigned, not appended, so times from an earlier run never carry over.
        f.texts[kPowerPeakSlot] = kPowerPeakLead + timesText(peaks);
        f.mark({kPowerPeakSlot});
    }
    // 11. Average power trend.
    switch (trend(AvgPower)) {
    case 1: f.mark({36, 30, 4, 31}); break;
    case -1: f.mark({37, 18, 9}); break;
    }
    return RunStatus::Complete;
}

// ---------------------------------------------------------------------------
// Chart rules
// ---------------------------------------------------------------------------
RunStatus expertChart(Inputs& in, Findings& f, const AskText& ask) {
    using F = core::ChartData;
    // As in the history rules, a stop before the question leaves the rating as the nominal
    // voltage.
    in.nominalVoltage = in.voltageRating;
    const core::ChartData* c = in.chartData;
    // Every real sample takes part; the open sample of a running chart never does.
    int samples = c ? c->samples() : 0;
    // If any field up to the crest factor is missing or shorter than the sample count, there are
    // no samples, and every rule after the nominal voltage is skipped.
    if (c && c->table.size() < F::CrestFactor + 1) samples = 0;
    for (int fld = 0; samples > 0 && fld <= F::CrestFactor; ++fld)
        if (c->table[fld].size() < samples) samples = 0;
    const int s = samples;
    const auto v = [&](int fld, int i) { return c->table[fld][i]; };

    // 1. Nominal voltage.
    double meanVolts = 0;
    if (in.voltageRating != 120) {
        if (s < 1) return RunStatus::Stopped;
        double sum = 0;
        for (int i = 0; i < s; ++i) sum += v(F::Volts, i);
        meanVolts = sum / s;
    }
    const int n = in.nominalVoltage = chooseNominalVoltage(in.voltageRating, meanVolts, ask);
    if (s < 1) return RunStatus::Stopped;
    // Shares divide by s - 1. Every caller first ensures s >= 2, either directly or because k() >
    // 1 needs three passing samples.
    const auto ratio = [&](int count) { return double(count) / double(s - 1); }; // needs s >= 2
    // Under getSlope's chart rule, a list whose mean is below 1 in absolute value is flat, so
    // closely spaced intervals count as regular.
    const auto flat = [&](const IntervalList& l) { return getSlope(kChart, l.list, in.deviceModel) == 0; };
    const auto trend = [&](int fld) {
        return getSlope(kChart, movingMean(in, kChart, fld, fld), in.deviceModel);
    };

    // 2. Over-voltage.
    {
        IntervalList l;
        int count = 0;
        for (int i = 0; i < s; ++i)
            if (v(F::Volts, i) > 1.05 * n) {
                l.add(v(F::Time, i));
                ++count;
            }
        // Both marks need at least two intervals, so one or two over-voltage samples mark nothing.
        if (l.k() > 1) {
            if (flat(l)) f.mark({11});
            if (ratio(count) > 0.01) f.mark({12, 13});
        }
    }
    // 3. Low voltage.
    {
        IntervalList l;
        int low = 0;
        for (int i = 0; i < s; ++i) {
            if (v(F::Volts, i) < 40) l.add(v(F::Time, i));
            if (v(F::Volts, i) < 0.95 * n) ++low;
        }
        if (l.k() > 1) {
            if (flat(l)) f.mark({19});
            // The low share counts every sample under 95% of n, not only the dips timed above.
            if (ratio(low) > 0.01) f.mark({22, 13});
        }
    }
    // 4. Voltage trend; m, the typical voltage.
    const QVector<double> means = movingMean(in, kChart, F::Volts, F::Volts);
    switch (getSlope(kChart, means, in.deviceModel)) {
    case 1: f.mark({35, 13}); break;
    case -1: f.mark({16, 13}); break;
    }
    // typical is the mean of the moving means: [118, 120, 122] gives 120 and a dip threshold of
    // 114.
    double typical = 0;
    for (double x : means) typical += x;
    typical /= means.size();
    // 5. Dips below the typical voltage.
    {
        IntervalList l;
        for (int i = 0; i < s; ++i)
            if (v(F::Volts, i) < 0.95 * typical) l.add(v(F::Time, i));
        if (l.k() > 1 && flat(l)) f.mark({32});
    }
    // Current and power are read only when deviceModel is not 1.
    if (in.deviceModel != 1) {
        // 6. to 9. Current and power, their levels and trends.
        const auto load = [&](int fld, double heavy, double hiLevel, double midLevel) {
            int hi = 0, mid = 0;
            for (int i = 0; i < s; ++i) {
                const double x = v(fld, i);
                // Each heavy sample marks by its own voltage. hi and mid are exclusive bands, so
                // for current 2.7 counts as hi and 2.0 as mid.
                if (x > heavy) {
                    if (v(F::Volts, i) < 0.95 * n) f.mark({22, 17, 28});
                    else f.mark({3, 38, 29});
                }
                if (x > hiLevel) ++hi;
                else if (x > midLevel) ++mid;
            }
            if (s < 2) return false;
            // A hi share of exactly 0.8 marks neither slot.
            if (ratio(hi) > 0.8) f.mark({39});
            else if (ratio(hi) < 0.8 && ratio(mid) > 0.8) f.mark({40});
            return true;
        };
        // load stops the run when s < 2, before the trend, so with one sample the power rules
        // never run.
        if (!load(F::Amps, 30, 2.6, 1.6)) return RunStatus::Stopped;
        switch (trend(F::Amps)) {
        case 1: f.mark({30, 4, 31}); break;
        case -1: f.mark({5, 37, 41}); break;
        }
        if (!load(F::Watts, 6000, 300, 200)) return RunStatus::Stopped;
        switch (trend(F::Watts)) {
        case 1: f.mark({30, 36, 4, 31}); break;
        case -1: f.mark({5, 37, 41}); break;
        }
    }
    // 10. Neutral-ground voltage.
    if (in.voltageRating == 120 &&
        (in.deviceModel != 1 || QString::compare(in.firmwareVersion, QStringLiteral("2.00")) >= 0)) {
        // Firmware is compared as text, character by character, against "2.00".
        int g = 0;
        double sum = 0;
        for (int i = 0; i < s; ++i) {
            if (v(F::VoltsNG, i) > 5) ++g;
            sum += v(F::VoltsNG, i);
        }
        // A share of exactly 5% marks neither branch. The mean test below runs even when no sample
        // passed 5 V: samples all at 3 V give g = 0 yet mark 22, 42, 45 and 43.
        if (g > 0) {
            if (s < 2) return RunStatus::Stopped;
            if (ratio(g) > 0.05) f.mark({42, 22, 43});
            else if (ratio(g) < 0.05) f.mark({44, 45});
        }
        if (sum / s > 2) f.mark({22, 42, 45, 43});
    }
    // The second family stops here, before the frequency and crest-factor rules.
    if (in.deviceModel == 1) return RunStatus::Complete;
    // 11. Line frequency.
    {
        double sum = 0;
        for (int i = 0; i < s; ++i) sum += v(F::Hertz, i);
        const double mean = sum / s;
        // A mean outside both bands is taken as 60 Hz. A mean of 50.2 gives 50, so a sample with
        // voltage at 51.5 Hz marks 46 and 55 once.
        const double line = (mean > 56 && mean < 64) ? 60 : (mean > 46 && mean < 54) ? 50 : 60;
        for (int i = 0; i < s; ++i) {
            const double hz = v(F::Hertz, i);
            if (v(F::Volts, i) > 0 && (hz > line + 1 || hz < line - 1)) {
                f.mark({46, 55});
                break;
            }
        }
    }
    // 12. Crest factor; samples taken during an outage (no line voltage) say
    // nothing about the waveform.
    {
        int flatTop = 0, square = 0, peaked = 0;
        for (int i = 0; i < s; ++i) {
            if (!(v(F::Volts, i) > 0)) continue;
            const double cf = v(F::CrestFactor, i);
            // Values from 1.40 to 1.43 count as neither flat-topped nor peaked.
            if (cf < 1.4) {
                ++flatTop;
                if (cf > 0.96 && cf < 1.04) ++square;
            }
            if (cf > 1.43) ++peaked;
        }
        if ((flatTop > 0 || peaked > 0) && s < 2) return RunStatus::Stopped;
        if (flatTop > 0) {
            if (square > 0) {
                // The share divides by s - 1, which includes the skipped outage samples: 3 square
                // samples of 201 print 1.50%.
                f.texts[kSquareWaveSlot] =
                    QStringLiteral("Equipment was probably powered by a UPS with square wave output ") +
                    core::formatNumber(100 * ratio(square), u"#0.00") +
                    QStringLiteral("% of the data acquisition period.");
                f.mark({kSquareWaveSlot});
            }
            // A share of exactly 5% marks neither branch.
            if (ratio(flatTop) > 0.05) f.mark({48, 17});
            else if (ratio(flatTop) < 0.05) f.mark({49, 17});
        }
        if (peaked > 0) {
            if (ratio(peaked) > 0.05) f.mark({50, 51});
            else if (ratio(peaked) < 0.05) f.mark({52, 51});
        }
    }
    return RunStatus::Complete;
}

} // namespace expert
