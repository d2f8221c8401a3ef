// Both network services against a misbehaving server, with the real settings dialog open:
// nothing crashes, nothing is written that must not be, every request ends by its
// deadline and memory stays bounded whatever the server sends, and the GUI thread's event
// loop keeps running while the workers wait. The longest gap between two ticks of a 10 ms
// timer on the GUI thread is printed per fault and bounded by a request's time-out: a GUI
// thread that waited for a silent server would wait that long, a loaded machine does not.

#include "app/clock_manager.h"
#include "dialog/settings_dialog.h"
#include "services/analytics.h"
#include "services/announcement_fetch.h"
#include "services/http_client.h"
#include "settings/settings_file.h"
#include "support/process_memory.h"
#include "support/request_process.h"
#include "support/run_on_worker.h"
#include "support/stall_meter.h"
#include "support/test_json.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace tessarine;
using tessarine::test::json_of;

namespace {

const char* const FAULT_SERVER = TESSARINE_SOURCE_DIR "/tests/support/fault_server.py";
// What fault_server.py answers when all goes well.
const char* const SERVED_MESSAGE = "fresh from the server";
constexpr int TIMEOUT_MS = 5000;  // the program's own
// What a GUI thread that waited for a silent server's request would stall at the least.
constexpr double GAP_BOUND_MS = TIMEOUT_MS;
constexpr int EVENTS_SENT = 3;  // "app_open" from the manager, two pings
// What a server may add to the process's resident memory, whatever it sends: half of
// what the program allows itself, and still far above what the bounded client takes.
// AddressSanitizer's quarantine keeps freed blocks resident, so there only a runaway shows.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 EXTRA_RSS_BOUND_KB = 200 * 1024;
#else
constexpr qint64 EXTRA_RSS_BOUND_KB = 25 * 1024;
#endif
// Qt keeps an unfinished header whole, with no cap of its own, and reads it on a thread
// that sees no abort while bytes keep coming; fault_server.py's never ends. Each request
// in flight may then fill its process up to the bound, and the process ends there.
constexpr qint64 ENDLESS_HEADER_KB = REQUEST_PROCESS_MEMORY_BYTES / 1024;
constexpr int REQUESTS_AT_ONCE = EVENTS_SENT + 2;  // the events and both fetches

// A header at 32 KiB/s (fault_server.py) for the deadline's length, twice over.
constexpr qint64 PACED_HEADER_KB = 2 * 32 * HTTP_DEADLINE_MS / 1000;

qint64 rss_bound_kb(const QString& fault) {
    if (fault == QLatin1String("endless_header"))
        return EXTRA_RSS_BOUND_KB + REQUESTS_AT_ONCE * ENDLESS_HEADER_KB;
    if (fault == QLatin1String("paced_header"))
        return EXTRA_RSS_BOUND_KB + REQUESTS_AT_ONCE * PACED_HEADER_KB;
    return EXTRA_RSS_BOUND_KB;
}
// Far beyond the longest fetch: three attempts at their deadline and two pauses.
constexpr int WORKERS_END_MS = 120000;

// This process's resident memory and what its request processes wrote. Under
// AddressSanitizer every request process starts with tens of megabytes of its own
// (its allocator and shadow), so only this process counts there.
qint64 resident_kb() {
#if defined(__SANITIZE_ADDRESS__)
    return test::memory_of(QStringLiteral("self")).resident_kb;
#else
    return test::memory_with_children_kb();
#endif
}

// The highest memory seen, sampled on the GUI thread while it runs.
class RssSampler {
  public:
    RssSampler() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { peak_ = qMax(peak_, resident_kb()); });
        timer_.start(20);
    }
    qint64 peak_kb() const { return qMax(peak_, resident_kb()); }

  private:
    QTimer timer_;
    qint64 peak_ = 0;
};

// Serves the GUI thread's own event loop, as the program's dialog does, until `done`
// holds or the time is up; the test framework's waits would sleep between passes.
// `level` becomes the loop's nesting depth.
bool serve_events_until(const std::function<bool()>& done, int timeout_ms, int& level) {
    QEventLoop loop;
    QElapsedTimer deadline;
    deadline.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        level = QThread::currentThread()->loopLevel();
        if (done() || deadline.hasExpired(timeout_ms)) loop.quit();
    });
    poll.start(5);
    if (!done()) loop.exec();
    return done();
}

// Everything about the settings file that a write would change.
struct FileState {
    QByteArray bytes;
    ino_t inode = 0;
    qint64 mtime_ns = 0;
    QStringList folder;

    bool operator==(const FileState& o) const {
        return bytes == o.bytes && inode == o.inode && mtime_ns == o.mtime_ns && folder == o.folder;
    }
};

FileState settings_state() {
    FileState state;
    const QString path = SETTINGS_FILE();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) state.bytes = f.readAll();
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) == 0) {
        state.inode = st.st_ino;
        state.mtime_ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    state.folder = QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot);
    return state;
}

QString panel_text(const SettingsDialog& dialog) {
    QStringList texts;
    for (const QLabel* l : dialog.announcement_container->findChildren<QLabel*>())
        texts << l->text();
    return texts.join('|');
}

QString dumped(const Json* value) {
    return value ? QString::fromStdString(value->dump()) : QStringLiteral("absent");
}

}  // namespace

class TestNetworkFaults : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        // A certificate nobody trusts, for a host name that matches.
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::ForwardedChannels);
        openssl.start(
            QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", work_.filePath("key.pem"), "-out", work_.filePath("cert.pem"), "-days", "2",
             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);

        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("python3"), {FAULT_SERVER, work_.filePath("ports"), log_path(),
                                                  "--cert", work_.filePath("cert.pem"), "--key",
                                                  work_.filePath("key.pem"), "--watch-stdin"});
        QVERIFY(server_.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(work_.filePath("ports")), 30000);
        QFile ports(work_.filePath("ports"));
        QVERIFY(ports.open(QIODevice::ReadOnly));
        const QList<QByteArray> numbers = ports.readAll().simplified().split(' ');
        QCOMPARE(numbers.size(), 3);
        plain_port_ = numbers[0].toUShort();
        tls_port_ = numbers[1].toUShort();
        refused_port_ = numbers[2].toUShort();
        QVERIFY(plain_port_ && tls_port_ && refused_port_);
    }

    void cleanupTestCase() {
        server_.closeWriteChannel();  // the server ends when its input closes
        if (!server_.waitForFinished(10000)) server_.kill();
        const QString table =
            QStringLiteral("GUI thread, longest gap between 10 ms ticks:\n") + figures_.join('\n');
        qInfo().noquote() << table;
        const QString out = qEnvironmentVariable("TESSARINE_NETWORK_FIGURES");
        if (!out.isEmpty()) {
            QDir().mkpath(QFileInfo(out).path());
            QFile f(out);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(table.toUtf8() + '\n');
        }
    }

    void faults_data() {
        QTest::addColumn<QString>("scheme");  // "http", "https" or "refused"
        QTest::addColumn<QString>("fault");   // a fault of fault_server.py
        QTest::addColumn<bool>("shown");      // a sound reply: the panel shows its list
        QTest::newRow("refused") << "refused"
                                 << "ok" << false;
        QTest::newRow("no answer") << "http"
                                   << "silent" << false;
        QTest::newRow("headers, then silence") << "http"
                                               << "headers" << false;
        QTest::newRow("reset in mid-body") << "http"
                                           << "reset" << false;
        QTest::newRow("status 500") << "http"
                                    << "status500" << false;
        QTest::newRow("redirect loop") << "http"
                                       << "loop" << false;
        QTest::newRow("bytes not UTF-8") << "http"
                                         << "not_utf8" << false;
        QTest::newRow("invalid JSON") << "http"
                                      << "invalid_json" << false;
        QTest::newRow("2 MiB body") << "http"
                                    << "big" << false;
        QTest::newRow("200 000 empty objects") << "http"
                                               << "many_values" << false;
        QTest::newRow("endless header line") << "http"
                                             << "endless_header" << false;
        QTest::newRow("a byte a second") << "http"
                                         << "drip" << false;
        QTest::newRow("endless header line, paced") << "http"
                                                    << "paced_header" << false;
        QTest::newRow("TLS, self-signed certificate") << "https"
                                                      << "ok" << false;
        QTest::newRow("gzip whatever was asked") << "http"
                                                 << "gzip" << true;
        QTest::newRow("80 KB of headers") << "http"
                                          << "big_headers" << true;
        QTest::newRow("slow but moving body") << "http"
                                              << "slow_body" << true;
        QTest::newRow("slow but moving head") << "http"
                                              << "slow_head" << true;
        // The control: the same checks see a success when there is one.
        QTest::newRow("healthy server") << "http"
                                        << "ok" << true;
    }
    void faults() {
        QFETCH(QString, scheme);
        QFETCH(QString, fault);
        QFETCH(bool, shown);
        const bool healthy = shown;
        const QString tag = QStringLiteral("f%1").arg(++row_);
        const quint16 port = scheme == "https"     ? tls_port_
                             : scheme == "refused" ? refused_port_
                                                   : plain_port_;
        const QString base = QStringLiteral("%1://127.0.0.1:%2/%3/%4")
                                 .arg(scheme == "https" ? "https" : "http")
                                 .arg(port)
                                 .arg(tag, fault);

        // A complete file with a client id, so that no load has a reason to write.
        QFile::remove(SETTINGS_FILE());
        AppSettings seed = load_settings();
        const Json stored = json_of("[{'message': 'stored before'}]");
        seed.set("announcements", stored);
        QVERIFY(save_settings(seed));
        const FileState before = settings_state();

        const AnalyticsConfig saved_analytics = analytics_config();
        AnnouncementFetchConfig& fetch = default_announcement_fetch_config();
        const AnnouncementFetchConfig saved_fetch = fetch;
        auto restore = qScopeGuard([&] {
            set_analytics_config(saved_analytics);
            fetch = saved_fetch;
        });
        AnalyticsConfig analytics;
        analytics.enable_tracking = true;
        analytics.measurement_id = QStringLiteral("G-NETFAULT1");
        analytics.api_secret = QStringLiteral("netfault_secret");
        analytics.endpoint = base + "/mp/collect";
        analytics.timeout_ms = TIMEOUT_MS;
        set_analytics_config(analytics);
        fetch.url = base + "/notices";
        fetch.timeout_ms = TIMEOUT_MS;
        // The pause sleeps the worker only; a short one keeps the run short.
        fetch.pause = [](int) { QThread::msleep(100); };
        const int handshakes_before = log_lines("https handshake-failed");

        test::StallMeter meter;
        {
            ClockManager manager;  // loads the file and sends "app_open"
            SettingsDialog dialog(&manager, manager.settings);  // starts the opening fetch
            QSignalSpy fetched(&dialog, &SettingsDialog::announcements_fetched_signal);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));

            QVERIFY(dialog.refresh_btn);
            // From inside the served loop, so that a wait in a loop of its own would
            // run deeper than it.
            QString busy_text;
            bool busy_enabled = true;
            QTimer::singleShot(0, &dialog, [&] {
                send_ga4_event(QStringLiteral("app_ping"));
                send_ga4_event(QStringLiteral("app_ping"));
                dialog.refresh_btn->click();
                busy_text = dialog.refresh_btn->text();
                busy_enabled = dialog.refresh_btn->isEnabled();
            });
            const qint64 rss_before = resident_kb();
            RssSampler rss;
            meter.start();
            const auto refresh_answered = [&] {
                for (const QList<QVariant>& args : fetched)
                    if (args.value(2).toBool()) return true;
                return false;
            };
            int level = 0;
            const bool settled = serve_events_until(
                [&] {
                    return (refresh_answered() && workers_in_flight() == 0) ||
                           rss.peak_kb() - rss_before > rss_bound_kb(fault);
                },
                WORKERS_END_MS, level);
            meter.stop();
            const qint64 extra_kb = rss.peak_kb() - rss_before;
            figures_ << QStringLiteral("  %1: %2 ms (%3 ticks over %4 s), memory +%5 MB")
                            .arg(QString::fromLatin1(QTest::currentDataTag()), -30)
                            .arg(meter.worst_gap_ms(), 0, 'f', 1)
                            .arg(meter.ticks())
                            .arg(meter.elapsed_s(), 0, 'f', 1)
                            .arg(extra_kb / 1024.0, 0, 'f', 1);
            QVERIFY2(
                extra_kb <= rss_bound_kb(fault),
                qPrintable(QStringLiteral("resident memory grew by %1 MB").arg(extra_kb / 1024)));
            qInfo().noquote() << figures_.last();
            QVERIFY2(settled, "the workers did not finish");
            // Nothing is left behind to grow on.
            QCOMPARE(test::request_process_pids(), QStringList());
            QVERIFY2(resident_kb() - rss_before <= EXTRA_RSS_BOUND_KB,
                     qPrintable(QStringLiteral("memory stayed %1 MB up")
                                    .arg((resident_kb() - rss_before) / 1024)));
            QVERIFY2(meter.worst_gap_ms() < GAP_BOUND_MS,
                     qPrintable(
                         QStringLiteral("the GUI thread stalled %1 ms").arg(meter.worst_gap_ms())));
            // Nor did it wait inside a loop of its own. A quick answer may come before the
            // meter ticks inside the served loop, so only a deeper tick counts.
            QVERIFY2(meter.deepest_loop() <= level,
                     qPrintable(QStringLiteral("a tick came from loop level %1, inside level %2")
                                    .arg(meter.deepest_loop())
                                    .arg(level)));

            QCOMPARE(busy_text, QStringLiteral("更新中..."));
            QVERIFY(!busy_enabled);
            // The panel is usable again, whatever came back.
            QVERIFY(dialog.refresh_btn);
            QCOMPARE(dialog.refresh_btn->text(), QStringLiteral("↻ 更新"));
            QVERIFY(dialog.refresh_btn->isEnabled());
            if (healthy) {
                QCOMPARE(fetched.size(), 2);  // the opening fetch and the refresh
                QVERIFY(panel_text(dialog).contains(SERVED_MESSAGE));
                QVERIFY(!(settings_state() == before));  // a refresh that got a list writes
                QVERIFY(dumped(load_settings().get("announcements")).contains(SERVED_MESSAGE));
            } else {
                // The opening fetch failed without a word; the refresh said so.
                QCOMPARE(fetched.size(), 1);
                QCOMPARE(fetched[0][0].toBool(), false);
                QVERIFY(panel_text(dialog).contains("stored before"));
                QVERIFY(!panel_text(dialog).contains(SERVED_MESSAGE));
                QCOMPARE(dumped(dialog.settings.get("announcements")), dumped(&stored));
                QVERIFY(settings_state() == before);
            }
        }
        if (!healthy) QVERIFY(settings_state() == before);

        // The requests went where the fault is, so the checks above saw it.
        const int posts = log_lines(" POST /" + tag + "/");
        const int gets = log_lines(" GET /" + tag + "/");
        // Every connection was closed, by Qt's reader once the abort reached it or with the
        // request's process; the server would send on for ever.
        if (fault == "paced_header" || fault == "endless_header")
            QTRY_COMPARE_WITH_TIMEOUT(log_lines(fault + " closed /" + tag + "/"), posts + gets,
                                      60000);
        if (scheme == "http") {
            QCOMPARE(posts, EVENTS_SENT);
            QVERIFY2(gets >= (healthy ? 2 : 2 * ANNOUNCEMENT_ATTEMPTS),
                     qPrintable(QString::number(gets)));
        } else {
            QCOMPARE(posts + gets, 0);  // refused, or no request got past the handshake
            // The server notes a failed handshake when it sees it, which may be after the
            // client has given up and gone.
            if (scheme == "https")
                QTRY_VERIFY_WITH_TIMEOUT(log_lines("https handshake-failed") - handshakes_before >=
                                             EVENTS_SENT + 2 * ANNOUNCEMENT_ATTEMPTS,
                                         30000);
        }
    }

    // A redirect may go up to https, never down from it: a reply over plain http could
    // be anyone's. The certificate is trusted here, so an https hop can succeed.
    void redirects_never_leave_https_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("followed");
        QTest::newRow("https to https") << "https"
                                        << "to_https" << true;
        QTest::newRow("https to http") << "https"
                                       << "to_http" << false;
        QTest::newRow("http to https") << "http"
                                       << "to_https" << true;
        QTest::newRow("http to http") << "http"
                                      << "to_http" << true;
    }
    void redirects_never_leave_https() {
        QFETCH(QString, from);
        QFETCH(QString, fault);
        QFETCH(bool, followed);
        auto restore = qScopeGuard([] { set_request_certificates({}); });
        set_request_certificates(QSslCertificate::fromPath(work_.filePath("cert.pem")));

        const QString tag = QStringLiteral("r%1").arg(++row_);
        HttpRequest request;
        request.url = QUrl(QStringLiteral("%1://127.0.0.1:%2/%3/%4")
                               .arg(from)
                               .arg(from == "https" ? tls_port_ : plain_port_)
                               .arg(tag, fault));
        request.timeout_ms = TIMEOUT_MS;
        const HttpResponse r =
            test::run_on_worker<HttpResponse>([request] { return http_send(request); });
        const QString to = fault.mid(3);
        QCOMPARE(log_lines(QStringLiteral("%1 %2 GET /%3/").arg(from, fault, tag)), 1);
        QCOMPARE(log_lines(QStringLiteral("%1 ok GET /%2/ok").arg(to, tag)), followed ? 1 : 0);
        QCOMPARE(r.ok, followed);
        if (followed) QVERIFY(r.body.contains(SERVED_MESSAGE));
    }

    // Escape, queued as a key press is, closes the dialog at once while both of its
    // fetches hang on a hostile server; what they bring later is dropped.
    void dialog_closes_while_fetching_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("endless header line") << "endless_header";
        QTest::newRow("a byte a second") << "drip";
        QTest::newRow("no answer") << "silent";
    }
    void dialog_closes_while_fetching() {
        QFETCH(QString, fault);
        const QString tag = QStringLiteral("e%1").arg(++row_);
        QFile::remove(SETTINGS_FILE());
        AppSettings seed = load_settings();
        seed.set("announcements", json_of("[{'message': 'stored before'}]"));
        QVERIFY(save_settings(seed));
        const FileState before = settings_state();

        AnnouncementFetchConfig& fetch = default_announcement_fetch_config();
        const AnnouncementFetchConfig saved_fetch = fetch;
        auto restore = qScopeGuard([&] { fetch = saved_fetch; });
        fetch.url =
            QStringLiteral("http://127.0.0.1:%1/%2/%3/notices").arg(plain_port_).arg(tag, fault);
        fetch.timeout_ms = TIMEOUT_MS;
        fetch.pause = [](int) { QThread::msleep(100); };
        {
            ClockManager manager;
            SettingsDialog dialog(&manager, manager.settings);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(dialog.refresh_btn);
            dialog.refresh_btn->click();
            // Both fetches are at the server, which is busy with them.
            QTRY_VERIFY_WITH_TIMEOUT(log_lines(" GET /" + tag + "/") >= 2, 30000);
            QTest::qWait(1000);
            QElapsedTimer closing;
            closing.start();
            QCoreApplication::postEvent(&dialog,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
            qInfo("closed %lld ms after Escape", static_cast<long long>(closing.elapsed()));
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // The workers end by their deadlines.
            QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, WORKERS_END_MS);
        }
        QVERIFY(settings_state() == before);
    }

  private:
    QString log_path() const { return work_.filePath("requests"); }
    int log_lines(const QString& containing) const {
        QFile f(log_path());
        if (!f.open(QIODevice::ReadOnly)) return 0;
        int count = 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            count += line.contains(containing.toUtf8());
        return count;
    }

    QTemporaryDir work_;
    QProcess server_;
    quint16 plain_port_ = 0;
    quint16 tls_port_ = 0;
    quint16 refused_port_ = 0;
    int row_ = 0;
    QStringList figures_;
};

int main(int argc, char* argv[]) {
    TESSARINE_SERVE_REQUESTS(argc, argv);
    QTemporaryDir appdata;
    qputenv("APPDATA", appdata.path().toUtf8());
    QApplication app(argc, argv);
    send_requests_from_own_processes();
    TestNetworkFaults test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_network_faults.moc"
