#pragma once

#include "services/http_message.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>

namespace tessarine {

// Every request, redirects included, ends by then whatever the server sends: a reply that
// drips a byte at a time never lets the wait for data run out. Qt has no cap on header
// bytes, and its reader misses the abort while a header keeps its socket full: see
// docs/reliability.md.
inline constexpr int HTTP_DEADLINE_MS = 15000;
inline constexpr int MAX_HTTP_REDIRECTS = 20;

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
// to http redirects refused) and waits for its outcome in a private event loop with a
// network access manager of its own. For worker threads only: it blocks.
HttpResponse http_send(const HttpRequest& request);

// Runs `job` on a new thread that nobody joins. The program never waits for such a
// worker; see workers_in_flight().
void start_detached_worker(std::function<void()> job);

// Workers started and not yet finished and cleaned up. When it is not zero at exit the
// process ends without running destructors, since a worker may still be inside Qt.
int workers_in_flight();

}  // namespace tessarine
