#include "services/request_process.h"

// windows.h first: psapi.h builds on it.
#include <windows.h>

#include <psapi.h>

#include <QProcess>

namespace tessarine {

void prepare_request_process(QProcess* process) {
    // Windows shows the busy pointer while a new GUI program starts up, until it takes a
    // message; this one never shows anything.
    process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->startupInfo->dwFlags |= STARTF_FORCEOFFFEEDBACK;
    });
}

qint64 own_private_bytes() {
    // The commit charge: what the process has allocated for itself (PagefileUsage is
    // PrivateUsage's older name, and the one Wine fills in).
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return qint64(counters.PagefileUsage);
}

ParentWatch::ParentWatch(qint64 pid)
    : pid_(pid), handle_(OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid))) {}

ParentWatch::~ParentWatch() {
    if (handle_) CloseHandle(handle_);
}

bool ParentWatch::alive() const {
    // Opened at once, so the id cannot have passed to another process since.
    return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

void end_request_process(int code) {
    // Not ExitProcess: its detaching of every library could wait on the network thread
    // (under Wine a process that had tunnelled through a proxy never got past it).
    TerminateProcess(GetCurrentProcess(), UINT(code));
    ExitProcess(UINT(code));
}

QByteArray read_standard_input() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == INVALID_HANDLE_VALUE || !in) return {};
    QByteArray all;
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(in, chunk, sizeof chunk, &n, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE ? all : QByteArray();
        if (n == 0) return all;
        all.append(chunk, qsizetype(n));
    }
}

bool write_standard_output(const QByteArray& bytes) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || !out) return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(out, bytes.constData() + done, DWORD(bytes.size() - done), &n, nullptr))
            return false;
        done += qsizetype(n);
    }
    return true;
}

}  // namespace tessarine
