// Which of Qt's platforms the program runs on: on a Wayland desktop, XWayland, where Present
// times its frames.
#pragma once

#include <string>

namespace kolt {

// On a Wayland desktop the program runs through XWayland, unless the user chose Qt's platform or
// no X server answers at DISPLAY (then Qt's own choice stands, and X11_Platform_Note() says
// why). Call before the application is made.
void Prefer_X11_Platform(int argc, char** argv);
const std::string& X11_Platform_Note();

}  // namespace kolt
