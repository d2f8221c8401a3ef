// Starts a program with some environment variables set first and returns its exit code.
// Wine sets APPDATA, TEMP and TMP from its prefix whatever the Linux side passes, so a test
// run under Wine gets its private folders through this.
// Usage: windows_env_launcher NAME=VALUE... -- PROGRAM [ARGS...]   (NAME= removes NAME)
#include <windows.h>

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
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return 126;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
