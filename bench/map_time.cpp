// Starts a command and prints its process id and the milliseconds from the start to the
// first window mapped on the display (the first one of that process when the window
// names its process). The command keeps running.
// Usage: map_time [TIMEOUT_S] -- COMMAND [ARGS...]; prints "PID MS", MS -1 on timeout.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* The window's _NET_WM_PID, or 0 when it has none (Xt programs such as xclock). */
static long window_pid(xcb_connection_t* c, xcb_atom_t pid_atom, xcb_window_t w) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, pid_atom, XCB_ATOM_CARDINAL, 0, 1), NULL);
    long pid = 0;
    if (r && xcb_get_property_value_length(r) == 4) pid = *(uint32_t*)xcb_get_property_value(r);
    free(r);
    return pid;
}

int main(int argc, char** argv) {
    int first = 1;
    double timeout_s = 30;
    if (argc > 1 && strcmp(argv[1], "--") != 0) timeout_s = atof(argv[first++]);
    if (first < argc && strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) {
        fprintf(stderr, "usage: map_time [TIMEOUT_S] -- COMMAND [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "map_time: no X display\n");
        return 2;
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem;
         xcb_screen_next(&s))
        xcb_change_window_attributes(c, s.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), NULL);
    const xcb_atom_t pid_atom = atom ? atom->atom : XCB_NONE;
    free(atom); /* the reply also proves the event mask is in place */

    fflush(stdout);
    const double t0 = now_ms();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        close(xcb_get_file_descriptor(c));
        // The report is this program's output alone; the command's output would also keep
        // a reader of the report waiting until the command ends.
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    double mapped = -1;
    struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
    while (mapped < 0) {
        xcb_generic_event_t* e;
        while (mapped < 0 && (e = xcb_poll_for_event(c))) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const double t = now_ms();
                const long pid = window_pid(c, pid_atom, ((xcb_map_notify_event_t*)e)->window);
                if (pid == 0 || pid == child) mapped = t - t0;
            }
            free(e);
        }
        if (mapped >= 0) break;
        const double left = timeout_s * 1e3 - (now_ms() - t0);
        if (left <= 0 || xcb_connection_has_error(c)) break;
        poll(&p, 1, (int)left + 1);
    }
    printf("%d %.1f\n", (int)child, mapped);
    xcb_disconnect(c);
    return mapped < 0;
}
