// Draws the view buttons' pictures at the window's design size into the file
// the window reads them from (app/viewpictures.h), with the window's own
// drawing code:
//   viewpictures OUTPUT
// The build runs it on the offscreen platform; the file goes beside the
// programs as Fonts/ViewButtons.argb.
#include "app/viewpictures.h"

#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewpictures OUTPUT\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = app::viewSheetBytes(app::designViewButtonSizes());
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "viewpictures: cannot write %s: %s\n", argv[1], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
