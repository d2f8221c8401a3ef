/*
 * Serves the request process on Unix: input and output pass through bare descriptor calls, memory
 * is read from /proc, and the parent is known by its id. Output is not buffered, so an exit that
 * flushes nothing loses none already written.
 */
#include "services/request_process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tessarine {

void prepare_request_process(QProcess*) {}

qint64 own_private_bytes() {
    // Resident pages less those backed by files (the libraries): what the process wrote.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    long size = 0, resident = 0, shared = 0;
    const int read = std::fscanf(statm, "%ld %ld %ld", &size, &resident, &shared);
    std::fclose(statm);
    if (read != 3) return 0;
    // The counts are in pages: 5000 resident and 3000 shared at 4096 bytes each give 8192000.
    return qint64(resident - shared) * sysconf(_SC_PAGESIZE);
}

ParentWatch::ParentWatch(qint64 pid) : pid_(pid) {}

ParentWatch::~ParentWatch() = default;

bool ParentWatch::alive() const {
    // An orphan is adopted by init or a subreaper.
    return getppid() == pid_;
}

void end_request_process(int code) {
    std::_Exit(code);
}

QByteArray read_standard_input() {
    QByteArray all;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n == 0) return all;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Drops what was read before the failure, so a partial request is not returned as
            // whole.
            return {};
        }
        all.append(chunk, n);
    }
}

bool write_standard_output(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A pipe may take fewer bytes than offered; the next turn continues after them.
        done += n;
    }
    return true;
}

}  // namespace tessarine
