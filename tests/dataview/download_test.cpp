// The downloads of the data view against the simulated unit, through the
// serial code a user runs: the request bytes, the image received, the
// controls during and after a transfer, a stop, and faults mid-download.
#include "dataviewfixture.h"

#include "logdata/download.h"

#include <QTimer>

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
        std::vector<std::string> pages;
        for (const auto& cmd : sim->commands()) {
            EXPECT_EQ(cmd.command, "g`");
            pages.push_back(cmd.args);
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

TEST_F(Download, PageAddressesOfTheTwelvePages) {
    const char* texts[] = {"0200", "0280", "0300", "0380", "0400", "0480",
                           "0500", "0580", "0600", "0680", "0700", "0780"};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(logdata::chartPageAddress(k), QByteArray::fromHex(texts[k])) << k;
}

// A press of the busy button stops the transfer: the controls come back, the
// watchdog is off, nothing is loaded, and the port serves the next request.
// The unit sends half its reply and then nothing, so the press always comes
// mid-transfer.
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
        sim->setFault({unitsim::FaultKind::DropLine, c.command});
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
        QObject::disconnect(m.dataProgSlide, nullptr, nullptr, nullptr);
        click(m.tsDataBtn);
        EXPECT_EQ(m.unit.rawData, QByteArray::fromStdString(unitsim::buildTsImage(s)));
        restart();
    }
}

// The line dropped mid-download ends the request on the communication-error
// path at once, never a hang.
TEST_F(Download, DroppedLineEndsOnTheErrorPath) {
    struct Case {
        const char* command;
        CWButton* app::Main::*button;
        std::vector<int> messages;  // dictionary entries shown, in order
    };
    const Case cases[] = {
        {"gE", &app::Main::tsDataBtn, {46}},
        {"gD", &app::Main::histDataBtn, {208, 46}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        unitsim::UnitState s = tqState();
        s.tsRecords = someEvents(100);
        s.histRecords = someHistory(100);
        startUnit(s);
        app::Main& m = openDataView();
        sim->setFault({unitsim::FaultKind::HangUp, c.command});
        click(m.*c.button);
        // Each message is its entry; the communication error adds the port's
        // own cause after a blank line.
        const QStringList shown = ui.messages();
        ASSERT_EQ(shown.size(), int(c.messages.size()));
        for (size_t i = 0; i < c.messages.size(); ++i) {
            const QString want = entry(c.messages[i]);
            EXPECT_TRUE(shown[int(i)] == want || shown[int(i)].startsWith(want + "\n\n"))
                << shown[int(i)].toStdString();
        }
        EXPECT_FALSE(m.dataMode);
        EXPECT_FALSE(m.unit.connected);
        EXPECT_FALSE(m.dataBtn->value());
        EXPECT_FALSE(m.link.Timer1.isActive());
        EXPECT_TRUE(m.dataProgSlide->isHidden());
        EXPECT_TRUE(m.measBtn->isEnabled());
        restart();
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
