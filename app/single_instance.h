#pragma once

#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QSharedMemory>
#else
#include <vector>
#endif

namespace tessarine {

// One instance per Windows session, one per user and machine elsewhere.
//
// Windows: a one-byte shared memory segment under the key, held for the life of the
// process; a second instance cannot create it.
//
// Unix: flock on lock files in the user's own folders (folder_is_users_own): the
// settings folder, which every start of the user shares whatever its environment, and
// the runtime and temporary folders when they are the user's own too. Every one that
// takes a file is held, so a lock file deleted while the clock runs still leaves one.
// A shared folder such as /tmp is never used: another user could make, hold or remove
// the file there. The kernel drops a flock the moment its process ends, however it
// ends. System V shared memory is not used there: its key is derived from 16 bits of a
// file's inode, so unrelated instances could meet under one key, and a crashed
// instance's segment outlives it.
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

#ifndef Q_OS_WIN
    // The lock files, in order: in the settings folder with the machine's name in the
    // file's name (a home folder shared by several machines must not let one machine's
    // clock lock out the others), in XDG_RUNTIME_DIR and in the temporary folder; only
    // in folders that are the user's own, each folder once.
    static QStringList lock_file_paths(const QString& key, const QString& settings_folder);
#endif

  private:
    const QString key_;
    const QString settings_folder_;
#ifdef Q_OS_WIN
    QSharedMemory memory_;
#else
    std::vector<int> lock_fds_;
#endif
};

}  // namespace tessarine
