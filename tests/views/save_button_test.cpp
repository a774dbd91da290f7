// The Save button on the window: the Raw toggle on a right-button release,
// the save on the release of an ordinary press, and the writer the dispatch
// picks from what the window shows, with the window's data (the scope's
// frame saved while the loop holds, against the simulated unit).
#include "common/entry.h"
#include "common/writelimit.h"
#include "app/appfixture.h"

#include "app/savebutton.h"
#include "reports/chartfiles.h"
#include "reports/scopefiles.h"
#include "reports/settingssummary.h"
#include "tools/unitsim/unitsim.h"
#include "views/scope.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

using apptest::AppFixture;

namespace {

using testfix::entry;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class SaveButton : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ui.desktop = folder;
        ASSERT_FALSE(start().has_value());
        win->unit.userId = QStringLiteral("BENCH 7   ");
        win->unit.firmwareVersion = QStringLiteral("1.KD1");
        win->unit.chipId = QStringLiteral("0A.41.FF");
        win->unit.voltageRating = 120;
    }
    void TearDown() override {
        if (win) win->shutDown();
        win.reset();
        if (sim) sim->stop();
        unsetenv("ZBDT_COM1");
        AppFixture::TearDown();
    }
    QString file(const char* name) const { return QDir(folder).filePath(QLatin1String(name)); }
    void click(Qt::MouseButton b) { QTest::mouseClick(win->saveBtn, b); }

    std::unique_ptr<unitsim::Simulator> sim;
};

} // namespace

TEST_F(SaveButton, RightReleaseTogglesRawMode) {
    app::Main& m = *win;
    m.saveBtn->show();
    EXPECT_FALSE(app::rawSaveMode(m));
    EXPECT_TRUE(m.saveBtn->imageVisible());
    EXPECT_TRUE(m.saveBtn->offText().isEmpty());

    click(Qt::RightButton);
    EXPECT_TRUE(app::rawSaveMode(m));
    EXPECT_EQ(m.saveBtn->onText(), QStringLiteral("Raw"));
    EXPECT_FALSE(m.saveBtn->imageVisible());
    click(Qt::MiddleButton);   // other buttons do nothing
    EXPECT_TRUE(app::rawSaveMode(m));
    click(Qt::RightButton);
    EXPECT_FALSE(app::rawSaveMode(m));
    EXPECT_TRUE(m.saveBtn->imageVisible());
    EXPECT_TRUE(m.saveBtn->onText().isEmpty());
    // No view with data: nothing was saved or asked.
    EXPECT_TRUE(ui.calls.isEmpty());
}

TEST_F(SaveButton, SettingsViewSavesTheSummaryOnRelease) {
    app::Main& m = *win;
    m.settingsMode = true;
    m.saveBtn->show();
    m.unit.ovCutoff = 140;
    // Set as a read from the unit does: with the controls disabled, so the
    // settings view's own handlers stay quiet.
    for (QWidget* w : {static_cast<QWidget*>(m.OLreNumEdit), static_cast<QWidget*>(m.enableGndBtn)})
        w->setEnabled(false);
    m.OLreNumEdit->setValue(18);
    m.enableGndBtn->setValue(true);
    m.OLreNumEdit->setEnabled(true);
    m.enableGndBtn->setEnabled(true);
    click(Qt::RightButton);   // Raw mode is ignored by the summary
    ui.saveFileAnswers.push_back(file("summary.txt"));

    // The press alone does nothing.
    QTest::mousePress(m.saveBtn, Qt::LeftButton);
    EXPECT_TRUE(ui.calls.isEmpty());
    m.uiInterrupted = false;
    QTest::mouseRelease(m.saveBtn, Qt::LeftButton);
    ASSERT_EQ(ui.callsOf(platform::ScriptedUi::Kind::SaveFile).size(), 1);
    EXPECT_TRUE(m.uiInterrupted);
    const QStringList lines = reports::settingsSummaryLines(app::settingsSummaryOf(m), reports::localNow());
    const QList<QByteArray> got = readAll(file("summary.txt")).split('\n');
    ASSERT_EQ(got.size(), 20);
    EXPECT_EQ(got[13], (lines[13] + QStringLiteral("\r")).toLatin1());
    EXPECT_TRUE(got[13].endsWith("18A\r"));
    EXPECT_EQ(got[16], (entry(165) + QStringLiteral(": True\r")).toLatin1());
    EXPECT_TRUE(ui.callsOf(platform::ScriptedUi::Kind::SaveFile)[0].extra.endsWith(QStringLiteral(".txt")));
    EXPECT_TRUE(QFileInfo(ui.callsOf(platform::ScriptedUi::Kind::SaveFile)[0].extra).fileName().startsWith(
        QStringLiteral("BENCH 7 ") + entry(156) + QLatin1Char(' ')));
}

TEST_F(SaveButton, ChartViewWritesTheSamplesButNotTheOpenOne) {
    app::Main& m = *win;
    m.vlnChartBtn->show();
    m.saveBtn->show();
    m.chartData.table = core::DataTable(core::ChartData::FieldCount, QVector<double>(4, 1.0));
    m.chartData.openSample = true;
    m.chartData.source = core::ChartSource::Live;
    ui.saveFileAnswers.push_back(file("chart.csv"));
    click(Qt::LeftButton);
    const QList<QByteArray> lines = readAll(file("chart.csv")).split('\n');
    EXPECT_EQ(lines.size(), 8 + 3 + 1);

    // Samples read from the unit's chart memory go to its own writer.
    m.chartData.openSample = false;
    m.chartData.source = core::ChartSource::Unit;
    ui.saveFileAnswers.push_back(file("memory.csv"));
    click(Qt::LeftButton);
    EXPECT_EQ(readAll(file("memory.csv")).split('\n').size(), 8 + 4 + 1);
    EXPECT_TRUE(QFileInfo(ui.callsOf(platform::ScriptedUi::Kind::SaveFile)[1].extra).fileName().startsWith(
        entry(155) + QLatin1Char(' ')));
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(SaveButton, LoggedDataGoToTheirWriters) {
    app::Main& m = *win;
    QStringList called;
    m.hooks.saveEventReport = [&](bool raw) { called << QStringLiteral("event %1").arg(raw); };
    m.hooks.saveHistData = [&](bool raw) { called << QStringLiteral("history %1").arg(raw); };
    m.histDataBtn->show();
    m.tsDataBtn->show();
    m.unit.rawData = QByteArray(8196, 'x');
    click(Qt::LeftButton);
    m.unit.rawData = QByteArray(110599, 'x');
    click(Qt::RightButton);
    click(Qt::LeftButton);
    m.unit.rawData = QByteArray(50000, 'x');
    click(Qt::LeftButton);
    EXPECT_EQ(called, (QStringList{"event 0", "history 1"}));
}

TEST_F(SaveButton, ScopeSavesTheHeldFrameWithItsOwnModeAndTimeBase) {
    unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
    sim = std::make_unique<unitsim::Simulator>(cfg);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
    app::Main& m = *win;
    int frames = 0, held = 0;
    QObject::connect(&m.scope(), &views::ScopeView::frameDone, [&](bool ok) {
        if (!ok || ++frames != 2) return;
        // The user asks for both channels and a longer time base, then holds:
        // the requests take effect after this frame, which stays on screen.
        m.CH2togBtn->setValue(true);
        m.XoutBtn->setValue(true);
        m.XoutBtn->setValue(false);
        m.holdBtn->setValue(true);
    });
    QObject::connect(&m.scope(), &views::ScopeView::heldPass, [&] {
        if (++held != 1) return;
        EXPECT_EQ(m.scopeModeCode, 3);
        EXPECT_EQ(m.timeBase, 2);
        EXPECT_FALSE(m.saveBtn->isHidden());
        ui.saveFileAnswers.push_back(file("scope.csv"));
        click(Qt::LeftButton);
        click(Qt::RightButton);
        ui.saveFileAnswers.push_back(file("scope.dat"));
        click(Qt::LeftButton);
        QTimer::singleShot(0, &m, [&] { m.ScopeBtn->setValue(false); });
    });
    m.ScopeBtn->setValue(true);
    ASSERT_EQ(held, 1) << ui.messages().join(QStringLiteral(" | ")).toStdString();

    const QList<QByteArray> table = readAll(file("scope.csv")).split('\n');
    ASSERT_EQ(table.size(), 8 + 256 + 1);
    EXPECT_TRUE(table[8 + 255].startsWith("0.0634328358208955,"));   // 255 / 4020: mode 1's step
    const QByteArray raw = readAll(file("scope.dat"));
    EXPECT_TRUE(raw.contains("\r\nScope\r\nMode: 1\r\nX Scale: 1\r\nCH1 Scale: 100\r\nCH2 Scale: 4\r\n"));
    EXPECT_TRUE(raw.endsWith(m.unit.rawData + "\r\n"));
    EXPECT_EQ(m.unit.rawData.size(), 258);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QStringLiteral(" | ")).toStdString();
}

// The data view's event log saves as a table or a report by the extension
// chosen, and its history as a table; a tree without nodes saves no rows.
TEST_F(SaveButton, LoggedDataSavesTheTableOrTheReportByExtension) {
    app::Main& m = *win;
    m.dataMode = true;
    m.saveBtn->show();
    m.tsDataBtn->show();
    m.histDataBtn->show();
    m.tsData = core::DataTable(core::ts::FieldCount);
    const double rows[2][8] = {{24, 15, 3, 10, 5, 7, 8, 140}, {24, 16, 3, 11, 0, 0, 1, 0}};
    for (const auto& r : rows)
        for (int f = 0; f < core::ts::FieldCount; ++f) m.tsData[f].push_back(r[f]);
    m.unit.rawData = QByteArray(8196, '\xff');
    new QTreeWidgetItem(m.TreeView1, QStringList{QStringLiteral("2024")});
    // The report reads its metrics and title picture from the program's Fonts.
    const QDir fonts(QStringLiteral(ZB_BIN_DIR) + QStringLiteral("/Fonts"));
    for (const QString& f : fonts.entryList(QDir::Files))
        QFile::copy(fonts.filePath(f), folder + QStringLiteral("/Fonts/") + f);

    ui.saveFileAnswers.push_back(file("events.CSV"));
    click(Qt::LeftButton);
    const QByteArray csv = readAll(file("events.CSV"));
    EXPECT_TRUE(csv.contains(entry(145).toLatin1() + "\r\n")) << csv.constData();
    EXPECT_TRUE(csv.contains("03/15/24,10:05:07,")) << csv.constData();
    EXPECT_TRUE(csv.endsWith(",\r\n")) << csv.constData();   // the outage has no value

    ui.saveFileAnswers.push_back(file("events.pdf"));
    click(Qt::LeftButton);
    EXPECT_TRUE(readAll(file("events.pdf")).startsWith("%PDF-1.3")) << ui.messages().join(u'|').toStdString();

    m.TreeView1->clear();
    ui.saveFileAnswers.push_back(file("none.csv"));
    click(Qt::LeftButton);
    EXPECT_FALSE(readAll(file("none.csv")).contains("03/15/24"));
}

// A disk that fills part-way while the data view's event log is saved over
// an existing file: the table and the report each leave that file byte for
// byte, show entry 47 once, and leave no temporary file.
TEST_F(SaveButton, AFullDiskKeepsTheExistingFileAndSaysSo) {
    app::Main& m = *win;
    m.dataMode = true;
    m.saveBtn->show();
    m.tsDataBtn->show();
    m.histDataBtn->show();
    m.tsData = core::DataTable(core::ts::FieldCount);
    const double rows[2][8] = {{24, 15, 3, 10, 5, 7, 8, 140}, {24, 16, 3, 11, 0, 0, 1, 0}};
    for (const auto& r : rows)
        for (int f = 0; f < core::ts::FieldCount; ++f) m.tsData[f].push_back(r[f]);
    m.unit.rawData = QByteArray(8196, '\xff');
    new QTreeWidgetItem(m.TreeView1, QStringList{QStringLiteral("2024")});
    const QDir fonts(QStringLiteral(ZB_BIN_DIR) + QStringLiteral("/Fonts"));
    for (const QString& f : fonts.entryList(QDir::Files))
        QFile::copy(fonts.filePath(f), folder + QStringLiteral("/Fonts/") + f);

    const QByteArray old = "03/07/2024 09:05:41\r\nold contents\r\n";
    for (const char* name : {"events.csv", "events.pdf"}) {
        SCOPED_TRACE(name);
        ui.clear();
        {
            QFile f(file(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        ui.saveFileAnswers.push_back(file(name));
        ui.okCancelAnswers.push_back(true);
        {
            testfix::WriteLimit full(100);
            ASSERT_TRUE(full.active());
            click(Qt::LeftButton);
        }
        EXPECT_EQ(ui.callsOf(platform::ScriptedUi::Kind::OkCancel).size(), 1);  // the overwrite prompt
        EXPECT_EQ(ui.messages(), QStringList{entry(47)});
        EXPECT_EQ(readAll(file(name)), old);
    }
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}
