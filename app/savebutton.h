#pragma once
// The Save button: a right-button release toggles Raw mode (its texts read
// "Raw" and its pictures are hidden); the release after an ordinary press
// runs the save dispatch, which picks a writer by the view shown and the
// data loaded (reports/dispatch.h) and hands it the window's data as plain
// values. The event and history writers come through Main::hooks
// (saveEventReport, saveHistData).
#include "reports/dispatch.h"
#include "reports/savecommon.h"
#include "reports/scopefiles.h"
#include "reports/settingssummary.h"

namespace app {

class Main;

// Wires saveBtn's release and right-button release, and gives it its
// normal-mode pictures (texts empty).
void wireSaveButton(Main& m);

// The button while a PDF report (the event report or the Expert Analysis
// report) is written. busy: both pictures hidden, dictionary entry 50 in both
// texts at font size 12, or 8 when the entry is longer than 7 characters, and
// the window repainted so the text shows at once (the report holds the
// window until it ends). Not busy: the normal look, both pictures shown, no
// texts, font size 16.
void setSaveProgress(Main& m, bool busy);

// Raw mode: the button's OffText is exactly "Raw".
bool rawSaveMode(const Main& m);
// The right-button release: normal <-> Raw.
void toggleRawSaveMode(Main& m);

// What the dispatch looks at, read from the window.
reports::DispatchInput dispatchInput(const Main& m);
// The release of Save: sets uiInterrupted and runs the chosen writer.
// Returns the writer chosen.
reports::SaveChoice saveDispatch(Main& m);

// The window's data as the writers take them.
reports::Identity identityOf(const Main& m);
reports::ScopeCapture scopeCaptureOf(const Main& m);
reports::SettingsSummaryInput settingsSummaryOf(const Main& m);

} // namespace app
