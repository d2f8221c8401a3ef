#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessarine {

namespace {

#ifndef Q_OS_WIN
enum class FileLock { Held, Busy, Unusable };

// Locks the file at `path` for this process (its descriptor in `fd`). Busy: another
// process of this user holds it. Unusable: it cannot be made, or is not ours.
FileLock take_file_lock(const QString& path, int& fd) {
    const QByteArray name = QFile::encodeName(path);
    // A file replaced between opening and locking would be a lock nobody else sees.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) return FileLock::Unusable;
        struct stat held;
        // Another user's file never counts: not even root waits for one.
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
            ::close(fd);
            return FileLock::Unusable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            return busy ? FileLock::Busy : FileLock::Unusable;
        }
        struct stat named;
        if (::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            // The sticky bit exempts the file from the runtime folder's periodic clean-up.
            ::fchmod(fd, S_ISVTX | S_IRUSR | S_IWUSR);
            return FileLock::Held;
        }
        ::close(fd);
    }
    fd = -1;
    return FileLock::Unusable;
}

// A folder the lock may go in: the user's own, or a shared one whose sticky bit keeps
// others from replacing our file. Empty when it is neither.
QString usable_folder(const QString& folder) {
    if (folder.isEmpty()) return QString();
    struct stat info;
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QString();
    if (info.st_uid != ::geteuid() && (info.st_mode & S_ISVTX) == 0) return QString();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical;
}
#endif

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, const QString& last_resort_folder)
    : key_(key),
      last_resort_folder_(last_resort_folder)
#ifdef Q_OS_WIN
      ,
      memory_(key)
#endif
{
}

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
}

#ifdef Q_OS_WIN

bool SingleInstanceGuard::try_lock() {
    return memory_.create(1);
}

bool SingleInstanceGuard::holds_lock() const {
    return memory_.isAttached();
}

void SingleInstanceGuard::release() {
    memory_.detach();
}

#else

QStringList SingleInstanceGuard::lock_file_paths(const QString& key) {
    QStringList paths;
    const QString runtime = usable_folder(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty()) paths << QDir(runtime).filePath(key + QStringLiteral(".lock"));
    const QString temp = usable_folder(QDir::tempPath());
    // The same folder twice would be one file locked twice: busy with ourselves.
    if (!temp.isEmpty() && temp != runtime)
        paths << QDir(temp).filePath(QStringLiteral("%1-%2.lock").arg(key).arg(::geteuid()));
    return paths;
}

QString SingleInstanceGuard::last_resort_path(const QString& key, const QString& folder) {
    const QString usable = usable_folder(folder);
    return usable.isEmpty() ? QString() : QDir(usable).filePath(key + QStringLiteral(".lock"));
}

bool SingleInstanceGuard::try_lock() {
    if (holds_lock()) return true;
    // Every place that takes a lock is held, so two starts whose environments differ
    // (one after su, say) still meet in the other place.
    QStringList paths = lock_file_paths(key_);
    for (int round = 0; round < 2 && lock_fds_.empty(); ++round) {
        for (const QString& path : paths) {
            int fd = -1;
            switch (take_file_lock(path, fd)) {
                case FileLock::Held:
                    lock_fds_.push_back(fd);
                    break;
                case FileLock::Busy:
                    release();
                    return false;
                case FileLock::Unusable:
                    break;
            }
        }
        // Not in the settings folder from the start: a home folder shared by several
        // machines would let one machine's clock lock out the user's others.
        const QString last = last_resort_path(key_, last_resort_folder_);
        paths = last.isEmpty() ? QStringList() : QStringList{last};
    }
    return true;
}

bool SingleInstanceGuard::holds_lock() const {
    return !lock_fds_.empty();
}

void SingleInstanceGuard::release() {
    for (const int fd : lock_fds_) ::close(fd);
    lock_fds_.clear();
}

#endif

}  // namespace tessarine
