#include "services/autostart.h"

#include <QString>

namespace tessarine {

// No logon start on this platform.
bool set_autostart_entry(bool enable, const QString& exe_path) {
    Q_UNUSED(exe_path);
    return !enable;
}

}  // namespace tessarine
