#pragma once
// The CPU of the whole benchmark process (every thread: the window's, Qt's
// helpers, the allocator's) less the simulated unit's own thread, which
// stands in for a device on the other end of the cable and is no cost of
// the program.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <ctime>

namespace benchfix {

// CPU time of the thread `tid` of this process in seconds (its schedstat:
// nanoseconds on a CPU), or 0 when it is gone.
inline double taskCpuSeconds(const QString& tid) {
    QFile f(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.isEmpty() ? 0 : fields.front().toDouble() / 1e9;
}

// CPU time of the process in seconds, less the threads named `exclude`
// (the simulated unit's thread is named "unitsim").
inline double processCpuSecondsWithout(const char* exclude = "unitsim") {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    double s = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == exclude) s -= taskCpuSeconds(tid);
    }
    return s;
}

} // namespace benchfix
