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

}  // namespace tessarine
