#pragma once

#include <QString>

#include <memory>

namespace tessarine {

// One instance per Windows session, one per user and machine elsewhere.
//
// Windows (single_instance_windows.cpp): a one-byte shared memory segment under the key,
// held for the life of the process; a second instance cannot create it.
//
// Unix (single_instance_unix.cpp): flock on lock files in the user's own folders
// (folder_is_users_own): the settings folder, which every start of the user shares
// whatever its environment, and the runtime and temporary folders when they are the
// user's own too. Every one that takes a file is held, so a lock file deleted while the
// clock runs still leaves one. A shared folder such as /tmp is never used: another user
// could make, hold or remove the file there. The kernel drops a flock the moment its
// process ends, however it ends. System V shared memory is not used there: its key is
// derived from 16 bits of a file's inode, so unrelated instances could meet under one
// key, and a crashed instance's segment outlives it.
class SingleInstanceGuard {
  public:
    explicit SingleInstanceGuard(const QString& key, const QString& settings_folder = QString());
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // False only when another instance holds the lock. When no lock can be taken
    // anywhere the program runs rather than refuse, so this is true then as well.
    bool try_lock();
    // Whether this guard holds a lock (false after a start that found none to take).
    bool holds_lock() const;
    // Gives the lock back before the process ends without running destructors.
    void release();

  private:
    struct Native;  // what the platform holds the lock with
    const QString key_;
    const QString settings_folder_;
    const std::unique_ptr<Native> native_;
};

}  // namespace tessarine
