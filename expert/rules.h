#pragma once
// The findings table and the three rule sets of the Expert Analysis: event
// rules (expertTS), historical rules (expertHist) and chart rules
// (expertChart). A rule set only sets marks (and writes the built texts of
// slots 47, 53 and 54); the flow (flow.h) clears them before each run.
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>

#include "expert/analysis.h"

namespace expert {

inline constexpr int kSlotCount = 56;
inline constexpr int kSquareWaveSlot = 47;
inline constexpr int kPowerPeakSlot = 53;
inline constexpr int kVoltageMinSlot = 54;

// Lead texts of the two built findings, set by the flow before every run.
inline const QString kPowerPeakLead = QStringLiteral("Power usage peaks occur regularly on most days around ");
inline const QString kVoltageMinLead = QStringLiteral("Voltage minimums occur regularly on most days around ");

// The findings: a text and a mark per slot 0..55.
struct Findings {
    QStringList texts;
    QList<bool> applies;

    // kSlotCount empty texts, or the given texts padded to kSlotCount; all unmarked.
    explicit Findings(QStringList t = {});
    void mark(std::initializer_list<int> slotList);
    bool marked(int slot) const { return slot >= 0 && slot < applies.size() && applies[slot]; }
    int markedCount() const;
    QList<int> markedSlots() const;
};

// How far a rule set got. Stopped: the data ran out before every rule could
// be applied (no records, too few samples for a share, an unreadable table);
// the marks set before that stay.
enum class RunStatus { Complete, Stopped };

RunStatus expertTS(const Inputs& in, Findings& f);
// expertHist and expertChart first choose in.nominalVoltage through `ask`
// (the input box).
RunStatus expertHist(Inputs& in, Findings& f, const AskText& ask);
RunStatus expertChart(Inputs& in, Findings& f, const AskText& ask);

} // namespace expert
