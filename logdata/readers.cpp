// Readers of the event, history and chart files the program writes.
#include "logdata/readers.h"
#include "logdata/eventcodes.h"
#include "logdata/logtime.h"

#include "core/cp1252.h"
#include "core/numfmt.h"
#include "link/datetime.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace logdata {

namespace {

constexpr char kModelMarker[] = "VantrelZQM";

QStringList textLines(const QByteArray& bytes) {
    QList<QByteArray> raw;
    core::splitLines(bytes, raw);
    QStringList out;
    out.reserve(raw.size());
    for (const QByteArray& l : raw) out << core::fromCp1252(l);
    return out;
}

double number(const QString& text) {
    const double v = core::leadingNumber(text);
    return std::isfinite(v) ? v : 0;
}

// The text after a line's label ("ID: ", "Chip ID: " or a dictionary label
// and ": "), trimmed and capped. Without a label, the last `cap` characters.
QString afterLabel(const QString& line, int cap) {
    qsizetype at = line.indexOf(QLatin1String(": "));
    qsizetype skip = 2;
    if (at < 0) {
        at = line.indexOf(QLatin1Char(':'));
        skip = 1;
    }
    if (at < 0) return line.right(cap).trimmed();
    return line.mid(at + skip).trimmed().left(cap);
}

QString beforeComma(const QString& line) {
    const qsizetype c = line.indexOf(QLatin1Char(','));
    return c < 0 ? line : line.left(c);
}

// A stated rating: 120 and 240 as they stand; another number the way the
// event table always read it (above 199: 240).
int ratingFrom(double stated) { return stated > 199 ? 240 : 120; }

void setUserId(FileIdentity& id, const QString& userId) {
    id.userId = userId;
    id.deviceModel = userId.contains(QLatin1String(kModelMarker)) ? 1 : 0;
}

// Identity lines 2, 3, 5 and 6 of a table file; `comma`: only the text
// before the first "," of each line counts.
void tableIdentity(const QStringList& lines, FileIdentity& id, bool comma, int firmwareCap = 5) {
    auto line = [&](int n) { return comma ? beforeComma(lines[n - 1]) : lines[n - 1]; };
    setUserId(id, afterLabel(line(2), 10));
    id.firmwareVersion = afterLabel(line(3), id.deviceModel == 1 ? firmwareCap : 5);
    id.chipId = afterLabel(line(5), 8);
    id.voltageRating = ratingFrom(number(afterLabel(line(6), 3)));
}

bool statedExactly(const QStringList& lines, bool comma) {
    const double v = number(afterLabel(comma ? beforeComma(lines[5]) : lines[5], 3));
    return v == 120 || v == 240;
}

// Where the image of a raw file ends: before its final line end; -1 when the
// file does not end in one.
qsizetype imageEnd(const QByteArray& bytes) {
    if (bytes.endsWith("\r\n")) return bytes.size() - 2;
    if (bytes.endsWith('\n')) return bytes.size() - 1;
    return -1;
}

// The image of a raw file follows the header's empty line.
bool afterEmptyLine(const QByteArray& bytes, qsizetype start) {
    const QByteArray head = bytes.left(start);
    return head.endsWith("\n\r\n") || head.endsWith("\n\n");
}

// The header markers of a raw file, searched in its header part only.
void datIdentity(const QByteArray& header, FileIdentity& id) {
    auto valueAt = [&header](qsizetype labelEnd, int cap) {
        qsizetype e = labelEnd;
        while (e < header.size() && header[e] != '\r' && header[e] != '\n') ++e;
        return core::fromCp1252(header.mid(labelEnd, e - labelEnd)).trimmed().left(cap);
    };
    const qsizetype idAt = header.indexOf("ID:");
    if (idAt < 0) return;
    setUserId(id, valueAt(idAt + 3, 10));
    const qsizetype chipAt = header.indexOf("Chip ID:", idAt + 4);
    if (chipAt < 0) return;
    id.chipId = valueAt(chipAt + 8, 8);
    const qsizetype fwAt = header.indexOf("Firmware Version:");
    if (fwAt < 0) return;
    id.firmwareVersion = valueAt(fwAt + 17, 5);
    const qsizetype vrAt = header.indexOf("Voltage Rating:");
    if (vrAt < 0) return;
    id.voltageRating = ratingFrom(number(valueAt(vrAt + 15, 3)));
}

bool readAll(const QString& path, QByteArray& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    if (f.size() > kMaxDataFileSize) return false;
    out = f.read(kMaxDataFileSize + 1);
    return f.error() == QFile::NoError && out.size() <= kMaxDataFileSize;
}

// "a<sep>b<sep>c" split at "/" or, without one, at "-"; false without either.
bool splitDate(const QString& text, QStringList& parts) {
    if (text.contains(QLatin1Char('/'))) parts = text.split(QLatin1Char('/'));
    else if (text.contains(QLatin1Char('-'))) parts = text.split(QLatin1Char('-'));
    else return false;
    return parts.size() >= 3;
}

bool splitTime(const QString& text, double (&hms)[3]) {
    const QStringList p = text.split(QLatin1Char(':'));
    if (p.size() < 3) return false;
    for (int i = 0; i < 3; ++i) hms[i] = number(p[i]);
    return true;
}

template <class T> T failed(T r) {
    r.error = kFileError;
    return r;
}

} // namespace

bool isCsvName(const QString& path) { return path.right(3).compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0; }

// ---- events

EventFile readEventCsv(const QByteArray& bytes) {
    EventFile r;
    const QStringList lines = textLines(bytes);
    if (lines.size() < 8) return failed(r);
    tableIdentity(lines, r.id, false);
    if (lines.size() < 9) return failed(r);
    core::DataTable t(core::ts::FieldCount);
    for (qsizetype i = 8; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        if (f.size() < 4) return failed(r);
        const QStringList d = f[0].split(QLatin1Char('/'));
        double hms[3];
        if (d.size() < 3 || !splitTime(f[1], hms)) return failed(r);
        const double year = number(d[2]);
        t[core::ts::Year].append(year >= 100 ? std::fmod(year, 100) : year);
        t[core::ts::Day].append(number(d[1]));
        t[core::ts::Month].append(number(d[0]));
        t[core::ts::Hour].append(hms[0]);
        t[core::ts::Minute].append(hms[1]);
        t[core::ts::Second].append(hms[2]);
        t[core::ts::Code].append(pqNumber(f[2]));
        t[core::ts::Value].append(number(f[3]));
    }
    r.log.table = std::move(t);
    r.log.status = Status::Ok;
    r.log.counted = r.log.rows();
    return r;
}

EventFile readEventDat(const QByteArray& bytes, int rating) {
    EventFile r;
    const qsizetype end = imageEnd(bytes);
    if (bytes.size() < 8000 || bytes.size() > 9000 || end < kTsImageSize) return failed(r);
    const qsizetype start = end - kTsImageSize;
    if (!afterEmptyLine(bytes, start)) return failed(r);
    datIdentity(bytes.left(start), r.id);
    r.rawData = bytes.mid(start, kTsImageSize);
    r.log = decodeEventLog(r.rawData, r.id.voltageRating.value_or(rating));
    if (r.log.status == Status::Failed) return failed(r);
    return r;
}

EventFile readEventFile(const QString& path, int rating) {
    QByteArray b;
    if (!readAll(path, b)) return failed(EventFile{});
    return isCsvName(path) ? readEventCsv(b) : readEventDat(b, rating);
}

// ---- history

HistoryFile readHistoryCsv(const QByteArray& bytes) {
    HistoryFile r;
    const QStringList lines = textLines(bytes);
    if (lines.isEmpty()) return failed(r);
    int first = 0;
    bool stated = false;
    if (lines[0].contains(QLatin1String("Historical"))) {
        setUserId(r.id, lines[0].left(10).trimmed());
        r.id.firmwareVersion = QStringLiteral("n.nnn");
        r.id.chipId = QStringLiteral("FF.FF.FF");
        if (lines.size() < 2) return failed(r);
        first = 2;
    } else {
        if (lines.size() < 8) return failed(r);
        tableIdentity(lines, r.id, true);
        stated = statedExactly(lines, true);
        first = 8;
    }
    core::DataTable t(core::hist::FieldCount);
    QStringList date;
    double end[3] = {0, 0, 0};
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        if (f.size() < 9) return failed(r);
        QStringList d;
        if (splitDate(f[0], d)) date = d;
        else if (date.isEmpty()) return failed(r);
        double start[3];
        if (!splitTime(f[1], end) || !splitTime(f[2], start)) return failed(r);
        t[core::hist::Year].append(number(date[2].right(2)));
        t[core::hist::Day].append(number(date[1]));
        t[core::hist::Month].append(number(date[0]));
        t[core::hist::Hour].append(start[0]);
        t[core::hist::Minute].append(start[1]);
        t[core::hist::Second].append(start[2]);
        for (int k = 0; k < 6; ++k) t[core::hist::AvgPower + k].append(number(f[3 + k]));
    }
    if (t[0].isEmpty()) {
        r.log.status = Status::Empty;
        if (!stated) r.id.voltageRating = 120;
        return r;
    }
    if (!stated) r.id.voltageRating = t[core::hist::AvgVolts][0] >= 140 ? 240 : 120;

    // The download-time row: the last end time, on the next day when it lies
    // before the last start time.
    const int n = int(t[0].size());
    const double startSec = t[core::hist::Hour][n - 1] * 3600 + t[core::hist::Minute][n - 1] * 60 +
                            t[core::hist::Second][n - 1];
    const double endSec = end[0] * 3600 + end[1] * 60 + end[2];
    long long y = 2000 + (long long)t[core::hist::Year][n - 1];
    long long mo = (long long)t[core::hist::Month][n - 1];
    long long d = (long long)t[core::hist::Day][n - 1];
    if (endSec < startSec && mo >= 1 && mo <= 12 && d >= 1 && d <= 31) {
        const long long e = epochFromUtc(y, mo, d + 1, 0, 0, 0);
        unsigned um = 1, ud = 1;
        link::civilFromDays(e >= 0 ? e / 86400 : -((-e + 86399) / 86400), y, um, ud);
        mo = um;
        d = ud;
    }
    t[core::hist::Year].append(double(y % 100));
    t[core::hist::Day].append(double(d));
    t[core::hist::Month].append(double(mo));
    for (int k = 0; k < 3; ++k) t[core::hist::Hour + k].append(end[k]);
    for (int f = core::hist::AvgPower; f < core::hist::FieldCount; ++f) t[f].append(0);
    r.log.table = std::move(t);
    r.log.status = Status::Ok;
    r.log.counted = n;
    return r;
}

HistoryFile readHistoryDat(const QByteArray& bytes, int rating) {
    HistoryFile r;
    const qsizetype end = imageEnd(bytes);
    if (end < kHistImageSize) return failed(r);
    const qsizetype start = end - kHistImageSize;
    if (!afterEmptyLine(bytes, start)) return failed(r);
    datIdentity(bytes.left(start), r.id);
    r.rawData = bytes.mid(start, kHistImageSize);
    r.log = decodeHistory(r.rawData, r.id.voltageRating.value_or(rating));
    if (r.log.status == Status::Failed) return failed(r);
    return r;
}

HistoryFile readHistoryFile(const QString& path, int rating) {
    QByteArray b;
    if (!readAll(path, b)) return failed(HistoryFile{});
    return isCsvName(path) ? readHistoryCsv(b) : readHistoryDat(b, rating);
}

// ---- chart memory

ChartFile readChartCsv(const QByteArray& bytes) {
    ChartFile r;
    r.memory.chart.source = core::ChartSource::File;
    const QStringList lines = textLines(bytes);
    if (lines.isEmpty()) return failed(r);
    int first = 0;
    bool stated = false;
    if (lines[0].contains(QLatin1String("Chart"))) {
        setUserId(r.id, lines[0].left(10).trimmed());
        r.id.firmwareVersion = QStringLiteral("n.nnn");
        r.id.chipId = QStringLiteral("FF.FF.FF");
        first = 2;
    } else {
        if (lines.size() < 8) return failed(r);
        tableIdentity(lines, r.id, true, 4);
        stated = statedExactly(lines, true);
        first = 8;
    }
    const int model = r.id.deviceModel;
    const int ratingNow = r.id.voltageRating.value_or(120);
    const bool withNg = model == 1 && !(r.id.firmwareVersion.value_or(QString()) < QLatin1String("2.00")) &&
                        ratingNow == 120;
    const int needed = model == 0 ? 10 : (withNg ? 4 : 3);
    static constexpr int kDecimals[8] = {2, 4, 1, 3, 2, 3, 3, 4};

    core::DataTable t(core::ChartData::FieldCount);
    QStringList date;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        if (f.size() < needed) return failed(r);
        QStringList d;
        if (splitDate(f[0], d)) date = d;
        else if (date.isEmpty()) return failed(r);
        double hms[3];
        if (!splitTime(f[1], hms)) return failed(r);
        link::SystemTime st;
        const double year = number(date[2]);
        st.year = int(year < 100 ? 2000 + year : year);
        st.month = int(number(date[0]));
        st.day = int(number(date[1]));
        st.hour = int(hms[0]);
        st.minute = int(hms[1]);
        st.second = int(hms[2]);
        double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (model == 0) {
            for (int k = 0; k < 8; ++k) v[k] = core::roundHalfEvenTo(number(f[2 + k]), kDecimals[k]) + 0.0;
        } else {
            for (int k = 0; k < (withNg ? 2 : 1); ++k) {
                bool ok = false;
                const double x = f[2 + k].trimmed().toDouble(&ok); // C locale: "." only
                if (!ok || !std::isfinite(x)) return failed(r);
                v[k == 0 ? 0 : 3] = core::roundHalfEven(x) + 0.0;
            }
        }
        t[0].append(link::serialDate(st));
        for (int k = 0; k < 8; ++k) t[k + 1].append(v[k]);
    }
    if (t[0].isEmpty()) return failed(r);
    if (!stated) r.id.voltageRating = (t[0].size() > 1 && t[1][1] >= 140) ? 240 : 120;
    r.memory.samples = int(t[0].size());
    r.memory.chart.table = std::move(t);
    r.memory.status = Status::Ok;
    return r;
}

ChartFile readChartDat(const QByteArray& bytes) {
    ChartFile r;
    const qsizetype end = imageEnd(bytes);
    qsizetype start = -1;
    for (const char* kind : {"Internal Chart Data\r\n\r\n", "Internal Chart Data\n\n"}) {
        const qsizetype at = bytes.indexOf(kind);
        if (at >= 0) {
            start = at + qsizetype(qstrlen(kind));
            break;
        }
    }
    if (start < 0 || end < start) return failed(r);
    const qsizetype len = end - start;
    if (len <= 0 || len % kChartPageSize != 0 || len > kChartMaxPages * kChartPageSize) return failed(r);
    datIdentity(bytes.left(start), r.id);
    r.rawData = bytes.mid(start, len);
    r.memory = decodeChartMemory(r.rawData);
    r.memory.chart.source = core::ChartSource::File;
    if (r.memory.status == Status::Failed) return failed(r);
    return r;
}

ChartFile readChartFile(const QString& path) {
    QByteArray b;
    if (!readAll(path, b)) return failed(ChartFile{});
    return isCsvName(path) ? readChartCsv(b) : readChartDat(b);
}

} // namespace logdata
