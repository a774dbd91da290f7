// Start-up time of the window as its program builds it (start screen first):
// from building Main (start state, config.txt, dictionary, captions, layout
// record) to its first complete frame, offscreen: the inner area and every
// start-screen control shown (view buttons with their pictures and
// captions, help button, banners) painted. The whole process from outside,
// under X, is scripts/startup-bench.sh.
#include "app/mainwindow.h"
#include "core/paths.h"
#include "platform/uiport_scripted.h"
#include "programfolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Notes the first paint of each widget it watches.
class PaintWatch : public QObject {
public:
    QSet<QObject*> waiting;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) waiting.remove(o);
        return false;
    }
};

void BM_StartToFirstCompleteFrame(benchmark::State& state) {
    QTemporaryDir dir;
    benchfix::fillProgramFolder(dir.path());
    core::setProgramFolder(dir.path());
    core::setUserConfigFolder(dir.path());
    platform::ScriptedUi ui;
    platform::ScopedUi scoped(ui);

    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        app::Main w(nullptr, app::Main::Build::StartScreenFirst);
        if (w.load(QString())) {
            state.SkipWithError("start-up ended early");
            break;
        }
        PaintWatch watch;
        QList<QWidget*> watched{w.inner()};
        for (QWidget* c : w.controlList())
            if (!c->isHidden()) watched << c;
        for (QWidget* c : watched) {
            watch.waiting.insert(c);
            c->installEventFilter(&watch);
        }
        w.show();
        while (!watch.waiting.isEmpty() && clock.elapsed() < 5000) QApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!watch.waiting.isEmpty()) state.SkipWithError("the start screen was not drawn whole");
        for (QWidget* c : watched) c->removeEventFilter(&watch);
        w.shutDown();
    }
    core::setProgramFolder(QString());
    core::setUserConfigFolder(QString());
}
BENCHMARK(BM_StartToFirstCompleteFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

#include "qtbenchmain.h"
