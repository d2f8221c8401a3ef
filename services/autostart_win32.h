#pragma once

// The Win32 core of the logon start entry, free of Qt so that mingw-w64 builds it alone.

#include <optional>
#include <string>

namespace tessarine {

// Under HKEY_CURRENT_USER; opened, never created.
inline constexpr wchar_t RUN_KEY_PATH[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// enable: sets `value_name` to `data` as REG_SZ with its terminating null.
// Otherwise deletes `value_name`; a value that does not exist is no error.
// Returns false on any failure, the key missing included. Other values are not touched.
bool write_run_value(bool enable, const std::wstring& value_name, const std::wstring& data);

// The data of `value_name` when it is a REG_SZ value; none when the key or the value is
// missing, unreadable or of another type (Windows would not run it as we wrote it).
std::optional<std::wstring> read_run_value(const std::wstring& value_name);

// The command line of the executable: its native path in double quotes.
std::wstring quoted_command(const std::wstring& native_path);

}  // namespace tessarine
