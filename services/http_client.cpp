#include "services/http_client.h"

#include "services/request_process.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tessarine {

namespace {

// Atomic because a worker may be started on one thread while the count is read on another.
std::atomic<int> in_flight{0};

// Set once by main or a test's set-up, read by every worker.
std::mutex setup_mutex;
QString request_program;
QStringList request_arguments;
QList<QSslCertificate> request_certificates;

constexpr quint32 REQUEST_MAGIC = 0x54535251;  // "TSRQ"
constexpr quint32 RESPONSE_MAGIC = 0x54535253;
constexpr auto STREAM_VERSION = QDataStream::Qt_6_0;
// The request process's own start-up and the pipe both ways, beyond the deadline.
constexpr int REQUEST_PROCESS_SLACK_MS = 30000;
// Exit codes of a request process that ended itself.
constexpr int ENDED_BY_DEADLINE = 124;
constexpr int ENDED_BY_MEMORY = 125;
constexpr int ENDED_WITH_PARENT = 126;
constexpr int BAD_REQUEST = 2;

void use_system_proxy() {
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
}

int status_of(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

HttpResponse send_here(const HttpRequest& request, const QList<QSslCertificate>& certificates) {
    use_system_proxy();
    HttpResponse response;
    QNetworkAccessManager network;
    QNetworkRequest req(request.url);
    req.setMaximumRedirectsAllowed(MAX_HTTP_REDIRECTS);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.follow_redirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                              : QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    if (!certificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(certificates);
        req.setSslConfiguration(tls);
    }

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

QByteArray encode_request(const HttpRequest& request, const QList<QSslCertificate>& certificates) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(STREAM_VERSION);
    QList<QByteArray> ders;
    for (const QSslCertificate& certificate : certificates) ders << certificate.toDer();
    out << REQUEST_MAGIC << request.url << request.method << request.body << request.headers
        << qint32(request.timeout_ms) << qint32(request.deadline_ms) << request.follow_redirects
        << request.read_body << request.max_body_bytes << ders;
    return bytes;
}

bool decode_request(const QByteArray& bytes, HttpRequest* request,
                    QList<QSslCertificate>* certificates) {
    QDataStream in(bytes);
    in.setVersion(STREAM_VERSION);
    quint32 magic = 0;
    qint32 timeout_ms = 0, deadline_ms = 0;
    QList<QByteArray> ders;
    in >> magic >> request->url >> request->method >> request->body >> request->headers >>
        timeout_ms >> deadline_ms >> request->follow_redirects >> request->read_body >>
        request->max_body_bytes >> ders;
    if (in.status() != QDataStream::Ok || magic != REQUEST_MAGIC || !in.atEnd()) return false;
    request->timeout_ms = timeout_ms;
    request->deadline_ms = deadline_ms;
    for (const QByteArray& der : ders) *certificates << QSslCertificate(der, QSsl::Der);
    return true;
}

QByteArray encode_response(const HttpResponse& response) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(STREAM_VERSION);
    out << RESPONSE_MAGIC << response.ok << qint32(response.status) << response.too_large
        << response.body;
    return bytes;
}

HttpResponse decode_response(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(STREAM_VERSION);
    quint32 magic = 0;
    qint32 status = 0;
    HttpResponse response;
    in >> magic >> response.ok >> status >> response.too_large >> response.body;
    if (in.status() != QDataStream::Ok || magic != RESPONSE_MAGIC || !in.atEnd()) return {};
    response.status = status;
    return response;
}

HttpResponse send_in_own_process(const HttpRequest& request, const QString& program,
                                 const QStringList& arguments,
                                 const QList<QSslCertificate>& certificates) {
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(REQUEST_PROCESS_VARIABLE),
                       QString::number(QCoreApplication::applicationPid()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    prepare_request_process(&child);
    child.start();
    if (!child.waitForStarted(REQUEST_PROCESS_SLACK_MS)) return {};
    child.write(encode_request(request, certificates));
    child.closeWriteChannel();
    // The process ends itself at its deadline; this wait only covers a start-up that
    // never got as far as the request.
    if (!child.waitForFinished(qMax(request.deadline_ms, 1) + REQUEST_PROCESS_SLACK_MS)) {
        child.kill();
        child.waitForFinished(REQUEST_PROCESS_SLACK_MS);
        return {};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return {};
    return decode_response(child.readAllStandardOutput());
}

qint64 steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Ends the request process, from a thread of its own, whatever Qt's network thread is
// doing: at `end_at` (steady_ms), past its memory bound, or when the program that asked
// is gone.
void watch_request_process(qint64 parent_pid, const std::atomic<qint64>* end_at) {
    std::thread([parent_pid, end_at] {
        const ParentWatch parent(parent_pid);
        const qint64 memory_at_start = own_private_bytes();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (steady_ms() > end_at->load()) end_request_process(ENDED_BY_DEADLINE);
            if (own_private_bytes() - memory_at_start > REQUEST_PROCESS_MEMORY_BYTES)
                end_request_process(ENDED_BY_MEMORY);
            if (!parent.alive()) end_request_process(ENDED_WITH_PARENT);
        }
    }).detach();
}

}  // namespace

HttpResponse http_send(const HttpRequest& request) {
    QString program;
    QStringList arguments;
    QList<QSslCertificate> certificates;
    {
        std::lock_guard<std::mutex> lock(setup_mutex);
        program = request_program;
        arguments = request_arguments;
        certificates = request_certificates;
    }
    if (program.isEmpty()) return send_here(request, certificates);
    return send_in_own_process(request, program, arguments, certificates);
}

void set_request_program(const QString& program, const QStringList& arguments) {
    std::lock_guard<std::mutex> lock(setup_mutex);
    request_program = program;
    request_arguments = arguments;
}

void set_request_certificates(const QList<QSslCertificate>& certificates) {
    std::lock_guard<std::mutex> lock(setup_mutex);
    request_certificates = certificates;
}

int run_request_process(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet(REQUEST_PROCESS_VARIABLE)) return -1;
    bool pid_ok = false;
    const qint64 parent_pid = qgetenv(REQUEST_PROCESS_VARIABLE).toLongLong(&pid_ok);
    if (!pid_ok) end_request_process(BAD_REQUEST);
    // Until the request is read, the slack alone; then the request's own deadline, with a
    // moment for the reply to be written.
    static std::atomic<qint64> end_at{steady_ms() + REQUEST_PROCESS_SLACK_MS};
    watch_request_process(parent_pid, &end_at);

    QCoreApplication app(argc, argv);
    HttpRequest request;
    QList<QSslCertificate> certificates;
    if (!decode_request(read_standard_input(), &request, &certificates))
        end_request_process(BAD_REQUEST);
    end_at = steady_ms() + qMax(request.deadline_ms, 1) + 2000;
    const HttpResponse response = send_here(request, certificates);
    const bool written = write_standard_output(encode_response(response));
    // Qt's network thread may still be inside a reply that was aborted: no teardown.
    end_request_process(written ? 0 : 1);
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
