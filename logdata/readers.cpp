// Readers of the event, history and chart files the program writes.
#include "logdata/readers.h"
#include "logdata/eventcodes.h"
#include "logdata/logtime.h"

#include "core/cp1252.h"
#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/datetime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVarLengthArray>

#include <charconv>
#include <limits>
#include <cmath>
#include <cstdio>

namespace logdata {

namespace {

constexpr char kModelMarker[] = "VantrelZQM";
// Far beyond any value a unit logs, and far below where a conversion to a
// whole number could overflow.
constexpr double kValueLimit = 1e12;

QString dict(int k) { return core::dictionary().text(k); }

// ---- identity

// The text after a line's label. Identity texts are taken as written; a
// number (`trim`) without the blanks around it.
QString afterLabel(const QString& line, int cap, bool trim = false) {
    qsizetype at = line.indexOf(QLatin1String(": "));
    qsizetype skip = 2;
    if (at < 0) {
        at = line.indexOf(QLatin1Char(':'));
        skip = 1;
    }
    if (at < 0) return line.right(cap).trimmed();
    const QString value = line.mid(at + skip);
    return (trim ? value.trimmed() : value).left(cap);
}

QString beforeComma(const QString& line) {
    const qsizetype c = line.indexOf(QLatin1Char(','));
    return c < 0 ? line : line.left(c);
}

// A stated rating: 120 and 240 as they stand; another number the way the
// event table always read it (above 199: 240).
int ratingFrom(double stated) { return stated > 199 ? 240 : 120; }

double statedNumber(const QString& text) {
    const double v = core::leadingNumber(text);
    return std::isfinite(v) ? v : 0;
}

// The family of the unit that wrote a file: the second when its user ID
// holds the second family's own ID (which its user may change) or else when
// its firmware text has the second family's form, the four characters the
// unit sent ("1.67", "1*14", "2.00"); the first family's has five (its
// unit's four with a "." after the first: "1.GB0"). A file that states
// neither is taken for the first family. The ID is looked at as the file
// states it, before its cap: the marker may follow other text.
int familyOf(bool markerStated, const FileIdentity& id) {
    if (markerStated) return 1;
    return id.firmwareVersion && id.firmwareVersion->size() == 4 ? 1 : 0;
}

bool holdsMarker(const QString& statedId) { return statedId.contains(QLatin1String(kModelMarker)); }

// `userId` is the ID as kept (capped); `stated` the whole text the file
// gives for it.
void setUserId(FileIdentity& id, const QString& userId, const QString& stated) {
    id.userId = userId;
    id.deviceModel = familyOf(holdsMarker(stated), id);
}

void setFirmware(FileIdentity& id, const QString& firmware) {
    id.firmwareVersion = firmware;
    id.deviceModel = familyOf(id.deviceModel == 1, id);
}

constexpr int kWhole = std::numeric_limits<int>::max();

// Identity lines 2, 3, 5 and 6 of a table file (`lines` holds at least
// six); `comma`: only the text before the first "," of each line counts.
// `secondFamilyFirmwareCap`: the characters of the firmware text taken from
// a second family's file.
void tableIdentity(const QStringList& lines, FileIdentity& id, bool comma, int secondFamilyFirmwareCap = 5) {
    auto line = [&](int n) { return comma ? beforeComma(lines[n - 1]) : lines[n - 1]; };
    setUserId(id, afterLabel(line(2), 10), afterLabel(line(2), kWhole));
    setFirmware(id, afterLabel(line(3), 5));
    if (id.deviceModel == 1) id.firmwareVersion = id.firmwareVersion->left(secondFamilyFirmwareCap);
    id.chipId = afterLabel(line(5), 8);
    id.voltageRating = ratingFrom(statedNumber(afterLabel(line(6), 3, true)));
}

bool statedExactly(const QStringList& lines, bool comma) {
    const double v = statedNumber(afterLabel(comma ? beforeComma(lines[5]) : lines[5], 3, true));
    return v == 120 || v == 240;
}

// ---- lines and fields

// The lines of a table file, each without its line end (CR LF or LF).
class Lines {
public:
    explicit Lines(const QByteArray& bytes) : b_(bytes) {}
    bool next(QByteArrayView& line) {
        if (pos_ >= b_.size()) return false;
        qsizetype nl = b_.indexOf('\n', pos_);
        if (nl < 0) nl = b_.size();
        qsizetype end = nl;
        if (end > pos_ && b_[end - 1] == '\r') --end;
        line = QByteArrayView(b_.constData() + pos_, end - pos_);
        pos_ = nl + 1;
        ++number_;
        return true;
    }
    int number() const { return number_; }  // of the last line given

private:
    const QByteArray& b_;
    qsizetype pos_ = 0;
    int number_ = 0;
};

// A table's first `n` lines as text; false when the file has fewer.
bool headerLines(Lines& in, int n, QStringList& out) {
    QByteArrayView l;
    for (int i = 0; i < n; ++i) {
        if (!in.next(l)) return false;
        out << core::fromCp1252(l.toByteArray());
    }
    return true;
}

// Every line of a table ends in a line end: a last line without one is a
// file cut short (its last field may be cut too).
bool cutShort(const QByteArray& bytes) { return !bytes.isEmpty() && !bytes.endsWith('\n'); }

// Rows to come after the header, for reserving the table.
qsizetype rowsAfter(const QByteArray& bytes, int headerLines) {
    return std::max<qsizetype>(0, bytes.count('\n') - headerLines);
}

using Fields = QVarLengthArray<QByteArrayView, 12>;

Fields split(QByteArrayView text, char sep) {
    Fields out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == sep) {
            out.append(text.sliced(start, i - start));
            start = i + 1;
        }
    out.append(text.sliced(start));
    return out;
}

// Without the commas and blanks a spreadsheet may add at a line's end.
QByteArrayView unpadded(QByteArrayView v) {
    while (!v.isEmpty() && (v.back() == ',' || v.back() == ' ' || v.back() == '\t')) v.chop(1);
    return v;
}

// A title or column line as the writers put it.
bool lineIs(const QString& line, const QString& wanted) {
    const QByteArray a = core::toCp1252(line), b = core::toCp1252(wanted);
    return unpadded(a) == unpadded(b);
}

QString quoted(QByteArrayView text) {
    return QLatin1Char('"') + core::fromCp1252(text.first(std::min<qsizetype>(text.size(), 40)).toByteArray()) + QLatin1Char('"');
}

// A date or time part: one to four digits, blanks around them allowed.
bool part(QByteArrayView f, int& out) {
    f = f.trimmed();
    if (f.isEmpty() || f.size() > 4) return false;
    out = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// Exactly three parts separated by `sep`.
bool threeParts(QByteArrayView text, char sep, int (&out)[3]) {
    const Fields p = split(text, sep);
    if (p.size() != 3) return false;
    for (int i = 0; i < 3; ++i)
        if (!part(p[i], out[i])) return false;
    return true;
}

bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool dateExists(long long year, int month, int day) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    return day <= kDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
}

bool timeExists(const int (&hms)[3]) { return hms[0] < 24 && hms[1] < 60 && hms[2] < 60; }

// The number at the start of a field (blanks skipped, an optional sign,
// digits and a "." fraction); 0 when the field does not start with one.
// False for a number of kValueLimit or more in size.
bool leadingValue(QByteArrayView f, double& out) {
    qsizetype i = 0;
    const qsizetype n = f.size();
    while (i < n && (f[i] == ' ' || f[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
    const qsizetype from = i;
    bool any = false;
    const auto digits = [&] {
        while (i < n && f[i] >= '0' && f[i] <= '9') {
            ++i;
            any = true;
        }
    };
    digits();
    if (i < n && f[i] == '.') {
        ++i;
        digits();
    }
    out = 0;
    if (!any) return true;
    double v = 0;
    const auto r = std::from_chars(f.data() + from, f.data() + i, v, std::chars_format::fixed);
    if (r.ec != std::errc() || !(std::fabs(v) < kValueLimit)) return false;
    out = negative ? -v : v;
    return true;
}

// A whole field that is a number ("." only, an exponent allowed), below
// kValueLimit in size.
bool strictValue(QByteArrayView f, double& out) {
    bool ok = false;
    out = f.trimmed().toDouble(&ok);
    return ok && std::fabs(out) < kValueLimit;
}

// ---- raw files

// Where the image of a raw file ends: before its final line end; -1 when the
// file does not end in one.
qsizetype imageEnd(const QByteArray& bytes) {
    if (bytes.endsWith("\r\n")) return bytes.size() - 2;
    if (bytes.endsWith('\n')) return bytes.size() - 1;
    return -1;
}

// The header of a raw file ends in its kind line and an empty line, right
// before the image at `start`.
bool kindBefore(const QByteArray& bytes, qsizetype start, const char* kind) {
    const QByteArray head = bytes.left(start);
    for (const char* eol : {"\r\n", "\n"}) {
        const QByteArray tail = QByteArray(kind) + eol + eol;
        if (head.endsWith(tail)) {
            const qsizetype at = head.size() - tail.size();
            if (at == 0 || head[at - 1] == '\n') return true;
        }
    }
    return false;
}

// The header markers of a raw file, searched in its header part only.
void datIdentity(const QByteArray& header, FileIdentity& id) {
    // The value after the label's blank, as written (blanks included).
    auto valueAt = [&header](qsizetype labelEnd, int cap, bool trim = false) {
        if (labelEnd < header.size() && header[labelEnd] == ' ') ++labelEnd;
        qsizetype e = labelEnd;
        while (e < header.size() && header[e] != '\r' && header[e] != '\n') ++e;
        const QString value = core::fromCp1252(header.mid(labelEnd, e - labelEnd));
        return (trim ? value.trimmed() : value).left(cap);
    };
    const qsizetype idAt = header.indexOf("ID:");
    if (idAt < 0) return;
    setUserId(id, valueAt(idAt + 3, 10), valueAt(idAt + 3, kWhole));
    const qsizetype chipAt = header.indexOf("Chip ID:", idAt + 4);
    if (chipAt < 0) return;
    id.chipId = valueAt(chipAt + 8, 8);
    const qsizetype fwAt = header.indexOf("Firmware Version:");
    if (fwAt < 0) return;
    setFirmware(id, valueAt(fwAt + 17, 5));
    const qsizetype vrAt = header.indexOf("Voltage Rating:");
    if (vrAt < 0) return;
    id.voltageRating = ratingFrom(statedNumber(valueAt(vrAt + 15, 3, true)));
}

// ---- results

QString bytesText(qint64 n) { return QStringLiteral("%1 bytes").arg(n); }

template <class T> T refused(T r, const QString& why) {
    r.error = kFileError;
    r.reason = why;
    return r;
}
EventFile refusedRows(EventFile r, const QString& why) {
    r.log = EventLog{};
    return refused(std::move(r), why);
}
HistoryFile refusedRows(HistoryFile r, const QString& why) {
    r.log = HistoryLog{};
    return refused(std::move(r), why);
}
ChartFile refusedRows(ChartFile r, const QString& why) {
    r.memory = ChartMemory{};
    r.memory.chart.source = core::ChartSource::File;
    return refused(std::move(r), why);
}

QString atLine(int n, const QString& what) { return QStringLiteral("line %1: %2").arg(n).arg(what); }

// Reads a whole file of at most `limit` bytes; the reason in `why` when it
// cannot.
bool readAll(const QString& path, qint64 limit, const QString& kind, QByteArray& out, QString& why) {
    const QFileInfo info(path);
    if (!info.exists()) {
        why = QStringLiteral("there is no such file");
        return false;
    }
    if (!info.isFile()) {
        why = QStringLiteral("this is not a file");
        return false;
    }
    if (info.size() > limit) {
        why = QStringLiteral("the file is %1; %2 is at most %3").arg(bytesText(info.size()), kind, bytesText(limit));
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return false;
    }
    // Exactly the size found, so that no buffer larger than the file is
    // ever taken; a file that grew meanwhile is read again by the user.
    const qint64 size = info.size();
    out.resize(size);
    char more = 0;
    if (f.read(out.data(), size) != size || f.read(&more, 1) != 0) {
        why = f.error() != QFile::NoError ? f.errorString() : QStringLiteral("the file changed while it was read");
        out.clear();
        return false;
    }
    return true;
}

template <class T> T reported(const QString& path, T r) {
    if (r.error)
        std::fprintf(stderr, "zbdt: %s: %s\n", QDir::toNativeSeparators(path).toLocal8Bit().constData(),
                     r.reason.toLocal8Bit().constData());
    return r;
}

constexpr char kEventTable[] = "an event table";
constexpr char kEventImage[] = "an event image file";
constexpr char kHistoryTable[] = "a history table";
constexpr char kHistoryImage[] = "a history image file";
constexpr char kChartTable[] = "a chart table";
constexpr char kChartImage[] = "a chart memory image file";

QString notOfKind(const char* kind) { return QStringLiteral("this is not %1").arg(QLatin1String(kind)); }
QString tooLarge(qint64 size, const char* kind, qint64 limit) {
    return QStringLiteral("the file is %1; %2 is at most %3")
        .arg(bytesText(size), QLatin1String(kind), bytesText(limit));
}

// The column lines of the writers.
QString columns(std::initializer_list<int> entries) {
    QStringList c;
    for (int k : entries) c << dict(k);
    return c.join(QLatin1Char(','));
}

enum class ChartColumns { FirstModel, SecondModelNG, SecondModel };

QString chartColumns(ChartColumns layout) {
    QStringList cols{dict(55), dict(56), dict(201)};
    const QString ng = QStringLiteral("N-G ") + dict(139);
    switch (layout) {
    case ChartColumns::FirstModel:
        cols << dict(143) + QLatin1Char(' ') + dict(140) << dict(143) + QLatin1Char(' ') + dict(141) << ng
             << dict(202) << dict(129) << dict(130) << dict(131);
        break;
    case ChartColumns::SecondModelNG: cols << ng; break;
    case ChartColumns::SecondModel: break;
    }
    return cols.join(QLatin1Char(','));
}

// The columns of a unit's live chart: the second family's voltage, and its
// neutral-ground voltage from firmware "2.00" at 120 V.
ChartColumns familyColumns(const FileIdentity& id) {
    if (id.deviceModel != 1) return ChartColumns::FirstModel;
    const bool withNg = !(id.firmwareVersion.value_or(QString()) < QLatin1String("2.00")) &&
                        id.voltageRating.value_or(120) == 120;
    return withNg ? ChartColumns::SecondModelNG : ChartColumns::SecondModel;
}

} // namespace

bool isCsvName(const QString& path) { return path.right(3).compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0; }

// ---- events

EventFile readEventCsv(const QByteArray& bytes) {
    EventFile r;
    if (bytes.size() > kMaxEventCsvSize) return refused(r, tooLarge(bytes.size(), kEventTable, kMaxEventCsvSize));
    if (cutShort(bytes)) return refused(r, QStringLiteral("the file is cut short"));
    Lines in(bytes);
    QStringList head;
    if (!headerLines(in, 6, head)) return refused(r, notOfKind(kEventTable));
    tableIdentity(head, r.id, false);
    if (!headerLines(in, 2, head) || !lineIs(head[6], dict(145)) || !lineIs(head[7], columns({55, 56, 57, 58})))
        return refused(r, notOfKind(kEventTable));

    core::DataTable t(core::ts::FieldCount);
    for (auto& f : t) f.reserve(rowsAfter(bytes, 8));
    QByteArrayView line;
    while (in.next(line)) {
        const Fields f = split(line, ',');
        int date[3], hms[3];
        double value = 0;
        if (f.size() < 4) return refusedRows(r, atLine(in.number(), QStringLiteral("fewer than four fields")));
        if (!threeParts(f[0], '/', date) || !threeParts(f[1], ':', hms) ||
            !dateExists(2000 + date[2] % 100, date[0], date[1]) || !timeExists(hms))
            return refusedRows(r, atLine(in.number(), QStringLiteral("there is no date and time %1 %2")
                                                          .arg(quoted(f[0]), quoted(f[1]))));
        if (!leadingValue(f[3], value))
            return refusedRows(r, atLine(in.number(), QStringLiteral("the value %1 is out of range").arg(quoted(f[3]))));
        t[core::ts::Year].append(date[2] % 100);
        t[core::ts::Day].append(date[1]);
        t[core::ts::Month].append(date[0]);
        t[core::ts::Hour].append(hms[0]);
        t[core::ts::Minute].append(hms[1]);
        t[core::ts::Second].append(hms[2]);
        t[core::ts::Code].append(pqNumber(core::fromCp1252(f[2].toByteArray())));
        t[core::ts::Value].append(value);
    }
    // The header alone is an empty log (a unit with no events), as the
    // command-line export writes it.
    if (t[0].isEmpty()) {
        r.log.status = Status::Empty;
        return r;
    }
    r.log.table = std::move(t);
    r.log.status = Status::Ok;
    r.log.counted = r.log.rows();
    return r;
}

EventFile readEventDat(const QByteArray& bytes, int rating) {
    EventFile r;
    const qsizetype end = imageEnd(bytes);
    if (bytes.size() < 8000 || bytes.size() > kMaxEventDatSize || end < kTsImageSize)
        return refused(r, QStringLiteral("the file is %1; %2 is 8000 to 9000 bytes")
                              .arg(bytesText(bytes.size()), QLatin1String(kEventImage)));
    const qsizetype start = end - kTsImageSize;
    if (!kindBefore(bytes, start, "Time Stamp")) return refused(r, notOfKind(kEventImage));
    datIdentity(bytes.left(start), r.id);
    r.rawData = bytes.mid(start, kTsImageSize);
    r.log = decodeEventLog(r.rawData, r.id.voltageRating.value_or(rating));
    if (r.log.status == Status::Failed) return refused(r, QStringLiteral("the image is not an event log"));
    return r;
}

EventFile readEventFile(const QString& path, int rating) {
    const bool csv = isCsvName(path);
    QByteArray b;
    QString why;
    if (!readAll(path, csv ? kMaxEventCsvSize : kMaxEventDatSize, QLatin1String(csv ? kEventTable : kEventImage),
                 b, why))
        return reported(path, refused(EventFile{}, why));
    return reported(path, csv ? readEventCsv(b) : readEventDat(b, rating));
}

// ---- history

HistoryFile readHistoryCsv(const QByteArray& bytes) {
    HistoryFile r;
    if (bytes.size() > kMaxHistoryCsvSize)
        return refused(r, tooLarge(bytes.size(), kHistoryTable, kMaxHistoryCsvSize));
    if (cutShort(bytes)) return refused(r, QStringLiteral("the file is cut short"));
    Lines in(bytes);
    QStringList head;
    if (!headerLines(in, 1, head)) return refused(r, notOfKind(kHistoryTable));
    bool stated = false;
    if (head[0].contains(QLatin1String("Historical"))) {
        const QString userId = head[0].left(10).trimmed();  // no label: the ID ends at its cap
        setUserId(r.id, userId, userId);
        r.id.firmwareVersion = QStringLiteral("n.nnn");
        r.id.chipId = QStringLiteral("FF.FF.FF");
        if (!headerLines(in, 1, head)) return refused(r, notOfKind(kHistoryTable));
    } else {
        if (!headerLines(in, 5, head)) return refused(r, notOfKind(kHistoryTable));
        tableIdentity(head, r.id, true);
        stated = statedExactly(head, true);
        if (!headerLines(in, 2, head) || !lineIs(head[6], dict(147)) ||
            !lineIs(head[7], columns({55, 149, 150, 82, 83, 151, 152, 153, 154})))
            return refused(r, notOfKind(kHistoryTable));
    }
    core::DataTable t(core::hist::FieldCount);
    for (auto& f : t) f.reserve(rowsAfter(bytes, int(head.size())) + 1);
    bool dated = false;
    int date[3] = {0, 0, 0}, end[3] = {0, 0, 0};
    QByteArrayView line;
    while (in.next(line)) {
        const Fields f = split(line, ',');
        if (f.size() < 9) return refusedRows(r, atLine(in.number(), QStringLiteral("fewer than nine fields")));
        // A date field without a separator takes the date of the row before.
        const char sep = f[0].contains('/') ? '/' : f[0].contains('-') ? '-' : 0;
        int start[3];
        if (sep) {
            if (!threeParts(f[0], sep, date) || !dateExists(2000 + date[2] % 100, date[0], date[1]))
                return refusedRows(r, atLine(in.number(), QStringLiteral("there is no date %1").arg(quoted(f[0]))));
            dated = true;
        } else if (!dated) {
            return refusedRows(r, atLine(in.number(), QStringLiteral("the first row has no date")));
        }
        if (!threeParts(f[1], ':', end) || !timeExists(end) || !threeParts(f[2], ':', start) || !timeExists(start))
            return refusedRows(r, atLine(in.number(), QStringLiteral("there is no time %1 or %2")
                                                          .arg(quoted(f[1]), quoted(f[2]))));
        double v[6];
        for (int k = 0; k < 6; ++k)
            if (!leadingValue(f[3 + k], v[k]))
                return refusedRows(r, atLine(in.number(),
                                             QStringLiteral("the value %1 is out of range").arg(quoted(f[3 + k]))));
        t[core::hist::Year].append(date[2] % 100);
        t[core::hist::Day].append(date[1]);
        t[core::hist::Month].append(date[0]);
        t[core::hist::Hour].append(start[0]);
        t[core::hist::Minute].append(start[1]);
        t[core::hist::Second].append(start[2]);
        for (int k = 0; k < 6; ++k) t[core::hist::AvgPower + k].append(v[k]);
    }
    if (t[0].isEmpty()) {
        r.log.status = Status::Empty;
        if (!stated) r.id.voltageRating = 120;
        return r;
    }
    if (!stated) r.id.voltageRating = t[core::hist::AvgVolts][0] >= 140 ? 240 : 120;

    // The download-time row: the last end time, on the next day when it lies
    // before the last start time. The date and times are checked above.
    const int n = int(t[0].size());
    const int startSec = int(t[core::hist::Hour][n - 1]) * 3600 + int(t[core::hist::Minute][n - 1]) * 60 +
                         int(t[core::hist::Second][n - 1]);
    const int endSec = end[0] * 3600 + end[1] * 60 + end[2];
    long long y = 2000 + date[2] % 100;
    unsigned mo = unsigned(date[0]), d = unsigned(date[1]);
    if (endSec < startSec) link::civilFromDays(link::daysFromCivil(y, mo, d) + 1, y, mo, d);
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
    if (bytes.size() > kMaxHistoryDatSize)
        return refused(r, tooLarge(bytes.size(), kHistoryImage, kMaxHistoryDatSize));
    const qsizetype end = imageEnd(bytes);
    if (end < kHistImageSize) return refused(r, QStringLiteral("the file is too short for a history image"));
    const qsizetype start = end - kHistImageSize;
    if (!kindBefore(bytes, start, "History")) return refused(r, notOfKind(kHistoryImage));
    datIdentity(bytes.left(start), r.id);
    r.rawData = bytes.mid(start, kHistImageSize);
    r.log = decodeHistory(r.rawData, r.id.voltageRating.value_or(rating));
    if (r.log.status == Status::Failed) return refused(r, QStringLiteral("the image is not a history log"));
    return r;
}

HistoryFile readHistoryFile(const QString& path, int rating) {
    const bool csv = isCsvName(path);
    QByteArray b;
    QString why;
    if (!readAll(path, csv ? kMaxHistoryCsvSize : kMaxHistoryDatSize,
                 QLatin1String(csv ? kHistoryTable : kHistoryImage), b, why))
        return reported(path, refused(HistoryFile{}, why));
    return reported(path, csv ? readHistoryCsv(b) : readHistoryDat(b, rating));
}

// ---- chart memory

ChartFile readChartCsv(const QByteArray& bytes) {
    ChartFile r;
    r.memory.chart.source = core::ChartSource::File;
    if (bytes.size() > kMaxLiveChartCsvSize)
        return refused(r, tooLarge(bytes.size(), kChartTable, kMaxLiveChartCsvSize));
    if (cutShort(bytes)) return refused(r, QStringLiteral("the file is cut short"));
    Lines in(bytes);
    QStringList head;
    if (!headerLines(in, 1, head)) return refused(r, notOfKind(kChartTable));
    bool stated = false;
    ChartColumns layout = ChartColumns::FirstModel;
    if (head[0].contains(QLatin1String("Chart"))) {
        const QString userId = head[0].left(10).trimmed();  // no label: the ID ends at its cap
        setUserId(r.id, userId, userId);
        r.id.firmwareVersion = QStringLiteral("n.nnn");
        r.id.chipId = QStringLiteral("FF.FF.FF");
        if (!headerLines(in, 1, head)) return refused(r, notOfKind(kChartTable));
        layout = familyColumns(r.id);
    } else {
        if (!headerLines(in, 5, head)) return refused(r, notOfKind(kChartTable));
        tableIdentity(head, r.id, true, 4);
        stated = statedExactly(head, true);
        if (!headerLines(in, 2, head)) return refused(r, notOfKind(kChartTable));
        // The chart-memory table always has the first family's columns; the
        // live chart's follow the family, firmware and rating.
        const bool memory = lineIs(head[6], dict(155));
        if (memory) {
            if (bytes.size() > kMaxChartMemoryCsvSize)
                return refused(r, tooLarge(bytes.size(), "a chart memory table", kMaxChartMemoryCsvSize));
        } else if (!lineIs(head[6], dict(122) + QLatin1Char(' ') + dict(124))) {
            return refused(r, notOfKind(kChartTable));
        } else {
            layout = familyColumns(r.id);
        }
        if (!lineIs(head[7], chartColumns(layout))) return refused(r, notOfKind(kChartTable));
    }
    const int needed = layout == ChartColumns::FirstModel ? 10 : layout == ChartColumns::SecondModelNG ? 4 : 3;
    static constexpr int kDecimals[8] = {2, 4, 1, 3, 2, 3, 3, 4};

    core::DataTable t(core::ChartData::FieldCount);
    for (auto& f : t) f.reserve(rowsAfter(bytes, int(head.size())));
    bool dated = false;
    int date[3] = {0, 0, 0};
    QByteArrayView line;
    while (in.next(line)) {
        const Fields f = split(line, ',');
        if (f.size() < needed)
            return refusedRows(r, atLine(in.number(), QStringLiteral("fewer than %1 fields").arg(needed)));
        const char sep = f[0].contains('/') ? '/' : f[0].contains('-') ? '-' : 0;
        if (sep) {
            if (!threeParts(f[0], sep, date) || !dateExists(date[2] < 100 ? 2000 + date[2] : date[2], date[0], date[1]))
                return refusedRows(r, atLine(in.number(), QStringLiteral("there is no date %1").arg(quoted(f[0]))));
            dated = true;
        } else if (!dated) {
            return refusedRows(r, atLine(in.number(), QStringLiteral("the first row has no date")));
        }
        int hms[3];
        if (!threeParts(f[1], ':', hms) || !timeExists(hms))
            return refusedRows(r, atLine(in.number(), QStringLiteral("there is no time %1").arg(quoted(f[1]))));
        link::SystemTime st;
        st.year = date[2] < 100 ? 2000 + date[2] : date[2];
        st.month = date[0];
        st.day = date[1];
        st.hour = hms[0];
        st.minute = hms[1];
        st.second = hms[2];
        double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int k = 0; k < needed - 2; ++k) {
            double x = 0;
            const bool ok = layout == ChartColumns::FirstModel ? leadingValue(f[2 + k], x) : strictValue(f[2 + k], x);
            if (!ok)
                return refusedRows(r, atLine(in.number(), QStringLiteral("the value %1 is not a number in range")
                                                              .arg(quoted(f[2 + k]))));
            if (layout == ChartColumns::FirstModel) v[k] = core::roundHalfEvenTo(x, kDecimals[k]) + 0.0;
            else v[k == 0 ? 0 : 3] = core::roundHalfEven(x) + 0.0;
        }
        t[0].append(link::serialDate(st));
        for (int k = 0; k < 8; ++k) t[k + 1].append(v[k]);
    }
    // The header alone is a chart without samples (the live chart saved
    // before its first sample).
    if (t[0].isEmpty()) {
        r.memory.status = Status::Empty;
        if (!stated) r.id.voltageRating = 120;
        return r;
    }
    if (!stated) r.id.voltageRating = (t[0].size() > 1 && t[1][1] >= 140) ? 240 : 120;
    r.memory.samples = int(t[0].size());
    r.memory.chart.table = std::move(t);
    r.memory.status = Status::Ok;
    return r;
}

ChartFile readChartDat(const QByteArray& bytes) {
    ChartFile r;
    r.memory.chart.source = core::ChartSource::File;
    if (bytes.size() > kMaxChartDatSize) return refused(r, tooLarge(bytes.size(), kChartImage, kMaxChartDatSize));
    const qsizetype end = imageEnd(bytes);
    qsizetype start = -1;
    for (const char* kind : {"Internal Chart Data\r\n\r\n", "Internal Chart Data\n\n"}) {
        const qsizetype at = bytes.indexOf(kind);
        if (at >= 0) {
            start = at + qsizetype(qstrlen(kind));
            break;
        }
    }
    if (start < 0 || end < start || !kindBefore(bytes, start, "Internal Chart Data"))
        return refused(r, notOfKind(kChartImage));
    const qsizetype len = end - start;
    if (len <= 0 || len % kChartPageSize != 0 || len > kChartMaxPages * kChartPageSize)
        return refused(r, QStringLiteral("the image is %1, not 1 to 12 whole pages").arg(bytesText(len)));
    datIdentity(bytes.left(start), r.id);
    r.rawData = bytes.mid(start, len);
    r.memory = decodeChartMemory(r.rawData);
    r.memory.chart.source = core::ChartSource::File;
    if (r.memory.status == Status::Failed) return refused(r, QStringLiteral("the image is not a chart memory"));
    return r;
}

ChartFile readChartFile(const QString& path) {
    const bool csv = isCsvName(path);
    QByteArray b;
    QString why;
    if (!readAll(path, csv ? kMaxLiveChartCsvSize : kMaxChartDatSize, QLatin1String(csv ? kChartTable : kChartImage),
                 b, why)) {
        ChartFile r;
        r.memory.chart.source = core::ChartSource::File;
        return reported(path, refused(r, why));
    }
    return reported(path, csv ? readChartCsv(b) : readChartDat(b));
}

} // namespace logdata
