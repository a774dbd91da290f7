// Draws the view buttons' pictures at the window's design size into one
// sheet (app/viewpictures.h), with the window's own drawing code:
//   viewpictures OUTPUT.png
// The build runs it on the offscreen platform; the sheet goes beside the
// programs as Fonts/ViewButtons.png.
#include "app/viewpictures.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewpictures OUTPUT.png\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QImageWriter writer(out, "png");
    if (!writer.write(app::drawViewSheet(app::designViewButtonSizes()))) {
        std::fprintf(stderr, "viewpictures: cannot write %s: %s\n", argv[1], qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
