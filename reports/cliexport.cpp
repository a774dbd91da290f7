#include "reports/cliexport.h"

#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/atomicfile.h"
#include "core/cp1252.h"
#include "core/dictionary.h"
#include "core/filenames.h"
#include "core/numfmt.h"
#include "link/device.h"
#include "platform/uiport.h"
#include "reports/eventfiles.h"

namespace reports {

namespace {
QString dict(int k) { return core::dictionary().text(k); }

QString usage() { return QStringLiteral("usage: zbdt /o FILE [-t] [-m] [-c] [-a]"); }

QString failure(const QString& why) { return QStringLiteral("zbdt: export failed: ") + why; }

// While the export talks to the unit, what the connection and the download
// would show in a message box is kept for the one line of the failure.
class QuietUi : public platform::UiPort {
public:
    QStringList shown;
    void message(const QString& text, const QString&, platform::MsgIcon) override { shown << text; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    bool askOkCancel(const QString&, const QString&) override { return false; }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QString openFileDialog(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileDialog(const QString&, const QString&, const QString&) override { return {}; }
    bool openInViewer(const QString&) override { return false; }
    QString desktopFolder() override { return {}; }
};

// A name as the export prints it: on one line (core::escapedName).
QString shown(const QString& name) { return core::escapedName(name); }

// A message of the link or the connection on one line: the device it names
// escaped as every printed name is, its own lines joined by blanks.
QString oneLine(QString text, const QString& device) {
    if (!device.isEmpty() && shown(device) != device) text.replace(device, shown(device));
    QStringList parts = text.split(QRegularExpression(QStringLiteral("[\r\n]+")));
    for (QString& p : parts) p = p.trimmed();
    parts.removeAll(QString());
    return shown(parts.join(QLatin1Char(' ')));
}

// Messages joined into one clause of the failure line: each without the
// full stop that ends it as a message of its own.
QString clauses(QStringList texts, const QString& device) {
    for (QString& t : texts) {
        t = oneLine(t, device);
        while (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    texts.removeAll(QString());
    return texts.join(QStringLiteral("; "));
}

// A folder named in the file name as the system has it, made absolute
// against the working folder (its bytes as they are, whatever their encoding).
QByteArray absoluteFolder(const QByteArray& folder) {
    if (folder.startsWith('/')) return folder;
    QByteArray here(PATH_MAX + 1, '\0');
    if (!::getcwd(here.data(), size_t(here.size()))) return folder;
    here.truncate(qsizetype(std::strlen(here.constData())));
    if (folder == ".") return here;
    return (here.endsWith('/') ? here : here + '/') + folder;
}

QString num(double v, const char16_t* pattern) { return core::dotRule(core::formatNumber(v, pattern)); }

// Copies the file at `path` into `out` in pieces, so an append holds one
// piece of the old file, never the whole of it. False with *error when the
// file cannot be read or the copy cannot be written.
bool copyInto(const QString& path, core::AtomicFile& out, QString* error) {
    const int fd = ::open(core::encodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    std::vector<char> piece(256 * 1024);
    ssize_t n = fd < 0 ? -1 : 0;
    bool written = true;
    while (fd >= 0 && written) {
        n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written = out.write(piece.data(), n);
    }
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!written) *error = out.errorString();
    else if (n < 0) *error = QStringLiteral("Cannot read %1 to append to it: %2").arg(path, qt_error_string(err));
    return written && n == 0;
}

// Writes the export's file with its lock held from the read of what is there
// to the rename (core::AtomicFile): exports, appends and the window's saves
// of one file take turns, and none loses another's rows. An append copies
// the old file into the new one piece by piece, then adds the rows. Once the
// new file is in place the ending signals stay held, so the program ends 0.
bool writeExport(const QString& path, bool append, const std::function<QByteArray(bool appending)>& text,
                 QString* error) {
    const QByteArray name = core::encodePath(path);
    core::AtomicFile file;
    if (!file.open(path)) {
        *error = file.errorString();
        return false;
    }
    struct stat st {};
    const bool appending = append && ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (appending && !copyInto(path, file, error)) return false;
    if (file.write(text(appending)) && file.commit(core::AtomicFile::Signals::KeepHeld)) return true;
    *error = file.errorString();
    return false;
}

enum class Layout { A, B, C };

Layout layoutOf(const link::UnitState& u) {
    if (u.deviceModel != 1) return Layout::A;
    if (link::versionAtOrAbove(u.firmwareVersion, QStringLiteral("2.00")) && u.voltageRating == 120) return Layout::B;
    return Layout::C;
}

QStringList measurementCaptions(const link::UnitState& u) {
    QStringList c = {dict(55), dict(56), dict(201)};
    const Layout l = layoutOf(u);
    if (l == Layout::A)
        c << dict(143) + QLatin1Char(' ') + dict(140) << dict(143) + QLatin1Char(' ') + dict(141)
          << QStringLiteral("N-G ") + dict(139) << dict(202) << dict(129) << dict(130) << dict(131);
    else if (l == Layout::B)
        c << QStringLiteral("N-G ") + dict(139);
    return c;
}

QStringList measurementRow(const link::UnitState& u, const QString& date, const QString& time) {
    QStringList r = {date, time};
    switch (layoutOf(u)) {
    case Layout::A:
        r << num(u.vlnRms, u"##0.00") << num(u.iRms, u"##0.0000")
          << core::dotRule(core::formatGeneralSingle(u.pAvg)) << num(u.vngRms, u"##0.000")
          << num(u.lineFrequency, u"00.00") << num(u.powerFactor, u"0.000") << num(u.crestFactor, u"0.000")
          << num(u.energyKwh, u"###0.0000");
        break;
    case Layout::B: r << num(u.vlnRms, u"##0") << num(u.vngRms, u"##0"); break;
    case Layout::C: r << num(u.vlnRms, u"##0"); break;
    }
    return r;
}
} // namespace

std::optional<ExportOptions> parseExportArguments(const QStringList& args, QString* error) {
    auto refuse = [&](const QString& why) -> std::optional<ExportOptions> {
        if (error) *error = why + QStringLiteral("; ") + usage();
        return std::nullopt;
    };
    const QString marker = QStringLiteral("/o");
    const qsizetype o = args.indexOf(marker);
    if (o < 0) return refuse(QStringLiteral("no output file: \"/o\" is missing"));
    if (o + 1 >= args.size() || args[o + 1].isEmpty() || args[o + 1] == marker)
        return refuse(QStringLiteral("no file name after \"/o\""));
    ExportOptions out;
    out.file = args[o + 1];
    // Options run up to a second "/o"; nothing after it counts.
    bool counting = true;
    for (qsizetype i = o + 2; i < args.size(); ++i) {
        const QString w = args[i].toLower();
        if (w == marker) counting = false;
        if (counting && w == QLatin1String("-t")) out.events = true;
        else if (counting && w == QLatin1String("-a")) out.append = true;
        else if (counting && w == QLatin1String("-m")) out.measurements = true;
        else if (counting && w == QLatin1String("-c")) out.counts = true;
        else out.ignored << args[i];
    }
    if (!out.events && !out.measurements && !out.counts) out.events = out.measurements = out.counts = true;
    return out;
}

QString ignoredWordsWarning(const QStringList& words) {
    if (words.isEmpty()) return {};
    QStringList quoted;
    for (const QString& w : words) quoted << QLatin1Char('"') + shown(w) + QLatin1Char('"');
    return QStringLiteral("zbdt: warning: ignored %1 (the options are -t, -a, -m and -c)")
        .arg(quoted.join(QStringLiteral(", ")));
}

QStringList exportHeaderLines(const link::UnitState& u, const QDateTime& now) {
    return {now.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")),
            QStringLiteral("ID: ") + core::controlsBlanked(u.userId),
            dict(22) + QStringLiteral(": ") + u.firmwareVersion,
            dict(199) + QStringLiteral(": 4.4"),
            dict(23) + QStringLiteral(": ") + u.chipId,
            dict(136) + QStringLiteral(": ") + QString::number(u.voltageRating)};
}

QByteArray exportText(const ExportOptions& o, const link::UnitState& u, const core::DataTable& ts,
                      const QDateTime& now, bool appending) {
    QStringList lines;
    if (!appending) lines << exportHeaderLines(u, now);
    const QString date = now.toString(QStringLiteral("MM/dd/yy")), time = now.toString(QStringLiteral("HH:mm:ss"));
    if (o.measurements) {
        if (!appending) lines << measurementCaptions(u).join(QLatin1Char(','));
        lines << measurementRow(u, date, time).join(QLatin1Char(','));
    }
    if (o.counts) {
        const bool first = u.deviceModel != 1;
        const QList<int> entries = first ? QList<int>{55, 56, 59, 60, 61, 62, 63, 64, 65} : QList<int>{55, 56, 59, 61, 62, 64};
        if (!appending) {
            lines << dict(168);
            QStringList c;
            for (int k : entries) c << dict(k);
            lines << c.join(QLatin1Char(','));
        }
        QStringList r = {date, time};
        if (first)
            for (int32_t v : {u.surgeCount, u.ovCutoffCount, u.ovRecordCount, u.uvRecordCount, u.uvCutoffCount,
                              u.powerOffCount, u.overloadCount})
                r << QString::number(v);
        else
            for (int32_t v : {u.surgeCount, u.ovRecordCount, u.uvRecordCount, u.powerOffCount}) r << QString::number(v);
        lines << r.join(QLatin1Char(','));
    }
    if (o.events) {
        if (!appending) lines << dict(145) << QStringList{dict(55), dict(56), dict(57), dict(58)}.join(QLatin1Char(','));
        for (int i = 0, n = eventRows(ts); i < n; ++i) lines << eventCsvLine(ts, i);
    }
    return core::joinAnsiLines(lines);
}

ExportResult commandLineExport(const QStringList& args, link::UnitState& unit, const ExportServices& s) {
    QString why;
    const auto o = parseExportArguments(args, &why);
    if (!o) return {2, {}, failure(why)};
    const QString warning = ignoredWordsWarning(o->ignored);
    auto failed = [&](int code, const QString& what) { return ExportResult{code, warning, failure(what)}; };

    // The file is checked before the unit is asked: a folder that does not
    // exist or cannot be written fails at once, with the system's reason.
    // The name's bytes are the file's (core::encodePath), whatever their
    // encoding; every name printed is escaped, so the line stays one line.
    const QString file = shown(o->file);
    const QByteArray name = core::encodePath(o->file);
    const qsizetype cut = name.lastIndexOf('/');
    const QByteArray folderName = cut < 0 ? QByteArrayLiteral(".") : cut == 0 ? QByteArrayLiteral("/") : name.left(cut);
    const QString folder = shown(core::decodePath(absoluteFolder(folderName)));
    struct stat st {};
    if (::stat(folderName.constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return failed(3, QStringLiteral("cannot write %1: the folder %2 does not exist").arg(file, folder));
        return failed(3, QStringLiteral("cannot write %1: the folder %2 cannot be examined: %3")
                             .arg(file, folder, qt_error_string(err)));
    }
    if (!S_ISDIR(st.st_mode))
        return failed(3, QStringLiteral("cannot write %1: %2 is not a folder").arg(file, folder));
    const bool exists = ::stat(name.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        return failed(3, QStringLiteral("cannot write %1: %2").arg(file, qt_error_string(errno)));
    if (exists && S_ISDIR(st.st_mode)) return failed(3, QStringLiteral("cannot write %1: it is a folder").arg(file));
    // A device or a pipe (/dev/null, /dev/stdout) is never replaced by a file.
    if (exists && !S_ISREG(st.st_mode))
        return failed(3, QStringLiteral("cannot replace %1: it is not a regular file").arg(file));
    // A file to append to is read at the end, under its lock; here only
    // whether it can be read.
    if (o->append && exists && S_ISREG(st.st_mode)) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return failed(3, QStringLiteral("cannot read %1 to append to it: %2").arg(file, qt_error_string(errno)));
        ::close(fd);
    }

    ExportResult result{0, warning, {}};
    QuietUi quiet;
    platform::UiPort* const previous = &platform::ui();
    platform::setUi(&quiet);
    const bool connected = s.connect && s.connect();
    // The device the connection chose (its port is known once it ran).
    const QString device = s.device ? s.device() : QString();
    // What the unit failed at, with what the link would have shown.
    auto unitFailed = [&](int code, const QString& what) {
        QString line = what;
        if (!device.isEmpty()) line += QStringLiteral(" on ") + shown(device);
        QStringList details = quiet.shown;
        if (s.linkError) details << s.linkError();
        const QString detail = clauses(details, device);
        if (!detail.isEmpty()) line += QStringLiteral(" (") + detail + QLatin1Char(')');
        return failed(code, line + QStringLiteral("; nothing was written to ") + file);
    };
    if (!connected) {
        // A line that hung up while the unit was being identified is said
        // as such; a unit that is silent, or a port that cannot be opened,
        // in the connection's words.
        if (s.linkError && !s.linkError().isEmpty()) {
            result = unitFailed(4, QStringLiteral("the unit could not be identified"));
        } else {
            QStringList details = quiet.shown;
            if (s.noAnswer) details << s.noAnswer();
            QString detail = clauses(details, device);
            if (detail.isEmpty())
                detail = device.isEmpty() ? QStringLiteral("no unit answered at either baud rate")
                                          : QStringLiteral("no unit answered on %1 at either baud rate").arg(shown(device));
            result = failed(4, QStringLiteral("%1; nothing was written to %2").arg(detail, file));
        }
    } else {
        core::DataTable ts;
        if (s.download && !s.download(ts)) {
            result = unitFailed(5, QStringLiteral("the event log download failed"));
        } else if (s.measure && !s.measure()) {
            result = unitFailed(5, QStringLiteral("the measurement cycle failed"));
        } else {
            const QDateTime now = s.now ? s.now() : QDateTime::currentDateTime();
            QString error;
            if (!writeExport(o->file, o->append, [&](bool appending) { return exportText(*o, unit, ts, now, appending); },
                             &error)) {
                // The reason names the file already.
                if (!error.isEmpty()) error[0] = error[0].toLower();
                result = failed(3, error.isEmpty() ? QStringLiteral("cannot write ") + file : shown(error));
            }
        }
    }
    if (s.disconnect) s.disconnect();
    platform::setUi(previous);
    return result;
}

} // namespace reports
