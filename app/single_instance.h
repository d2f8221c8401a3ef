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

  private:
    QSharedMemory memory_;
};

}  // namespace tessarine
