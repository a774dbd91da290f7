// The line gone (the cable pulled, the unit switched off) during the data
// view's exchanges, and the window closed during a download. Through the
// window and the simulated unit, which closes its side of the line.
#include "dataviewfixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <ctime>

using namespace dvtest;

namespace {

enum class Kind { Events, History, ChartMemory, MemoryImage, EraseEvents, EraseHistory, EraseImage };

struct KindInfo {
    const char* name;
    unitsim::Family family;
    const char* command;               // what the unit is asked for
    CWButton* app::Main::*button;      // the request or erase button
    int restEntry;                     // the request button's rest caption (0: an erase)
    int drainLimitMs;                  // the bound of the drain after a stop
};

KindInfo info(Kind k) {
    using F = unitsim::Family;
    switch (k) {
    case Kind::Events: return {"event log", F::TQ, "gE", &app::Main::tsDataBtn, 36, 10000};
    case Kind::History: return {"history", F::TQ, "gD", &app::Main::histDataBtn, 37, 60000};
    case Kind::ChartMemory: return {"chart memory", F::TQ, "g`", &app::Main::cmDataBtn, 38, 10000};
    case Kind::MemoryImage: return {"memory image", F::NU, "+", &app::Main::tsDataBtn, 36, 2000};
    case Kind::EraseEvents: return {"event log erase", F::TQ, "s>", &app::Main::clrTsDataBtn, 0, 0};
    case Kind::EraseHistory: return {"history erase", F::TQ, "s@", &app::Main::clrHistDataBtn, 0, 0};
    case Kind::EraseImage: return {"event erase, second family", F::NU, "z", &app::Main::clrTsDataBtn, 0, 0};
    }
    return {};
}

class LineLoss : public DataViewFixture {
protected:
    // A unit of the family with full logs (its line paced at its rate when
    // asked), and the window on it with the data view open.
    app::Main& openOn(unitsim::Family family, bool paced = false) {
        unitsim::Config cfg = unitsim::makeConfig(family);
        unitsim::fillLogs(cfg.state, unitsim::LogPreset::Full, std::time(nullptr));
        cfg.shaping.pace = paced;
        sim = std::make_unique<unitsim::Simulator>(cfg);
        std::string error;
        EXPECT_TRUE(sim->start(&error)) << error;
        setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
        return openDataView();
    }
    size_t countOf(const std::string& command) const {
        size_t n = 0;
        for (const auto& c : sim->commands()) n += c.command == command;
        return n;
    }
    QString hungUp() const {
        return QString::fromStdString(sim->slavePath()) +
               QStringLiteral(" hung up: the cable was pulled or the unit lost power.");
    }
    QString said() const { return ui.messages().join(QStringLiteral(" | ")); }
};

// A user's hand during a request: a timer served by the request's own
// waits (as a click or a pulled cable lands), acting on what it sees.
class Hand {
public:
    explicit Hand(std::function<void()> look) : look_(std::move(look)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look_(); });
        timer_.start();
    }

private:
    QTimer timer_;
    std::function<void()> look_;
};

} // namespace

// Wherever the line goes, whatever the view was doing, the loss is said
// once: the communication error naming the device (no download's own
// failure message before it), the link closed, the view buttons up and
// the data view's controls at rest. Each download kind loses the line when
// it is asked (the line already gone), in the middle of the image, and
// while the rest of a stopped download is drained; each erase when it is
// asked.
TEST_F(LineLoss, IsSaidOnceNamingTheDevice) {
    enum class When { AtTheCommand, MidImage, InTheDrain };
    struct Case {
        Kind kind;
        When when;
    };
    const Case cases[] = {
        {Kind::Events, When::AtTheCommand},      {Kind::Events, When::MidImage},
        {Kind::Events, When::InTheDrain},        {Kind::History, When::AtTheCommand},
        {Kind::History, When::MidImage},         {Kind::History, When::InTheDrain},
        {Kind::ChartMemory, When::AtTheCommand}, {Kind::ChartMemory, When::MidImage},
        {Kind::ChartMemory, When::InTheDrain},   {Kind::MemoryImage, When::AtTheCommand},
        {Kind::MemoryImage, When::MidImage},     {Kind::MemoryImage, When::InTheDrain},
        {Kind::EraseEvents, When::AtTheCommand}, {Kind::EraseEvents, When::MidImage},
        {Kind::EraseHistory, When::AtTheCommand}, {Kind::EraseHistory, When::MidImage},
        {Kind::EraseImage, When::AtTheCommand},
    };
    for (const Case& c : cases) {
        const KindInfo k = info(c.kind);
        const char* whenName[] = {"the line gone when asked", "hung up mid-reply", "hung up in the drain"};
        SCOPED_TRACE(std::string(k.name) + ", " + whenName[int(c.when)]);
        app::Main& m = openOn(k.family);
        ASSERT_TRUE(m.unit.connected);
        CWButton* const button = m.*k.button;
        ASSERT_FALSE(button->isHidden());
        ui.defaultYesNo = true;  // "Clear?"

        bool stopped = false, pulled = false;
        std::unique_ptr<Hand> hand;
        switch (c.when) {
        case When::AtTheCommand: sim->stop(); break;
        case When::MidImage: sim->setFault({unitsim::FaultKind::HangUp, k.command}); break;
        case When::InTheDrain:
            // The unit stops halfway and stays connected: the busy button
            // stops the download, and the cable is pulled while the rest
            // of the reply is awaited.
            sim->setFault({unitsim::FaultKind::DropLine, k.command});
            hand = std::make_unique<Hand>([&] {
                if (!stopped && view().transferButton() == button && countOf(k.command) > 0) {
                    stopped = true;
                    click(button);
                } else if (stopped && !pulled && button->text() == logdata::DataView::stoppingCaption()) {
                    pulled = true;
                    sim->stop();
                }
            });
            break;
        }
        click(button);  // returns when the request or the erase has ended
        hand.reset();
        QCoreApplication::processEvents();
        if (c.when == When::InTheDrain) {
            EXPECT_TRUE(stopped);
            EXPECT_TRUE(pulled);
        }

        const QStringList shown = ui.messages();
        EXPECT_EQ(shown.size(), 1) << said().toStdString();
        const QString error = shown.value(shown.size() - 1);
        EXPECT_TRUE(error.startsWith(entry(46) + QStringLiteral("\n\nCOM Error: "))) << error;
        EXPECT_TRUE(error.endsWith(hungUp())) << error;
        EXPECT_FALSE(link::commIsOpen(1));
        EXPECT_FALSE(m.unit.connected);
        EXPECT_FALSE(m.dataMode);
        EXPECT_FALSE(m.link.Timer1.isActive());
        EXPECT_EQ(view().transferButton(), nullptr);
        for (CWButton* b : {m.measBtn, m.ScopeBtn, m.ChartBtn, m.outletsBtn, m.dataBtn, m.setupBtn}) {
            EXPECT_FALSE(b->value()) << b->objectName().toStdString();
            EXPECT_TRUE(b->isEnabled() || b->isHidden()) << b->objectName().toStdString();
        }
        EXPECT_TRUE(m.dataProgSlide->isHidden());
        if (k.restEntry) EXPECT_EQ(button->text(), entry(k.restEntry));
        restart();
    }
}

// Closing the window during a download stops it as its busy button does:
// the button says "Stopping..." while the rest of the reply is drained,
// nothing is loaded or said, and the window closes once the line is quiet,
// within the drain's bound (not once the whole log has come: a full chart
// memory is some 35 s of the line).
TEST_F(LineLoss, ClosingDuringADownloadStopsItAndClosesOnceTheLineIsQuiet) {
    for (Kind kind : {Kind::Events, Kind::History, Kind::ChartMemory, Kind::MemoryImage}) {
        const KindInfo k = info(kind);
        SCOPED_TRACE(k.name);
        app::Main& m = openOn(k.family, true);
        CWButton* const button = m.*k.button;
        QElapsedTimer sinceClose;
        QStringList whileClosing;  // the busy button's caption while the close waits
        Hand hand([&] {
            if (!sinceClose.isValid()) {
                // The download in full flow (for the second family: asked).
                const bool flowing = kind == Kind::MemoryImage ? countOf(k.command) > 0
                                                               : m.dataProgSlide->value() > 0;
                if (view().transferButton() == button && flowing) {
                    sinceClose.start();
                    m.close();
                }
            } else if (!m.link.shuttingDown && !whileClosing.contains(button->text())) {
                whileClosing << button->text();
            }
        });
        click(button);  // returns when the request has ended and the window has closed
        const qint64 closing = sinceClose.elapsed();

        ASSERT_TRUE(sinceClose.isValid());
        EXPECT_TRUE(m.link.shuttingDown);
        EXPECT_FALSE(link::commIsOpen(1));
        EXPECT_TRUE(ui.messages().isEmpty()) << said().toStdString();
        EXPECT_TRUE(m.unit.rawData.isEmpty()) << m.unit.rawData.size();
        EXPECT_TRUE(whileClosing.contains(logdata::DataView::stoppingCaption()))
            << whileClosing.join(QStringLiteral(", ")).toStdString();
        EXPECT_LT(closing, qint64(k.drainLimitMs * link::ReplyWatchdog::stretch()));
        restart();
    }
}

// The second family's erase has no reply: a line that hangs up right after
// its "z" (50 ms after it, the unit's own hang-up; 180 ms after it, a hand
// pulling the cable) is still said once, naming the device, with the erase
// button up (the question took its release), the view buttons up and the
// link closed. A pull that comes
// after the erase has ended is said by the next view button pressed, not
// taken for a silent close.
TEST_F(LineLoss, APullRightAfterTheSecondFamilysEraseIsSaid) {
    using Clock = std::chrono::steady_clock;
    enum class Pull { UnitHangsUp, HandPulls, AfterTheErase };
    for (Pull pull : {Pull::UnitHangsUp, Pull::HandPulls, Pull::AfterTheErase}) {
        const char* names[] = {"the unit hangs up 50 ms after z", "pulled 180 ms after z", "pulled after the erase"};
        SCOPED_TRACE(names[int(pull)]);
        app::Main& m = openOn(unitsim::Family::NU, true);
        ASSERT_TRUE(m.unit.connected);
        ui.defaultYesNo = true;  // "Clear?"
        std::unique_ptr<Hand> hand;
        Clock::time_point erased{};
        bool pulled = false;
        if (pull == Pull::UnitHangsUp) sim->setFault({unitsim::FaultKind::HangUp, "z"});
        if (pull == Pull::HandPulls) {
            hand = std::make_unique<Hand>([&] {
                if (erased == Clock::time_point{} && countOf("z") > 0) erased = Clock::now();
                if (!pulled && erased != Clock::time_point{} && Clock::now() - erased >= std::chrono::milliseconds(180)) {
                    pulled = true;
                    sim->stop();
                }
            });
        }
        // The press alone: the question "Clear?" takes its release, as it
        // does under a real mouse. Returns when the erase has ended.
        m.clrTsDataBtn->setValue(true);
        hand.reset();
        if (pull == Pull::HandPulls) EXPECT_TRUE(pulled);
        if (pull == Pull::AfterTheErase) {
            EXPECT_TRUE(ui.messages().isEmpty()) << said().toStdString();
            EXPECT_TRUE(m.unit.connected);
            EXPECT_FALSE(m.clrTsDataBtn->value());
            EXPECT_TRUE(m.clrTsDataBtn->isEnabled());
            ASSERT_TRUE(sim->waitForCommands(sim->commands().size() + (countOf("z") ? 0 : 1), 5000));
            EXPECT_EQ(countOf("z"), 1u);
            sim->stop();
            m.measBtn->setValue(true);
        }
        QCoreApplication::processEvents();

        const QStringList shown = ui.messages();
        ASSERT_EQ(shown.size(), 1) << said().toStdString();
        EXPECT_TRUE(shown[0].startsWith(entry(46) + QStringLiteral("\n\nCOM Error: "))) << shown[0];
        EXPECT_TRUE(shown[0].endsWith(hungUp())) << shown[0];
        EXPECT_FALSE(link::commIsOpen(1));
        EXPECT_FALSE(m.unit.connected);
        EXPECT_FALSE(m.clrTsDataBtn->value());
        for (CWButton* b : {m.measBtn, m.ScopeBtn, m.ChartBtn, m.outletsBtn, m.dataBtn, m.setupBtn})
            EXPECT_FALSE(b->value()) << b->objectName().toStdString();
        restart();
    }
}
