/*
 * Checks the announcement fetch at two levels: the result of fetch_announcements, and what
 * start_announcement_fetch delivers through a sink. A LocalHttpServer plays scripted replies,
 * PauseLog takes the retry pauses without sleeping, and Receiver records each delivery. Deliveries
 * are queued to the test thread, so a test has to run its event loop, through settle or a QTRY
 * macro, before it reads them. The last tests remove the receiving side at chosen moments and
 * expect silence.
 */
#include "services/announcement_fetch.h"
#include "support/local_http_server.h"
#include "support/request_process.h"
#include "support/run_on_worker.h"
#include "support/test_json.h"
#include "support/under_wine.h"

#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tessarine;
using tessarine::test::dumped;
using tessarine::test::json_of;
using tessarine::test::LocalHttpServer;
using tessarine::test::nested_announcements;
using tessarine::test::q;

namespace {

// Pauses asked for by a worker, recorded instead of slept.
struct PauseLog {
    // Guards calls, which a worker fills through config.pause while the test thread reads it
    // through taken.
    std::mutex mutex;
    std::vector<int> calls;

    // Returns a copy made under the lock, so the caller compares a list that no worker can change.
    std::vector<int> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

AnnouncementFetchConfig config_for(const QByteArray& base, const std::shared_ptr<PauseLog>& log,
                                   int timeout_ms = 5000) {
    AnnouncementFetchConfig config;
    config.url = QString::fromLatin1(base + "/exec");
    config.product_code = QStringLiteral("tessarine");
    config.timeout_ms = timeout_ms;
    // Captures the shared pointer by value, so the log lives as long as any copy of the
    // configuration, including one a worker still holds. A run with two pauses of 3000 ms records
    // them and does not take six seconds.
    config.pause = [log](int ms) {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->calls.push_back(ms);
    };
    return config;
}

// The lambda holds its own copy of the configuration, so the worker does not read the caller's
// object. The copied pause still writes to the same log.
AnnouncementFetchResult fetch_on_worker(const AnnouncementFetchConfig& config) {
    return test::run_on_worker<AnnouncementFetchResult>(
        [config] { return fetch_announcements(config); });
}

// Listening on port 0 lets the system choose a free port. The probe closes when the function
// returns, and from then on a connection to that port is refused.
quint16 closed_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One call of the sink's callback, with its arguments kept by value so that they can be checked
// after the call.
struct Delivery {
    bool received;
    Json announcements;
    bool from_refresh;
};

// A GUI-thread receiver that records what reaches it.
struct Receiver {
    // Keep this order: members are initialised as declared, and sink uses both context and got.
    // The tests reset context and sink one by one to imitate a receiver that goes away.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::shared_ptr<std::vector<Delivery>> got = std::make_shared<std::vector<Delivery>>();
    // The callback captures a copy of the got pointer and not the Receiver, so a wrong late call
    // would still land in a valid vector, where the test can see it.
    std::shared_ptr<AnnouncementSink> sink = AnnouncementSink::create(
        context.get(), [got = got](bool received, const Json& announcements, bool from_refresh) {
            got->push_back({received, announcements, from_refresh});
        });
};

// Waits until every worker has ended, then lets queued deliveries arrive.
void settle() {
    // The count has to reach 0 first: after that no worker can post, and one pass of the event
    // loop takes whatever is queued. In the other order a result posted in between would be
    // missed.
    QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, 60000);
    QCoreApplication::processEvents();
}

}  // namespace

class TestAnnouncementFetch : public QObject {
    Q_OBJECT

  private slots:
    void request_goes_out_as_encoded() {
        LocalHttpServer server([](const test::ReceivedRequest&, int) {
            return LocalHttpServer::reply(200, "{\"announcements\":[]}");
        });
        auto log = std::make_shared<PauseLog>();
        AnnouncementFetchConfig config = config_for(server.base(), log);
        config.product_code = QStringLiteral("a b&c=d+é~/_.-[]#");
        QVERIFY(fetch_on_worker(config).received);
        QCOMPARE(server.requests.size(), 1);
        // The blank becomes %20, & %26, = %3D, + %2B, é its two UTF-8 bytes %C3%A9, the brackets
        // %5B and %5D, and # %23, while ~/_.- stay as they are. A bare & would start a second
        // parameter and a bare # would end the query.
        QCOMPARE(server.requests[0].request_line,
                 QByteArray("GET /exec?app=a%20b%26c%3Dd%2B%C3%A9~/_.-%5B%5D%23 HTTP/1.1"));
        QVERIFY(server.requests[0].body.isEmpty());
    }

    void empty_address_makes_no_request() {
        AnnouncementFetchConfig config;
        config.url.clear();
        bool paused = false;
        config.pause = [&paused](int) { paused = true; };
        // Called directly on the test thread, as there is no request to wait for. The call is over
        // before paused leaves scope, so the reference capture holds.
        QVERIFY(!fetch_announcements(config).received);
        QVERIFY(!paused);
    }

    // The rows describe a loop of at most three attempts. A failed reply is followed by a pause
    // unless it was the last attempt; a JSON object without announcements is followed by the next
    // attempt at once. So the replies bad, none, ok make three requests and one pause, and three
    // bad ones make three requests and two pauses.
    void loop_data() {
        QTest::addColumn<QList<QByteArray>>("answers");  // one per attempt; the last repeats
        QTest::addColumn<bool>("received");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("pauses");
        const QByteArray ok =
            LocalHttpServer::reply(200, q("{'announcements': [{'message': 'hi'}]}"));
        const QByteArray none = LocalHttpServer::reply(200, q("{'status': 'later'}"));
        const QByteArray bad = LocalHttpServer::reply(200, "not json");
        // Valid JSON of 21 bytes followed by 1048576 blanks, so only its size can be the reason to
        // reject it.
        const QByteArray big =
            LocalHttpServer::reply(200, "{\"announcements\": []}" + QByteArray(1 << 20, ' '));
        const QByteArray deep = LocalHttpServer::reply(200, nested_announcements(300));
        // The cap is inclusive: a reply of exactly 1 MiB is read, one byte more is not.
        const QByteArray hi = q("{'announcements': [{'message': 'hi'}]}");
        // hi has 38 bytes, so 1048538 blanks fill it up to 1048576. JSON allows blanks after the
        // value, so the padding leaves the content unchanged.
        const QByteArray mib = hi + QByteArray((1 << 20) - hi.size(), ' ');
        QTest::newRow("success at once") << QList<QByteArray>{ok} << true << 1 << 0;
        QTest::newRow("three objects without announcements")
            << QList<QByteArray>{none} << false << 3 << 0;
        QTest::newRow("object without, then success")
            << QList<QByteArray>{none, ok} << true << 2 << 0;
        QTest::newRow("error, then success") << QList<QByteArray>{bad, ok} << true << 2 << 1;
        QTest::newRow("error, object without, success")
            << QList<QByteArray>{bad, none, ok} << true << 3 << 1;
        QTest::newRow("three invalid JSON replies") << QList<QByteArray>{bad} << false << 3 << 2;
        QTest::newRow("three HTTP errors")
            << QList<QByteArray>{LocalHttpServer::reply(503, "{}")} << false << 3 << 2;
        QTest::newRow("three top-level arrays")
            << QList<QByteArray>{LocalHttpServer::reply(200, "[]")} << false << 3 << 2;
        QTest::newRow("three replies over 1 MiB") << QList<QByteArray>{big} << false << 3 << 2;
        QTest::newRow("exactly 1 MiB")
            << QList<QByteArray>{LocalHttpServer::reply(200, mib)} << true << 1 << 0;
        QTest::newRow("1 MiB and one byte")
            << QList<QByteArray>{LocalHttpServer::reply(200, mib + ' ')} << false << 3 << 2;
        QTest::newRow("three replies nested too deep")
            << QList<QByteArray>{deep} << false << 3 << 2;
        // The server counts two requests, but they belong to one attempt, so there is no pause.
        QTest::newRow("redirect followed")
            << QList<QByteArray>{LocalHttpServer::reply(302, "", "Location: /moved\r\n"), ok}
            << true << 2 << 0;
    }
    void loop() {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(bool, received);
        QFETCH(int, requests);
        QFETCH(int, pauses);
        LocalHttpServer server([answers](const test::ReceivedRequest&, int index) {
            // An index past the end of the list gives the last answer again: a list with bad alone
            // answers all three attempts with it.
            return answers.value(index, answers.last());
        });
        auto log = std::make_shared<PauseLog>();
        const AnnouncementFetchResult result = fetch_on_worker(config_for(server.base(), log));
        QCOMPARE(result.received, received);
        if (received) QCOMPARE(dumped(result.announcements), q("[{'message':'hi'}]"));
        // Skips only for exactly one request too many. The result and the announcements have been
        // checked by then, so those checks count under Wine as well.
        if (test::under_wine() && server.requests.size() == requests + 1)
            QSKIP(
                "under Wine Qt sometimes sends a request again after the local server "
                "closed the connection (docs/windows.md)");
        QCOMPARE(server.requests.size(), requests);
        // The parentheses matter: this is a list of as many entries as pauses says, each 3000, so
        // 2 gives 3000, 3000.
        QCOMPARE(log->taken(), std::vector<int>(pauses, 3000));
    }

    // No server is there to count requests, so the two recorded pauses stand for the three
    // attempts.
    void refused_connection_fails_after_two_pauses() {
        auto log = std::make_shared<PauseLog>();
        const QByteArray base = "http://127.0.0.1:" + QByteArray::number(closed_port());
        QVERIFY(!fetch_on_worker(config_for(base, log)).received);
        QCOMPARE(log->taken(), std::vector<int>(2, 3000));
    }

    // A timeout counts as an error like the others: three attempts of 300 ms each, with a pause
    // after the first and after the second.
    void silent_server_times_out_three_times() {
        LocalHttpServer silent([](const test::ReceivedRequest&, int) { return QByteArray(); });
        auto log = std::make_shared<PauseLog>();
        QVERIFY(!fetch_on_worker(config_for(silent.base(), log, 300)).received);
        QCOMPARE(silent.requests.size(), 3);
        QCOMPARE(log->taken(), std::vector<int>(2, 3000));
    }

    // A success is delivered in both modes. A failure is delivered only for a refresh, with
    // received false, so that whoever asked gets an answer; a failed opening fetch stays silent.
    void delivery_data() {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("from_refresh");
        QTest::addColumn<int>("deliveries");
        QTest::newRow("opening fetch, success") << true << false << 1;
        QTest::newRow("opening fetch, failure") << false << false << 0;
        QTest::newRow("refresh, success") << true << true << 1;
        QTest::newRow("refresh, failure") << false << true << 1;
    }
    void delivery() {
        QFETCH(bool, succeeds);
        QFETCH(bool, from_refresh);
        QFETCH(int, deliveries);
        LocalHttpServer server([succeeds](const test::ReceivedRequest&, int) {
            return succeeds ? LocalHttpServer::reply(200, q("{'announcements': [1]}"))
                            : LocalHttpServer::reply(500, "");
        });
        auto log = std::make_shared<PauseLog>();
        Receiver receiver;
        start_announcement_fetch(config_for(server.base(), log), from_refresh, receiver.sink);
        // Waiting for the worker's end and not for a delivery lets the row that expects none prove
        // that none came.
        settle();
        QCOMPARE(static_cast<int>(receiver.got->size()), deliveries);
        if (deliveries == 0) return;
        const Delivery& d = receiver.got->front();
        QCOMPARE(d.received, succeeds);
        QCOMPARE(d.from_refresh, from_refresh);
        if (succeeds) QCOMPARE(dumped(d.announcements), QByteArray("[1]"));
    }

    void refresh_without_address_still_answers() {
        Receiver receiver;
        AnnouncementFetchConfig config;
        config.url.clear();
        start_announcement_fetch(config, true, receiver.sink);
        // Without an address no worker is started, yet the refresh still gets its failed answer
        // through the event loop.
        QCOMPARE(workers_in_flight(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.got->size(), std::size_t(1), 30000);
        QVERIFY(!receiver.got->front().received);
        start_announcement_fetch(config, false, receiver.sink);
        settle();
        // Still the one delivery from the refresh: the opening fetch without an address added
        // nothing.
        QCOMPARE(receiver.got->size(), std::size_t(1));
    }

    // The receiving side goes while the worker waits for its reply; the reply that
    // follows succeeds and must not arrive anywhere.
    void receiver_gone_while_worker_runs_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("sink disarmed") << false;
        QTest::newRow("receiver destroyed") << true;
    }
    void receiver_gone_while_worker_runs() {
        QFETCH(bool, destroy);
        Receiver receiver;
        const auto got = receiver.got;
        // A weak pointer watches the sink without keeping it alive, so the check at the end can
        // tell whether the last owner let go.
        const std::weak_ptr<AnnouncementSink> sink = receiver.sink;
        // The handler runs when the request has arrived and the reply has not been sent, which
        // fixes the moment when the receiver goes; no sleep is needed.
        LocalHttpServer server([&](const test::ReceivedRequest&, int) {
            if (destroy) {
                receiver.sink.reset();
                receiver.context.reset();
            } else {
                receiver.sink->disarm();
            }
            return LocalHttpServer::reply(200, q("{'announcements': [1]}"));
        });
        auto log = std::make_shared<PauseLog>();
        start_announcement_fetch(config_for(server.base(), log), true, receiver.sink);
        settle();
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(got->empty());
        // Nothing but finished workers held the sink.
        if (destroy) QVERIFY(sink.expired());
    }

    // A result already queued when the receiver goes is dropped with it.
    void queued_result_dropped_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("disarmed after the post") << false;
        QTest::newRow("destroyed after the post") << true;
    }
    void queued_result_dropped() {
        QFETCH(bool, destroy);
        Receiver receiver;
        const auto got = receiver.got;
        std::thread worker(
            [sink = receiver.sink] { QVERIFY(sink->post(true, json_of("[1]"), false)); });
        // join does not run the event loop, so the result is certain to be queued and undelivered
        // when the receiver goes in the next step.
        worker.join();
        if (destroy)
            receiver.context.reset();
        else
            receiver.sink->disarm();
        // Gives the queued result its chance to arrive; without this pass the empty list would
        // prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(got->empty());
        // Once the receiving side is gone, post reports false, where the worker's earlier post was
        // accepted with true.
        QVERIFY(!receiver.sink->post(true, json_of("[1]"), false));
    }
};

TESSARINE_REQUEST_TEST_MAIN(TestAnnouncementFetch)
#include "test_announcement_fetch.moc"
