#pragma once
// Which controls each view shows: showActiveView builds the view of the
// first set mode flag (scope, chart, settings, multimeter, outlets, data,
// COM setup) after hiding the other views, choosing controls by model
// family, firmware version and voltage rating. None of these talks to the
// unit, waits or lets window events run.
#include <QString>

namespace app {

class Main;

// Firmware versions compare as text, character by character by character
// code ("*" before "." before digits, capitals, small letters); a leading
// part sorts first and the empty text before every threshold.
bool firmwareAtOrAbove(const QString& version, const char* threshold);

void showActiveView(Main& m);
// No view: every mode flag cleared and every view's controls hidden but the
// view buttons along the bottom, as the window starts.
void showStartScreen(Main& m);

void hideScopeView(Main& m);
void hideChartView(Main& m);
void hideSettingsView(Main& m);
void hideMeterView(Main& m);
void hideOutletsView(Main& m);
void hideDataView(Main& m);
void hideComView(Main& m);

} // namespace app
