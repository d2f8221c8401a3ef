#pragma once

#include <QByteArray>

namespace tessarine {

// What decides the Qt platform before the application object exists.
struct PlatformEnvironment {
    QByteArray qt_qpa_platform;      // QT_QPA_PLATFORM
    QByteArray wayland_display;      // WAYLAND_DISPLAY
    QByteArray xdg_session_type;     // XDG_SESSION_TYPE
    QByteArray display;              // DISPLAY, set when XWayland is reachable
    bool platform_argument = false;  // -platform on the command line
};

// The platform to select, or empty to leave Qt's own choice. A Wayland client cannot
// place its own windows, and the overlays must sit in a corner, so a Wayland session
// runs the program through XWayland unless the user picked a platform.
QByteArray choose_qpa_platform(const PlatformEnvironment& env);

// Applies that choice to QT_QPA_PLATFORM on Linux; does nothing elsewhere. Call before
// the application object is created.
void select_qpa_platform(int argc, char* argv[]);

}  // namespace tessarine
