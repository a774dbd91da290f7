#pragma once
// The main of a benchmark program that needs a Qt application (widgets or
// the event loop): headless unless a platform is chosen, then every
// registered benchmark. Include it once, after the benchmarks. The
// application object is destroyed when main() returns, before any static
// object: a rig of widgets kept for the whole program must be built on the
// heap and never destroyed.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
