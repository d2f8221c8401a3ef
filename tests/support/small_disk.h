#pragma once

// A small tmpfs for full-disk tests. Mounts happen only inside a private mount namespace
// that main() enters first (enter_private_mount_namespace), so no mount outlives the test,
// whatever way it ends.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace tessarine::test {

constexpr const char* PRIVATE_MOUNTS_MARK = "TESSARINE_TEST_PRIVATE_MOUNTS";

// Runs the test program again inside `unshare -m` when the system allows it; returns only
// when it does not (the tests then skip).
inline void enter_private_mount_namespace(int argc, char* argv[]) {
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet(PRIVATE_MOUNTS_MARK)) return;
    if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) return;
    ::setenv(PRIVATE_MOUNTS_MARK, "1", 1);
    std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("-m"),
                            const_cast<char*>("--propagation"), const_cast<char*>("private"),
                            const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    ::unsetenv(PRIVATE_MOUNTS_MARK);  // could not run it: go on without mounts
#else
    (void)argc;
    (void)argv;
#endif
}

class SmallDisk {
  public:
    // A tmpfs of `bytes` on a fresh folder; when that is impossible, why() says so.
    explicit SmallDisk(qint64 bytes) {
#ifdef Q_OS_LINUX
        if (!qEnvironmentVariableIsSet(PRIVATE_MOUNTS_MARK)) {
            reason = "no private mount namespace (unshare -m is not allowed here)";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            reason = QByteArray("mounting a tmpfs is not allowed here: ") + std::strerror(errno);
            return;
        }
        mounted = true;
#else
        (void)bytes;
        reason = "a tmpfs exists only on Linux";
#endif
    }
    ~SmallDisk() {
#ifdef Q_OS_LINUX
        if (mounted) ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const {
        return mounted;
    }
    const char* why() const {
        return reason.constData();
    }
    QString path() const {
        return folder.path();
    }
    QString file(const QString& name) const {
        return folder.filePath(name);
    }

    // Fills the disk with one file until nothing more fits, then gives back `free_bytes`
    // (whole pages of 4 KiB), so that exactly that much can still be written.
    bool fill_leaving(qint64 free_bytes) {
#ifdef Q_OS_LINUX
        const QByteArray filler = QFile::encodeName(file(QStringLiteral("filler")));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const QByteArray page(4096, 'f');
        qint64 size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, page.constData(), static_cast<size_t>(page.size()));
            if (n <= 0) break;
            size += n;
        }
        const bool full = errno == ENOSPC;
        const bool ok = full && ::ftruncate(fd, size - (size % 4096) - free_bytes) == 0;
        ::close(fd);
        return ok;
#else
        (void)free_bytes;
        return false;
#endif
    }
    // Makes room again.
    void empty_filler() {
        QFile::remove(file(QStringLiteral("filler")));
    }

  private:
    QTemporaryDir folder;
    bool mounted = false;
    QByteArray reason;
};

}  // namespace tessarine::test
