#pragma once
// Builds the multimeter, settings and outlets views' handlers (views/) over
// the window's controls and connects them to their controls and timers.
namespace views {
class Multimeter;
class Settings;
class Outlets;
} // namespace views

namespace app {

class Main;

struct LiveViews {
    views::Multimeter* multimeter = nullptr;
    views::Settings* settings = nullptr;
    views::Outlets* outlets = nullptr;
};

// Called once by the window after its controls exist; the views are
// children of the window.
LiveViews wireLiveViews(Main& m);

} // namespace app
