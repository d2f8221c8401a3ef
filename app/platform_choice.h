#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tessarine {

// What decides the Qt platform before the application object exists.
struct PlatformEnvironment {
    QByteArray qt_qpa_platform;      // QT_QPA_PLATFORM
    QByteArray wayland_display;      // WAYLAND_DISPLAY
    QByteArray xdg_session_type;     // XDG_SESSION_TYPE
    QByteArray display;              // DISPLAY, set when XWayland is reachable
    bool platform_argument = false;  // -platform on the command line
    QByteArray platform_name;        // its value
};

// The platform to select, or empty to leave Qt's own choice. A Wayland client cannot
// place its own windows, and the overlays must sit in a corner, so a Wayland session
// runs the program through XWayland unless the user picked a platform.
QByteArray choose_qpa_platform(const PlatformEnvironment& env);

// Applies that choice to QT_QPA_PLATFORM on Linux; does nothing elsewhere. Call before
// the application object is created.
void select_qpa_platform(int argc, char* argv[]);

// True when every platform Qt would try needs a display server and none is named: xcb
// without DISPLAY, Wayland without WAYLAND_DISPLAY or a Wayland session. Other platforms
// (offscreen, minimal, ...) are never judged.
bool lacks_display(const PlatformEnvironment& env);

// Linux: the line to print and exit with 1 when there is no display at all (read after
// select_qpa_platform); empty when Qt may try. Always empty elsewhere.
QByteArray missing_display_message(int argc, char* argv[]);

// Held while the application object is being created: when the platform cannot start
// (a display named but unreachable, say) Qt would print several lines and abort; this
// prints one line and exits with 1 instead. Qt's other messages from that time are
// passed on once the watch ends.
class PlatformStartWatch {
  public:
    PlatformStartWatch();
    ~PlatformStartWatch();
    PlatformStartWatch(const PlatformStartWatch&) = delete;
    PlatformStartWatch& operator=(const PlatformStartWatch&) = delete;
    // The platform has started: restores the message handler and passes the messages on.
    void end();

  private:
    QtMessageHandler previous_ = nullptr;
    bool active_ = true;
};

}  // namespace tessarine
