#include "services/autostart.h"

#include <QCoreApplication>
#include <QString>

namespace tessarine {

void update_autostart_registry(bool enable) {
#ifdef TESSARINE_PACKAGED_BUILD
    set_autostart_entry(enable, QCoreApplication::applicationFilePath());
#else
    // A working tree's binary is no program to start at logon.
    Q_UNUSED(enable);
#endif
}

bool restore_autostart_entry(bool autostart) {
#ifdef TESSARINE_PACKAGED_BUILD
    return restore_autostart_entry(autostart, QCoreApplication::applicationFilePath());
#else
    Q_UNUSED(autostart);
    return false;
#endif
}

bool restore_autostart_entry(bool autostart, const QString& exe_path) {
    if (!autostart_entry_needs_writing(autostart, stored_autostart_entry(), exe_path)) return false;
    return set_autostart_entry(true, exe_path);
}

bool autostart_entry_needs_writing(bool autostart, const std::optional<QString>& stored,
                                   const QString& exe_path) {
    // Off means the user's choice stands, whatever the entry says: removing an entry
    // here would undo what no Save asked for.
    return autostart && !(stored && autostart_entry_names(*stored, exe_path));
}

}  // namespace tessarine
