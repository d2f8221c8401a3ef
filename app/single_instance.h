#pragma once

#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QSharedMemory>
#else
#include <vector>
#endif

namespace tessarine {

// One instance per Windows session, one per user elsewhere.
//
// Windows: a one-byte shared memory segment under the key, held for the life of the
// process; a second instance cannot create it.
//
// Unix: flock on lock files in the user's own places (the runtime folder and the
// temporary folder; the settings folder when neither can be used). The kernel drops a
// flock the moment its process ends, however it ends, and another user's file never
// counts. System V shared memory is not used there: its key is derived from 16 bits of a
// file's inode, so unrelated instances could meet under one key, and a crashed
// instance's segment outlives it.
class SingleInstanceGuard {
  public:
    // `last_resort_folder`: where the lock goes when neither the runtime nor the temporary
    // folder takes one (the settings folder, which the program writes anyway).
    explicit SingleInstanceGuard(const QString& key, const QString& last_resort_folder = QString());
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
    // The lock files tried first, in order: in XDG_RUNTIME_DIR, and in the temporary
    // folder with the user id in the name (a temporary folder may be shared). Folders
    // that do not exist, or that are neither the user's own nor sticky, are left out.
    static QStringList lock_file_paths(const QString& key);
    // The lock file in the last resort folder, when that is usable as above.
    static QString last_resort_path(const QString& key, const QString& folder);
#endif

  private:
    const QString key_;
    const QString last_resort_folder_;
#ifdef Q_OS_WIN
    QSharedMemory memory_;
#else
    std::vector<int> lock_fds_;
#endif
};

}  // namespace tessarine
