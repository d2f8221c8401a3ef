#include "services/autostart.h"
#include "services/autostart_win32.h"

#include <QDir>
#include <QString>

namespace tessarine {

namespace {
constexpr wchar_t VALUE_NAME[] = L"Tessarine";
}

// wchar_t is UTF-16 on Windows, as the registry stores REG_SZ.
QString autostart_entry_for(const QString& exe_path) {
    return QString::fromStdWString(
        quoted_command(QDir::toNativeSeparators(exe_path).toStdWString()));
}

std::optional<QString> stored_autostart_entry() {
    const std::optional<std::wstring> data = read_run_value(VALUE_NAME);
    if (!data) return std::nullopt;
    return QString::fromStdWString(*data);
}

// Windows' file names ignore case.
bool autostart_entry_names(const QString& stored, const QString& exe_path) {
    return stored.compare(autostart_entry_for(exe_path), Qt::CaseInsensitive) == 0;
}

bool set_autostart_entry(bool enable, const QString& exe_path) {
    return write_run_value(enable, VALUE_NAME, autostart_entry_for(exe_path).toStdWString());
}

}  // namespace tessarine
