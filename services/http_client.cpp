#include "services/http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <atomic>

namespace tessarine {

namespace {
std::atomic<int> in_flight{0};
}  // namespace

HttpResponse http_send(const HttpRequest& request) {
    HttpResponse response;
    QNetworkAccessManager network;
    QNetworkRequest req(request.url);
    req.setTransferTimeout(request.timeout_ms);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.follow_redirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                              : QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

    QNetworkReply* const reply =
        request.method == "POST" ? network.post(req, request.body) : network.get(req);
    QEventLoop loop;
    bool headers_only_done = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (request.read_body) {
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            if (response.body.size() + reply->bytesAvailable() > request.max_body_bytes) {
                response.too_large = true;
                reply->abort();
                return;
            }
            response.body += reply->readAll();
        });
    } else {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
            // A redirect's headers are not the answer; wait for the final reply.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (request.follow_redirects && status >= 300 && status < 400) return;
            response.status = status;
            headers_only_done = status != 0;
            if (headers_only_done) reply->abort();
        });
    }
    if (!reply->isFinished()) loop.exec();

    if (headers_only_done) {
        response.ok = response.status >= 200 && response.status < 300;
    } else if (!response.too_large) {
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && request.read_body) {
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
