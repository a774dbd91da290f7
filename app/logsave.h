#pragma once
// The Save button's logged-data writers: the event log (report, table or raw
// image) and the history (table or raw image), over the window's tables.
namespace app {
class Main;
// Fills the window's saveEventReport and saveHistData hooks.
void wireLogSaves(Main& m);
// The events or records the data view shows: every row once its tree holds a
// node, none before.
int rowsShown(const Main& m, int rows);
}
