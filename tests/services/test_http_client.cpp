#include "services/http_client.h"
#include "services/request_process.h"
#include "support/local_http_server.h"
#include "support/request_process.h"
#include "support/run_on_worker.h"
#include "support/under_wine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using namespace tessarine;
using tessarine::test::LocalHttpServer;

namespace {

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray little_endian(quint32 v) {
    QByteArray out;
    for (int k = 0; k < 4; ++k) out += char((v >> (8 * k)) & 0xff);
    return out;
}

// zlib's deflate stream (from qCompress, after its length and zlib header, before its
// checksum) in gzip's frame; no gzip program is at hand under Wine.
QByteArray gzip(const QByteArray& plain) {
    const QByteArray zlib = qCompress(plain);
    const QByteArray deflated = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + deflated +
           little_endian(crc32(plain)) + little_endian(quint32(plain.size()));
}

// This environment, as a request process asked by `asker` has it.
QProcessEnvironment asked_by(const QString& asker) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(REQUEST_PROCESS_VARIABLE), asker);
    return environment;
}

HttpResponse send_from_worker(const HttpRequest& request) {
    // The lambda captures the request by value, so the worker has a copy of its own.
    return test::run_on_worker<HttpResponse>([request] { return http_send(request); });
}

}  // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

  private slots:
    void outcomes_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("too_large");
        QTest::newRow("200 with a body")
            << QByteArray("/ok") << true << 200 << QByteArray("hi") << false;
        QTest::newRow("error status")
            << QByteArray("/500") << false << 500 << QByteArray() << false;
        QTest::newRow("redirect followed")
            << QByteArray("/moved") << true << 200 << QByteArray("hi") << false;
        QTest::newRow("redirect loop")
            << QByteArray("/loop") << false << 302 << QByteArray() << false;
        QTest::newRow("body over the cap")
            << QByteArray("/big") << false << 200 << QByteArray() << true;
        QTest::newRow("headers, then silence")
            << QByteArray("/stall") << false << 200 << QByteArray() << false;
        QTest::newRow("chunked body")
            << QByteArray("/chunked") << true << 200 << QByteArray("hello, world") << false;
        QTest::newRow("chunked body over the cap")
            << QByteArray("/chunked_big") << false << 200 << QByteArray() << true;
        QTest::newRow("body until the close")
            << QByteArray("/until_close") << true << 200 << QByteArray("all of it") << false;
        QTest::newRow("interim reply first")
            << QByteArray("/continue") << true << 200 << QByteArray("hi") << false;
        QTest::newRow("gzip whatever was asked")
            << QByteArray("/gzip") << true << 200 << QByteArray("hi, unpacked") << false;
        QTest::newRow("gzip over the cap once unpacked")
            << QByteArray("/gzip_big") << false << 200 << QByteArray() << true;
        QTest::newRow("80 KB of headers")
            << QByteArray("/long_head") << true << 200 << QByteArray("hi") << false;
        QTest::newRow("103 before 200")
            << QByteArray("/early_hints") << true << 200 << QByteArray("hi") << false;
        QTest::newRow("20 redirects")
            << QByteArray("/hops/20") << true << 200 << QByteArray("hi") << false;
        QTest::newRow("21 redirects")
            << QByteArray("/hops/21") << false << 302 << QByteArray() << false;
    }
    void outcomes() {
        QFETCH(QByteArray, path);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, too_large);
        LocalHttpServer server([](const test::ReceivedRequest& r, int) -> QByteArray {
            const QByteArray p = r.request_line.split(' ').value(1);
            if (p == "/ok") return LocalHttpServer::reply(200, "hi");
            if (p == "/500") return LocalHttpServer::reply(500, "broken");
            if (p == "/moved") return LocalHttpServer::reply(302, "", "Location: /ok\r\n");
            if (p == "/loop") return LocalHttpServer::reply(302, "", "Location: /loop\r\n");
            if (p == "/big") return LocalHttpServer::reply(200, QByteArray(2000, 'x'));
            if (p == "/chunked")
                return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\nX-Trailer: 1\r\n\r\n";
            if (p == "/chunked_big")
                return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" +
                       QByteArray(1000, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n";
            if (p == "/until_close") return "HTTP/1.1 200 OK\r\n\r\nall of it";
            if (p == "/continue")
                return "HTTP/1.1 100 Continue\r\n\r\n" + LocalHttpServer::reply(200, "hi");
            if (p == "/gzip" || p == "/gzip_big") {
                const QByteArray packed =
                    gzip(p == "/gzip" ? QByteArray("hi, unpacked") : QByteArray(5000, 'x'));
                return LocalHttpServer::reply(200, packed, "Content-Encoding: gzip\r\n");
            }
            if (p == "/long_head") {
                QByteArray fields;
                for (int i = 0; i < 80; ++i)
                    fields += "Set-Cookie: c" + QByteArray::number(i) + '=' +
                              QByteArray(1000, 'a') + "\r\n";
                return LocalHttpServer::reply(200, "hi", fields);
            }
            if (p == "/early_hints")
                return "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n" +
                       LocalHttpServer::reply(200, "hi");
            if (p.startsWith("/hops/")) {
                const int left = p.mid(6).toInt();
                if (left == 0) return LocalHttpServer::reply(200, "hi");
                return LocalHttpServer::reply(
                    302, "", "Location: /hops/" + QByteArray::number(left - 1) + "\r\n");
            }
            // Promises a body that never comes.
            return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc";
        });
        HttpRequest request;
        request.url = QUrl(QString::fromLatin1(server.base() + path));
        request.max_body_bytes = 1000;
        // Long enough for a loaded machine under Wine; only the stalled reply waits it out.
        request.timeout_ms = 3000;
        // Beyond the worker's ceiling: the stalled body must end by the wait for data.
        request.deadline_ms = 10 * 60 * 1000;
        const HttpResponse r = send_from_worker(request);
        // Qt 6.4 passes over 100 only and takes any other 1xx for the final reply.
        if (path == "/early_hints") QEXPECT_FAIL("", "Qt 6.4 ends at an interim 103", Abort);
        QCOMPARE(r.ok, ok);
        if (!too_large && path != "/stall") QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
        QCOMPARE(r.too_large, too_large);
    }

    void post_sends_body_and_headers() {
        LocalHttpServer server(
            [](const test::ReceivedRequest&, int) { return LocalHttpServer::reply(204, ""); });
        HttpRequest request;
        request.url = QUrl(QString::fromLatin1(server.base() + "/mp/collect?a=1&b=2"));
        request.method = "POST";
        request.body = "{\"x\": 1}";
        request.headers = {{"Content-Type", "application/json"}};
        request.read_body = false;
        const HttpResponse r = send_from_worker(request);
        QVERIFY(r.ok);
        // Exactly one request arrived, so the POST was not repeated.
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].request_line, QByteArray("POST /mp/collect?a=1&b=2 HTTP/1.1"));
        QCOMPARE(server.requests[0].header("content-type"), QByteArray("application/json"));
        QCOMPARE(server.requests[0].body, QByteArray("{\"x\": 1}"));
    }

    void unreachable_and_silent_servers_fail() {
        // A port with nobody listening.
        quint16 closed_port;
        {
            // Port 0 lets the system choose a free port. The probe closes at the end of the block,
            // which leaves a port number that refuses connections.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            closed_port = probe.serverPort();
        }
        HttpRequest refused;
        refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed_port));
        QVERIFY(!send_from_worker(refused).ok);

        LocalHttpServer silent([](const test::ReceivedRequest&, int) { return QByteArray(); });
        HttpRequest hang;
        hang.url = QUrl(QString::fromLatin1(silent.base() + "/"));
        hang.timeout_ms = 300;
        const HttpResponse r = send_from_worker(hang);
        QVERIFY(!r.ok);
        // No status line ever arrived, so the status is still 0 when the 300 ms run out.
        QCOMPARE(r.status, 0);
    }

    // A head that never ends, sent as fast as the client takes it: Qt's reader never sees
    // an abort then, and holds every byte. The request's process ends at its memory bound,
    // long before the deadline, and closes the connection.
    void endless_head_ends_at_the_memory_bound() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizers' bound is far larger");
#endif
        // Seen under Wine: the connection closes after about 3 MB of one-byte reads, so
        // the request ends there, failed, without coming near the bound.
        if (test::under_wine()) QSKIP("Wine closes the flooded connection first");
        std::atomic<bool> stop{false};
        std::atomic<quint16> port{0};
        std::atomic<qint64> sent{0};
        std::atomic<bool> closed_by_client{false};
        std::thread sender([&] {
            QTcpServer server;
            if (!server.listen(QHostAddress::LocalHost, 0)) return;
            port = server.serverPort();
            if (!server.waitForNewConnection(60000)) return;
            QTcpSocket* const client = server.nextPendingConnection();
            const QByteArray chunk(65536, 'a');
            client->write("HTTP/1.1 200 OK\r\nX-Big: ");
            while (!stop && client->state() == QAbstractSocket::ConnectedState) {
                client->write(chunk);
                // Windows hands what fits to the system at once; then there is nothing
                // to wait for.
                if (client->bytesToWrite() > 0 && !client->waitForBytesWritten(60000)) break;
                sent += chunk.size();
            }
            closed_by_client = !stop;
        });
        auto join = qScopeGuard([&] {
            stop = true;
            sender.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(port != 0, 60000);
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port.load()));
        request.deadline_ms = 60 * 60 * 1000;  // only the memory bound can end it
        auto response = std::make_shared<HttpResponse>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        start_detached_worker([request, response, done] {
            *response = http_send(request);
            *done = true;
        });
        // Qt reads a head a byte per call: slowly under Wine, so a generous ceiling.
        QTRY_VERIFY_WITH_TIMEOUT(done->load(), 15 * 60 * 1000);
        QVERIFY(!response->ok);
        QCOMPARE(response->status, 0);
        // It took about its bound before it ended, and the connection closed with it.
        QVERIFY2(sent > REQUEST_PROCESS_MEMORY_BYTES / 2, qPrintable(QString::number(sent)));
        QTRY_VERIFY_WITH_TIMEOUT(closed_by_client.load(), 60000);
    }

    // The memory bound's measure: what the process writes counts, at once.
    void own_memory_counts_what_is_written() {
        constexpr qint64 block_bytes = qint64(32) << 20;
        const qint64 before = own_private_bytes();
        QVERIFY(before > 0);
        std::unique_ptr<char[]> block(new char[block_bytes]);
        std::memset(block.get(), 1, block_bytes);
        const qint64 after = own_private_bytes();
        QVERIFY2(after - before >= block_bytes * 9 / 10,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QCOMPARE(block[block_bytes - 1], char(1));
    }

    // A program that does not serve requests as the client expects: no answer, whatever
    // it prints, and nothing sent.
    void unserved_requests_fail_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("not there") << QStringLiteral("/nonexistent/tessarine");
        QTest::newRow("fails") << QStringLiteral("/bin/false");
        QTest::newRow("ends well, says nothing") << QStringLiteral("/bin/true");
        QTest::newRow("says something else") << QStringLiteral("/bin/echo");
    }
    void unserved_requests_fail() {
        QFETCH(QString, program);
#ifndef Q_OS_LINUX
        if (program.startsWith("/bin/")) QSKIP("the programs are the Linux system's");
#endif
        LocalHttpServer server(
            [](const test::ReceivedRequest&, int) { return LocalHttpServer::reply(200, "hi"); });
        set_request_program(program);
        auto restore = qScopeGuard([] { send_requests_from_own_processes(); });
        HttpRequest request;
        request.url = QUrl(QString::fromLatin1(server.base() + "/ok"));
        const HttpResponse r = send_from_worker(request);
        QVERIFY(!r.ok);
        QCOMPARE(r.status, 0);
        QVERIFY(r.body.isEmpty());
        QCOMPARE(server.requests.size(), 0);
    }

    // The request process's side: what is not a request from its program gets nothing.
    void request_process_refuses_what_it_cannot_read_data() {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QByteArray>("input");
        const QString me = QString::number(QCoreApplication::applicationPid());
        QTest::newRow("bytes that are no request") << me << QByteArray("GET /");
        QTest::newRow("nothing") << me << QByteArray();
        QTest::newRow("no process id") << QString() << QByteArray();
        QTest::newRow("a process id that is none") << QStringLiteral("me") << QByteArray();
    }
    void request_process_refuses_what_it_cannot_read() {
        QFETCH(QString, asker);
        QFETCH(QByteArray, input);
        QProcess child;
        child.setProcessEnvironment(asked_by(asker));
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(60000));
        child.write(input);
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 2);
        QCOMPARE(child.readAllStandardOutput(), QByteArray());
    }

    // A request process whose program has gone ends too: an exit that skips the workers
    // leaves none running on, reading what nobody will see.
    void request_process_ends_with_its_program() {
#ifndef Q_OS_LINUX
        QSKIP("its end is read through Linux's subreaper");
#else
        // A shell starts a request process and is killed; the request waits for its
        // request on a pipe that stays open. Python adopts the orphan and prints how it
        // ended: 126 for its program's end, 124 had it waited for its deadline instead.
        const char* const script = R"(
import ctypes, os, signal, subprocess, sys
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
held, _ = os.pipe()
# A background job's input would be /dev/null; fd 3 keeps the pipe.
shell = subprocess.Popen(["bash", "-c", 'exec 3<&0; export "$1=$$"; "$0" <&3 & echo $!; exec sleep 600']
                         + sys.argv[1:],
                         stdin=held, stdout=subprocess.PIPE)
request = int(shell.stdout.readline())
os.kill(request, 0)
shell.kill()
shell.wait()
print(os.waitstatus_to_exitcode(os.waitpid(request, 0)[1]), flush=True)
)";
        QProcess adopter;
        adopter.start(QStringLiteral("python3"),
                      {"-c", script, QCoreApplication::applicationFilePath(),
                       QString::fromLatin1(REQUEST_PROCESS_VARIABLE)});
        QVERIFY(adopter.waitForFinished(90000));
        QCOMPARE(adopter.exitCode(), 0);
        QCOMPARE(adopter.readAllStandardOutput().trimmed(), QByteArray("126"));
#endif
    }

    // On Windows a request process watches its program through a handle opened at once.
    void parent_watch_sees_a_process_end() {
#ifndef Q_OS_WIN
        QSKIP("Linux's request process asks for its parent instead");
#else
        QProcess other;  // waits for a request that never comes
        other.setProcessEnvironment(asked_by(QString::number(QCoreApplication::applicationPid())));
        other.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(other.waitForStarted(60000));
        const ParentWatch watch(other.processId());
        QVERIFY(watch.alive());
        other.kill();
        QVERIFY(other.waitForFinished(60000));
        QVERIFY(!watch.alive());
        QVERIFY(!ParentWatch(0).alive());
#endif
    }

    void finished_workers_stop_counting() {
        // The workers of the tests before may still be ending.
        QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, 30000);
        std::atomic<bool> release{false};
        start_detached_worker([&] {
            while (!release) QThread::msleep(1);
        });
        QCOMPARE(workers_in_flight(), 1);
        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, 30000);
    }
};

TESSARINE_REQUEST_TEST_MAIN(TestHttpClient)
#include "test_http_client.moc"
