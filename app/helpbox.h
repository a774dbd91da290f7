#pragma once
// The help/about box of helpBtn: program and software version, model family,
// the identity of the unit last identified, and help for the active view.
#include <QString>

namespace app {

class Main;

// "Vantrel ZQM" for the second family, "Tessora ZQM" otherwise.
QString helpTitle(const Main& m);
// The box's text, lines joined by CR LF.
QString helpText(const Main& m);
// The change handler of helpBtn: marks the scope loop as held up and, on the
// release, shows the box (OK only, no icon).
void onHelpBtn(Main& m, bool value);
void wireHelpButton(Main& m);

} // namespace app
