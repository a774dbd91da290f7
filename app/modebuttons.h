#pragma once
// The view buttons along the bottom of the window. The six latching ones
// (measBtn, ScopeBtn, ChartBtn, outletsBtn, dataBtn, setupBtn) release each
// other, open the link when a view needs it and none is open, set their mode
// flag and show their view; releasing the last pressed one closes the link.
// comBtn shows the COM setup view and connects to nothing. The data view
// opens without a unit when none answers: its download buttons then open
// saved files.
namespace app {

class Main;

// Connects the change handlers of the seven view buttons.
void wireModeButtons(Main& m);

// The change handlers (true: pressed, false: released).
void onMeasBtn(Main& m, bool value);
void onScopeBtn(Main& m, bool value);
void onChartBtn(Main& m, bool value);
void onOutletsBtn(Main& m, bool value);
void onDataBtn(Main& m, bool value);
void onSetupBtn(Main& m, bool value);
void onComBtn(Main& m, bool value);

} // namespace app
