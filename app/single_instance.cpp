#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessarine {

namespace {

#ifndef Q_OS_WIN
// Locks the file at `path` for this process: -1 when another process holds it. The lock
// ends with the process, so a crash never leaves it behind.
int take_file_lock(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // A file replaced between opening and locking would be a lock nobody else sees.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            // The sticky bit exempts the file from the runtime folder's periodic clean-up.
            ::fchmod(fd, S_ISVTX | S_IRUSR | S_IWUSR);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}
#endif

}  // namespace

QString SingleInstanceGuard::lock_file_path(const QString& key) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder =
        !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return QDir(folder).filePath(key + QStringLiteral(".lock"));
}

SingleInstanceGuard::~SingleInstanceGuard() {
#ifndef Q_OS_WIN
    if (lock_fd_ >= 0) ::close(lock_fd_);
#endif
}

bool SingleInstanceGuard::try_lock() {
#ifndef Q_OS_WIN
    if (lock_fd_ < 0) lock_fd_ = take_file_lock(lock_file_path(key_));
    if (lock_fd_ < 0) return false;
    // A System V segment outlives a crashed process. Attaching and detaching removes an
    // orphaned one (nobody else attached) and leaves a live instance's segment alone.
    if (memory_.attach()) memory_.detach();
    if (memory_.create(1)) return true;
    // With the lock file held, no running instance owns a segment under this key: it is
    // a crashed one's whose key file was deleted and made anew with the same inode (the
    // attach above found no key file then). Removing it makes way.
    if (memory_.error() != QSharedMemory::AlreadyExists || !memory_.attach()) return false;
    memory_.detach();
#endif
    return memory_.create(1);
}

}  // namespace tessarine
