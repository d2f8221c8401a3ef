#include "services/autostart.h"

#include <QString>

namespace tessarine {

// No logon start on this platform.
bool set_autostart_entry(bool enable, const QString& exe_path) {
    Q_UNUSED(exe_path);
    return !enable;
}

std::optional<QString> stored_autostart_entry() {
    return std::nullopt;
}

QString autostart_entry_for(const QString& exe_path) {
    return exe_path;
}

bool autostart_entry_names(const QString& stored, const QString& exe_path) {
    Q_UNUSED(stored);
    Q_UNUSED(exe_path);
    return false;
}

}  // namespace tessarine
