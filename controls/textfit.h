#pragma once
// Texts that fit their controls.
//
// A text keeps the font its control was given (its design font) where it
// fits the room the control gives it; where it would not fit, at a smaller
// window or a larger scale, the font shrinks by quarter points until the
// whole text fits, so a reading is never cut at either end. Once there is
// room again the design font comes back.
//
// No text is drawn with capitals below kSmallestCapHeight pixels: a text
// that does not fit at that size wraps where its control wraps texts, else
// it keeps that size and its control must be given the room.
//
// fittedFont picks the font; its results are kept by font, room and the
// text's shape (each digit counts as the font's widest digit), so a reading
// that changes every few hundred milliseconds costs a table look-up, not a
// measurement.
//
// keepTextInside(w) applies it to a label, line edit, numeric editor, drop-
// down list or CWButton from then on: before each paint, the control's font
// is set to the fitted one for its present text and size. A font that code
// sets on the control afterwards becomes its new design font.
// keepTextsAlike(group) draws the texts of a row of like controls at one
// size, the smallest one of them needs, so that the row does not jump as
// its texts change.
#include <QFont>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace controls {

// The smallest capital height, in the window's pixels, of any text drawn.
inline constexpr double kSmallestCapHeight = 6.0;

// True when `font`'s capitals are at least kSmallestCapHeight high.
bool readable(const QFont& font);
// `design` at the smallest size (quarter points, or whole pixels for a font
// sized in pixels) whose capitals are kSmallestCapHeight high.
QFont smallestReadable(const QFont& design);

// True when `text` fits `room` in `font`: each line (or, when `wrap`, the
// text wrapped at its blanks, each path in it, a word holding a slash,
// whole on a line) no wider than the room, all lines together no taller. Lines centred in the room (`vertical` Qt::AlignVCenter) must keep
// their letters inside it; lines that stand at its top or bottom (a label
// aligned so) must keep their whole height inside, the last line's room
// below its baseline included (an underscore).
bool textFits(const QFont& font, const QString& text, QSize room, bool wrap = false,
              Qt::Alignment vertical = Qt::AlignVCenter);

// The largest font no larger than `design` in which `text` fits `room`;
// the smallest readable size when none does (and when `design` is smaller
// than that). `design` itself when the text is empty or the room has no area.
QFont fittedFont(const QFont& design, const QString& text, QSize room, bool wrap = false,
                 Qt::Alignment vertical = Qt::AlignVCenter);

// The text a control shows and the room it draws it in (its own
// coordinates), for the controls keepTextInside takes; an empty text and
// room for any other. A numeric editor's text is that of its edit field;
// an empty line edit's is its hint (placeholder).
QString shownText(const QWidget* w);
QRect textRoom(const QWidget* w);
bool wrapsText(const QWidget* w);
// Where the control sets its lines in its room, up and down: a label's own
// vertical alignment, the middle for the others.
Qt::Alignment verticalPlace(const QWidget* w);

// Keeps the text of `w` inside it from now on (see above). Calling it again
// for the same control does nothing; a control of another kind is left alone.
void keepTextInside(QWidget* w);
// Draws the texts of `group` at one size from now on (see above); each is
// kept inside its control as well.
void keepTextsAlike(const QList<QWidget*>& group);

} // namespace controls
