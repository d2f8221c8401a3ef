#pragma once

#include <QByteArray>
#include <QtGlobal>

class QProcess;

namespace tessarine {

// What the request process needs of the system, one file per platform.

// Before the clock starts one: nothing on the screen may show it.
void prepare_request_process(QProcess* process);

// Memory this process has written to (its own, not shared with others), in bytes.
qint64 own_private_bytes();

// Whether the process with `pid` that started this one is still running.
class ParentWatch {
  public:
    explicit ParentWatch(qint64 pid);
    ~ParentWatch();
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;
    bool alive() const;

  private:
    qint64 pid_;
    void* handle_ = nullptr;
};

// Ends this process at once with `code`: no destructor, no library's own clean-up, which
// could wait for a thread that Qt's network stack keeps busy.
[[noreturn]] void end_request_process(int code);

// All of standard input, up to its end, as raw bytes; empty when it cannot be read.
QByteArray read_standard_input();

// Writes `bytes` whole to standard output, untranslated. False when it could not.
bool write_standard_output(const QByteArray& bytes);

}  // namespace tessarine
