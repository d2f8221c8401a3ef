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
    return ::rename(native(from).constData(), native(to).constData()) == 0;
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

    const bool keeping = !keep_old_as.isEmpty() && exists(target);
    if (keeping && !move_over(target, keep_old_as)) {
        remove_file(temporary);
        return false;
    }
    if (!move_over(temporary, target)) {
        if (keeping) move_over(keep_old_as, target);
        remove_file(temporary);
        return false;
    }
    return sync_folder_of(target);
}

bool is_own_temporary_name(const QString& name, const QString& target_name) {
    if (!name.startsWith(target_name + TEMPORARY_MARK)) return false;
    static const QRegularExpression letters(
        QStringLiteral("^[A-Za-z0-9]{%1}$").arg(RANDOM_LETTERS));
    return letters.match(name.mid(target_name.size() + TEMPORARY_MARK.size())).hasMatch();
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
