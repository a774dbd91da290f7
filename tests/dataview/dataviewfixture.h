#pragma once
// A window on a simulated unit (or on none) with its data view open, and the
// simulator's records for the logs.
#include "common/entry.h"
#include "app/appfixture.h"

#include "app/dataviewwiring.h"
#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "controls/cwslide.h"
#include "link/modcomm.h"
#include "logdata/dataview.h"
#include "tools/unitsim/unitsim.h"

#include <QTreeWidget>
#include <cstdlib>
#include <ctime>

namespace dvtest {

using testfix::entry;

// Records of every event code over a month and a year boundary.
inline std::vector<unitsim::TsRecord> someEvents(int n, std::time_t start = 1703980800 /* 2023-12-31 */) {
    static const uint8_t codes[] = {1, 2, 4, 8, 16, 32, 64, 129, 132, 136};
    std::vector<unitsim::TsRecord> out;
    for (int i = 0; i < n; ++i)
        out.push_back({codes[i % 10], start + std::time_t(i) * 5000, uint8_t(90 + i % 60)});
    return out;
}

// Half-hour records with a daily load curve.
inline std::vector<unitsim::HistRecord> someHistory(int n, std::time_t start = 1717200000 /* 2024-06-01 */) {
    std::vector<unitsim::HistRecord> out;
    for (int i = 0; i < n; ++i) {
        const double load = 100 + 80 * ((i % 48) / 48.0);
        out.push_back({start + std::time_t(i) * 1800, 1.0 + (i % 7) * 0.25, 110.0 + i % 5,
                       124.0 + i % 3, 119.0 + (i % 4) * 0.5, 2 * load, load});
    }
    return out;
}

// Chart memory: one block of samples every 10 s.
inline std::vector<unitsim::ChartBlock> someChart(int samples, std::time_t start = 1717200000) {
    unitsim::ChartBlock b;
    b.utc = start;
    for (int i = 0; i < samples; ++i) {
        unitsim::ChartSample s;
        s.volts = 118 + (i % 10) * 0.5;
        s.amps = 1 + (i % 20) * 0.1;
        s.watts = 120 + i % 50;
        s.kwh = i * 0.001;
        b.samples.push_back(s);
    }
    return {b};
}

class DataViewFixture : public apptest::AppFixture {
protected:
    void startUnit(const unitsim::UnitState& state, bool pace = false) {
        unitsim::Config cfg = unitsim::makeConfig(unitsim::Family::TQ);
        cfg.state = state;
        cfg.shaping.pace = pace;
        sim = std::make_unique<unitsim::Simulator>(cfg);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
    }
    void noUnit() { setenv("ZBDT_COM1", "/nonexistent/zbdt-test-tty", 1); }

    // Starts the window and opens the data view (online when a unit answers).
    app::Main& openDataView() {
        EXPECT_FALSE(start().has_value());
        win->dataBtn->setValue(true);
        EXPECT_TRUE(win->dataMode);
        return *win;
    }
    logdata::DataView& view() { return *app::dataView(*win); }

    // Presses and releases a push button (a request runs inside the press).
    static void click(CWButton* b) {
        b->setValue(true);
        b->setValue(false);
    }

    // Closes the window and the unit, for the next case of a table.
    void restart() {
        if (win) win->shutDown();
        win.reset();
        if (sim) sim->stop();
        sim.reset();
        ui.clear();
    }

    void TearDown() override {
        if (win) win->shutDown();
        win.reset();
        if (sim) sim->stop();
        unsetenv("ZBDT_COM1");
        AppFixture::TearDown();
    }

    std::unique_ptr<unitsim::Simulator> sim;
};

inline unitsim::UnitState tqState() { return unitsim::defaultState(unitsim::Family::TQ); }

} // namespace dvtest
