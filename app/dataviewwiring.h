#pragma once
// Gives the data view (logdata/dataview.h) its controls, state and services.
namespace logdata {
class DataView;
}

namespace app {
class Main;
// Builds the window's DataView (a child of the window) and connects the data
// view's buttons. Called once, after the controls and the device layer exist.
void wireDataView(Main& m);
// The window's DataView (null before wireDataView).
logdata::DataView* dataView(Main& m);
} // namespace app
