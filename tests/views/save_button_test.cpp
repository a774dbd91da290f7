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
#include <chrono>
#include <cstdlib>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/atomicfile.h"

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

    // The data view of the first family with two events loaded and shown,
    // and the report's metrics and title pictures in the program's Fonts.
    void loadEvents() {
        app::Main& m = *win;
        m.dataMode = true;
        m.saveBtn->show();
        m.expertBtn->show();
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
    }
    // Writes a report as the user does: the event report by a release of
    // Save, the Expert Analysis report by a release of its button; the file
    // chosen in the save dialog is `path`.
    void writeReport(bool expert, const QString& path) {
        QFile::remove(path);
        ui.saveFileAnswers.push_back(path);
        QTest::mouseClick(expert ? win->expertBtn : win->saveBtn, Qt::LeftButton);
    }

    std::unique_ptr<unitsim::Simulator> sim;
};

// The Save button's look each time it is painted.
struct ButtonLook {
    QString offText, onText;
    bool pictures;
    double points;
    bool operator==(const ButtonLook&) const = default;
};

class LookRecorder : public QObject {
public:
    explicit LookRecorder(CWButton* b) : b_(b) { b->installEventFilter(this); }
    QList<ButtonLook> painted;
    static ButtonLook of(const CWButton* b) {
        return {b->offText(), b->onText(), b->imageVisible(), b->font().pointSizeF()};
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted.append(of(b_));
        return false;
    }

private:
    CWButton* b_;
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
    loadEvents();
    app::Main& m = *win;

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

// While either PDF report is written the Save button shows the progress text
// in both texts with no pictures, painted at once, at 12 points, or 8 when
// the text is longer than 7 characters; afterwards it has its normal look
// (both pictures, no texts, 16 points), whatever it showed before, Raw mode
// included (the Expert report ignores Raw mode).
TEST_F(SaveButton, ReportsShowTheirProgressOnTheButtonThenItsNormalLook) {
    loadEvents();
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    const core::Dictionary english = core::dictionary();
    const struct {
        const char* progress;
        double points;
        bool expert, rawBefore;
    } cases[] = {
        {nullptr, 12, false, false},   // the dictionary's own text ("Saving")
        {nullptr, 12, true, true},
        {"1234567", 12, false, false},
        {"12345678", 8, true, false},
        {"Writing the report", 8, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expert ? "expert " : "event ") + (c.progress ? c.progress : "EN"));
        QStringList entries = english.entries();
        if (c.progress) entries[50] = QString::fromLatin1(c.progress);
        core::setDictionary(core::Dictionary(entries));
        if (c.rawBefore != app::rawSaveMode(*win)) click(Qt::RightButton);
        const QString text = entries[50];

        LookRecorder looks(win->saveBtn);
        writeReport(c.expert, file("report.pdf"));
        EXPECT_TRUE(readAll(file("report.pdf")).startsWith("%PDF-1.3")) << ui.messages().join(u'|').toStdString();
        EXPECT_TRUE(looks.painted.contains((ButtonLook{text, text, false, c.points})))
            << looks.painted.size() << " paints";
        EXPECT_EQ(LookRecorder::of(win->saveBtn), (ButtonLook{QString(), QString(), true, 16}));
        EXPECT_FALSE(app::rawSaveMode(*win));
    }
    core::setDictionary(english);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
}

// A report that cannot be shown tells the user where it was written: when
// no viewer could be started, a message names the file; when the viewer
// starts, nothing more is said.
TEST_F(SaveButton, AReportThatCannotBeShownSaysWhereItWasWritten) {
    loadEvents();
    for (const bool expert : {false, true})
        for (const bool viewer : {true, false}) {
            SCOPED_TRACE(std::string(expert ? "expert" : "event") + (viewer ? " shown" : " no viewer"));
            ui.clear();
            ui.viewerResult = viewer;
            const QString path = file(expert ? "expert.pdf" : "events.pdf");
            writeReport(expert, path);
            ASSERT_EQ(ui.callsOf(platform::ScriptedUi::Kind::Viewer).size(), 1);
            EXPECT_EQ(ui.callsOf(platform::ScriptedUi::Kind::Viewer)[0].text, path);
            if (viewer) {
                EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
            } else {
                ASSERT_EQ(ui.messages().size(), 1);
                EXPECT_TRUE(ui.messages()[0].contains(QDir::toNativeSeparators(path))) << ui.messages()[0].toStdString();
            }
        }
}

// A disk that fills part-way while the data view's event log is saved over
// an existing file: the table and the report each leave that file byte for
// byte, show entry 47 once, and leave no temporary file.
TEST_F(SaveButton, AFullDiskKeepsTheExistingFileAndSaysSo) {
    loadEvents();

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
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_TRUE(ui.messages()[0].startsWith(entry(47) + QStringLiteral("\n\n"))) << ui.messages()[0];
        EXPECT_TRUE(ui.messages()[0].contains(file(name) + QStringLiteral(": File too large"))) << ui.messages()[0];
        EXPECT_EQ(readAll(file(name)), old);
    }
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

// Every save that fails says why and where: after entry 47, what failed, the
// path as chosen and the system's reason, for the table and for the report.
TEST_F(SaveButton, AFailedSaveSaysWhyAndWhere) {
    loadEvents();
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo.csv")).constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fifo.pdf")).constData(), 0644), 0);
    QFile plain(file("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString gone = file("gone");
    ASSERT_TRUE(QFile::link(gone + QStringLiteral("/events.csv"), file("dangling.csv")));
    ASSERT_TRUE(QFile::link(gone + QStringLiteral("/events.pdf"), file("dangling.pdf")));
    // A link standing where the lock file belongs.
    for (const char* ext : {".csv", ".pdf"}) {
        const QString locked = file("locked") + QLatin1String(ext);
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(gone, file(".locked") + QLatin1String(ext) + QStringLiteral(".lock")));
    }
    const struct { const char* name; const char* reason; } cases[] = {
        {"fifo", "it is not a regular file"},
        {"/dev/null", "it is not a regular file"},
        {"plain.txt/events", "Not a directory"},      // a folder that cannot be written, even by root
        {"dangling", "No such file or directory"},     // a link into a folder that is gone
        {"locked", "its lock file %1.lock is a symbolic link"},
    };
    for (const auto& c : cases)
        for (const char* ext : {".csv", ".pdf"}) {
            const QString name = QLatin1String(c.name) + QLatin1String(ext);
            const QString path = name.startsWith(QLatin1Char('/')) ? QStringLiteral("/dev/null") : file(name.toUtf8().constData());
            SCOPED_TRACE(path.toStdString());
            ui.clear();
            ui.saveFileAnswers.push_back(path);
            ui.okCancelAnswers.push_back(true);
            click(Qt::LeftButton);
            ASSERT_EQ(ui.messages().size(), 1);
            const QString shown = ui.messages()[0];
            EXPECT_TRUE(shown.startsWith(entry(47) + QStringLiteral("\n\n"))) << shown;
            EXPECT_TRUE(shown.contains(path)) << shown;
            QString reason = QLatin1String(c.reason);
            if (reason.contains(QLatin1String("%1"))) reason = reason.arg(file(".") + name);
            EXPECT_TRUE(shown.contains(reason)) << shown;
            ui.okCancelAnswers.clear();
        }
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

// A save of a file another writer holds (an export appending to it, here
// played by this process) waits its turn, then replaces what that writer
// left; one held for longer than the wait is refused, the file as it was,
// with one message that says the file is being written by its holder and to
// try again, without entry 47's advice on folders and disks (the table and
// the report alike).
TEST_F(SaveButton, ASaveTakesTurnsWithAnotherWriterOfTheFile) {
    loadEvents();
    const QString path = file("events.csv");
    ui.saveFileAnswers.push_back(file("alone.csv"));
    click(Qt::LeftButton);
    const QByteArray alone = readAll(file("alone.csv"));
    ASSERT_TRUE(alone.contains("03/15/24,10:05:07,")) << alone.constData();
    const auto body = [](const QByteArray& b) { return b.mid(b.indexOf('\n')); };  // past the time it was written

    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    ui.clear();
    std::promise<void> holding;
    std::thread other([&] {
        core::AtomicFile held;
        if (!held.open(path)) return holding.set_value();
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        held.write("other\r\n");
        held.commit();
    });
    holding.get_future().wait();
    ui.saveFileAnswers.push_back(path);
    ui.okCancelAnswers.push_back(true);
    click(Qt::LeftButton);
    other.join();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
    EXPECT_EQ(body(readAll(path)), body(alone));

    const int wait = core::AtomicFile::lockWaitMs;
    core::AtomicFile::lockWaitMs = 300;
    for (const QString& held : {path, file("events.pdf")}) {
        SCOPED_TRACE(held.toStdString());
        const QByteArray before = readAll(held);
        core::AtomicFile holder;
        ASSERT_TRUE(holder.open(held));
        ui.clear();
        ui.saveFileAnswers.push_back(held);
        ui.okCancelAnswers.push_back(true);
        click(Qt::LeftButton);
        holder.discard();
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0], QStringLiteral("The file was not saved: %1 is being written by %2 (process %3). "
                                                   "Try again once it has finished.")
                                        .arg(held, QLatin1String(program_invocation_short_name))
                                        .arg(::getpid()));
        EXPECT_EQ(readAll(held), before);
    }
    core::AtomicFile::lockWaitMs = wait;
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".*.lock"), QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}
