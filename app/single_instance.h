#pragma once

#include <QSharedMemory>
#include <QString>

namespace tessarine {

// Holds a one-byte shared memory segment for the life of the process; a second
// instance cannot create it. On Unix the segment's key is derived from a file in the
// temporary folder, which cleaners may delete while the clock runs; a lock file held
// with flock in the user's runtime folder stands beside it, so a second instance is
// refused as long as either lock holds.
class SingleInstanceGuard {
  public:
    explicit SingleInstanceGuard(const QString& key) : key_(key), memory_(key) {}
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    bool try_lock();
    // Gives the lock back before the process ends without running destructors.
    void release() { memory_.detach(); }

    // Where the lock file lies: XDG_RUNTIME_DIR when it names a folder, else the
    // temporary folder.
    static QString lock_file_path(const QString& key);

  private:
    const QString key_;
    QSharedMemory memory_;
    int lock_fd_ = -1;
};

}  // namespace tessarine
