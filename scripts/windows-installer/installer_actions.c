/* The installer's custom actions, in a DLL that the MSI carries in its Binary table (a
 * DLL runs inside msiexec, so no console window flashes up):
 *
 *   end_clock   ends a clock that runs from the install folder, before its files are
 *               replaced (upgrade) or removed (uninstall). The program has no way to be asked
 *               to quit, so it is terminated; its settings file is only ever replaced whole.
 *               When it ended one, it sets ClockEnded for restart_clock.
 *   restart_clock
 *               starts the installed program again once the installation is done, so an
 *               upgrade does not leave the user without their clock (the sequence runs it
 *               only after end_clock ended one, and not on uninstall).
 *   forget_run  removes the logon start value "Tessarine" under HKCU\...\Run when it names
 *               the installed program. A value that names another copy (a portable one from
 *               the ZIP) is that copy's, and stays.
 *   remember_run, restore_run
 *               keep that value across an upgrade. Windows tells the old version's uninstall
 *               that it is being upgraded (UPGRADINGPRODUCTCODE), Wine does not, so the new
 *               version notes the value before the old one goes and puts it back afterwards.
 *
 * All read INSTALLDIR (with its trailing backslash) and never fail the installation.
 */
/* windows.h first: the other Windows headers build on it. */
#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <tlhelp32.h>
#include <userenv.h>
#include <wchar.h>

#define EXE_NAME L"tessarine.exe"
#define RUN_KEY L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"
#define RUN_VALUE L"Tessarine"

/* The installed program's full path, or FALSE when INSTALLDIR is unset or too long. */
static BOOL installed_exe(MSIHANDLE install, wchar_t* path, DWORD size) {
    DWORD n = size;
    if (MsiGetPropertyW(install, L"INSTALLDIR", path, &n) != ERROR_SUCCESS || n == 0) return FALSE;
    if (n + wcslen(EXE_NAME) + 1 > size) return FALSE;
    if (path[n - 1] != L'\\') path[n++] = L'\\';
    wcscpy(path + n, EXE_NAME);
    return TRUE;
}

__declspec(dllexport) UINT __stdcall end_clock(MSIHANDLE install) {
    wchar_t exe[MAX_PATH + 32];
    if (!installed_exe(install, exe, MAX_PATH)) return ERROR_SUCCESS;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
    PROCESSENTRY32W entry = {.dwSize = sizeof entry};
    BOOL ended = FALSE;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, EXE_NAME) != 0) continue;
        HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                        entry.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH + 32];
        DWORD n = MAX_PATH + 32;
        if (QueryFullProcessImageNameW(process, 0, image, &n) && _wcsicmp(image, exe) == 0 &&
            TerminateProcess(process, 0)) {
            ended = TRUE;
            /* Its files stay mapped until it is gone. */
            WaitForSingleObject(process, 15000);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    if (ended) MsiSetPropertyW(install, L"ClockEnded", L"1");
    return ERROR_SUCCESS;
}

__declspec(dllexport) UINT __stdcall restart_clock(MSIHANDLE install) {
    wchar_t exe[MAX_PATH + 32], folder[MAX_PATH + 32], command[MAX_PATH + 40];
    if (!installed_exe(install, exe, MAX_PATH)) return ERROR_SUCCESS;
    wcscpy(folder, exe);
    *wcsrchr(folder, L'\\') = L'\0';
    swprintf(command, MAX_PATH + 40, L"\"%ls\"", exe);
    /* The user's own environment, as at logon: the settings are found through their
     * %APPDATA%, whatever environment msiexec runs the action in. */
    void* environment = NULL;
    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)) {
        if (!CreateEnvironmentBlock(&environment, token, FALSE)) environment = NULL;
        CloseHandle(token);
    }
    STARTUPINFOW startup = {.cb = sizeof startup};
    PROCESS_INFORMATION process;
    DWORD flags = environment ? CREATE_UNICODE_ENVIRONMENT : 0;
    /* Out of msiexec's job, if it has one, so that the clock outlives the installation. */
    BOOL started =
        CreateProcessW(exe, command, NULL, NULL, FALSE, flags | CREATE_BREAKAWAY_FROM_JOB,
                       environment, folder, &startup, &process);
    if (!started)
        started = CreateProcessW(exe, command, NULL, NULL, FALSE, flags, environment, folder,
                                 &startup, &process);
    if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (environment) DestroyEnvironmentBlock(environment);
    return ERROR_SUCCESS;
}

/* The Run value's data when it is the quoted path of the installed program, else "". */
static void our_run_value(MSIHANDLE install, wchar_t* data, DWORD count) {
    wchar_t exe[MAX_PATH + 32], quoted[MAX_PATH + 40];
    data[0] = L'\0';
    if (!installed_exe(install, exe, MAX_PATH)) return;
    swprintf(quoted, MAX_PATH + 40, L"\"%ls\"", exe);
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD type = 0, size = (count - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, RUN_VALUE, NULL, &type, (BYTE*)data, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        data[size / sizeof(wchar_t)] = L'\0';
        if (_wcsicmp(data, quoted) != 0) data[0] = L'\0';
    } else {
        data[0] = L'\0';
    }
    RegCloseKey(key);
}

__declspec(dllexport) UINT __stdcall forget_run(MSIHANDLE install) {
    wchar_t data[MAX_PATH + 40];
    our_run_value(install, data, MAX_PATH + 40);
    HKEY key;
    if (data[0] &&
        RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, RUN_VALUE);
        RegCloseKey(key);
    }
    return ERROR_SUCCESS;
}

#define REMEMBERED L"RunValueBeforeUpgrade"

__declspec(dllexport) UINT __stdcall remember_run(MSIHANDLE install) {
    wchar_t data[MAX_PATH + 40];
    our_run_value(install, data, MAX_PATH + 40);
    if (data[0]) MsiSetPropertyW(install, REMEMBERED, data);
    return ERROR_SUCCESS;
}

__declspec(dllexport) UINT __stdcall restore_run(MSIHANDLE install) {
    wchar_t data[MAX_PATH + 40];
    DWORD n = MAX_PATH + 40;
    if (MsiGetPropertyW(install, REMEMBERED, data, &n) != ERROR_SUCCESS || n == 0)
        return ERROR_SUCCESS;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return ERROR_SUCCESS;
    /* Only what the old version's uninstall took away; a value set since then stays. */
    if (RegQueryValueExW(key, RUN_VALUE, NULL, NULL, NULL, NULL) == ERROR_FILE_NOT_FOUND)
        RegSetValueExW(key, RUN_VALUE, 0, REG_SZ, (const BYTE*)data,
                       (DWORD)((wcslen(data) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return ERROR_SUCCESS;
}
