// Downloads end in their table, tree and graphs; the same logs opened from
// raw image files in the offline data view show the same; a foreign file is
// refused with entry 169 and leaves what was loaded.
#include "dataviewfixture.h"
#include "expert/pdftext.h"
#include "logdata/nuevents.h"
#include "logdata/trees.h"
#include "reports/chartfiles.h"
#include "reports/eventfiles.h"
#include "reports/savecommon.h"

#include <QFile>
#include <QTest>

using namespace dvtest;

namespace {

class LoadedLogs : public DataViewFixture {
protected:
    // Every item of the tree, depth first, as "depth:text". A branch whose
    // lines come when it is opened is opened (and closed again) first.
    static QStringList treeTexts(QTreeWidget* t) {
        QStringList out;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* it, int depth) {
            out << QString::number(depth) + QLatin1Char(':') + it->text(0);
            if (it->childCount() == 0 && it->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator) {
                it->setExpanded(true);
                it->setExpanded(false);
            }
            for (int i = 0; i < it->childCount(); ++i) walk(it->child(i), depth + 1);
        };
        for (int i = 0; i < t->topLevelItemCount(); ++i) walk(t->topLevelItem(i), 0);
        return out;
    }
    // A raw data file as the program writes it: header lines, then the image.
    QString writeDat(const QString& name, const char* kind, const QByteArray& image) {
        QByteArray bytes = "12/14/2026 20:00:00\r\nID: SIMULATED \r\nFirmware Version: 1.KD1\r\n"
                           "Software Version: 4.4\r\nChip ID: 41.00.FF\r\nVoltage Rating: 120\r\n";
        bytes += QByteArray(kind) + "\r\n\r\n" + image + "\r\n";
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

std::tm localOf(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

} // namespace

TEST_F(LoadedLogs, EventLogRowsTreeAndTheSameFromItsFile) {
    unitsim::UnitState s = tqState();
    s.tsRecords = someEvents(40);
    startUnit(s);
    app::Main& m = openDataView();
    click(m.tsDataBtn);
    ASSERT_EQ(m.tsData.size(), core::ts::FieldCount);
    ASSERT_EQ(m.tsData[0].size(), 40);
    for (int i = 0; i < 40; ++i) {
        const unitsim::TsRecord& r = s.tsRecords[size_t(i)];
        const std::tm tm = localOf(r.utc);
        using namespace core::ts;
        EXPECT_EQ(m.tsData[Code][i], r.code) << i;
        EXPECT_EQ(m.tsData[Value][i], r.value) << i;
        EXPECT_EQ(m.tsData[Year][i], tm.tm_year % 100) << i;
        EXPECT_EQ(m.tsData[Month][i], tm.tm_mon + 1) << i;
        EXPECT_EQ(m.tsData[Day][i], tm.tm_mday) << i;
        EXPECT_EQ(m.tsData[Hour][i], tm.tm_hour) << i;
        EXPECT_EQ(m.tsData[Minute][i], tm.tm_min) << i;
        EXPECT_EQ(m.tsData[Second][i], tm.tm_sec) << i;
    }
    const QStringList tree = treeTexts(m.TreeView1);
    EXPECT_EQ(tree.filter(QRegularExpression(QStringLiteral("^3:"))).size(), 40);
    EXPECT_EQ(m.TreeView1->topLevelItemCount(), 2);  // 2023 and 2024
    EXPECT_EQ(m.TreeView1->topLevelItem(0)->text(0), QStringLiteral("2023"));
    EXPECT_TRUE(m.TreeView1->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(m.saveBtn->isHidden());
    const QByteArray image = m.unit.rawData;
    const core::DataTable rows = m.tsData;

    // Offline, the raw file of that image shows the same rows and tree.
    m.dataBtn->setValue(false);
    restart();
    noUnit();
    app::Main& off = openDataView();
    ui.openFileAnswers.push_back(writeDat(QStringLiteral("events.dat"), "Time Stamp", image));
    click(off.tsDataBtn);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
    EXPECT_EQ(off.tsData, rows);
    EXPECT_EQ(treeTexts(off.TreeView1), tree);
    EXPECT_EQ(off.unit.rawData, image);

    // A foreign file: entry 169, and the events loaded stay with their tree.
    QFile junk(folder + QStringLiteral("/junk.dat"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    ui.openFileAnswers.push_back(junk.fileName());
    click(off.tsDataBtn);
    EXPECT_EQ(ui.messages(), QStringList{entry(169)});
    EXPECT_EQ(off.tsData, rows);
    EXPECT_EQ(treeTexts(off.TreeView1), tree);
    EXPECT_FALSE(off.TreeView1->isHidden());
    EXPECT_TRUE(off.tsDataBtn->isEnabled());
}

TEST_F(LoadedLogs, HistoryRowsTreeGraphsAndItsFile) {
    unitsim::UnitState s = tqState();
    s.histRecords = someHistory(96);
    startUnit(s);
    app::Main& m = openDataView();
    click(m.histDataBtn);
    ASSERT_EQ(m.histData.size(), core::hist::FieldCount);
    ASSERT_EQ(m.histData[0].size(), 97);  // the records and the download-time row
    for (int i = 0; i < 96; ++i) {
        const unitsim::HistRecord& r = s.histRecords[size_t(i)];
        using namespace core::hist;
        EXPECT_EQ(m.histData[MaxVolts][i], r.maxVolts) << i;
        EXPECT_EQ(m.histData[MinVolts][i], r.minVolts) << i;
        EXPECT_NEAR(m.histData[MaxAmps][i], r.maxAmps, 0.004) << i;
        EXPECT_EQ(m.histData[Hour][i], localOf(r.startUtc).tm_hour) << i;
    }
    const QStringList tree = treeTexts(m.TreeView1);
    EXPECT_EQ(tree.filter(QRegularExpression(QStringLiteral("^3:"))).size(), 96);
    // Opened, every interval holds its own record's six values: the tree
    // reads as the whole node list does.
    const logdata::TreeNodes nodes = logdata::historyTree(m.histData);
    QStringList whole;
    QVector<int> depth(nodes.size(), 0);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent >= 0) depth[i] = depth[nodes[i].parent] + 1;
        whole << QString::number(depth[i]) + QLatin1Char(':') + nodes[i].text;
    }
    EXPECT_EQ(tree.filter(QRegularExpression(QStringLiteral("^4:"))).size(), 96 * 6);
    EXPECT_EQ(tree, whole);
    for (CWButton* b : {m.PavgHistBtn, m.VavgHistBtn, m.maxMinHistBtn}) EXPECT_FALSE(b->isHidden());
    m.maxMinHistBtn->setValue(true);
    EXPECT_EQ(m.CWGraph2->plots(7).pointCount(), 97);
    m.maxMinHistBtn->setValue(false);
    const QByteArray image = m.unit.rawData;
    const core::DataTable rows = m.histData;

    m.dataBtn->setValue(false);
    restart();
    noUnit();
    app::Main& off = openDataView();
    ui.openFileAnswers.push_back(writeDat(QStringLiteral("history.dat"), "History", image));
    click(off.histDataBtn);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
    EXPECT_EQ(off.histData, rows);
    EXPECT_EQ(treeTexts(off.TreeView1), tree);
    off.PavgHistBtn->setValue(true);
    EXPECT_EQ(off.CWGraph2->plots(3).pointCount(), 97);

    // A cancelled dialog changes nothing either.
    off.PavgHistBtn->setValue(false);
    click(off.histDataBtn);
    EXPECT_EQ(off.histData, rows);
    EXPECT_EQ(treeTexts(off.TreeView1), tree);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(LoadedLogs, ChartMemoryIsPlotted) {
    unitsim::UnitState s = tqState();
    s.chartLogging = 'Y';
    s.chartBlocks = someChart(2500);
    startUnit(s);
    app::Main& m = openDataView();
    click(m.cmDataBtn);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
    EXPECT_EQ(m.chartData.source, core::ChartSource::Unit);
    EXPECT_FALSE(m.chartData.openSample);
    ASSERT_EQ(m.chartData.samples(), 2500);
    EXPECT_NEAR(m.chartData.at(core::ChartData::Volts, 3), s.chartBlocks[0].samples[3].volts, 0.01);
    EXPECT_FALSE(m.CWGraph2->isHidden());
    EXPECT_EQ(m.CWGraph2->plots(1).pointCount(), 2500);
    EXPECT_TRUE(m.tsDataBtn->isHidden());
    EXPECT_FALSE(m.saveBtn->isHidden());
    const double first = m.chartData.at(0, 0), last = m.chartData.at(0, 2499);
    EXPECT_DOUBLE_EQ(m.CWGraph2->axes(1).minimum(), first);
    EXPECT_NEAR(m.CWGraph2->axes(1).maximum(), first + 1.25 * (last - first), 1e-9);
}

// The second family's events come from its memory image, newest first.
TEST_F(LoadedLogs, SecondFamilyEventsNewestFirst) {
    link::UnitState u;
    u.uvRecordCount = 2;
    u.ovRecordCount = 1;
    u.uvRecord = 104;
    u.ovRecord = 132;
    u.nuEventTable[0] = {1, QString(), 4, 0, 0, 0, 0, QStringLiteral("06/15/24 08:45:30")};
    u.nuEventTable[1] = {2, QString(), 8, 0, 0, 0, 0, QStringLiteral("06/16/24 09:00:00")};
    u.nuEventTable[2] = {3, QString(), 4, 0, 0, 0, 0, QStringLiteral("06/17/24 10:15:05")};
    const core::DataTable t = logdata::secondModelEvents(u);
    ASSERT_EQ(t.size(), core::ts::FieldCount);
    ASSERT_EQ(t[0].size(), 3);
    EXPECT_EQ(t[core::ts::Day], (QVector<double>{17, 16, 15}));
    EXPECT_EQ(t[core::ts::Code], (QVector<double>{4, 8, 4}));
    EXPECT_EQ(t[core::ts::Value], (QVector<double>{104, 132, 104}));
    EXPECT_EQ(t[core::ts::Second][0], 5);
    u.uvRecordCount = u.ovRecordCount = 0;
    EXPECT_TRUE(logdata::secondModelEvents(u).isEmpty());
}

// A table the program wrote with nothing in it (its header lines alone)
// opens in the offline view without a message, and the view says that it
// holds nothing: one line in the tree, nothing to save or analyse.
TEST_F(LoadedLogs, EmptyTablesOpenAndSayTheyHoldNothing) {
    noUnit();
    app::Main& m = openDataView();
    const core::Dictionary& d = core::dictionary();
    const reports::Identity id{QStringLiteral("SIMULATED "), QStringLiteral("1.KD1"), QStringLiteral("41.00.FF"), 120};
    const link::SystemTime at{.year = 2026, .month = 12, .day = 14, .hour = 20};
    const QStringList head = reports::fileHeader(id, at);
    struct Case {
        const char* name;
        CWButton* app::Main::*button;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"events.csv", &app::Main::tsDataBtn, reports::eventCsvFile(head, core::DataTable(core::ts::FieldCount), 0)},
        {"history.csv", &app::Main::histDataBtn, reports::histCsvFile(head, core::DataTable(core::hist::FieldCount), 0)},
        {"chart.csv", &app::Main::cmDataBtn,
         reports::chartCsvFile(core::ChartData(), reports::ChartLayout::FirstModel, d.text(155), id, at)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        ui.clear();
        ui.openFileAnswers.push_back(path);
        click(m.*c.button);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
        EXPECT_EQ(treeTexts(m.TreeView1), QStringList{QStringLiteral("0:") + logdata::DataView::nothingLoadedText()});
        EXPECT_FALSE(m.TreeView1->isHidden());
        EXPECT_TRUE(m.saveBtn->isHidden());
        EXPECT_TRUE(m.expertBtn->isHidden());
        EXPECT_TRUE(m.CWGraph2->isHidden());
        EXPECT_EQ(m.unit.userId, id.userId);
        EXPECT_EQ(m.tsData.isEmpty() || m.tsData[0].isEmpty(), true);
        EXPECT_TRUE(m.chartData.samples() == 0);
        EXPECT_TRUE((m.*c.button)->isEnabled());
    }
}

// An event log saved as a table and opened later without a unit keeps its
// unit's family, also when the user changed the second family's user ID in
// the settings view: the event report has that family's title, note and
// event kinds, the Expert Analysis its title, the window its caption.
TEST_F(LoadedLogs, AnEventTableOpensAsItsUnitsFamily) {
    testtables::copyReportFonts(folder);
    ui.desktop = folder;
    const core::Dictionary& d = core::dictionary();
    struct Case {
        const char* what;
        unitsim::Family family;
        QString userId;  // set in the settings view; empty: the unit's own
        const char* title;
        bool note;
    };
    const Case cases[] = {
        {"second family, user ID changed", unitsim::Family::NU, QStringLiteral(" Shop \u20ac7 "), "Vantrel ZQM ", true},
        {"second family, its own ID", unitsim::Family::NU, QString(), "Vantrel ZQM ", true},
        {"first family", unitsim::Family::TQ, QString(), "Tessora ZQM ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        unitsim::Config cfg = unitsim::makeConfig(c.family);
        if (c.family == unitsim::Family::TQ) cfg.state.tsRecords = someEvents(5);
        sim = std::make_unique<unitsim::Simulator>(cfg);
        ASSERT_TRUE(sim->start());
        setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
        app::Main& m = openDataView();
        ASSERT_TRUE(m.unit.connected);
        const int family = m.unit.deviceModel;
        const QString firmware = m.unit.firmwareVersion;
        EXPECT_EQ(firmware.size(), c.family == unitsim::Family::NU ? 4 : 5);
        click(m.tsDataBtn);
        ASSERT_EQ(m.tsData.size(), core::ts::FieldCount);
        ASSERT_GT(m.tsData[0].size(), 0);
        // The second family's user ID lives in the tool: the settings view
        // keeps what the user typed.
        if (!c.userId.isEmpty()) m.unit.userId = c.userId;
        const QString userId = m.unit.userId;
        const QString table = folder + QStringLiteral("/events.csv");
        QFile::remove(table);
        ui.saveFileAnswers.push_back(table);
        QTest::mouseClick(m.saveBtn, Qt::LeftButton);
        ASSERT_TRUE(QFile::exists(table)) << ui.messages().join(u'|').toStdString();
        m.dataBtn->setValue(false);

        restart();
        noUnit();
        app::Main& off = openDataView();
        ui.openFileAnswers.push_back(table);
        click(off.tsDataBtn);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
        EXPECT_EQ(off.unit.deviceModel, family);
        EXPECT_EQ(off.unit.userId, userId);
        EXPECT_EQ(off.unit.firmwareVersion, firmware);
        if (family == 1) EXPECT_TRUE(off.windowTitle().endsWith(userId)) << off.windowTitle().toStdString();

        const QString report = folder + QStringLiteral("/events.pdf");
        QFile::remove(report);
        ui.saveFileAnswers.push_back(report);
        QTest::mouseClick(off.saveBtn, Qt::LeftButton);
        const QString text = testtables::pdfText(report);
        EXPECT_TRUE(text.contains(QLatin1String(c.title) + d.text(53))) << text.toStdString();
        EXPECT_EQ(text.contains(d.text(214).left(40)), c.note);
        // Shut-downs and overloads are counted by the first family alone.
        for (int kind : {60, 63, 65}) EXPECT_EQ(text.contains(d.text(kind)), !c.note) << kind;

        const QString expert = folder + QStringLiteral("/expert.pdf");
        QFile::remove(expert);
        ui.saveFileAnswers.push_back(expert);
        QTest::mouseClick(off.expertBtn, Qt::LeftButton);
        const QString analysis = testtables::pdfText(expert);
        EXPECT_TRUE(analysis.contains(QLatin1String(c.title) + d.text(166))) << analysis.toStdString();
    }
}

// A user ID that holds a control character, set by other means (a first
// family's unit answers it; the second family's is the tool's own, kept from
// an earlier run's settings view), stays in the unit state as it came and
// is written with each control character shown as a blank: the title stays
// one line, and every file the window saves (tables, raw images, reports,
// the settings summary) states it on its one line. Every file the data view
// reads opens again, with the family it was saved from.
TEST_F(LoadedLogs, AnIdWithALineBreakIsSavedWithABlankAndEveryFileOpensAgain) {
    testtables::copyReportFonts(folder);
    ui.desktop = folder;
    const QString prefix = QStringLiteral("Zarn Brontil Diagnostic Tool:    ");
    struct Saved {
        QString name;
        CWButton* app::Main::*open;  // the data view's button that reads it; null: no reader
        int idLine;                  // the line that states the ID (from 0); -1: a PDF
    };
    struct Case {
        const char* what;
        unitsim::Family family;
        QString id;     // as the unit or the tool holds it
        QString shown;  // as files, reports and the title show it
    };
    const Case cases[] = {
        {"first family, from the unit", unitsim::Family::TQ, QStringLiteral("AB\nCD\t\x01     "),
         QStringLiteral("AB CD       ")},
        {"second family, the tool's own", unitsim::Family::NU, QStringLiteral("AB\nFirm"), QStringLiteral("AB Firm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool first = c.family == unitsim::Family::TQ;
        const QString shown = c.shown.left(10);
        restart();
        unitsim::Config cfg = unitsim::makeConfig(c.family);
        if (first) {
            cfg.state.userId = c.id.toStdString();
            cfg.state.tsRecords = someEvents(12);
            cfg.state.histRecords = someHistory(48);
            cfg.state.chartLogging = 'Y';
            cfg.state.chartBlocks = someChart(300);
        }
        sim = std::make_unique<unitsim::Simulator>(cfg);
        ASSERT_TRUE(sim->start());
        setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
        ASSERT_FALSE(start().has_value());
        app::Main& m = *win;
        if (!first) m.unit.userId = c.id;
        m.dataBtn->setValue(true);
        ASSERT_TRUE(m.unit.connected) << ui.messages().join(u'|').toStdString();
        EXPECT_EQ(m.unit.userId, first ? c.id.left(10) : c.id);  // kept as it came
        EXPECT_EQ(m.windowTitle(), prefix + shown);
        EXPECT_EQ(m.userIDtxt->text(), shown);

        std::vector<Saved> saved;
        const auto save = [&](const QString& name, CWButton* app::Main::*open, int idLine, bool raw = false,
                              CWButton* button = nullptr) {
            const QString path = folder + QLatin1Char('/') + name;
            QFile::remove(path);
            if (raw) QTest::mouseClick(m.saveBtn, Qt::RightButton);
            ui.saveFileAnswers.push_back(path);
            QTest::mouseClick(button ? button : m.saveBtn, Qt::LeftButton);
            if (raw) QTest::mouseClick(m.saveBtn, Qt::RightButton);
            EXPECT_TRUE(QFile::exists(path)) << name.toStdString() << ": " << ui.messages().join(u'|').toStdString();
            saved.push_back({name, open, idLine});
        };
        click(m.tsDataBtn);
        ASSERT_GT(m.tsData.size() ? m.tsData[0].size() : 0, 0);
        save(QStringLiteral("events.csv"), &app::Main::tsDataBtn, 1);
        save(QStringLiteral("events.pdf"), nullptr, -1);
        save(QStringLiteral("expert.pdf"), nullptr, -1, false, m.expertBtn);
        if (first) {
            save(QStringLiteral("events.dat"), &app::Main::tsDataBtn, 1, true);
            click(m.histDataBtn);
            ASSERT_GT(m.histData.size() ? m.histData[0].size() : 0, 1);
            save(QStringLiteral("history.csv"), &app::Main::histDataBtn, 1);
            save(QStringLiteral("history.dat"), &app::Main::histDataBtn, 1, true);
            click(m.cmDataBtn);
            ASSERT_GT(m.chartData.samples(), 0);
            save(QStringLiteral("memory.csv"), &app::Main::cmDataBtn, 1);
            save(QStringLiteral("memory.dat"), &app::Main::cmDataBtn, 1, true);
        }
        m.dataBtn->setValue(false);
        m.ChartBtn->setValue(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.chartData.samples() >= 1 || !m.chartMode; }, 60000));
        m.ChartBtn->setValue(false);
        save(QStringLiteral("chart.csv"), &app::Main::cmDataBtn, 1);
        m.setupBtn->setValue(true);
        ASSERT_TRUE(m.settingsMode);
        save(QStringLiteral("summary.txt"), nullptr, 2);
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
        EXPECT_EQ(m.windowTitle(), prefix + shown);

        const int family = m.unit.deviceModel;
        restart();
        noUnit();
        app::Main& off = openDataView();
        for (const Saved& f : saved) {
            SCOPED_TRACE(f.name.toStdString());
            const QString path = folder + QLatin1Char('/') + f.name;
            if (f.idLine < 0) {
                EXPECT_TRUE(testtables::pdfText(path).contains(QStringLiteral("ID: ") + shown.trimmed()));
                continue;
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            ASSERT_GT(lines.size(), f.idLine + 1);
            EXPECT_EQ(lines[f.idLine], "ID: " + shown.toLatin1() + "\r");
            if (!f.open) continue;
            ui.clear();
            ui.openFileAnswers.push_back(path);
            click(off.*f.open);
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
            EXPECT_EQ(off.unit.userId, shown);
            EXPECT_EQ(off.unit.deviceModel, family);
            EXPECT_FALSE(off.windowTitle().contains(u'\n'));
        }
    }
}
