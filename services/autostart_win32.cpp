#include "services/autostart_win32.h"

#include <windows.h>

namespace tessarine {

bool write_run_value(bool enable, const std::wstring& value_name, const std::wstring& data) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY_PATH, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    LSTATUS status;
    if (enable) {
        // The size is in bytes and counts the terminating null: with two-byte wchar_t, 10
        // characters give (10 + 1) * 2 = 22. A size beyond a DWORD is refused, since the cast
        // below would cut it.
        const std::size_t bytes = (data.size() + 1) * sizeof(wchar_t);
        status = bytes > MAXDWORD ? ERROR_INVALID_PARAMETER
                                  : RegSetValueExW(key, value_name.c_str(), 0, REG_SZ,
                                                   reinterpret_cast<const BYTE*>(data.c_str()),
                                                   static_cast<DWORD>(bytes));
    } else {
        status = RegDeleteValueW(key, value_name.c_str());
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

std::optional<std::wstring> read_run_value(const std::wstring& value_name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY_PATH, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::wstring> data;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer.data()), &bytes) == ERROR_SUCCESS &&
            type == REG_SZ) {
            buffer.resize(bytes / sizeof(wchar_t));
            // Stored with its terminating null, or (by another tool) without.
            while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
            data = std::move(buffer);
        }
    }
    RegCloseKey(key);
    return data;
}

std::wstring quoted_command(const std::wstring& native_path) {
    return L"\"" + native_path + L"\"";
}

}  // namespace tessarine
