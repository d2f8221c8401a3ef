#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tessarine {

namespace {

int signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t requested = 0;

void on_termination_signal(int) {
    const int saved_errno = errno;
    requested = 1;
    // A full pipe already holds a wake-up; nothing more is needed.
    const char byte = 't';
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

}  // namespace

void catch_termination_signals() {
    if (signal_pipe[0] >= 0 || ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A signal that came in ignored stays ignored, as Unix programs do: `nohup tessarine &`
    // must outlive its terminal, and a background job keeps out of the terminal's Ctrl+C.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction inherited = {};
        if (::sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal_number, &action, nullptr);
    }
}

bool termination_requested() {
    return requested != 0;
}

void quit_on_termination_signals() {
    if (signal_pipe[0] < 0) return;
    auto* const notifier =
        new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[64];
        while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
}

}  // namespace tessarine
