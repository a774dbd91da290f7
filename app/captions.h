#pragma once
// The caption table: which control text, tooltip and font size the
// dictionary sets, applied to the window's controls row by row.
#include "core/dictionary.h"

#include <QString>

class QWidget;

namespace app {

class Main;

// Applies every row of the caption table from dictionary `d` (the one in use
// when not given). A row whose entry the table lacks gets an empty text for
// that entry; callers load only complete dictionaries.
void applyCaptions(Main& m, const core::Dictionary& d);
void applyCaptions(Main& m);

// The font size of a caption whose size depends on the length of its text:
// `larger`, lowered to `smaller` when the text is longer than `limit` characters.
double captionSize(const QString& text, double larger, double smaller, int limit);

// Sets the point size of a control's font (family Carlito, the window's face).
void setCaptionFontSize(QWidget* w, double points);

} // namespace app
