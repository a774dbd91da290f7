#pragma once
// The pictures of the seven view buttons (measBtn .. comBtn): a small
// drawing of the view above its caption, dark on the released face and
// white on the pressed one, drawn at twice the button's pixels.
//
// The build draws every face at the window's design size into one sheet
// beside the program (Fonts/ViewButtons.png, tools/viewpictures), with the
// sizes it was drawn for written into it. The window cuts its pictures from
// that sheet, so its start needs no fonts for them, and draws them itself
// only when the sheet is missing, unreadable or of other sizes.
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

// The sheet: the released faces side by side in the buttons' order, the
// pressed faces below them, and the sizes written into it.
QImage drawViewSheet(const ViewButtonSizes& sizes);
// The faces of a sheet drawn for `sizes`; nothing when the image is no such
// sheet (not a sheet, drawn for other sizes, or of another size itself).
std::optional<ViewPictures> cutViewSheet(const QImage& sheet, const ViewButtonSizes& sizes);
// The pictures from the sheet file when it is one for `sizes`, else drawn.
ViewPictures viewPictures(const QString& sheetFile, const ViewButtonSizes& sizes);

// The sheet's file name in the program's Fonts folder.
QString viewSheetName();

} // namespace app
