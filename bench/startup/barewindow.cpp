// A bare Qt Widgets window, built by the same compiler and options as the
// tool: the reference of scripts/startup-bench.sh. It shows an empty main
// window of the tool's first size and runs the event loop until closed.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Bare window"));
    w.resize(659, 473);
    w.show();
    return app.exec();
}
