#include "settings/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace tessarine {

namespace {

// Our temporaries: the file's name, this mark and six letters or digits.
const QLatin1String TEMPORARY_MARK(".tessarine-tmp-");
constexpr int RANDOM_LETTERS = 6;

FileStepHook& step_hook() {
    static FileStepHook hook;
    return hook;
}

bool step_allowed(const QString& from, const QString& to) {
    return !step_hook() || step_hook()(from, to);
}

QString temporary_name_for(const QString& target) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = target + TEMPORARY_MARK;
    for (int i = 0; i < RANDOM_LETTERS; ++i)
        name += QLatin1Char(ALPHABET[QRandomGenerator::global()->bounded(62)]);
    return name;
}

// A link to a regular file is written through, as an editor would; anything else at the
// path (a link to a device, a dangling link) is replaced itself.
QString final_path(const QString& path) {
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    if (info.isSymLink() && info.isFile()) return info.canonicalFilePath();
#endif
    return path;
}

#ifdef Q_OS_WIN

std::wstring native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// Virus scanners and indexers hold files briefly; a rename then fails for a moment.
bool move_over(const QString& from, const QString& to) {
    if (!step_allowed(from, to)) return false;
    constexpr int ATTEMPTS = 5;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (attempt > 0) QThread::msleep(100);
        if (MoveFileExW(native(from).c_str(), native(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
    }
    return false;
}

void remove_file(const QString& path) {
    DeleteFileW(native(path).c_str());
}

// A second name for the file; a copy where the volume has no hard links (FAT).
bool link_file(const QString& from, const QString& to, bool& name_taken) {
    if (!step_allowed(from, to)) return false;
    if (CreateHardLinkW(native(to).c_str(), native(from).c_str(), nullptr)) return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        name_taken = true;
        return false;
    }
    if (CopyFileW(native(from).c_str(), native(to).c_str(), TRUE)) return true;
    name_taken = GetLastError() == ERROR_FILE_EXISTS;
    return false;
}

bool exists(const QString& path) {
    return GetFileAttributesW(native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates the temporary, writes every byte and flushes it to the disk.
bool write_temporary(const QString& temporary, const QByteArray& bytes, bool& name_taken) {
    const HANDLE file = CreateFileW(native(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        name_taken = GetLastError() == ERROR_FILE_EXISTS;
        return false;
    }
    bool ok = true;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (ok && left > 0) {
        const DWORD chunk = static_cast<DWORD>(qMin<qsizetype>(left, 1 << 20));
        DWORD written = 0;
        ok = WriteFile(file, data, chunk, &written, nullptr) && written > 0;
        data += written;
        left -= written;
    }
    ok = ok && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (!ok) remove_file(temporary);
    return ok;
}

// MOVEFILE_WRITE_THROUGH has made the rename durable already.
bool sync_folder_of(const QString&) {
    return true;
}

#else

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool move_over(const QString& from, const QString& to) {
    if (!step_allowed(from, to)) return false;
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

bool link_file(const QString& from, const QString& to, bool& name_taken) {
    if (!step_allowed(from, to)) return false;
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

#endif

}  // namespace

namespace {

// A second name for `file` under a fresh temporary name of `beside`; empty when none
// could be made.
QString second_name(const QString& file, const QString& beside) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool name_taken = false;
        const QString name = temporary_name_for(beside);
        if (link_file(file, name, name_taken)) return name;
        if (!name_taken) break;
    }
    return QString();
}

}  // namespace

bool replace_file_durably(const QString& path, const QByteArray& bytes,
                          const QString& keep_old_as) {
    const QString target = final_path(path);
    QString temporary;
    bool written = false;
    for (int attempt = 0; attempt < 16 && !written; ++attempt) {
        bool name_taken = false;
        temporary = temporary_name_for(target);
        written = write_temporary(temporary, bytes, name_taken);
        if (!written && !name_taken) return false;
    }
    if (!written) return false;

    // The former file becomes the backup through a second name, so that it never leaves
    // `target` before the new file is there; the former backup keeps a second name of
    // its own until then, to be put back if the last step fails.
    QString former_backup;
    const bool keeping = !keep_old_as.isEmpty() && exists(target);
    if (keeping) {
        const auto give_up = [&] {
            remove_file(temporary);
            if (!former_backup.isEmpty()) remove_file(former_backup);
            return false;
        };
        if (exists(keep_old_as)) {
            former_backup = second_name(keep_old_as, keep_old_as);
            if (former_backup.isEmpty()) return give_up();
        }
        const QString held = second_name(target, target);
        if (held.isEmpty()) return give_up();
        if (!move_over(held, keep_old_as)) {
            remove_file(held);
            return give_up();
        }
    }
    if (!move_over(temporary, target)) {
        // The former file is still in place: the backup goes back to what it was.
        if (!former_backup.isEmpty())
            move_over(former_backup, keep_old_as);
        else if (keeping)
            remove_file(keep_old_as);
        remove_file(temporary);
        return false;
    }
    if (!former_backup.isEmpty()) remove_file(former_backup);
    const bool synced = !keeping || sync_folder_of(keep_old_as);
    return sync_folder_of(target) && synced;
}

QString replaced_file(const QString& path) {
    return final_path(path);
}

void remove_own_temporaries(const QString& file) {
    const QFileInfo info(file);
    const QString name = info.fileName();
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList(QStringList{name + QStringLiteral(".*")},
                                               QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& entry : names) {
        if (is_own_temporary_name(entry, name)) remove_file(folder.filePath(entry));
    }
}

void set_file_step_hook(FileStepHook hook) {
    step_hook() = std::move(hook);
}

bool is_own_temporary_name(const QString& name, const QString& target_name) {
    if (!name.startsWith(target_name + TEMPORARY_MARK)) return false;
    static const QRegularExpression letters(
        QStringLiteral("^[A-Za-z0-9]{%1}$").arg(RANDOM_LETTERS));
    return letters.match(name.mid(target_name.size() + TEMPORARY_MARK.size())).hasMatch();
}

#ifdef Q_OS_UNIX
namespace {

bool owner_trusted(const struct stat& st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// A folder on the way: nobody else can rename or remove what lies in it.
bool passable(const struct stat& st) {
    return S_ISDIR(st.st_mode) && owner_trusted(st) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

}  // namespace
#endif

bool folder_is_users_own(const QString& folder) {
#ifdef Q_OS_UNIX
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
#else
    Q_UNUSED(folder);
    return true;
#endif
}

bool make_folder(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QFileInfo info(clean);
    if (info.isDir()) return true;
#ifdef Q_OS_UNIX
    if (exists(clean)) return false;  // a file, or a link to nowhere
    const QString parent = info.absolutePath();
    if (parent != clean && !make_folder(parent)) return false;
    return ::mkdir(native(clean).constData(), 0700) == 0 || QFileInfo(clean).isDir();
#else
    return QDir().mkpath(clean);
#endif
}

QString home_folder() {
#ifdef Q_OS_UNIX
    if (qEnvironmentVariableIsEmpty("HOME")) {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            return QFile::decodeName(found->pw_dir);
    }
#endif
    return QDir::homePath();
}

}  // namespace tessarine
