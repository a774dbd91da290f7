#pragma once
// Whether a person's input waits for the exchange under way to end (the
// link's probe, link::setCommInputProbe; asked only while an exchange holds
// the user's input). Where held input waits depends on the platform:
// - Qt's window-system queue (offscreen, Wayland and most others): a mouse
//   or key event there, or the window's close (a mouse move counts too);
// - X11 keeps held input in its own plugin's queue, which nothing outside
//   it can see: there the X server is asked for the left mouse button, and
//   input waits when the button differs from what the window has been told
//   (pressed over one of its windows, or let go of), asked at most every
//   20 ms (each look is a round trip to the X server). A whole click made
//   between two looks is not seen there: it waits for the cycle's end.
namespace app {

bool userInputWaiting();

} // namespace app
