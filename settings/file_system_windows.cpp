// The file system on Windows: Win32 calls, so that the rename is written through and a
// file held for a moment by a scanner does not fail the save.

#include "settings/file_system.h"
#include "settings/file_system_native.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <windows.h>

namespace tessarine {

namespace {

std::wstring native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

}  // namespace

namespace native_files {

// Links are not followed on Windows: the path itself is replaced.
QString final_path(const QString& path) {
    return path;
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

// A second name for the file; a copy where the volume has no hard links (FAT).
bool link_file(const QString& from, const QString& to, bool& name_taken) {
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

}  // namespace native_files

// Not judged on Windows: folders carry access lists there, not modes.
bool folder_is_users_own(const QString& folder) {
    Q_UNUSED(folder);
    return true;
}

bool make_folder(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(clean).isDir()) return true;
    return QDir().mkpath(clean);
}

QString home_folder() {
    return QDir::homePath();
}

bool open_regular_file(const QString& path, qint64 cap, bool only_own, QFile& file) {
    Q_UNUSED(only_own);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > cap) return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

}  // namespace tessarine
