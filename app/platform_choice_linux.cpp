// The display platform on Linux, read from the environment and the command line.

#include "app/platform_choice.h"

#include <cstring>

namespace tessarine {

namespace {

PlatformEnvironment read_environment(int argc, char* argv[]) {
    PlatformEnvironment env;
    env.qt_qpa_platform = qgetenv("QT_QPA_PLATFORM");
    env.wayland_display = qgetenv("WAYLAND_DISPLAY");
    env.xdg_session_type = qgetenv("XDG_SESSION_TYPE");
    env.display = qgetenv("DISPLAY");
    // Qt takes its own options with one dash or two.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            env.platform_argument = true;
            if (i + 1 < argc) env.platform_name = argv[i + 1];
        }
    }
    return env;
}

}  // namespace

void select_qpa_platform(int argc, char* argv[]) {
    const QByteArray platform = choose_qpa_platform(read_environment(argc, argv));
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

QByteArray missing_display_message(int argc, char* argv[]) {
    if (lacks_display(read_environment(argc, argv)))
        return QByteArrayLiteral(
            "tessarine: 時計を表示できるディスプレイがありません"
            "（DISPLAY も WAYLAND_DISPLAY も設定されていません）\n");
    return QByteArray();
}

}  // namespace tessarine
