// A click that meets a polling cycle waits for one command, not the whole
// cycle: against the simulated unit at the line rate, a person's click (into
// the window system's queue) made in the middle of the multimeter's cycle of
// either family, of the second family's memory image, or of a live chart
// pass, is made before the unit is asked for anything more; the cycle's
// readings so far are shown, and the next cycle (or pass) goes on with the
// rest, the second family's average with the samples already taken, the
// memory image read whole; nothing fails and no reply is taken for another.
#include "liveunit.h"

#include "controls/cwslide.h"

#include <QLabel>
#include <QLineEdit>

namespace cyclecut {

using unitsim::Family;

class CycleCut : public viewtest::LiveUnit {
protected:
    void startPaced(Family f) {
        ASSERT_NO_FATAL_FAILURE(startWindow(f, 120, [](unitsim::Config& c) {
            c.shaping.pace = true;
            c.state.surgeCount = 7;
        }));
        win->show();
    }
    void slowReplies(int ms) {
        unitsim::Shaping s = sim->shaping();
        s.delayMs = ms;
        sim->setShaping(s);
    }
    size_t commands() const { return sim->commands().size(); }
    QString said() const { return ui.messages().join(QStringLiteral(" | ")); }
    // The click: queued from inside the exchange once `inside` holds; the
    // unit's command count then, and when the click was made.
    struct Click {
        bool queued = false;
        size_t at = 0;
        size_t madeAt = 0;
        bool made = false;
        bool madeInside = false;  // made while an exchange ran
    };
    void clickWhen(const std::function<bool()>& inside, QWidget* target, Click& c) {
        whenInside(inside,
                   [this, target, &c] {
                       c.at = commands();
                       inputfix::queueClick(target);
                       slowReplies(0);
                   },
                   &c.queued);
    }
    void noteMade(Click& c) {
        c.made = true;
        c.madeAt = commands();
        c.madeInside = win->link.turns.busy();
    }
    // The click is made between exchanges, and between the press being
    // queued and the click being made the unit was asked for nothing more
    // (one command at most, on a busy machine).
    void expectMadeWithinOneCommand(const Click& c) {
        ASSERT_TRUE(waitFor([&] { return c.made; })) << said().toStdString();
        EXPECT_FALSE(c.madeInside);
        EXPECT_LE(c.madeAt, c.at + 1) << "asked meanwhile: " << names(c.at, c.madeAt);
    }
    std::string names(size_t from, size_t to) const {
        const auto all = commandNames();
        std::string out;
        for (size_t i = from; i < std::min(to, all.size()); ++i) out += all[i] + " ";
        return out;
    }
    std::vector<std::string> namesFrom(size_t from) const {
        const auto all = commandNames();
        return std::vector<std::string>(all.begin() + long(std::min(from, all.size())), all.end());
    }
};

// The first family's meter cycle, its current's reply awaited: the click
// (the event counts off) is made before the power is asked for, and the next
// cycle begins with the power and goes on to its end.
TEST_F(CycleCut, FirstFamilyMeterCycle) {
    ASSERT_NO_FATAL_FAILURE(startPaced(Family::TQ));
    win->measBtn->setValue(true);
    ASSERT_TRUE(waitForCommand("g9", countOf("g9") + 1));
    Click c;
    QObject::connect(win->recSlide, &CWSlide::clicked, win.get(), [&] { noteMade(c); });
    slowReplies(40);
    const size_t currents = countOf("g6");
    clickWhen([&] { return countOf("g6") > currents; }, win->recSlide, c);
    ASSERT_NO_FATAL_FAILURE(expectMadeWithinOneCommand(c));
    EXPECT_TRUE(win->SGrecTxt->isHidden());
    ASSERT_TRUE(waitForCommand("g9", countOf("g9") + 2));
    // The rest of the cycle, from the power on (the counts now off), then a
    // whole cycle.
    const std::vector<std::string> rest = {"g8", "g5", "g;", "g:", "g4", "g7", "g9",
                                           "g4", "g6", "g8", "g5", "g;", "g:", "g4", "g7", "g9"};
    const auto after = namesFrom(c.madeAt);
    ASSERT_GE(after.size(), rest.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + long(rest.size())), rest);
    EXPECT_TRUE(win->meterMode);
    EXPECT_TRUE(ui.messages().isEmpty()) << said().toStdString();
}

// The second family's cycle in the middle of its line-voltage average: the
// click is made after the sample in flight; the next cycle goes on with the
// average (fifty samples in all between two neutral averages) and shows it.
TEST_F(CycleCut, SecondFamilyAverage) {
    ASSERT_NO_FATAL_FAILURE(startPaced(Family::NU));
    win->measBtn->setValue(true);
    ASSERT_TRUE(waitFor([&] { return countOf("p") >= 50 && win->measurementTimer.isActive(); }));
    Click c;
    QObject::connect(win->recSlide, &CWSlide::clicked, win.get(), [&] { noteMade(c); });
    const size_t neutralsBefore = countOf("p");
    const size_t lines = countOf("v");
    slowReplies(20);
    clickWhen([&] { return countOf("v") >= lines + 20 && countOf("p") == neutralsBefore; }, win->recSlide, c);
    ASSERT_NO_FATAL_FAILURE(expectMadeWithinOneCommand(c));
    EXPECT_LT(countOf("v"), lines + 50);
    // The average finished by the next cycle, then the neutral one.
    ASSERT_TRUE(waitFor([&] { return countOf("p") >= neutralsBefore + 50 && !win->link.turns.busy(); }));
    EXPECT_EQ(countOf("v"), lines + 50);
    EXPECT_NE(win->VlnLbl->text(), QStringLiteral("V"));
    EXPECT_GT(win->unit.vlnRms, 90);
    EXPECT_TRUE(win->meterMode);
    EXPECT_TRUE(ui.messages().isEmpty()) << said().toStdString();
}

// The second family's memory image, half a second on the wire: the click is
// made without waiting for it; the counts read before stay; the next cycle
// reads the image whole (the rest of the left reply is not taken for it)
// and all goes on.
TEST_F(CycleCut, SecondFamilyMemoryImage) {
    ASSERT_NO_FATAL_FAILURE(startPaced(Family::NU));
    win->measBtn->setValue(true);
    // Past the first image, to the next one.
    ASSERT_TRUE(waitFor([&] { return countOf("+") >= 1 && countOf("p") >= 50; }));
    ASSERT_EQ(win->unit.surgeCount, 7);
    Click c;
    QObject::connect(win->recSlide, &CWSlide::clicked, win.get(), [&] {
        noteMade(c);
        EXPECT_EQ(win->unit.surgeCount, 7);  // not the zero an image in progress starts from
    });
    const size_t images = countOf("+");
    clickWhen([&] { return countOf("+") > images; }, win->recSlide, c);
    ASSERT_NO_FATAL_FAILURE(expectMadeWithinOneCommand(c));
    // Read again, whole, at the next cycle, and the cycle goes on.
    ASSERT_TRUE(waitFor([&] { return countOf("+") == images + 2 && countOf("p") >= 50 + 50 && !win->link.turns.busy(); }));
    const auto after = namesFrom(c.madeAt);
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[0], "+");
    EXPECT_EQ(after[1], "t");
    EXPECT_EQ(after[2], "s");
    EXPECT_EQ(win->unit.surgeCount, 7);
    EXPECT_GT(win->unit.vlnRms, 90);
    EXPECT_TRUE(win->meterMode);
    EXPECT_TRUE(ui.messages().isEmpty()) << said().toStdString();
}

// A first-family chart pass after its power reading: the click (a trace
// button) is made before the next reading; the pass goes on with the rest
// at once and stores one sample of every quantity.
TEST_F(CycleCut, FirstFamilyChartPass) {
    ASSERT_NO_FATAL_FAILURE(startPaced(Family::TQ));
    win->ChartBtn->setValue(true);
    ASSERT_TRUE(waitFor([&] { return win->chartData.columns() >= 2 && win->chartTimer.isActive(); }));
    Click c;
    QObject::connect(win->vlnChartBtn, &CWButton::valueChanged, win.get(), [&] { noteMade(c); });
    const int columns = win->chartData.columns();
    const size_t powers = countOf("g8");
    slowReplies(40);
    clickWhen([&] { return countOf("g8") > powers; }, win->vlnChartBtn, c);
    ASSERT_NO_FATAL_FAILURE(expectMadeWithinOneCommand(c));
    ASSERT_TRUE(waitFor([&] { return win->chartData.columns() == columns + 1 && !win->link.turns.busy(); }));
    const std::vector<std::string> rest = {"g5", "g;", "g:", "g4", "g7", "g9"};
    const auto after = namesFrom(c.madeAt);
    ASSERT_GE(after.size(), rest.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + long(rest.size())), rest);
    // The sample holds the pass's readings.
    const int col = columns - 1;
    EXPECT_GT(win->chartData.at(1, col), 90.0);
    EXPECT_GT(win->chartData.at(5, col), 40.0);
    EXPECT_TRUE(win->chartMode);
    EXPECT_TRUE(ui.messages().isEmpty()) << said().toStdString();
}

} // namespace cyclecut
