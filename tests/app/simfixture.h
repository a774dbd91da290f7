#pragma once
// A window on the simulated unit: the simulator started on a pseudo-terminal
// that COM1 of the tool names, stopped after the window is gone.
#include "appfixture.h"

#include "tools/unitsim/unitsim.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace apptest {

class SimAppFixture : public AppFixture {
protected:
    // Starts a unit of the family (with another firmware text when given)
    // and points COM1 at it. Does not build the window.
    void startUnit(unitsim::Family family, const std::string& firmware = std::string()) {
        unitsim::Config cfg = unitsim::makeConfig(family);
        if (!firmware.empty()) cfg.state.firmware = firmware;
        startUnit(cfg);
    }
    // The same for a unit set up in full.
    void startUnit(const unitsim::Config& cfg) {
        sim = std::make_unique<unitsim::Simulator>(cfg);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        setenv("ZBDT_COM1", sim->slavePath().c_str(), 1);
    }
    void noUnit() { setenv("ZBDT_COM1", "/nonexistent/zbdt-test-tty", 1); }

    void TearDown() override {
        if (win) win->shutDown();
        win.reset();
        if (sim) sim->stop();
        unsetenv("ZBDT_COM1");
        AppFixture::TearDown();
    }

    std::unique_ptr<unitsim::Simulator> sim;
};

} // namespace apptest
