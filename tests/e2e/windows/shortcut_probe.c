/* What a shortcut (.lnk) starts, as the Windows shell reads it, for the installer's test:
 *   shortcut_probe LNK    prints "target <path>" and "folder <working folder>", UTF-8
 * Exit code 1 when the shell cannot load the shortcut. */
#define COBJMACROS
#include <windows.h>

#include <shlobj.h>
#include <stdio.h>

static void put_line(const char* tag, const wchar_t* text) {
    char buf[4 * MAX_PATH];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, NULL, NULL) > 0)
        printf("%s %s\n", tag, buf);
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: shortcut_probe LNK\n");
        return 2;
    }
    IShellLinkW* link = NULL;
    IPersistFile* file = NULL;
    wchar_t target[MAX_PATH] = L"", folder[MAX_PATH] = L"";
    int ok = 0;
    CoInitialize(NULL);
    if (SUCCEEDED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW,
                                   (void**)&link)) &&
        SUCCEEDED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void**)&file)) &&
        SUCCEEDED(IPersistFile_Load(file, argv[1], STGM_READ)) &&
        SUCCEEDED(IShellLinkW_GetPath(link, target, MAX_PATH, NULL, SLGP_RAWPATH)) &&
        SUCCEEDED(IShellLinkW_GetWorkingDirectory(link, folder, MAX_PATH))) {
        put_line("target", target);
        put_line("folder", folder);
        ok = 1;
    }
    if (file) IPersistFile_Release(file);
    if (link) IShellLinkW_Release(link);
    CoUninitialize();
    return ok ? 0 : 1;
}
