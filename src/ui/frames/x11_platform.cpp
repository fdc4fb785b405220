#include "ui/frames/x11_platform.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace kolt {
namespace {

std::string& Platform_Note() {
    static std::string note;
    return note;
}

}  // namespace

void Prefer_X11_Platform(int argc, char** argv) {
    if (!std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM")) return;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=")) return;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        Platform_Note() = "DISPLAY is not set, so Qt's own choice of platform stands";
        return;
    }
    // Only an X server that answers can take the program: a desktop without XWayland would
    // leave Qt no platform to start on.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool answers = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (!answers) {
        Platform_Note() = "no X server answers at DISPLAY " + std::string(display) +
                          ", so Qt's own choice of platform stands";
        return;
    }
    Platform_Note().clear();
    setenv("QT_QPA_PLATFORM", "xcb", 0);
}

const std::string& X11_Platform_Note() {
    return Platform_Note();
}

}  // namespace kolt
