// The downloads of the data view against the simulated unit, through the
// serial code a user runs: the request bytes, the image received, the
// controls during and after a transfer, a stop, and faults mid-download.
#include "dataviewfixture.h"

#include "core/cp1252.h"
#include "link/datetime.h"
#include "logdata/download.h"
#include "reports/cliexport.h"

#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

using namespace dvtest;

namespace {

class Download : public DataViewFixture {
protected:
    // Every control back at rest after a request on `request`.
    void expectAtRest(app::Main& m, CWButton* request, int restEntry, CWButton* clear) {
        EXPECT_EQ(request->offText(), entry(restEntry));
        EXPECT_TRUE(m.dataProgSlide->isHidden());
        EXPECT_EQ(m.dataProgSlide->value(), 0);
        if (clear) EXPECT_FALSE(clear->isHidden());
        for (CWButton* b : {m.measBtn, m.ChartBtn, m.outletsBtn, m.dataBtn, m.setupBtn})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_FALSE(m.link.Timer1.isActive());
        EXPECT_TRUE(m.dataMode);
        for (CWButton* b : {m.tsDataBtn, m.clrTsDataBtn, m.histDataBtn, m.clrHistDataBtn})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_EQ(view().transferButton(), nullptr);
    }
    // Names of the commands the unit received, in order.
    std::vector<std::string> commandNames() {
        std::vector<std::string> out;
        for (const auto& c : sim->commands()) out.push_back(c.command);
        return out;
    }
};

} // namespace

TEST_F(Download, EventLogReadsTheCountersThenTheImage) {
    unitsim::UnitState s = tqState();
    s.tsRecords = someEvents(40);
    s.surgeCount = 7;
    startUnit(s);
    app::Main& m = openDataView();
    sim->clearLog();
    QVector<double> progress;
    QObject::connect(m.dataProgSlide, &CWSlide::valueChanged, [&](double v) { progress << v; });
    m.tsDataBtn->setValue(true);  // pressed; its release is lost while the button is disabled

    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    const std::vector<std::string> expected = {"g>", "g@", "g?", "gA", "gB", "gC", "g_", "gE"};
    EXPECT_EQ(commandNames(), expected);
    // "gE" goes out in one write, after the counters.
    bool whole = false;
    for (const auto& chunk : sim->byteLog()) whole = whole || chunk.bytes == "gE";
    EXPECT_TRUE(whole);
    EXPECT_EQ(m.unit.rawData, QByteArray::fromStdString(unitsim::buildTsImage(s)));
    EXPECT_EQ(m.unit.surgeCount, 7);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(progress.contains(100.0));  // then back to 0 at rest
    EXPECT_FALSE(m.tsDataBtn->value());     // the push button is up again
    expectAtRest(m, m.tsDataBtn, 36, m.clrTsDataBtn);
    EXPECT_FALSE(m.TreeView1->isHidden());
}

TEST_F(Download, HistoryImageArrivesWhole) {
    unitsim::UnitState s = tqState();
    s.histRecords = someHistory(300);
    startUnit(s);
    app::Main& m = openDataView();
    sim->clearLog();
    click(m.histDataBtn);

    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(commandNames(), std::vector<std::string>{"gD"});
    const QByteArray expected = QByteArray::fromStdString(unitsim::buildHistImage(s, 0));
    ASSERT_EQ(m.unit.rawData.size(), 110599);
    EXPECT_EQ(m.unit.rawData.mid(19), expected.mid(19));  // the clock in front is the unit's now
    expectAtRest(m, m.histDataBtn, 37, m.clrHistDataBtn);
}

TEST_F(Download, ChartMemoryReadsPagesUntilTheErasedPart) {
    struct Case {
        int pages;        // memory size
        int samples;      // 20-byte samples after a 9-byte header
        int pagesRead;
    };
    // 2500 samples end in page 1; 7000 fill four pages without an end mark.
    for (const Case& c : {Case{12, 2500, 2}, Case{4, 7000, 4}}) {
        SCOPED_TRACE(c.pages);
        unitsim::UnitState s = tqState();
        s.chartLogging = 'Y';
        s.chartPages = c.pages;
        s.chartBlocks = someChart(c.samples);
        startUnit(s);
        app::Main& m = openDataView();
        ASSERT_FALSE(m.cmDataBtn->isHidden());
        sim->clearLog();
        click(m.cmDataBtn);

        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        // The pages in order, each once; on a busy machine the unit may start
        // a reply after the first poll, and that page is then asked for again
        // (the stall rule), right after its first request and never later.
        std::vector<std::string> pages;
        int asked = 0;
        for (const auto& cmd : sim->commands()) {
            EXPECT_EQ(cmd.command, "g`");
            if (!pages.empty() && cmd.args == pages.back()) {
                EXPECT_LT(++asked, 5) << "a page is asked for five times at most";
                continue;
            }
            pages.push_back(cmd.args);
            asked = 0;
        }
        ASSERT_EQ(int(pages.size()), c.pagesRead);
        for (int k = 0; k < c.pagesRead; ++k)
            EXPECT_EQ(QByteArray::fromStdString(pages[k]), logdata::chartPageAddress(k));
        std::string stream = unitsim::buildChartStream(s);
        stream.resize(size_t(c.pagesRead) * 32768, char(0xFF));
        EXPECT_EQ(m.unit.rawData, QByteArray::fromStdString(stream));
        EXPECT_EQ(m.cmDataBtn->offText(), entry(38));
        EXPECT_TRUE(m.dataProgSlide->isHidden());
        EXPECT_TRUE(m.measBtn->isEnabled());
        restart();
    }
}

// A page reply that pauses longer than a poll is asked for again from its
// start. The rest of the first reply is still on its way then; it must not
// run into the page read again, or the image is shifted and the tail of the
// chart turns to garbage.
TEST_F(Download, ChartPageAskedForAgainAfterAPauseStartsClean) {
    unitsim::UnitState s = tqState();
    s.chartLogging = 'Y';
    s.chartPages = 4;
    s.chartBlocks = someChart(2500);  // ends in page 1
    startUnit(s);
    app::Main& m = openDataView();
    sim->clearLog();
    unitsim::Shaping paused = sim->shaping();
    paused.splitPieces = 2;
    paused.splitGapMs = 850;
    sim->setShaping(paused);
    // Only the first reply pauses: once page 0 has been asked for, replies go out whole.
    std::thread calm([this] {
        if (sim->waitForCommands(1, 30000)) sim->setShaping(unitsim::Shaping{});
    });
    click(m.cmDataBtn);
    calm.join();

    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
    std::vector<QByteArray> pages;
    for (const auto& cmd : sim->commands()) pages.push_back(QByteArray::fromStdString(cmd.args));
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages.back(), logdata::chartPageAddress(1));
    std::string stream = unitsim::buildChartStream(s);
    stream.resize(2 * 32768, char(0xFF));
    const QByteArray want = QByteArray::fromStdString(stream);
    ASSERT_EQ(m.unit.rawData.size(), want.size());
    qsizetype first = 0;
    while (first < want.size() && m.unit.rawData[first] == want[first]) ++first;
    EXPECT_EQ(first, want.size()) << "first byte that differs";
}

TEST_F(Download, PageAddressesOfTheTwelvePages) {
    const char* texts[] = {"0200", "0280", "0300", "0380", "0400", "0480",
                           "0500", "0580", "0600", "0680", "0700", "0780"};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(logdata::chartPageAddress(k), QByteArray::fromHex(texts[k])) << k;
}

// A press of the busy button stops the transfer: the controls come back, the
// watchdog is off, nothing is loaded, and the port serves the next request.
// The unit sends half its reply and then nothing (the chart memory: its pages
// at the line rate), so the press always comes mid-transfer.
TEST_F(Download, StopMidDownloadRestoresTheControls) {
    struct Case {
        const char* command;
        CWButton* app::Main::*button;
        int restEntry;
        CWButton* app::Main::*clear;
    };
    const Case cases[] = {
        {"gE", &app::Main::tsDataBtn, 36, &app::Main::clrTsDataBtn},
        {"gD", &app::Main::histDataBtn, 37, &app::Main::clrHistDataBtn},
        {"g`", &app::Main::cmDataBtn, 38, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        unitsim::UnitState s = tqState();
        s.tsRecords = someEvents(600);
        s.histRecords = someHistory(2000);
        s.chartLogging = 'Y';
        s.chartBlocks = someChart(3000);
        startUnit(s);
        app::Main& m = openDataView();
        if (c.restEntry == 38) {
            // The chart memory asks for a page again when a poll brings
            // nothing, and a dropped line never answers again: on a busy
            // machine the first poll may come before the reply starts. Its
            // pages go out at the line rate instead (about 3 s a page), so a
            // progress step comes, however late the first one.
            unitsim::Shaping paced;
            paced.pace = true;
            sim->setShaping(paced);
        } else {
            sim->setFault({unitsim::FaultKind::DropLine, c.command});
        }
        CWButton* request = m.*c.button;
        bool stopped = false;
        QObject::connect(m.dataProgSlide, &CWSlide::valueChanged, [&](double v) {
            if (stopped || v <= 0) return;
            EXPECT_LT(v, 100);
            EXPECT_EQ(view().transferButton(), request);
            EXPECT_EQ(request->offText(), entry(79));
            EXPECT_FALSE(m.measBtn->isEnabled());
            stopped = true;
            request->setValue(false);  // the release of the press that started it
            click(request);
        });
        click(request);
        ASSERT_TRUE(stopped);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(m.unit.rawData.isEmpty());
        expectAtRest(m, request, c.restEntry, c.clear ? m.*c.clear : nullptr);

        // The port still serves: the next request completes.
        sim->clearFault();
        sim->setShaping(unitsim::Shaping{});
        QObject::disconnect(m.dataProgSlide, nullptr, nullptr, nullptr);
        click(m.tsDataBtn);
        EXPECT_EQ(m.unit.rawData, QByteArray::fromStdString(unitsim::buildTsImage(s)));
        restart();
    }
}

// One press of the busy button stops any download at once: both families,
// the unit sending its reply at the line rate or silent after the command.
// The clicks come as a user's do: the press that starts the request runs it,
// its release arrives while the data buttons are still disabled, and the
// busy button is clicked once as soon as it reads busy (and, as a hand
// clicks, once held down until the stop has been taken). Stopped, nothing
// failed: no message, the link up, the controls back, nothing loaded, and
// the rest of the reply is gone from the line before the next request.
TEST_F(Download, OnePressStopsAnyDownload) {
    enum class Line { Paced, Silent };
    struct Case {
        unitsim::Family family;
        const char* command;
        CWButton* app::Main::*button;
        int restEntry;
        Line line;
        bool held = false;  // the stop's release comes once the stop is taken
    };
    using F = unitsim::Family;
    const Case cases[] = {
        {F::TQ, "gD", &app::Main::histDataBtn, 37, Line::Paced, true},
        {F::NU, "+", &app::Main::tsDataBtn, 36, Line::Silent, true},
        {F::TQ, "gE", &app::Main::tsDataBtn, 36, Line::Paced},
        {F::TQ, "gD", &app::Main::histDataBtn, 37, Line::Paced},
        {F::TQ, "g`", &app::Main::cmDataBtn, 38, Line::Paced},
        {F::NU, "+", &app::Main::tsDataBtn, 36, Line::Paced},
        {F::TQ, "gE", &app::Main::tsDataBtn, 36, Line::Silent},
        {F::TQ, "gD", &app::Main::histDataBtn, 37, Line::Silent},
        {F::TQ, "g`", &app::Main::cmDataBtn, 38, Line::Silent},
        {F::NU, "+", &app::Main::tsDataBtn, 36, Line::Silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.line == Line::Paced ? " paced" : " silent") +
                     (c.held ? ", held" : ""));
        unitsim::Config cfg = unitsim::makeConfig(c.family);
        if (c.family == F::TQ) {
            cfg.state.tsRecords = someEvents(600);
            cfg.state.histRecords = someHistory(2000);
            cfg.state.chartBlocks = someChart(3000);
        }
        sim = std::make_unique<unitsim::Simulator>(cfg);
        ASSERT_TRUE(sim->start());
        setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
        app::Main& m = openDataView();
        CWButton* request = m.*c.button;
        ASSERT_FALSE(request->isHidden());
        if (c.line == Line::Paced) {
            unitsim::Shaping paced;
            paced.pace = true;
            sim->setShaping(paced);
        } else {
            sim->setFault({unitsim::FaultKind::Silence, c.command});
        }

        int clicks = 0;
        bool released = false;
        QString caption;  // the busy button's caption when it is clicked
        QStringList after;  // and what it says after the click, while events run
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (clicks > 0) {
                // From the moment the transfer has taken the stop.
                if (view().transferButton()) return;
                after << request->text() + (request->isEnabled() ? QStringLiteral(" (enabled)") : QString());
                if (c.held && after.size() == 2) QTest::mouseRelease(request, Qt::LeftButton);
            } else if (!released) {
                released = true;
                QTest::mouseRelease(request, Qt::LeftButton);
            } else if (clicks == 0 && request->offText() == entry(79)) {
                ++clicks;
                caption = request->text();
                if (c.held) QTest::mousePress(request, Qt::LeftButton);
                else QTest::mouseClick(request, Qt::LeftButton);
            }
        });
        user.start();
        QTest::mousePress(request, Qt::LeftButton);  // the request runs inside
        user.stop();

        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(caption, entry(79));
        // Until the rest of the reply is read the busy button, disabled, says
        // that the download is being stopped.
        ASSERT_FALSE(after.isEmpty());
        for (const QString& said : after) EXPECT_EQ(said, logdata::DataView::stoppingCaption());
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(m.dataMode);
        EXPECT_TRUE(m.unit.connected);
        EXPECT_EQ(m.unit.rawData.size(), 0);
        EXPECT_FALSE(request->value());
        EXPECT_EQ(request->text(), entry(c.restEntry));
        EXPECT_TRUE(m.dataProgSlide->isHidden());
        EXPECT_FALSE(m.link.Timer1.isActive());
        EXPECT_EQ(view().transferButton(), nullptr);
        for (CWButton* b : {m.measBtn, m.dataBtn, m.setupBtn, m.tsDataBtn, m.clrTsDataBtn})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

        // The next request reads a clean reply.
        sim->clearFault();
        sim->setShaping(unitsim::Shaping{});
        click(m.tsDataBtn);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
        if (c.family == F::TQ)
            EXPECT_TRUE(m.unit.rawData == QByteArray::fromStdString(unitsim::buildTsImage(cfg.state)));
        else
            EXPECT_EQ(m.unit.rawData.size(), 512);
        restart();
    }
}

// A log's progress is shown as soon as the first bytes of the image have
// been read (the unit answers after a short pause, so a bar that showed its
// first step before the reply, or only a step's time after the start, would
// show nothing for them), then at most five times a second, and at its end
// as 100. The image comes at the line rate, in three pieces, over about a
// second.
TEST_F(Download, ProgressShownAtTheFirstReadThenAtMostFiveTimesASecond) {
    unitsim::UnitState s = tqState();
    s.tsRecords = someEvents(600);
    startUnit(s);
    unitsim::Shaping shaping;
    shaping.pace = true;
    shaping.delayMs = 100;
    shaping.splitPieces = 3;
    shaping.splitGapMs = 150;
    sim->setShaping(shaping);
    link::Link lk;
    ASSERT_EQ(link::CommOpen(1, QStringLiteral("COM1"),
                             QStringLiteral("baud=115200 parity=N data=8 stop=1")), 0);

    using Clock = std::chrono::steady_clock;
    struct Shown {
        Clock::time_point at;
        double percent;
    };
    std::vector<Shown> shown;
    bool busy = false;
    qsizetype firstBytes = 0;   // what the first read that brought bytes brought
    double shownThen = -1;      // the last step shown by the turn after it
    logdata::DownloadSteps steps;
    steps.busy = [&] { busy = true; };
    steps.progress = [&](double p) { shown.push_back({Clock::now(), p}); };
    steps.stillWanted = [&] {
        // Asked at every turn of the read: the buffer holds what the read
        // before it brought.
        if (busy && firstBytes == 0 && !lk.commBuffer.isEmpty()) {
            firstBytes = lk.commBuffer.size();
            if (!shown.empty()) shownThen = shown.back().percent;
        }
        return true;
    };
    QByteArray image;
    ASSERT_EQ(logdata::downloadLog(lk, logdata::kEventLogKind, steps, image), logdata::DownloadEnd::Done);
    link::CommClose(1);
    ASSERT_EQ(image, QByteArray::fromStdString(unitsim::buildTsImage(s)));

    // The first read that brought bytes was shown before the next read, as
    // what had come by then.
    ASSERT_GT(firstBytes, 0);
    ASSERT_LT(firstBytes, logdata::kEventLogKind.length);
    EXPECT_EQ(shownThen, double(firstBytes) / double(logdata::kEventLogKind.length) * 100.0);
    // Then never two steps within 200 ms, but for the end.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back().percent, 100);
    for (size_t i = 1; i + 1 < shown.size(); ++i) {
        const auto gap = std::chrono::duration<double, std::milli>(shown[i].at - shown[i - 1].at).count();
        EXPECT_GE(gap, logdata::kProgressStepMs - 1) << "step " << i;
    }
}

// Silence mid-transfer: the watchdog's one tick over the whole transfer ends
// it (here with a short limit; the view uses the log's own).
TEST_F(Download, SilenceMidTransferEndsByTheWatchdog) {
    unitsim::UnitState s = tqState();
    s.tsRecords = someEvents(100);
    startUnit(s);
    link::Link lk;
    lk.comPort = 1;
    ASSERT_EQ(link::CommOpen(1, QStringLiteral("COM1"),
                             QStringLiteral("baud=115200 parity=N data=8 stop=1")), 0);
    sim->setFault({unitsim::FaultKind::DropLine, "gE"});
    QByteArray image;
    int restored = 0;
    logdata::DownloadSteps steps;
    steps.restore = [&] { ++restored; };
    const logdata::LogKind shortLimit{QByteArrayLiteral("gE"), 8196, 600};
    EXPECT_EQ(logdata::downloadLog(lk, shortLimit, steps, image), logdata::DownloadEnd::Failed);
    EXPECT_EQ(image.size(), 8196 / 2);
    EXPECT_FALSE(lk.Timer1.isActive());
    EXPECT_EQ(restored, 0);

    // Garbage of the right length is a complete image (the decoder judges it).
    sim->setFault({unitsim::FaultKind::WrongReply, "gE"});
    ASSERT_EQ(logdata::downloadLog(lk, logdata::kEventLogKind, steps, image), logdata::DownloadEnd::Done);
    EXPECT_EQ(image.size(), 8196);
    EXPECT_NE(image, QByteArray::fromStdString(unitsim::buildTsImage(s)));
    link::CommClose(1);
}

// A stop during a chart-memory read acts at the next poll of the line: after
// the press at most one read (8196 bytes, about 100 ms of the line) of the
// page in progress is taken, never the rest of its 32770 bytes (about 3 s at
// the line rate); the rest is the data view's to drain.
TEST_F(Download, ChartMemoryStopActsAtTheNextPoll) {
    unitsim::UnitState s = tqState();
    s.chartLogging = 'Y';
    s.chartBlocks = someChart(3000);
    startUnit(s, true);  // pages at the line rate
    link::Link lk;
    ASSERT_EQ(link::CommOpen(1, QStringLiteral("COM1"),
                             QStringLiteral("baud=115200 parity=N data=8 stop=1")), 0);
    bool stop = false;
    double last = 0, atPress = -1;
    QTimer press;  // the user's press, served while the read waits
    press.setSingleShot(true);
    QObject::connect(&press, &QTimer::timeout, [&] {
        stop = true;
        atPress = last;
    });
    logdata::DownloadSteps steps;
    steps.progress = [&](double p) {
        last = p;
        if (atPress < 0 && !press.isActive()) press.start(0);
    };
    steps.stillWanted = [&] { return !stop; };
    QByteArray image;
    EXPECT_EQ(logdata::readChartMemory(lk, steps, image), logdata::DownloadEnd::Stopped);
    ASSERT_TRUE(stop);
    const double byte = 100.0 / (12 * 32768 + 1);  // one byte of progress before the size code is known
    EXPECT_LE((last - atPress) / byte, link::kCommReadMax + 0.5);
    EXPECT_LT(last / byte, logdata::kChartPageReply);  // still on page 0
    EXPECT_TRUE(image.isEmpty());
    link::CommClose(1);
}

TEST_F(Download, WidgetFreeEventLogForTheCommandLine) {
    unitsim::UnitState s = tqState();
    s.tsRecords = someEvents(25);
    s.uvRecordCount = 3;
    startUnit(s);
    link::Link lk;
    link::UnitState unit;
    unit.firmwareVersion = QStringLiteral("1.KD1");
    ASSERT_EQ(link::CommOpen(1, QStringLiteral("COM1"),
                             QStringLiteral("baud=115200 parity=N data=8 stop=1")), 0);
    const logdata::EventLogDownload d = logdata::downloadEventLog(lk, unit);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image, QByteArray::fromStdString(unitsim::buildTsImage(s)));
    EXPECT_EQ(unit.rawData, d.image);
    ASSERT_EQ(d.rows.size(), core::ts::FieldCount);
    EXPECT_EQ(d.rows[core::ts::Code].size(), 25);
    EXPECT_EQ(d.rows[core::ts::Code][3], s.tsRecords[3].code);
    EXPECT_EQ(unit.uvRecordCount, 3);
    link::CommClose(1);
}

namespace {

// The PC's clock held at one local time.
class PinnedLocalClock : public link::WallClock {
public:
    link::SystemTime at;
    link::SystemTime utcNow() const override { return at; }
    link::SystemTime localNow() const override { return at; }
};

} // namespace

// The second family keeps its last 60 events in its memory image, each with
// the time since the one before, and tells the age of the newest. Downloaded
// without widgets, they give the unit's own events newest first, timed back
// from the PC's clock, and the export writes each as its event line. The
// ring here has gone round (75 events), so the oldest of the 60 is not in
// the image's first record.
TEST_F(Download, WidgetFreeEventLogOfTheSecondFamily) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::NU);
    unitsim::UnitState& s = cfg.state;
    s.events.clear();
    s.uvRecordCount = s.ovRecordCount = s.powerOutCount = s.surgeCount = 0;
    using T = unitsim::EventType;
    const T kinds[] = {T::UvRecord, T::OvRecord, T::Outage, T::Surge, T::Surge, T::UvRecord, T::Outage};
    // Intervals from seconds to days, so every field of the record varies.
    for (int i = 0; i < 75; ++i) s.addEvent(kinds[i % 7], 37 + int64_t(i) * 7919 + (i % 5) * 86400);
    s.newestEventAgeSec = 2 * 86400 + 5 * 3600 + 7 * 60 + 9;
    QStringList english;
    ASSERT_TRUE(core::readAnsiLines(folder + QStringLiteral("/EN.dictionary"), english));
    core::setDictionary(core::Dictionary(english));
    sim = std::make_unique<unitsim::Simulator>(cfg);
    ASSERT_TRUE(sim->start());
    setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
    PinnedLocalClock clock;
    clock.at = {2024, 6, 1, 15, 12, 0, 0, 0};
    link::setWallClock(&clock);

    link::Link lk;
    lk.comPort = 1;
    link::UnitState unit;
    unit.deviceModel = 1;
    unit.voltageRating = 120;
    unit.firmwareVersion = QStringLiteral("2.00");
    ASSERT_EQ(link::CommOpen(1, QStringLiteral("COM1"), QStringLiteral("baud=9600 parity=N data=8 stop=1")), 0);
    const logdata::EventLogDownload d = logdata::downloadEventLog(lk, unit);
    link::CommClose(1);
    link::setWallClock(nullptr);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(unit.uvRecordCount + unit.ovRecordCount + unit.powerOffCount + unit.surgeCount, 75);

    // The unit's events, newest first, as event lines: UV record 100 V and
    // OV record 135 V are the unit's record points; outages and surges carry
    // no value.
    QStringList want;
    QDateTime when = QDateTime(QDate(2024, 6, 15), QTime(12, 0, 0), Qt::UTC).addSecs(-s.newestEventAgeSec);
    for (size_t k = s.events.size(); k-- > s.events.size() - 60;) {
        const unitsim::RingEvent& e = s.events[k];
        const char* tail = e.type == T::UvRecord ? "Under Voltage Record,100"
                         : e.type == T::OvRecord ? "Over Voltage Record,135"
                         : e.type == T::Outage   ? "Power Outage,"
                                                 : "Surge,";
        want << when.toString(QStringLiteral("MM/dd/yy,HH:mm:ss,")) + QLatin1String(tail);
        when = when.addSecs(-e.intervalSec);
    }
    ASSERT_EQ(d.rows.size(), core::ts::FieldCount);
    reports::ExportOptions events;
    events.events = true;
    const QByteArray rows = reports::exportText(events, unit, d.rows, QDateTime(), true);
    EXPECT_EQ(rows.toStdString(), (want.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toStdString());
}
