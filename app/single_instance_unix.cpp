#include "app/single_instance_unix.h"
#include "app/single_instance.h"

#include "settings/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tessarine {

namespace {

enum class FileLock { Held, Busy, Unusable };

// Locks the file at `path` for this process (its descriptor in `fd`). Busy: another
// process of this user holds it. Unusable: it cannot be made, or is not plainly ours
// (another user's, a link, a second name of some other file, writable by others).
FileLock take_file_lock(const QString& path, int& fd) {
    const QByteArray name = QFile::encodeName(path);
    constexpr int FLAGS = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // A file replaced between opening and locking would be a lock nobody else sees.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool created = true;
        fd = ::open(name.constData(), FLAGS | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(name.constData(), FLAGS);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) return FileLock::Unusable;
        struct stat held;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() ||
            held.st_nlink != 1 || (held.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            ::close(fd);
            return FileLock::Unusable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            return busy ? FileLock::Busy : FileLock::Unusable;
        }
        struct stat named;
        if (::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            // The sticky bit exempts the file from the runtime folder's periodic clean-up.
            if (created) ::fchmod(fd, S_ISVTX | S_IRUSR | S_IWUSR);
            return FileLock::Held;
        }
        ::close(fd);
    }
    fd = -1;
    return FileLock::Unusable;
}

// The folder's canonical path when it is the user's own, else empty.
QString own_folder(const QString& folder) {
    if (folder.isEmpty() || !folder_is_users_own(folder)) return QString();
    return QFileInfo(folder).canonicalFilePath();
}

// The machine's name as a file name may hold it.
QString machine_name() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return QStringLiteral("host");
    QString name = QString::fromLatin1(host).left(64);
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-') &&
            c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return name;
}
}  // namespace

struct SingleInstanceGuard::Native {
    std::vector<int> fds;
};

SingleInstanceGuard::SingleInstanceGuard(const QString& key, const QString& settings_folder)
    : key_(key), settings_folder_(settings_folder), native_(std::make_unique<Native>()) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
}

QStringList lock_file_paths(const QString& key, const QString& settings_folder) {
    QStringList folders, paths;
    const auto add = [&](const QString& folder, const QString& name) {
        const QString own = own_folder(folder);
        // The same folder twice would be one file locked twice: busy with ourselves.
        if (own.isEmpty() || folders.contains(own)) return;
        folders << own;
        paths << QDir(own).filePath(name);
    };
    add(settings_folder, QStringLiteral("%1-%2.lock").arg(key, machine_name()));
    add(qEnvironmentVariable("XDG_RUNTIME_DIR"), key + QStringLiteral(".lock"));
    add(QDir::tempPath(), key + QStringLiteral(".lock"));
    return paths;
}

bool SingleInstanceGuard::try_lock() {
    if (holds_lock()) return true;
    for (const QString& path : lock_file_paths(key_, settings_folder_)) {
        int fd = -1;
        switch (take_file_lock(path, fd)) {
            case FileLock::Held:
                native_->fds.push_back(fd);
                break;
            case FileLock::Busy:
                release();
                return false;
            case FileLock::Unusable:
                break;
        }
    }
    return true;
}

bool SingleInstanceGuard::holds_lock() const {
    return !native_->fds.empty();
}

void SingleInstanceGuard::release() {
    for (const int fd : native_->fds) ::close(fd);
    native_->fds.clear();
}

}  // namespace tessarine
