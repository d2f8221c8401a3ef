#pragma once

#include <QSharedMemory>
#include <QString>

namespace tessarine {

// Holds a one-byte shared memory segment for the life of the process; a second
// instance cannot create it.
class SingleInstanceGuard {
  public:
    explicit SingleInstanceGuard(const QString& key) : memory_(key) {}
    bool try_lock();
    // Gives the lock back before the process ends without running destructors.
    void release() { memory_.detach(); }

  private:
    QSharedMemory memory_;
};

}  // namespace tessarine
