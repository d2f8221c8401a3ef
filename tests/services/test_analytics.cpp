/*
 * Runs the GA4 event sender against a local HTTP server and checks the request, the number of
 * workers and the settings file. A test installs its configuration with set_analytics_config,
 * calls send_ga4_event, then waits until the server has the request or workers_in_flight falls to
 * 0. Configuration, worker count and settings file are shared by the whole process, so init and
 * cleanup reset them around each test. main has to set the environment before anything uses the
 * settings path.
 */
#include "services/analytics.h"
#include "services/http_client.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/local_http_server.h"
#include "support/request_process.h"
#include "support/test_json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessarine;
using tessarine::test::LocalHttpServer;
using tessarine::test::q;

namespace {

constexpr char TEST_ID[] = "G-TEST123456";
constexpr char TEST_SECRET[] = "abcdefghij_klmnop-qrst";
// An upper bound for waits. The QTRY macros return as soon as their condition holds, so a large
// value costs time only when a test fails.
constexpr int GENEROUS_MS = 60000;

// A file that cannot be opened gives an empty array, so a missing file and an empty one compare
// equal here.
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the whole gate: tracking on, an ID and a secret. A test that wants it closed changes one
// field of its own copy.
AnalyticsConfig local_config(const QByteArray& base, int timeout_ms = 5000) {
    AnalyticsConfig config;
    config.enable_tracking = true;
    config.measurement_id = QString::fromLatin1(TEST_ID);
    config.api_secret = QString::fromLatin1(TEST_SECRET);
    config.endpoint = QString::fromLatin1(base + "/mp/collect");
    config.timeout_ms = timeout_ms;
    return config;
}

// Must stay in step with the path and values in local_config. Both constants hold only letters,
// digits, hyphens and underscores, so they appear in the query without percent encoding and can be
// compared as plain text.
QByteArray expected_request_line() {
    return QByteArray("POST /mp/collect?measurement_id=") + TEST_ID + "&api_secret=" + TEST_SECRET +
           " HTTP/1.1";
}

// init writes these settings and the tests rebuild the expected bodies from them, so each call
// must give the same values. That is why client_id is fixed.
AppSettings saved_settings() {
    AppSettings s = DEFAULT_SETTINGS;
    s.set("client_id", "5b1f0c2e-9d3a-4c7b-8e6f-0a1b2c3d4e5f");
    s.set("hover_fade", true);
    MonitorSettings m = DEFAULT_MONITOR_SETTINGS;
    m.set("bg_color", "#102030");
    s.set_monitor_settings(QStringLiteral("0"), m);
    return s;
}

}  // namespace

class TestAnalytics : public QObject {
    Q_OBJECT

  private slots:
    // Writes the file anew for each test, because some tests remove it.
    void init() {
        set_analytics_config(build_analytics_config());
        QVERIFY(save_settings(saved_settings()));
    }
    void cleanup() {
        // A test body may return while its worker still waits, as
        // a_silent_server_never_holds_the_caller does, so the count is awaited here for every
        // test.
        set_analytics_config(build_analytics_config());
        // No worker of one test may still write the file in the next.
        QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, GENEROUS_MS);
    }

    // Each row closes one of the three conditions and leaves the other two open, so a condition
    // that the sender stopped testing fails its own row.
    void gate_closed_starts_nothing_data() {
        QTest::addColumn<bool>("tracking");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("secret");
        QTest::newRow("tracking off")
            << false << QString::fromLatin1(TEST_ID) << QString::fromLatin1(TEST_SECRET);
        QTest::newRow("no measurement id") << true << QString() << QString::fromLatin1(TEST_SECRET);
        QTest::newRow("no API secret") << true << QString::fromLatin1(TEST_ID) << QString();
    }
    void gate_closed_starts_nothing() {
        QFETCH(bool, tracking);
        QFETCH(QString, id);
        QFETCH(QString, secret);
        LocalHttpServer server(
            [](const test::ReceivedRequest&, int) { return LocalHttpServer::reply(204, ""); });
        AnalyticsConfig config = local_config(server.base());
        config.enable_tracking = tracking;
        config.measurement_id = id;
        config.api_secret = secret;
        set_analytics_config(config);
        // Without a file a load would write one; so any file access would show.
        QVERIFY(QFile::remove(SETTINGS_FILE()));

        send_ga4_event(QStringLiteral("app_open"));
        send_ga4_event();
        // Checked before the event loop runs and again after it, so that neither a worker started
        // at once nor one started by a queued call goes unnoticed.
        QCOMPARE(workers_in_flight(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(workers_in_flight(), 0);
        QVERIFY(!QFile::exists(SETTINGS_FILE()));
        QCOMPARE(server.connections, 0);
    }

    // The gate goes closed, open, closed within one process. A sender that remembered its first
    // answer would fail at the second step, and one that remembered the second would fail at the
    // third.
    void gate_is_tested_at_every_call() {
        LocalHttpServer server(
            [](const test::ReceivedRequest&, int) { return LocalHttpServer::reply(204, ""); });
        AnalyticsConfig config = local_config(server.base());
        config.enable_tracking = false;
        set_analytics_config(config);
        send_ga4_event();
        QCOMPARE(workers_in_flight(), 0);

        config.enable_tracking = true;
        set_analytics_config(config);
        send_ga4_event();
        // No event loop runs between the call and this check, so send_ga4_event must have counted
        // its worker by the time it returns.
        QCOMPARE(workers_in_flight(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, GENEROUS_MS);

        config.api_secret.clear();
        set_analytics_config(config);
        send_ga4_event();
        // The first worker may still be running here. Once the count is 0 nothing can send any
        // more, so a request total of 1 shows that the third call sent nothing.
        QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, GENEROUS_MS);
        QCOMPARE(server.requests.size(), 1);
    }

    void posts_the_event_as_received() {
        LocalHttpServer server(
            [](const test::ReceivedRequest&, int) { return LocalHttpServer::reply(204, ""); });
        set_analytics_config(local_config(server.base()));
        const QByteArray before = read_bytes(SETTINGS_FILE());

        send_ga4_event(QStringLiteral("app_open"));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, GENEROUS_MS);
        const test::ReceivedRequest& r = server.requests[0];
        QCOMPARE(r.request_line, expected_request_line());
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("content-length"), QByteArray::number(r.body.size()));
        // The expected body is built from saved_settings(), not from the file, so equality shows
        // that the worker loaded the file and passed the event name on.
        QCOMPARE(r.body, ga4_request_body(saved_settings(), QStringLiteral("app_open")));
        QVERIFY(r.body.contains("\"bg_color\": \"#102030\""));  // from the file
        QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, GENEROUS_MS);
        QCOMPARE(read_bytes(SETTINGS_FILE()), before);  // a load with a client id writes nothing
    }

    void the_default_event_is_a_ping_with_one_worker_each() {
        LocalHttpServer server([](const test::ReceivedRequest&, int) {
            return LocalHttpServer::reply(200, "ignored");
        });
        set_analytics_config(local_config(server.base()));
        send_ga4_event();
        send_ga4_event();
        // Two calls in a row give two workers; they are neither merged nor queued behind each
        // other.
        QCOMPARE(workers_in_flight(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, GENEROUS_MS);
        for (const test::ReceivedRequest& r : server.requests)
            QCOMPARE(r.body, ga4_request_body(saved_settings(), QStringLiteral("app_ping")));
    }

    void a_deleted_file_is_recreated_and_reported() {
        LocalHttpServer server(
            [](const test::ReceivedRequest&, int) { return LocalHttpServer::reply(204, ""); });
        set_analytics_config(local_config(server.base()));
        QVERIFY(QFile::remove(SETTINGS_FILE()));

        send_ga4_event();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, GENEROUS_MS);
        // Load only after the request has arrived. Without a file a load creates one, so an
        // earlier call here could put its own client id in place before the worker did.
        const AppSettings written = load_settings();
        QVERIFY(written.client_id() != saved_settings().client_id());
        QCOMPARE(server.requests[0].body, ga4_request_body(written, QStringLiteral("app_ping")));
        // The session id is the first eight characters of the client id: an id that starts
        // 5b1f0c2e-9d3a would give 5b1f0c2e.
        QVERIFY(server.requests[0].body.contains("\"session_id\": \"" +
                                                 written.client_id().left(8).toLatin1() + "\""));
    }

    void failures_end_the_worker_quietly_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("refused port") << QStringLiteral("refused");
        QTest::newRow("error status") << QStringLiteral("500");
        QTest::newRow("redirect not followed") << QStringLiteral("302");
    }
    void failures_end_the_worker_quietly() {
        QFETCH(QString, kind);
        // Held by pointer so that the refused row can destroy the server before the event is sent.
        // That row never reaches the handler, so the handler only tells 500 from 302.
        auto server = std::make_unique<LocalHttpServer>([kind](const test::ReceivedRequest&, int) {
            return kind == u"500" ? LocalHttpServer::reply(500, "broken")
                                  : LocalHttpServer::reply(302, "", "Location: /elsewhere\r\n");
        });
        const QByteArray base = server->base();
        if (kind == u"refused") server.reset();  // nobody listens on that port any more
        set_analytics_config(local_config(base));
        const QByteArray before = read_bytes(SETTINGS_FILE());

        send_ga4_event();
        QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, GENEROUS_MS);
        // Exactly one request means that the 500 was not tried again and that /elsewhere was not
        // fetched.
        if (server) QCOMPARE(server->requests.size(), 1);
        QCOMPARE(read_bytes(SETTINGS_FILE()), before);
    }

    void a_silent_server_never_holds_the_caller() {
        LocalHttpServer server([](const test::ReceivedRequest&, int) { return QByteArray(); });
        // A worker that waited out this timeout would keep the caller for a minute.
        set_analytics_config(local_config(server.base(), GENEROUS_MS));
        QElapsedTimer call;
        call.start();
        send_ga4_event();
        // The limit is 30000 ms against a request timeout of 60000 ms: a slow machine still
        // passes, a call that waits for its worker does not.
        QVERIFY2(call.elapsed() < GENEROUS_MS / 2, "send_ga4_event waited for its worker");
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, GENEROUS_MS);
        QCOMPARE(workers_in_flight(), 1);
    }

    void a_silent_server_is_given_up_after_the_timeout() {
        LocalHttpServer server([](const test::ReceivedRequest&, int) { return QByteArray(); });
        // With 300 ms the worker ends by itself soon after its request. Seeing the request first
        // shows that it got as far as waiting for a reply.
        set_analytics_config(local_config(server.base(), 300));
        send_ga4_event();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, GENEROUS_MS);
        // The server keeps the connection open and silent; only the timeout ends the worker.
        QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, GENEROUS_MS);
    }
};

int main(int argc, char* argv[]) {
    TESSARINE_SERVE_REQUESTS(argc, argv);
    // The settings file of this run only; the path is fixed at the first use.
    QTemporaryDir appdata;
    // appdata is declared before app and test, so the folder is removed only after both are gone.
    qputenv("APPDATA", appdata.path().toUtf8());
    qputenv("TMPDIR", appdata.path().toUtf8());
    QCoreApplication app(argc, argv);
    send_requests_from_own_processes();
    TestAnalytics test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_analytics.moc"
