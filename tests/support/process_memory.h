#pragma once

#include "services/http_client.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace tessarine::test {

// Memory from /proc (Linux): resident pages, and those of them backed by files (the
// libraries, shared with every other process that maps them).
struct ProcessMemory {
    qint64 resident_kb = 0;
    qint64 file_backed_kb = 0;
    qint64 private_kb() const { return resident_kb - file_backed_kb; }
};

inline ProcessMemory memory_of(const QString& pid) {
    ProcessMemory memory;
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) return memory;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    const qint64 page_kb = sysconf(_SC_PAGESIZE) / 1024;
    memory.resident_kb = fields.value(1).toLongLong() * page_kb;
    memory.file_backed_kb = fields.value(2).toLongLong() * page_kb;
    return memory;
}

// This process's request processes that are still there: those whose environment names
// it as the process that asked (not the servers a test starts).
inline QStringList request_process_pids() {
    QStringList children;
    const QByteArray asked = QByteArray(tessarine::REQUEST_PROCESS_VARIABLE) + '=' +
                             QByteArray::number(qint64(getpid()));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.isEmpty() || !pid.front().isDigit()) continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly)) continue;
        if (environ.readAll().split('\0').contains(asked)) children << pid;
    }
    return children;
}

// What this process and its request processes hold: its own resident memory, and what
// the others wrote (their libraries are this process's too).
inline qint64 memory_with_children_kb() {
    qint64 total = memory_of(QStringLiteral("self")).resident_kb;
    for (const QString& pid : request_process_pids()) total += memory_of(pid).private_kb();
    return total;
}

}  // namespace tessarine::test
