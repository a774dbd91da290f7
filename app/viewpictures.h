#pragma once
// The pictures of the seven view buttons (measBtn .. comBtn): a small
// drawing of the view, dark on the released face and white on the pressed
// one, which the button draws above its caption (the caption is the
// button's own text, drawn crisp at any size and pixel ratio).
#include <QImage>
#include <QSize>
#include <QString>

namespace app {

inline constexpr int kViewButtonCount = 7;

// The caption of view button `i` (0 measBtn .. 6 comBtn).
QString viewButtonCaption(int i);

// One face of view button `i` for a button of `size` pixels: the drawing
// that goes above the caption, at `devicePixelRatio` device pixels a pixel.
QImage viewButtonPicture(int i, QSize size, bool on, qreal devicePixelRatio);

} // namespace app
