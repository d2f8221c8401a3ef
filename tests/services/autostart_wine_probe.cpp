// A Windows console program around the Run key layer, for the test under Wine.
//   probe enable NAME PATH   sets NAME to the quoted PATH
//   probe disable NAME       removes NAME
//   probe is NAME PATH       reads NAME back: 0 when it holds the quoted PATH, 1 when it
//                            holds anything else, 3 when the layer finds no REG_SZ value
// Exit code 0 when the layer reports success, 1 when it reports failure, 2 on misuse.
// It first says on standard error that it runs: a start that Wine lost says nothing.

#include "services/autostart_win32.h"

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    using namespace tessarine;
    std::fputs("probe runs\n", stderr);
    std::fflush(stderr);
    if (argc == 4 && std::wcscmp(argv[1], L"enable") == 0)
        return write_run_value(true, argv[2], quoted_command(argv[3])) ? 0 : 1;
    if (argc == 3 && std::wcscmp(argv[1], L"disable") == 0)
        return write_run_value(false, argv[2], std::wstring()) ? 0 : 1;
    if (argc == 4 && std::wcscmp(argv[1], L"is") == 0) {
        const std::optional<std::wstring> data = read_run_value(argv[2]);
        if (!data) return 3;
        return *data == quoted_command(argv[3]) ? 0 : 1;
    }
    return 2;
}
