#include "services/http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace tessarine {

namespace {

std::atomic<int> in_flight{0};

void use_system_proxy() {
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
}

int status_of(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

HttpResponse http_send(const HttpRequest& request) {
    use_system_proxy();
    HttpResponse response;
    QNetworkAccessManager network;
    QNetworkRequest req(request.url);
    req.setMaximumRedirectsAllowed(MAX_HTTP_REDIRECTS);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.follow_redirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                              : QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

    QNetworkReply* const reply =
        request.method == "POST" ? network.post(req, request.body) : network.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the whole exchange, redirects included, however the server drips.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    // Connecting and each wait for data in the body. Qt's own transfer time-out is not
    // used: it counts no progress until the head has ended, so it cuts a head that comes
    // slowly but steadily. Between the request sent and the head only the deadline runs.
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, reply, &QNetworkReply::abort);
    const auto wait_for_data = [&] { idle.start(request.timeout_ms); };
    QObject::connect(reply, &QNetworkReply::redirected, &loop, wait_for_data);  // a new hop
    QObject::connect(reply, &QNetworkReply::requestSent, &idle, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, wait_for_data);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, wait_for_data);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, wait_for_data);
    bool head_only_done = false;
    const auto too_large = [&] {
        response.too_large = true;
        reply->abort();
    };
    if (request.read_body) {
        // Drained at once, so that Qt never holds more than the cap either.
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            if (response.too_large) return;
            if (response.body.size() + reply->bytesAvailable() > request.max_body_bytes)
                return too_large();
            response.body += reply->readAll();
        });
        // A length announced over the cap ends the reply before its body is sent.
        QObject::connect(
            reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
                if (!response.too_large &&
                    (received > request.max_body_bytes || total > request.max_body_bytes))
                    too_large();
            });
    } else {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
            // A redirect's headers are not the answer; wait for the final reply.
            const int status = status_of(reply);
            if (request.follow_redirects && status >= 300 && status < 400) return;
            response.status = status;
            head_only_done = status != 0;
            if (head_only_done) reply->abort();
        });
    }
    deadline.start(qMax(request.deadline_ms, 1));
    wait_for_data();
    if (!reply->isFinished()) loop.exec();
    deadline.stop();
    idle.stop();

    if (head_only_done) {
        response.ok = response.status >= 200 && response.status < 300;
    } else {
        response.status = status_of(reply);
        if (!response.too_large && reply->error() == QNetworkReply::NoError && request.read_body) {
            const QByteArray rest = reply->readAll();
            if (response.body.size() + rest.size() > request.max_body_bytes)
                response.too_large = true;
            else
                response.body += rest;
        }
        response.ok = reply->error() == QNetworkReply::NoError && !response.too_large &&
                      response.status >= 200 && response.status < 300;
    }
    if (!response.ok) response.body.clear();
    delete reply;
    return response;
}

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
