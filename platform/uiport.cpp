#include "platform/uiport.h"

#include "platform/uiport_console.h"

namespace platform {

namespace {
UiPort& consolePort() {
    static ConsoleUi port;
    return port;
}
UiPort*& current() {
    static UiPort* port = nullptr;
    return port;
}
} // namespace

UiPort& ui() {
    UiPort* p = current();
    return p ? *p : consolePort();
}

void setUi(UiPort* port) { current() = port; }

} // namespace platform
