#include "app/termination_signals.h"

namespace tessarine {

// Nothing to catch: a Windows GUI program gets no SIGTERM, SIGINT or SIGHUP.
void catch_termination_signals() {}

bool termination_requested() {
    return false;
}

void quit_on_termination_signals() {}

}  // namespace tessarine
