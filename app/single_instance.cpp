#include "app/single_instance.h"

namespace tessarine {

bool SingleInstanceGuard::try_lock() {
#ifndef Q_OS_WIN
    // A System V segment outlives a crashed process. Attaching and detaching removes an
    // orphaned one (nobody else attached) and leaves a live instance's segment alone.
    if (memory_.attach()) memory_.detach();
#endif
    return memory_.create(1);
}

}  // namespace tessarine
