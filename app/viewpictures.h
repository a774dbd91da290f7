#pragma once
// The pictures of the seven view buttons (measBtn .. comBtn): a small
// drawing of the view above its caption, dark on the released face and
// white on the pressed one, drawn at twice the button's pixels.
//
// The build draws every face at the window's design size into one file
// beside the program (Fonts/ViewButtons.argb, tools/viewpictures), the
// pictures' pixels as they are held in memory, behind the sizes they were
// drawn for. The window reads its pictures from that file, so its start
// needs neither fonts nor an image decoder for them, and draws them itself
// only when the file is missing, cut short, foreign or of other sizes.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

namespace app {

inline constexpr int kViewButtonCount = 7;
// Device pixels per pixel of the pictures.
inline constexpr int kViewPictureScale = 2;

// The buttons' sizes in pixels, measBtn .. comBtn.
using ViewButtonSizes = std::array<QSize, kViewButtonCount>;

struct ViewPictures {
    std::array<QImage, kViewButtonCount> off, on;
};

// The caption of view button `i` (0 measBtn .. 6 comBtn), part of its picture.
QString viewButtonCaption(int i);
// The view buttons' sizes on the window's design (as the window builds them).
ViewButtonSizes designViewButtonSizes();

// One face of view button `i` at `size` pixels. Drawn into an image, so it
// can be drawn away from the window's thread.
QImage viewButtonPicture(int i, QSize size, bool on);
ViewPictures drawViewPictures(const ViewButtonSizes& sizes);

// The file's contents for `sizes`: the line "ZBDT view button pictures",
// a line of the sizes ("48x43 48x43 ..."), the number 0x01020304 in the
// machine's byte order, then every face, button by button (released, then
// pressed), as rows of premultiplied 32-bit ARGB pixels at twice the
// button's pixels.
QByteArray viewSheetBytes(const ViewButtonSizes& sizes);
// The pictures from such a file for `sizes`; nothing when the file cannot be
// read or is no such file (another kind, other sizes, another byte order,
// longer or shorter).
std::optional<ViewPictures> readViewSheet(const QString& file, const ViewButtonSizes& sizes);
// The pictures from the file when it is one for `sizes`, else drawn.
ViewPictures viewPictures(const QString& sheetFile, const ViewButtonSizes& sizes);

// The sheet's file name in the program's Fonts folder.
QString viewSheetName();

} // namespace app
