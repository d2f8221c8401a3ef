#pragma once

#include "services/http_message.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace tessarine {

// Every request, redirects included, ends by then whatever the server sends: a reply that
// drips a byte at a time never lets the wait for data run out.
inline constexpr int HTTP_DEADLINE_MS = 15000;
inline constexpr int MAX_HTTP_REDIRECTS = 20;
// What a request's own process may add to its memory before it is ended. Qt keeps an
// unfinished head whole and has no cap on it; a real reply (a body of at most 1 MiB, a
// head of some kilobytes) stays far below. See docs/reliability.md.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers keep freed blocks for a while, and their shadow memory grows with them.
inline constexpr qint64 REQUEST_PROCESS_MEMORY_BYTES = qint64(512) << 20;
#else
inline constexpr qint64 REQUEST_PROCESS_MEMORY_BYTES = 24 << 20;
#endif
// The environment variable, holding the id of the process that asks, that makes a
// program calling run_request_process() serve one request. Not an argument: the clock
// takes none of its own.
inline constexpr char REQUEST_PROCESS_VARIABLE[] = "TESSARINE_REQUEST_FOR";

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";  // GET or POST
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Applies to connecting and to every wait for data in the body; the head, however
    // slowly it comes, is bounded by the deadline alone.
    int timeout_ms = 5000;
    // The whole exchange.
    int deadline_ms = HTTP_DEADLINE_MS;
    bool follow_redirects = true;
    // False: the reply is closed as soon as its headers arrive, its body unread.
    bool read_body = true;
    // A body larger than this (after decompression) is an error; the rest is not read.
    qint64 max_body_bytes = 1 << 20;
};

// Sends one request through Qt's network stack (the system's proxy, compression, https
// to http redirects refused) and waits for its outcome. With a request program set (see
// set_request_program) the exchange runs in a process of its own, which ends at the
// deadline, past REQUEST_PROCESS_MEMORY_BYTES or with this process, whatever Qt is doing
// inside it; without one, in a private event loop on the calling thread. For worker
// threads only: it blocks.
HttpResponse http_send(const HttpRequest& request);

// The program that serves requests for http_send: it is started with `arguments` and
// REQUEST_PROCESS_VARIABLE set to this process's id. The clock names itself; an empty
// program sends on the calling thread.
void set_request_program(const QString& program, const QStringList& arguments = {});

// Certificate authorities trusted in place of the system's (tests' local servers); empty:
// the system's.
void set_request_certificates(const QList<QSslCertificate>& certificates);

// The request process's side: when REQUEST_PROCESS_VARIABLE is set, reads one request on
// standard input, writes its outcome on standard output and ends the process (exit code
// 0, or 2 for what is no request); returns -1 when it is not set. Call it first thing in
// main.
int run_request_process(int argc, char* argv[]);

// Runs `job` on a new thread that nobody joins. The program never waits for such a
// worker; see workers_in_flight().
void start_detached_worker(std::function<void()> job);

// Workers started and not yet finished and cleaned up. When it is not zero at exit the
// process ends without running destructors, since a worker may still be inside Qt.
int workers_in_flight();

}  // namespace tessarine
