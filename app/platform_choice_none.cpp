#include "app/platform_choice.h"

namespace tessarine {

// Qt's own choice of platform stands here (Windows, macOS): there is no display server
// to name.
void select_qpa_platform(int argc, char* argv[]) {
    Q_UNUSED(argc);
    Q_UNUSED(argv);
}

QByteArray missing_display_message(int argc, char* argv[]) {
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QByteArray();
}

}  // namespace tessarine
