/*
 * Sends one HTTP/1.1 request over a plain or TLS socket, follows redirects, and keeps count of the
 * background threads on which such blocking work runs. http_send loops over addresses under one
 * shared clock and calls exchange for each. That function opens a socket, writes the text built by
 * request_bytes and feeds what arrives to a ReplyReader until the reply is decided, the connection
 * ends or a timer fires. The reader is a small state machine that knows nothing of sockets. The
 * worker count is the state shared between calls; every exchange has its own socket, timers and
 * reader.
 */
#include "services/http_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace tessarine {

namespace {

// Atomic because a worker may be started on one thread while the count is read on another.
std::atomic<int> in_flight{0};

constexpr int MAX_REDIRECTS = 20;
// A chunk-size line is a few hex digits and perhaps an extension.
constexpr qint64 MAX_CHUNK_LINE_BYTES = 1024;

// The other 3xx codes, such as 300 and 304, are final answers here, so http_send returns them with
// ok false.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One reply read from the socket as it comes, never holding more than the head's and
// the body's caps allow. Qt's own client grows an unfinished header line without end.
class ReplyReader {
  public:
    // Done and Failed are final: feed and end_of_stream change nothing once either is reached.
    // status() and too_large() are meaningful after a failure too.
    enum State { Reading, Done, Failed };

    ReplyReader(const HttpRequest& request, bool head_request_only)
        : max_header_(request.max_header_bytes),
          max_body_(request.max_body_bytes),
          read_body_(request.read_body),
          follow_redirects_(request.follow_redirects),
          head_only_(head_request_only) {}

    State state() const { return state_; }
    int status() const { return status_; }
    bool too_large() const { return too_large_; }
    const QByteArray& location() const { return location_; }
    // Moves the body out, so call it once, after the state is Done.
    QByteArray take_body() { return std::move(body_); }

    // Takes pieces cut at any point. Bytes wait in pending_ until step() can use them, so a header
    // line split over two reads is parsed when its second half comes. The loop ends when step()
    // wants more bytes or the reply is decided; bytes after the end of the reply stay unread in
    // pending_.
    void feed(const char* data, qint64 size) {
        pending_.append(data, static_cast<qsizetype>(size));
        while (state_ == Reading && step()) {
        }
    }

    // The server closed the connection.
    void end_of_stream() {
        // The close is the proper end only for a body with neither a length nor chunks. In the
        // other phases it means that the reply was cut short, for example 300 bytes of a promised
        // 500, so the reply fails.
        if (state_ != Reading) return;
        if (phase_ == Phase::UntilClose)
            state_ = Done;
        else
            state_ = Failed;
    }

  private:
    // Head leads to Length, UntilClose or ChunkSize. A chunked body cycles through ChunkSize,
    // ChunkData and ChunkEnd until a chunk of size 0 leads to Trailer. A reply whose body is not
    // wanted is Done straight from Head.
    enum class Phase { Head, Length, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailer };

    // Takes one line (without its end) from the pending bytes; false while it has not
    // ended. A line longer than `limit` fails the reply.
    bool take_line(qint64 limit, QByteArray& line) {
        const qsizetype end = pending_.indexOf('\n');
        if (end < 0) {
            // Without this check a line that never ends would grow pending_ for as long as bytes
            // come. A limit already used up, zero or below, fails on the first pending byte.
            if (pending_.size() > limit) state_ = Failed;
            return false;
        }
        if (end > limit) {
            state_ = Failed;
            return false;
        }
        line = pending_.left(end);
        if (line.endsWith('\r')) line.chop(1);
        pending_.remove(0, end + 1);
        return true;
    }

    bool append_body(qsizetype n) {
        // Checked before copying, so body_ never exceeds the cap, even for a body of undeclared
        // length.
        if (body_.size() + n > max_body_) {
            too_large_ = true;
            state_ = Failed;
            return false;
        }
        body_.append(pending_.constData(), n);
        pending_.remove(0, n);
        return true;
    }

    // One step of progress; false when more bytes are needed or the reply is decided.
    bool step() {
        switch (phase_) {
            case Phase::Head:
                return step_head();
            case Phase::Length: {
                // Takes no more than the declared length, so bytes beyond it never reach the body.
                // The step returns false even after progress, since by then it has used up either
                // the pending bytes or the length.
                const qsizetype n = qsizetype(qMin<qint64>(remaining_, pending_.size()));
                if (n == 0) return false;
                if (!append_body(n)) return false;
                remaining_ -= n;
                if (remaining_ == 0) state_ = Done;
                return false;
            }
            case Phase::UntilClose:
                if (!pending_.isEmpty()) append_body(pending_.size());
                return false;
            case Phase::ChunkSize: {
                QByteArray line;
                if (!take_line(MAX_CHUNK_LINE_BYTES, line)) return false;
                // Drops an extension after the semicolon: "1a;name=x" leaves "1a", which is 26
                // bytes. An empty or overflowing number clears ok and fails the reply.
                const QByteArray digits = line.split(';').value(0).trimmed();
                bool ok = false;
                const qint64 size = digits.toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    state_ = Failed;
                    return false;
                }
                // Refuses the chunk on its announced size, before its data arrives. Subtracting
                // from the cap avoids the overflow that adding a huge size to the body's size
                // could cause. With a cap of 1000 and 900 bytes held, a chunk of 101 is refused
                // and one of 100 passes.
                if (size > max_body_ - body_.size()) {
                    too_large_ = true;
                    state_ = Failed;
                    return false;
                }
                remaining_ = size;
                phase_ = size == 0 ? Phase::Trailer : Phase::ChunkData;
                // The head's count is reused for the trailer, which gets the full header allowance
                // of its own.
                head_bytes_ = 0;
                return true;
            }
            case Phase::ChunkData: {
                const qsizetype n = qsizetype(qMin<qint64>(remaining_, pending_.size()));
                if (n == 0) return false;
                if (!append_body(n)) return false;
                remaining_ -= n;
                if (remaining_ == 0) phase_ = Phase::ChunkEnd;
                return true;
            }
            case Phase::ChunkEnd: {
                QByteArray line;
                // Only the line end that closes a chunk's data may stand here. Anything else means
                // that the size and the data disagree, and reading on would take data for a chunk
                // size.
                if (!take_line(2, line)) return false;
                if (!line.isEmpty()) {
                    state_ = Failed;
                    return false;
                }
                phase_ = Phase::ChunkSize;
                return true;
            }
            case Phase::Trailer: {
                QByteArray line;
                if (!take_line(max_header_ - head_bytes_, line)) return false;
                head_bytes_ += line.size() + 2;
                // The empty line ends the trailer and the reply; trailer fields are read past and
                // not kept.
                if (line.isEmpty()) state_ = Done;
                return state_ == Reading;
            }
        }
        return false;
    }

    bool step_head() {
        QByteArray line;
        // The limit is what is left of the allowance for the whole head: with 65536 allowed and
        // 65000 used, the next line may have 536 bytes.
        if (!take_line(max_header_ - head_bytes_, line)) return false;
        head_bytes_ += line.size() + 2;
        // take_line bounds only the line's own bytes. The two added for its ending can still pass
        // the cap, so the total is checked again.
        if (head_bytes_ > max_header_) {
            state_ = Failed;
            return false;
        }
        if (status_line_pending_) {
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            // value(1) yields an empty array when the line has no second word, so a malformed
            // status line fails the conversion and is not read out of range.
            const int status = parts.value(1).toInt(&ok);
            if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
                state_ = Failed;
                return false;
            }
            status_ = status;
            status_line_pending_ = false;
            return true;
        }
        if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) return true;  // not a field; ignored as other clients do
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                content_length_ = value.toLongLong(&ok);
                if (!ok || content_length_ < 0) {
                    state_ = Failed;
                    return false;
                }
            } else if (name == "transfer-encoding") {
                chunked_ = value.toLower().contains("chunked");
            } else if (name == "location") {
                location_ = value;
            }
            return true;
        }
        // The head has ended.
        if (status_ >= 100 && status_ < 200) {
            // An interim reply; the real one follows.
            reset_head();
            return true;
        }
        // These replies are complete at the end of their head. A 204 or 304 has no body, so
        // falling through would leave the reader waiting for bytes or for the close. A redirect
        // about to be followed has a body nobody needs.
        if (!read_body_ || head_only_ || (follow_redirects_ && is_redirect(status_)) ||
            status_ == 204 || status_ == 304) {
            state_ = Done;
            return false;
        }
        // Chunked framing is looked at first, so a Content-Length sent beside it does not decide
        // where the body ends.
        if (chunked_) {
            phase_ = Phase::ChunkSize;
        } else if (content_length_ >= 0) {
            // A declared length above the cap fails before any of the body is stored.
            if (content_length_ > max_body_) {
                too_large_ = true;
                state_ = Failed;
                return false;
            }
            remaining_ = content_length_;
            phase_ = Phase::Length;
            if (remaining_ == 0) state_ = Done;
        } else {
            phase_ = Phase::UntilClose;
        }
        return state_ == Reading;
    }

    // Clears what belongs to one head, so that fields of an interim reply do not leak into the
    // real one. status_ stays until the next status line overwrites it.
    void reset_head() {
        status_line_pending_ = true;
        head_bytes_ = 0;
        content_length_ = -1;
        chunked_ = false;
        location_.clear();
    }

    const qint64 max_header_;
    const qint64 max_body_;
    const bool read_body_;
    const bool follow_redirects_;
    const bool head_only_;

    State state_ = Reading;
    Phase phase_ = Phase::Head;
    QByteArray pending_;
    QByteArray body_;
    QByteArray location_;
    // Bytes counted against max_header_, for the head first and later for the trailer.
    qint64 head_bytes_ = 0;
    // -1 means that no length was given, which differs from a declared length of 0.
    qint64 content_length_ = -1;
    // Bytes still to come of the whole body in Length, or of the current chunk in ChunkData.
    qint64 remaining_ = 0;
    bool chunked_ = false;
    bool status_line_pending_ = true;
    int status_ = 0;
    bool too_large_ = false;
};

QByteArray request_bytes(const QUrl& url, const QByteArray& method, const QByteArray& body,
                         const HttpRequest& request) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, but the Host field needs them to set the address
    // apart from the port: "::1" on port 8080 becomes "[::1]:8080".
    if (host.contains(':')) host = '[' + host + ']';
    const int default_port = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(default_port) != default_port) host += ':' + QByteArray::number(url.port());

    QByteArray out =
        method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : request.headers) out += name + ": " + value + "\r\n";
    if (method == "POST") out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

struct Exchange {
    bool complete = false;  // a whole reply was read (or its head, when that was all asked)
    int status = 0;
    bool too_large = false;
    QByteArray location;
    QByteArray body;
};

// One request to one address, within `deadline_ms`.
Exchange exchange(const QUrl& url, const QByteArray& method, const QByteArray& body,
                  const HttpRequest& request, qint64 deadline_ms) {
    Exchange result;
    const bool tls = url.scheme() == QLatin1String("https");
    // An address that cannot be tried returns the default result, incomplete and with status 0,
    // without opening a connection.
    if ((!tls && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) return result;
    if (tls && !QSslSocket::supportsSsl()) return result;

    std::unique_ptr<QTcpSocket> socket(tls ? new QSslSocket : new QTcpSocket);
    // Drained at every read; a cap keeps a burst from piling up inside the socket.
    socket->setReadBufferSize(64 * 1024);
    ReplyReader reader(request, method == "HEAD");
    QEventLoop loop;
    QTimer wait;
    wait.setSingleShot(true);
    wait.setInterval(request.timeout_ms);
    QTimer deadline;
    deadline.setSingleShot(true);
    // A quit before exec() would be lost, so the end is also noted.
    bool over = false;
    const auto stop = [&] {
        over = true;
        loop.quit();
    };
    QObject::connect(&wait, &QTimer::timeout, &loop, stop);
    QObject::connect(&deadline, &QTimer::timeout, &loop, stop);

    // Empties the socket in pieces of up to 16 KiB and stops the loop as soon as the reader has
    // decided, without waiting for the server to close.
    const auto drain = [&] {
        char chunk[16384];
        while (reader.state() == ReplyReader::Reading) {
            const qint64 n = socket->read(chunk, sizeof chunk);
            if (n <= 0) break;
            reader.feed(chunk, n);
        }
        if (reader.state() != ReplyReader::Reading) stop();
    };
    // Runs once the connection is ready, after the handshake for https, so the request is never
    // written in the clear there. Restarting the timer gives the wait for the reply its full time,
    // whatever connecting took.
    const auto connected = [&] {
        wait.start();
        socket->write(request_bytes(url, method, body, request));
    };
    QObject::connect(socket.get(), &QIODevice::readyRead, &loop, [&] {
        wait.start();
        drain();
    });
    // Progress in sending counts as activity, so a large body on a slow line does not run into the
    // wait limit.
    QObject::connect(socket.get(), &QIODevice::bytesWritten, &loop, [&] { wait.start(); });
    QObject::connect(socket.get(), &QAbstractSocket::disconnected, &loop, [&] {
        // The last bytes can arrive together with the close, so they are read before the reader is
        // told that the stream has ended.
        drain();
        reader.end_of_stream();
        stop();
    });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop,
                     [&](QAbstractSocket::SocketError error) {
                         drain();
                         // A close after the reply's last byte is how a reply without a
                         // length ends; any other error ends the exchange as it stands.
                         if (error == QAbstractSocket::RemoteHostClosedError)
                             reader.end_of_stream();
                         stop();
                     });

    const QString host = url.host();
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        auto* const secure = static_cast<QSslSocket*>(socket.get());
        QObject::connect(secure, &QSslSocket::encrypted, &loop, connected);
        secure->connectToHostEncrypted(host, port);
    } else {
        QObject::connect(socket.get(), &QAbstractSocket::connected, &loop, connected);
        socket->connectToHost(host, port);
    }
    wait.start();
    // Unlike the wait timer, this one is never restarted.
    deadline.start(int(qMax<qint64>(deadline_ms, 1)));
    if (!over) loop.exec();

    // The status and the size flag are passed on even from an incomplete reply, so a caller can
    // tell an oversized body from no answer.
    result.status = reader.status();
    result.too_large = reader.too_large();
    result.complete = reader.state() == ReplyReader::Done;
    if (result.complete) {
        result.location = reader.location();
        result.body = reader.take_body();
    }
    // abort() can emit signals; cutting the connections first keeps the handlers above from
    // running again on the reader and the loop.
    socket->disconnect();
    socket->abort();
    return result;
}

// Redirects never go from https to http, nor to another scheme.
bool redirect_allowed(const QUrl& from, const QUrl& to) {
    if (to.scheme() == QLatin1String("https")) return true;
    return to.scheme() == QLatin1String("http") && from.scheme() == QLatin1String("http");
}

}  // namespace

HttpResponse http_send(const HttpRequest& request) {
    HttpResponse response;
    QElapsedTimer clock;
    clock.start();
    QUrl url = request.url;
    QByteArray method = request.method;
    QByteArray body = request.body;
    for (int redirects = 0;; ++redirects) {
        // All hops share one allowance: if the first takes 4 of 15 seconds, the next has 11. A
        // redirect does not restart the clock.
        const qint64 left = request.deadline_ms - clock.elapsed();
        if (left <= 0) break;
        Exchange reply = exchange(url, method, body, request, left);
        response.status = reply.status;
        response.too_large = reply.too_large;
        if (!reply.complete) break;
        if (request.follow_redirects && is_redirect(reply.status) && !reply.location.isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(reply.location));
            // The count is of redirects already followed, so the 20th is followed and the 21st
            // ends the request. Leaving here keeps the redirect's status but sets ok to false.
            if (redirects >= MAX_REDIRECTS || !next.isValid() || !redirect_allowed(url, next))
                break;
            if (reply.status == 303 ||
                ((reply.status == 301 || reply.status == 302) && method == "POST")) {
                // The body goes with the method, because request_bytes appends it whatever the
                // method is but announces its length only for POST. A 307 or 308 keeps both and
                // repeats the POST.
                method = "GET";
                body.clear();
            }
            url = next;
            continue;
        }
        response.ok = reply.status >= 200 && reply.status < 300;
        if (response.ok && request.read_body) response.body = std::move(reply.body);
        return response;
    }
    response.ok = false;
    response.body.clear();
    return response;
}

// Counts the worker before its thread exists, so no moment shows a started but uncounted one. The
// calling thread needs a running event loop: the deletion is delivered there, and until then the
// count stays up.
void start_detached_worker(std::function<void()> job) {
    ++in_flight;
    QThread* const thread = QThread::create(std::move(job));
    // The thread object lives on the starting thread and is deleted there once the thread
    // has ended; only then does it stop counting.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QObject::destroyed, [] { --in_flight; });
    thread->start();
}

int workers_in_flight() {
    return in_flight.load();
}

}  // namespace tessarine
