/* What the Windows side of Wine sees, for the end-to-end test of the Windows build.
 *   win_probe monitors                      the monitors: device, area, work area, primary
 *   win_probe windows IMAGE                 the visible top-level windows of the processes
 *                                           running IMAGE, top of the z-order first
 *   win_probe target X Y W H FILE           a plain window on that area; each left click on
 *                                           it is appended to FILE as "click X Y"
 *   win_probe processes IMAGE               the processes running IMAGE: "process PID PATH"
 *   win_probe cover X Y W H IMAGE           a window over that area that takes the
 *                                           foreground, then lists like "windows" with its
 *                                           own window marked "cover"
 * Texts are written as UTF-8. */
#include <windows.h>
/* tlhelp32.h needs the types windows.h declares. */
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Converts with length -1, so n counts the terminating NUL and n - 1 bytes are written: "abc"
   gives n = 4 and 3 bytes. An empty text (n = 1) or one that does not fit in buf (n = 0) prints
   nothing. */
static void put_utf8(const wchar_t* text) {
    char buf[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, NULL, NULL);
    if (n > 1) fwrite(buf, 1, (size_t)n - 1, stdout);
}

static BOOL CALLBACK on_monitor(HMONITOR m, HDC dc, LPRECT r, LPARAM p) {
    MONITORINFOEXW mi;
    (void)dc;
    (void)r;
    (void)p;
    /* Must be set before the call: the size tells GetMonitorInfoW that this is the extended
       structure, with room for szDevice. */
    mi.cbSize = sizeof mi;
    /* TRUE keeps the enumeration going, so a monitor that cannot be queried is merely left out. */
    if (!GetMonitorInfoW(m, (MONITORINFO*)&mi)) return TRUE;
    printf("monitor ");
    put_utf8(mi.szDevice);
    /* The rectangles' right and bottom edges are exclusive, so plain differences give the sizes:
       left 1920 and right 3840 print as 1920 1920. */
    printf(" %ld %ld %ld %ld %ld %ld %ld %ld %d\n", mi.rcMonitor.left, mi.rcMonitor.top,
           mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top,
           mi.rcWork.left, mi.rcWork.top, mi.rcWork.right - mi.rcWork.left,
           mi.rcWork.bottom - mi.rcWork.top, (mi.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0);
    return TRUE;
}

/* State handed through EnumWindows to on_window. cover stays NULL except in the cover mode, and z
   carries the count from one call to the next. */
struct listing {
    const wchar_t* image;
    HWND cover;
    int z;
};

/* Compares only the file name after the last backslash, ignoring case. A process that cannot be
   opened or queried counts as no match. */
static BOOL image_is(HWND hwnd, const wchar_t* image) {
    DWORD pid = 0;
    HANDLE process;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    const wchar_t* base;
    BOOL same = FALSE;
    GetWindowThreadProcessId(hwnd, &pid);
    process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return FALSE;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        base = wcsrchr(path, L'\\');
        same = _wcsicmp(base ? base + 1 : path, image) == 0;
    }
    CloseHandle(process);
    return same;
}

static void list_processes(const wchar_t* image) {
    /* Process32FirstW fails unless dwSize is filled in beforehand. */
    PROCESSENTRY32W entry = {.dwSize = sizeof entry};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        HANDLE process;
        wchar_t path[MAX_PATH];
        DWORD size = MAX_PATH;
        if (_wcsicmp(entry.szExeFile, image) != 0) continue;
        process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        /* The snapshot may name a process that has ended since; one that cannot be opened is left
           out of the output. */
        if (!process) continue;
        if (QueryFullProcessImageNameW(process, 0, path, &size)) {
            printf("process %lu ", (unsigned long)entry.th32ProcessID);
            put_utf8(path);
            printf("\n");
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

static BOOL CALLBACK on_window(HWND hwnd, LPARAM p) {
    struct listing* l = (struct listing*)p;
    wchar_t cls[256], title[512];
    RECT r;
    /* Counted before the filters, so z is the place among all enumerated top-level windows, 0
       being the topmost. If a hidden window comes first, the next one still prints 1, and gaps in
       the output are normal. */
    int z = l->z++;
    if (!IsWindowVisible(hwnd)) return TRUE;
    /* The cover belongs to this probe's process rather than to the wanted image, so it is let
       through by its handle. */
    if (hwnd != l->cover && !image_is(hwnd, l->image)) return TRUE;
    GetClassNameW(hwnd, cls, 256);
    if (!GetWindowTextW(hwnd, title, 512)) title[0] = 0;
    GetWindowRect(hwnd, &r);
    printf("%s %p %d %08lx %08lx %ld %ld %ld %ld ", hwnd == l->cover ? "cover" : "window",
           (void*)hwnd, z, (unsigned long)GetWindowLongW(hwnd, GWL_STYLE),
           (unsigned long)GetWindowLongW(hwnd, GWL_EXSTYLE), r.left, r.top, r.right - r.left,
           r.bottom - r.top);
    put_utf8(cls);
    printf(" ");
    put_utf8(title);
    printf("\n");
    return TRUE;
}

/* Set before make_window, because target_proc opens this path on each left click. */
static const char* click_file;

static LRESULT CALLBACK target_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_LBUTTONDOWN) {
        /* The cast to short keeps the sign of client coordinates: 0xFFFF becomes -1, not 65535. */
        POINT pt = {(short)LOWORD(l), (short)HIWORD(l)};
        FILE* f;
        ClientToScreen(h, &pt);
        /* Opened and closed for each click, so a reader of the file sees the line while the probe
           is still running. */
        f = fopen(click_file, "a");
        if (f) {
            fprintf(f, "click %ld %ld\n", pt.x, pt.y);
            fclose(f);
        }
        return 0;
    }
    return DefWindowProcW(h, msg, w, l);
}

/* Takes the area from argv[2] to argv[5] as X Y W H. Both modes that call it share target_proc as
   window procedure. */
static HWND make_window(int argc, char** argv, DWORD style, int show) {
    WNDCLASSW wc = {0};
    HWND h;
    if (argc < 6) exit(2);
    wc.lpfnWndProc = target_proc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"TessarineProbe";
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    h = CreateWindowExW(0, L"TessarineProbe", L"probe", style, atoi(argv[2]), atoi(argv[3]),
                        atoi(argv[4]), atoi(argv[5]), NULL, NULL, wc.hInstance, NULL);
    ShowWindow(h, show);
    UpdateWindow(h);
    return h;
}

static void pump_for(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    MSG msg;
    /* The signed difference survives the tick counter's wrap to zero: end = 0x10 and now =
       0xFFFFFFF0 leave 32 ms. */
    while ((LONG)(end - GetTickCount()) > 0) {
        /* Waits for input for at most 50 ms, so the deadline is checked again even when no message
           arrives. */
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

int main(int argc, char** argv) {
    static wchar_t image[MAX_PATH];
    struct listing l = {image, NULL, 0};
    if (argc >= 2 && !strcmp(argv[1], "monitors")) {
        EnumDisplayMonitors(NULL, NULL, on_monitor, 0);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "windows")) {
        MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, image, MAX_PATH);
        EnumWindows(on_window, (LPARAM)&l);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "processes")) {
        MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, image, MAX_PATH);
        list_processes(image);
        return 0;
    }
    if (argc >= 7 && !strcmp(argv[1], "target")) {
        MSG msg;
        FILE* f;
        click_file = argv[6];
        /* Shown without being activated, so that the window does not take the focus by appearing. */
        make_window(argc, argv, WS_POPUP, SW_SHOWNOACTIVATE);
        /* Written only after the window has been created and shown, so a reader can wait for this
           line before clicking. */
        f = fopen(click_file, "a");
        if (f) {
            fprintf(f, "ready\n");
            fclose(f);
        }
        while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
        return 0;
    }
    if (argc >= 7 && !strcmp(argv[1], "cover")) {
        MultiByteToWideChar(CP_UTF8, 0, argv[6], -1, image, MAX_PATH);
        /* The null device: clicks on the cover are discarded by the same target_proc. */
        click_file = "NUL";
        l.cover = make_window(argc, argv, WS_POPUP, SW_SHOW);
        SetForegroundWindow(l.cover);
        BringWindowToTop(l.cover);
        /* Lets the cover handle its activation and paint messages before the z-order is listed. */
        pump_for(1500);
        EnumWindows(on_window, (LPARAM)&l);
        fflush(stdout);
        DestroyWindow(l.cover);
        return 0;
    }
    fprintf(stderr,
            "usage: win_probe monitors | windows IMAGE | processes IMAGE | "
            "target X Y W H FILE | "
            "cover X Y W H IMAGE\n");
    return 2;
}
