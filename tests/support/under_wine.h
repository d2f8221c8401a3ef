#pragma once

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tessarine::test {

// True when this Windows build runs under Wine rather than Windows: the few checks where
// Wine is known to differ skip themselves there, with the reason.
inline bool under_wine() {
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace tessarine::test
