#pragma once
// Builds the scope view over the window's scope fields and controls, wires
// the scope controls and fills the window's scope hooks (the capture loop in
// ScopeBtn's press, the release path).
#include <memory>

namespace views {
class ScopeView;
}

namespace app {

class Main;

std::unique_ptr<views::ScopeView> makeScopeView(Main& m);

} // namespace app
