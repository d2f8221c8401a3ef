// Requests through a real proxy (squid, with its stock access rules) to a name that only
// the proxy resolves, and the redirect rules over https, with a local certificate
// authority that only this process trusts.

#include "services/http_client.h"
#include "support/request_process.h"
#include "support/run_on_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;

namespace {

// TESSARINE_SOURCE_DIR has to expand to a string literal, because it is joined to the rest of the
// path by literal concatenation.
const char* const FAULT_SERVER = TESSARINE_SOURCE_DIR "/tests/support/fault_server.py";
const char* const SQUID_CONF = TESSARINE_SOURCE_DIR "/tests/support/squid_test.conf";
// Both tests look for this text in the response body, so it must stay part of what the fault
// server answers to an ok request.
const char* const SERVED_MESSAGE = "fresh from the server";
// Resolved by the proxy's own hosts file and nowhere else.
const char* const ORIGIN = "tess-origin.test";
// Environment names are case-sensitive on Linux, so both spellings are cleared before a request;
// otherwise the caller's own settings could choose its route. A variable newly used by a data row
// belongs here too, or it would leak into the next row.
const char* const PROXY_VARIABLES[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY",
                                       "no_proxy",   "NO_PROXY",    "all_proxy",   "ALL_PROXY"};

// True for a normal exit with code 0 within 60 seconds. A program that cannot be started makes
// waitForFinished return false, so it counts as a failure as well.
bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Listening on port 0 lets the system choose. The probe closes on return, which lets squid bind
// the number later; nothing reserves it in between.
quint16 free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The machine's own name when the hosts file maps it to a loopback address: a name that
// resolves without asking any server, and that Qt does not take for loopback by itself.
QString local_name() {
    QFile hosts(QStringLiteral("/etc/hosts"));
    if (!hosts.open(QIODevice::ReadOnly)) return {};
    const QString name = QHostInfo::localHostName();
    for (const QByteArray& line : hosts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0].startsWith("127.") &&
            fields.mid(1).contains(name.toLatin1()))
            return name;
    }
    return {};
}

HttpResponse send(const QString& url) {
    HttpRequest request;
    request.url = QUrl(url);
    return test::run_on_worker<HttpResponse>([request] { return http_send(request); });
}

}  // namespace

// Each row sends one request under a fresh path tag, then counts the lines with that tag in the
// fault server's request list and, for proxied rows, the new lines in squid's log. The route is
// thus judged by what both ends recorded, not by the response alone.
class TestHttpProxy : public QObject {
    Q_OBJECT

  private slots:
    // The order matters: the certificates must exist before the TLS server starts, and its ports
    // must be known before squid's configuration is written. If a check fails here, Qt Test skips
    // the test functions.
    void initTestCase() {
        QVERIFY(work_.isValid());
        // Run as root, squid drops to its own user and then opens its logs and hosts file:
        // its folder is in /tmp, not under a private temporary folder, and open to it.
        QVERIFY(proxy_dir_.isValid());
        // QTemporaryDir creates the folder for its owner alone. The "other" bits are what the user
        // squid drops to gets.
        QFile::setPermissions(proxy_dir_.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                  QFileDevice::WriteOther | QFileDevice::ExeOther);
        const QString ca = file("ca.pem"), ca_key = file("ca.key");
        // Shared by both openssl requests, each of which makes a key of its own. -nodes leaves the
        // key unencrypted, so no passphrase is asked for.
        const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes"};
        QVERIFY(run("openssl", QStringList{"req", "-x509"} + key +
                                   QStringList{"-keyout", ca_key, "-out", ca, "-days", "2", "-subj",
                                               "/CN=Tessarine test authority"}));
        QVERIFY(
            run("openssl",
                QStringList{"req"} + key +
                    QStringList{"-keyout", file("key.pem"), "-out", file("cert.csr"), "-subj",
                                QStringLiteral("/CN=%1").arg(ORIGIN), "-addext",
                                QStringLiteral("subjectAltName=DNS:%1,IP:127.0.0.1").arg(ORIGIN)}));
        // Without -copy_extensions, signing would drop the request's subjectAltName and the
        // client's host name check would fail.
        QVERIFY(run("openssl", {"x509", "-req", "-in", file("cert.csr"), "-CA", ca, "-CAkey",
                                ca_key, "-CAcreateserial", "-copy_extensions", "copy", "-out",
                                file("cert.pem"), "-days", "2"}));
        // Trusted by this test's requests and nowhere else; the machine's store is left out.
        const QList<QSslCertificate> trusted = QSslCertificate::fromPath(ca);
        QVERIFY(!trusted.isEmpty());
        set_request_certificates(trusted);

        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("python3"),
                      {FAULT_SERVER, file("ports"), file("requests"), "--cert", file("cert.pem"),
                       "--key", file("key.pem"), "--watch-stdin"});
        QVERIFY(server_.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file("ports")), 30000);
        QFile ports(file("ports"));
        QVERIFY(ports.open(QIODevice::ReadOnly));
        // The plain port comes first: "40001 40002" gives plain 40001 and TLS 40002. A missing or
        // unreadable number becomes 0 and fails the check below.
        const QList<QByteArray> numbers = ports.readAll().simplified().split(' ');
        plain_port_ = numbers.value(0).toUShort();
        tls_port_ = numbers.value(1).toUShort();
        QVERIFY(plain_port_ && tls_port_);

        QFile hosts(proxy_file("hosts"));
        QVERIFY(hosts.open(QIODevice::WriteOnly));
        // The machine's own name is listed too, so that squid can resolve it for the row that
        // proxies it.
        hosts.write("127.0.0.1 " + QByteArray(ORIGIN) + ' ' + local_name().toLatin1() + '\n');
        hosts.close();
        proxy_port_ = free_port();
        QFile conf_in(QString::fromUtf8(SQUID_CONF));
        QVERIFY(conf_in.open(QIODevice::ReadOnly));
        QFile conf(proxy_file("squid.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The replacements do not disturb each other: "@TLS_PORT@" does not contain "@PORT@", as
        // an underscore precedes its PORT.
        conf.write(QString::fromUtf8(conf_in.readAll())
                       .replace("@PORT@", QString::number(proxy_port_))
                       .replace("@DIR@", proxy_dir_.path())
                       .replace("@TLS_PORT@", QString::number(tls_port_))
                       .toUtf8());
        conf.close();
        squid_.setProcessChannelMode(QProcess::ForwardedChannels);
        // -N keeps squid in the foreground, so squid_ stands for the proxy itself and its state
        // and termination can be relied on below.
        squid_.start(QStringLiteral("/usr/sbin/squid"), {"-N", "-f", proxy_file("squid.conf")});
        QVERIFY2(squid_.waitForStarted(30000), "squid is missing: scripts/setup.sh --test");
        // Ends when the port accepts a connection or squid has exited, so a bad configuration need
        // not use up the minute. The state check afterwards tells the two apart.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, proxy_port_);
                return probe.waitForConnected(1000) || squid_.state() == QProcess::NotRunning;
            },
            60000));
        QCOMPARE(squid_.state(), QProcess::Running);
    }

    // squid is asked to terminate, while the fault server, started with --watch-stdin, has its
    // input closed. Either is killed if it outstays its wait.
    void cleanupTestCase() {
        squid_.terminate();
        if (!squid_.waitForFinished(30000)) squid_.kill();
        server_.closeWriteChannel();
        if (!server_.waitForFinished(10000)) server_.kill();
    }

    void through_the_proxy_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QStringList>(
            "environment");                // NAME=VALUE: {port} the proxy's, {host} the origin
        QTest::addColumn<bool>("direct");  // to the machine's own name, the proxy left out
        // What squid logs for the request.
        QTest::addColumn<QString>("logged");
        QTest::newRow("http through http_proxy")
            << "http" << QStringList{"http_proxy=http://127.0.0.1:{port}/"} << false
            << "TCP_MISS/200";
        // For https squid sees a tunnel, not the path inside it, which is why log lines are
        // matched by result and host rather than by tag.
        QTest::newRow("https through https_proxy alone")
            << "https" << QStringList{"https_proxy=http://127.0.0.1:{port}/"} << false
            << "TCP_TUNNEL/200";
        QTest::newRow("https through HTTPS_PROXY alone")
            << "https" << QStringList{"HTTPS_PROXY=http://127.0.0.1:{port}/"} << false
            << "TCP_TUNNEL/200";
        QTest::newRow("no_proxy honoured")
            << "http" << QStringList{"http_proxy=http://127.0.0.1:{port}/", "no_proxy={host}"}
            << true << "";
        // The control: the same name is proxied without no_proxy.
        QTest::newRow("the machine's name proxied")
            << "http" << QStringList{"http_proxy=http://127.0.0.1:{port}/"} << true
            << "TCP_MISS/200";
    }
    void through_the_proxy() {
        QFETCH(QString, scheme);
        QFETCH(QStringList, environment);
        QFETCH(bool, direct);
        QFETCH(QString, logged);
        const QString host = direct ? local_name() : QString::fromLatin1(ORIGIN);
        if (host.isEmpty()) QSKIP("the hosts file does not name this machine");
        for (const char* name : PROXY_VARIABLES) qunsetenv(name);
        // Runs on early returns from failed checks as well. It clears the variables and does not
        // bring back values from before the test.
        auto restore = qScopeGuard([] {
            for (const char* name : PROXY_VARIABLES) qunsetenv(name);
        });
        for (const QString& pair : environment) {
            const QString set = QString(pair)
                                    .replace("{port}", QString::number(proxy_port_))
                                    .replace("{host}", host);
            // The name ends at the first '='; section('=', 1) keeps everything after it, including
            // further '=' signs.
            qputenv(qPrintable(set.section('=', 0, 0)), set.section('=', 1).toUtf8());
        }
        const QString tag = QStringLiteral("p%1").arg(++row_);
        const QString url = QStringLiteral("%1://%2:%3/%4/ok/notices")
                                .arg(scheme, host)
                                .arg(scheme == "https" ? tls_port_ : plain_port_)
                                .arg(tag);
        // Rows can share a result and host, as the two https rows do, so the log is compared with
        // its count from before the request.
        const int logged_before = lines(proxy_file("access.log"), logged, host);
        const HttpResponse r = send(url);
        QVERIFY2(r.ok, qPrintable(QStringLiteral("status %1").arg(r.status)));
        QVERIFY(r.body.contains(SERVED_MESSAGE));
        // Exactly one: the request reached the origin and was not repeated. The slashes keep p1
        // from matching p10.
        QCOMPARE(lines(file("requests"), "/" + tag + "/"), 1);
        if (logged.isEmpty()) {
            // squid logs an exchange once it has ended; a later proxied row looks.
            unproxied_tags_ << tag;
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(lines(proxy_file("access.log"), logged, host), logged_before + 1,
                                  30000);
        // The log now holds a later exchange, so an earlier one that had wrongly gone through
        // squid would show by its path. This needs a proxied row after each direct one; here
        // "direct" is a tag and hides the bool above.
        for (const QString& direct : unproxied_tags_)
            QCOMPARE(lines(proxy_file("access.log"), "/" + direct + "/"), 0);
    }

    void https_redirects_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        // The refused redirect itself is the result: its status 302 is reported, with ok false.
        QTest::newRow("https to http refused") << "to_http" << false << 302;
        QTest::newRow("https answered") << "ok" << true << 200;
    }
    void https_redirects() {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(int, status);
        for (const char* name : PROXY_VARIABLES) qunsetenv(name);
        const QString tag = QStringLiteral("r%1").arg(++row_);
        const HttpResponse r = send(
            QStringLiteral("https://127.0.0.1:%1/%2/%3/notices").arg(tls_port_).arg(tag, fault));
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body.contains(SERVED_MESSAGE), ok);
        // The http address it named was never asked.
        QCOMPARE(lines(file("requests"), "http ok GET /" + tag + "/"), 0);
    }

  private:
    QString file(const QString& name) const { return work_.filePath(name); }
    QString proxy_file(const QString& name) const { return proxy_dir_.filePath(name); }
    // Counts the lines holding both texts; the default second text matches every line. A file that
    // cannot be opened counts as 0, so a log may be asked about before it exists.
    static int lines(const QString& path, const QString& containing,
                     const QString& and_containing = {}) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        int count = 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            count += line.contains(containing.toUtf8()) && line.contains(and_containing.toUtf8());
        return count;
    }

    // The folders are declared before the processes so that they are destroyed after them:
    // QProcess ends a child still running before its files are removed.
    QTemporaryDir work_;
    QTemporaryDir proxy_dir_{QStringLiteral("/tmp/tess-squid-XXXXXX")};
    QProcess server_;
    QProcess squid_;
    quint16 plain_port_ = 0;
    quint16 tls_port_ = 0;
    quint16 proxy_port_ = 0;
    // Counts on across both tests and their rows, which keeps every tag unique in the shared
    // request list.
    int row_ = 0;
    QStringList unproxied_tags_;
};

TESSARINE_REQUEST_TEST_MAIN(TestHttpProxy)
#include "test_http_proxy.moc"
