// Starts a program with some environment variables set first and returns its exit code.
// Wine sets APPDATA, TEMP and TMP from its prefix whatever the Linux side passes, so a test
// run under Wine gets its private folders through this.
// Usage: windows_env_launcher NAME=VALUE... -- PROGRAM [ARGS...]   (NAME= removes NAME)
// With TESSARINE_LAUNCHER_STARTED set, first creates the file it names, so that wine_test.sh
// can tell a launcher that ran from one Wine never started.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Quotes one argument so that CommandLineToArgvW (and the C runtime) read it back intact.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Taken from the environment Wine was started with, before the pairs below change it.
    wchar_t started[MAX_PATH];
    const DWORD started_length =
        GetEnvironmentVariableW(L"TESSARINE_LAUNCHER_STARTED", started, MAX_PATH);
    if (started_length > 0 && started_length < MAX_PATH) {
        SetEnvironmentVariableW(L"TESSARINE_LAUNCHER_STARTED", nullptr);
        const HANDLE file = CreateFileW(started, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 125;
        CloseHandle(file);
    }
    int i = 1;
    for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
        const std::wstring pair = argv[i];
        const std::size_t eq = pair.find(L'=');
        if (eq == std::wstring::npos || eq == 0) return 125;
        // NAME= removes NAME.
        const std::wstring value = pair.substr(eq + 1);
        if (!SetEnvironmentVariableW(pair.substr(0, eq).c_str(),
                                     value.empty() ? nullptr : value.c_str()) &&
            !value.empty())
            return 125;
    }
    if (++i >= argc) return 125;
    std::wstring line;
    for (int k = i; k < argc; ++k) {
        if (k > i) line += L' ';
        append_quoted(line, argv[k]);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Under load, Wine 8 now and then loses a new process in its own loader, before any of
    // the program has run; CreateProcess then fails with ERROR_INTERNAL_ERROR (about one start
    // in 2,000 on two loaded cores). Only that failure is started again, and each one is
    // named, so the test's output shows it; any other failure ends the launch.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &process))
            break;
        const DWORD error = GetLastError();
        std::fwprintf(stderr,
                      L"windows_env_launcher: could not start %ls (error %lu, attempt %d)\n",
                      argv[i], static_cast<unsigned long>(error), attempt);
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) return 126;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
