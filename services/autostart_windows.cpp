#include "services/autostart.h"
#include "services/autostart_win32.h"

#include <QDir>
#include <QString>

namespace tessarine {

bool set_autostart_entry(bool enable, const QString& exe_path) {
    // wchar_t is UTF-16 on Windows, as the registry stores REG_SZ.
    return write_run_value(enable, L"Tessarine",
                           quoted_command(QDir::toNativeSeparators(exe_path).toStdWString()));
}

}  // namespace tessarine
