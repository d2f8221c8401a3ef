// A Windows console program around the Run key layer, for the test under Wine.
//   probe enable NAME PATH   sets NAME to the quoted PATH
//   probe disable NAME       removes NAME
// Exit code 0 when the layer reports success, 1 when it reports failure, 2 on misuse.

#include "services/autostart_win32.h"

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    using namespace tessarine;
    if (argc == 4 && std::wcscmp(argv[1], L"enable") == 0)
        return write_run_value(true, argv[2], quoted_command(argv[3])) ? 0 : 1;
    if (argc == 3 && std::wcscmp(argv[1], L"disable") == 0)
        return write_run_value(false, argv[2], std::wstring()) ? 0 : 1;
    return 2;
}
