// Start-up time of the window: from building Main (start state, config.txt,
// dictionary, captions, layout record) to its first paint, offscreen.
#include "app/mainwindow.h"
#include "core/paths.h"
#include "platform/uiport_scripted.h"
#include "programfolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Notes the first paint of the window's inner area.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void BM_StartToFirstPaint(benchmark::State& state) {
    QTemporaryDir dir;
    benchfix::fillProgramFolder(dir.path());
    core::setProgramFolder(dir.path());
    core::setUserConfigFolder(dir.path());
    platform::ScriptedUi ui;
    platform::ScopedUi scoped(ui);

    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        app::Main w;
        if (w.load(QString())) {
            state.SkipWithError("start-up ended early");
            break;
        }
        PaintWatch watch;
        w.inner()->installEventFilter(&watch);
        w.show();
        while (!watch.painted && clock.elapsed() < 5000) QApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        w.inner()->removeEventFilter(&watch);
        w.shutDown();
    }
    core::setProgramFolder(QString());
    core::setUserConfigFolder(QString());
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

#include "qtbenchmain.h"
