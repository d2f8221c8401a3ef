#include "app/platform_choice.h"

#include <QtGlobal>

#include <cstring>

namespace tessarine {

QByteArray choose_qpa_platform(const PlatformEnvironment& env) {
    if (!env.qt_qpa_platform.isEmpty() || env.platform_argument) return QByteArray();
    const bool wayland =
        !env.wayland_display.isEmpty() || env.xdg_session_type.toLower() == "wayland";
    // Without an X server to reach, xcb would not start at all; Wayland at least runs.
    if (!wayland || env.display.isEmpty()) return QByteArray();
    return QByteArrayLiteral("xcb");
}

void select_qpa_platform(int argc, char* argv[]) {
#ifdef Q_OS_LINUX
    PlatformEnvironment env;
    env.qt_qpa_platform = qgetenv("QT_QPA_PLATFORM");
    env.wayland_display = qgetenv("WAYLAND_DISPLAY");
    env.xdg_session_type = qgetenv("XDG_SESSION_TYPE");
    env.display = qgetenv("DISPLAY");
    // Qt takes its own options with one dash or two.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            env.platform_argument = true;
    }
    const QByteArray platform = choose_qpa_platform(env);
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
}

}  // namespace tessarine
