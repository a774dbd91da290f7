/*
 * Reads and decodes the second family's memory image. importPIC sends "+" and collects the
 * 512-character reply. imageFromReply turns it into 256 two-digit hex texts, from which importPIC
 * fills the event counts, the event slide and count boxes, up to 60 event rows and the six
 * thresholds. A second query, "t", gives the newest event's age, and the row times are counted
 * back from it. The helpers between these steps are pure; they work on the byte texts and on the
 * UnitState's table.
 */
#include "link/importpic.h"

#include <QDateTime>
#include <QTimeZone>

#include "core/numfmt.h"
#include "link/datetime.h"
#include "link/decode.h"
#include "link/modcomm.h"

namespace zb::link {

namespace {

int hexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

QString pqName(int code) {
    switch (code) {
    case 1: return dict(64);
    case 4: return dict(62);
    case 8: return dict(61);
    case 32: return dict(59);
    default: return {};
    }
}

// First set bit of a nibble in the order given, as an index into that
// order; 4 when no bit is set.
int firstSetBit(int nibble, const int (&order)[4]) {
    // With nibble 6 (0110), the order 8,4,2,1 gives index 1 (bit 4), and the order 1,2,4,8 also
    // gives 1 (bit 2).
    for (int i = 0; i < 4; ++i)
        if (nibble & order[i]) return i;
    return 4;
}

} // namespace

int decimalReading(const QString& hexByte) {
    int v = 0;
    for (QChar c : hexByte) {
        const int d = hexDigit(c);
        // A digit above 9, or a non-hex character, ends the number. Longer texts such as "022"
        // also read through: 22.
        if (d < 0 || d > 9) break;
        v = v * 10 + d;
    }
    return v;
}

int threeByteCount(const QString& hi, const QString& mid, const QString& lo) {
    return decimalReading(hi) * 10000 + decimalReading(mid) * 100 + decimalReading(lo);
}

bool imageFromReply(const QByteArray& reply, QStringList& bytes) {
    const QList<QByteArray> items = reply.split('.');
    // Fields come last byte first, so field 255-k is byte k. A reply of 256 character-dot pairs
    // also leaves an empty field after the last dot, which k never reaches.
    if (items.size() < 256) return false;
    bytes = QStringList(256);
    for (int k = 0; k < 256; ++k) {
        const QByteArray& item = items[255 - k];
        if (item.isEmpty()) return false;
        // Only a field's first character counts: its code minus 48, wrapped into 0..255. 'A' (65)
        // gives "11" and '/' (47) gives "FF".
        const int v = ((uint8_t(item[0]) - 48) % 256 + 256) % 256;
        bytes[k] = QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
    }
    return true;
}

NuThresholds nuThresholdsFromImage(const QString& b254, const QString& b255, int rating) {
    const bool hi = rating == 240;
    auto pick = [hi](const int (&v240)[5], const int (&v120)[5], int i) { return hi ? v240[i] : v120[i]; };
    static const int down[4] = {8, 4, 2, 1};
    static const int up[4] = {1, 2, 4, 8};
    NuThresholds t;
    const int ovRe = hexDigit(b254.at(0)), uvRe = hexDigit(b254.at(1));
    const int ovCo = hexDigit(b255.at(0)), uvCo = hexDigit(b255.at(1));
    {
        static const int a[5] = {300, 290, 280, 270, 260}, b[5] = {160, 150, 145, 140, 135};
        // A selector digit picks the entry of its first set bit, and a digit with no bit set picks
        // the last entry. Any rating other than 240 uses the second table. At rating 240, byte 254
        // "42" gives OV record index 1 (290) and UV record index 2 (160).
        t.ovRecord = pick(a, b, firstSetBit(ovRe, down));
    }
    {
        static const int a[5] = {140, 150, 160, 170, 180}, b[5] = {80, 85, 90, 95, 100};
        t.uvRecord = pick(a, b, firstSetBit(uvRe, down));
    }
    {
        static const int a[5] = {270, 280, 290, 300, 260}, b[5] = {135, 140, 145, 160, 150};
        static const int ra[5] = {260, 260, 260, 260, 250}, rb[5] = {130, 135, 140, 140, 140};
        const int i = firstSetBit(ovCo, up);
        t.ovCutoff = pick(a, b, i);
        t.ovRestore = pick(ra, rb, i);
    }
    {
        static const int a[5] = {0, 150, 160, 170, 140}, b[5] = {0, 85, 90, 95, 80};
        t.uvCutoff = pick(a, b, firstSetBit(uvCo, up));
    }
    t.uvRestore = hi ? 190 : 105;
    return t;
}

int ringOffset(const QString& b253) {
    // "AA" gives 40 + 2.5 = 42.5, which rounds to 42. "FF" gives 63.75, rounded to 64, above 60,
    // so rotateEventRing leaves the table alone.
    return int(core::roundHalfEven(HexToDec(b253.mid(0, 1)) * 4 + HexToDec(b253.mid(1, 1)) / 4.0));
}

void rotateEventRing(UnitState& u, const QString& b253) {
    const long long total = (long long)u.uvRecordCount + u.ovRecordCount + u.powerOffCount + u.surgeCount;
    if (total <= 60) return;
    const int f = ringOffset(b253);
    if (f > 60) return;
    // Rows are read from the unchanged table and written into a copy, so no source is overwritten
    // before it is read. With offset 13, row 0 takes old row 13 and row 47 takes old row 0.
    // Offsets 0 and 60 keep the order.
    auto scratch = u.nuEventTable;
    for (int j = 0; j < 60; ++j) {
        const NuEventRow& old = u.nuEventTable[(j + f) % 60];
        NuEventRow& row = scratch[j];
        row.text = old.text;
        row.code = old.code;
        row.days = old.days;
        row.hours = old.hours;
        row.minutes = old.minutes;
        row.seconds = old.seconds;
        row.time = u.nuEventTable[j].time; // the time column stays in place
        row.number = j + 1;
    }
    u.nuEventTable = scratch;
}

namespace {

// Stops the watchdog and restores the transfer button's caption, which importPIC replaces while
// the image is read.
bool fail(Device& d) {
    d.link.Timer1.stop();
    d.view.button(Btn::tsDataBtn).offText = dict(36);
    d.view.changed(What::Button, int(Btn::tsDataBtn));
    return false;
}

void decodeRecords(UnitState& u, int n) {
    const QStringList& b = u.nuMemoryBytes;
    // Record r fills image bytes 4r+1 to 4r+4: seconds, minutes, type and hours, then days. With n
    // at most 60, the last record ends at byte 240, just below the counts, which start at 241.
    for (int r = 0; r < n; ++r) {
        NuEventRow& row = u.nuEventTable[r];
        row.seconds = decimalReading(b[4 * r + 1]);
        row.minutes = decimalReading(b[4 * r + 2]);
        row.days = decimalReading(b[4 * r + 4]);
        const QString th = b[4 * r + 3];
        // The high digit of the third byte holds the type in its top two bits and the tens of
        // hours in its low two. "A2" gives 1010, type 10 (code 1), and "02" plus "2", which reads
        // as 22 hours.
        const QString bits = DecimalToBinary(HexToDec(th.mid(0, 1)));
        const QString type = bits.left(2);
        row.hours = decimalReading(BinaryToDecimal(bits.mid(2, 2)) + th.mid(1, 1));
        row.code = type == QLatin1String("00") ? 4 : type == QLatin1String("01") ? 8
                 : type == QLatin1String("10") ? 1 : 32;
        row.text = pqName(row.code);
    }
}

// The age of the newest event ("t"): days, hours, minutes, seconds.
bool readEventAge(Device& d, int age[4], const std::function<bool()>& stopAsked) {
    Link& l = d.link;
    l.wait(20);
    CommFlush(l.comPort);
    writePiece(l, "t");
    QByteArray reply;
    l.timedOut = false;
    l.Timer1.setInterval(400);
    l.Timer1.start();
    if (!l.collect(reply, 7, 100, stopAsked)) return false;
    const QList<QByteArray> items = reply.split('.');
    if (items.size() < 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (items[i].isEmpty()) return false;
        // A field's first character minus 48 holds two BCD digits: 'H' (72) gives 0x18, read as
        // 18. A negative value, or a nibble above 9, fails.
        const int v = uint8_t(items[i][0]) - 48;
        if (v < 0 || (v >> 4) > 9 || (v & 15) > 9) return false;
        age[i] = (v >> 4) * 10 + (v & 15);
    }
    return true;
}

} // namespace

bool importPIC(Device& d, const std::function<bool()>& stopAsked) {
    UnitState& u = d.unit;
    DeviceView& v = d.view;
    Link& l = d.link;
    // What a stop before the image has come leaves as it was.
    struct Before {
        QStringList bytes;
        int rows;
        int32_t uvCutoff, uvRecord, ovCutoff, ovRecord, powerOff, surge;
    } const before{u.nuMemoryBytes,  u.nuEventRows,   u.uvCutoffCount, u.uvRecordCount,
                   u.ovCutoffCount,  u.ovRecordCount, u.powerOffCount, u.surgeCount};
    const auto stopped = [&] {
        u.nuMemoryBytes = before.bytes;
        u.nuEventRows = before.rows;
        u.uvCutoffCount = before.uvCutoff;
        u.uvRecordCount = before.uvRecord;
        u.ovCutoffCount = before.ovCutoff;
        u.ovRecordCount = before.ovRecord;
        u.powerOffCount = before.powerOff;
        u.surgeCount = before.surge;
        return fail(d);
    };
    // Counts and rows are zeroed before asking, so a failure other than a seen stop leaves them
    // empty. The two cut-off counts are not read from the image and stay zero.
    u.nuMemoryBytes = QStringList(256);
    u.nuEventRows = 0;
    u.uvCutoffCount = u.uvRecordCount = u.ovCutoffCount = u.ovRecordCount = 0;
    u.powerOffCount = u.surgeCount = 0;
    l.timedOut = false;

    // Whether the last look at `stopAsked` found a stop.
    bool stopSeen = false;
    const auto stop = [&] { return stopSeen = stopAsked && stopAsked(); };
    l.wait(100);
    // A stop that came during the pause: the unit is asked for nothing.
    if (stop()) return stopped();
    CommFlush(l.comPort);
    if (!writePiece(l, "+")) return fail(d);
    l.commBuffer.clear();
    v.button(Btn::tsDataBtn).offText = dict(79);
    v.changed(What::Button, int(Btn::tsDataBtn));
    l.Timer1.setInterval(2000);
    l.Timer1.start();
    QByteArray reply;
    // The earlier state comes back only when a stop was seen and the port reported no read error;
    // a time-out or read error goes to fail. Reads of up to 1024 may overshoot, so the last 512
    // characters are kept.
    if (!l.collect(reply, 512, 1024, stop)) return stopSeen && !commReadFailed(l.comPort) ? stopped() : fail(d);
    reply = reply.right(512);
    v.button(Btn::tsDataBtn).offText = dict(36);
    v.changed(What::Button, int(Btn::tsDataBtn));
    u.rawData = reply;

    QStringList bytes;
    if (!imageFromReply(reply, bytes)) return fail(d);
    u.nuMemoryBytes = bytes;
    for (int r = 0; r < 60; ++r) u.nuEventTable[r].number = r + 1;

    u.uvRecordCount = threeByteCount(bytes[243], bytes[242], bytes[241]);
    u.ovRecordCount = threeByteCount(bytes[246], bytes[245], bytes[244]);
    u.powerOffCount = threeByteCount(bytes[249], bytes[248], bytes[247]);
    u.surgeCount = threeByteCount(bytes[252], bytes[251], bytes[250]);
    // Each count is at most 999999, so the total fits easily in 32 bits.
    const int32_t total = u.uvRecordCount + u.ovRecordCount + u.powerOffCount + u.surgeCount;
    const double divisor = total == 0 ? 1.0 : double(total);

    // The slide pointers are running percentages, each share rounded on its own: counts 1, 1, 1, 0
    // (outage, UV, OV, surge) give 33, 66, 99, 99. A total of 0 divides by 1, so every pointer is
    // 0.
    auto share = [divisor](int32_t c) { return int(core::roundHalfEven(c / divisor * 100.0)); };
    v.recPointers[1] = share(u.powerOffCount);
    v.recPointers[3] = v.recPointers[1] + share(u.uvRecordCount);
    v.recPointers[4] = v.recPointers[3] + share(u.ovRecordCount);
    v.recPointers[6] = v.recPointers[4] + share(u.surgeCount);
    v.changed(What::EventSlide);
    v.countTexts[int(CountBox::PO)] = QString::number(u.powerOffCount);
    v.countTexts[int(CountBox::UVre)] = QString::number(u.uvRecordCount);
    v.countTexts[int(CountBox::OVre)] = QString::number(u.ovRecordCount);
    v.countTexts[int(CountBox::SG)] = QString::number(u.surgeCount);
    v.changed(What::CountBoxes);

    const int n = total < 60 ? int(total) : 60;
    decodeRecords(u, n);
    u.nuEventRows = n;
    rotateEventRing(u, bytes[253]);

    const NuThresholds t = nuThresholdsFromImage(bytes[254], bytes[255], u.voltageRating);
    u.ovRecord = int16_t(t.ovRecord);
    u.uvRecord = int16_t(t.uvRecord);
    u.ovCutoff = int16_t(t.ovCutoff);
    u.ovRestore = int16_t(t.ovRestore);
    u.uvCutoff = int16_t(t.uvCutoff);
    u.uvRestore = int16_t(t.uvRestore);

    // Event times count back from the PC's clock, as plain date arithmetic.
    const SystemTime now = wallClock().localNow();
    // Taking the local clock fields as UTC makes addSecs count plain seconds, with no
    // daylight-saving shift.
    const QDateTime t0(QDate(now.year, now.month, now.day), QTime(now.hour, now.minute, now.second),
                       Qt::UTC);
    int age[4];
    // readEventAge asks stopAsked directly, so a stop here ends as a plain failure, and the image
    // already decoded stays.
    if (!readEventAge(d, age, stopAsked)) return fail(d);
    auto back = [](const QDateTime& from, int days, int h, int m, int s) {
        return from.addSecs(-(qint64(days) * 86400 + qint64(h) * 3600 + qint64(m) * 60 + s));
    };
    const QString fmt = QStringLiteral("MM/dd/yy HH:mm:ss");
    // The newest event, row n-1, is now minus the age. Each earlier row's time is the next row's
    // time minus that row's days, hours, minutes and seconds, so a record holds the gap since the
    // one before it.
    QDateTime when = back(t0, age[0], age[1], age[2], age[3]);
    if (n > 0) u.nuEventTable[n - 1].time = when.toString(fmt);
    for (int r = n - 1; r >= 1; --r) {
        const NuEventRow& row = u.nuEventTable[r];
        when = back(when, row.days, row.hours, row.minutes, row.seconds);
        u.nuEventTable[r - 1].time = when.toString(fmt);
    }
    return true;
}

} // namespace zb::link
