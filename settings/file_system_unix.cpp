// The file system on Unix: POSIX calls, so that a full disk, a link or another user's
// folder is seen where Qt would hide it.

#include "settings/file_system.h"
#include "settings/file_system_native.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tessarine {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool write_all(int fd, const char* data, qsizetype left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // ENOSPC, EDQUOT, EIO: nothing is done until all is
        data += n;
        left -= n;
    }
    return true;
}

bool owner_trusted(const struct stat& st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// A folder on the way: nobody else can rename or remove what lies in it.
bool passable(const struct stat& st) {
    return S_ISDIR(st.st_mode) && owner_trusted(st) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

}  // namespace

namespace native_files {

QString final_path(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    if (info.isFile()) return info.canonicalFilePath();
    if (info.exists()) return path;
    // A link to nothing yet (a sync folder or a drive not mounted) is written through
    // too: the name its chain of links ends at, in its folder as the kernel finds it.
    QString at = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray native_at = native(at);
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(native_at.constData(), target.data(), target.size());
        if (n < 0) return at;  // not a link: the chain ends here
        if (n == 0 || n >= target.size()) return path;
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        const QString joined =
            QDir::isAbsolutePath(next) ? next : QFileInfo(at).path() + QLatin1Char('/') + next;
        const QFileInfo hop(joined);
        const QString folder = QFileInfo(hop.path()).canonicalFilePath();
        // An absent folder: nothing can be written there, and the save says so.
        at = folder.isEmpty() ? joined : folder + QLatin1Char('/') + hop.fileName();
    }
    return path;  // a loop
}

bool move_over(const QString& from, const QString& to) {
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

bool link_file(const QString& from, const QString& to, bool& name_taken) {
    if (::link(native(from).constData(), native(to).constData()) == 0) return true;
    name_taken = errno == EEXIST;
    return false;
}

void remove_file(const QString& path) {
    ::unlink(native(path).constData());
}

bool exists(const QString& path) {
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

bool write_temporary(const QString& temporary, const QByteArray& bytes, bool& name_taken) {
    const int fd =
        ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        name_taken = errno == EEXIST;
        return false;
    }
    // A tmpfs or a disk with delayed allocation may report a full disk only here.
    bool ok = write_all(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) remove_file(temporary);
    return ok;
}

// The rename is on the disk only once its folder is.
bool sync_folder_of(const QString& path) {
    const QByteArray folder = native(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder at all; they say so with EINVAL.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace native_files

bool folder_is_users_own(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString absolute =
        QDir::isAbsolutePath(folder) ? folder : QDir::currentPath() + QLatin1Char('/') + folder;
    // Walked as the kernel walks it (a ".." after a link leaves the link's target), each
    // link resolved where it stands.
    QList<QByteArray> left = native(absolute).split('/');
    QByteArray current = "/";
    struct stat st;
    if (::lstat("/", &st) != 0 || !passable(st)) return false;
    int links = 0;
    while (!left.isEmpty()) {
        const QByteArray part = left.takeFirst();
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            const qsizetype slash = current.lastIndexOf('/');
            current = slash <= 0 ? QByteArray("/") : current.left(slash);
            continue;
        }
        const QByteArray next = current == "/" ? "/" + part : current + "/" + part;
        if (::lstat(next.constData(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            if (!owner_trusted(st) || ++links > 40) return false;
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlink(next.constData(), target.data(), target.size());
            if (n <= 0 || n >= target.size()) return false;
            target.truncate(n);
            if (target.startsWith('/')) current = "/";
            left = target.split('/') + left;
            continue;
        }
        if (!passable(st)) return false;
        current = next;
    }
    if (::stat(current.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool make_folder(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QFileInfo info(clean);
    if (info.isDir()) return true;
    if (native_files::exists(clean)) return false;  // a file, or a link to nowhere
    const QString parent = info.absolutePath();
    if (parent != clean && !make_folder(parent)) return false;
    return ::mkdir(native(clean).constData(), 0700) == 0 || QFileInfo(clean).isDir();
}

QString home_folder() {
    if (qEnvironmentVariableIsEmpty("HOME")) {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            return QFile::decodeName(found->pw_dir);
    }
    return QDir::homePath();
}

bool open_regular_file(const QString& path, qint64 cap, bool only_own, QFile& file) {
    // Opening without blocking, then testing what was opened, leaves no gap in which the
    // path could be swapped for a FIFO.
    const int fd = ::open(native(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | (only_own ? O_NOFOLLOW : 0));
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap ||
        (only_own && (st.st_uid != ::geteuid() || st.st_nlink != 1)) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace tessarine
