// The proxy of the Windows Internet settings, per-protocol form included, as Windows' own
// settings write it: which proxy each request goes to (for https, which one the system
// names for it). Two local recorders stand in for
// the proxies; the origin's name resolves nowhere, so only a proxy can answer it. Under
// Wine only: on Windows it would change the user's own settings.

#include "services/http_client.h"
#include "support/local_http_server.h"
#include "support/request_process.h"
#include "support/run_on_worker.h"
#include "support/under_wine.h"

#include <QTest>
#include <QtEndian>

#include <windows.h>

using namespace tessarine;
using tessarine::test::LocalHttpServer;

namespace {

const wchar_t* const SETTINGS_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t* const CONNECTIONS_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

void put_u32(QByteArray& out, quint32 v) {
    char bytes[4];
    qToLittleEndian(v, bytes);
    out.append(bytes, 4);
}

// DefaultConnectionSettings: version, counter, flags (direct and proxy), the proxy
// server, no bypass list, no configuration script, then the detection fields.
QByteArray connection_settings(const QByteArray& server) {
    QByteArray out;
    put_u32(out, 0x46);
    put_u32(out, 1);
    put_u32(out, 0x3);
    put_u32(out, quint32(server.size()));
    out += server;
    put_u32(out, 0);
    put_u32(out, 0);
    return out + QByteArray(32, '\0');
}

bool set_proxy(const QByteArray& server) {
    const QByteArray blob = connection_settings(server);
    const DWORD enable = 1;
    const std::wstring text = QString::fromLatin1(server).toStdWString();
    return RegSetKeyValueW(HKEY_CURRENT_USER, CONNECTIONS_KEY, L"DefaultConnectionSettings",
                           REG_BINARY, blob.constData(), DWORD(blob.size())) == ERROR_SUCCESS &&
           RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ProxyEnable", REG_DWORD, &enable,
                           sizeof enable) == ERROR_SUCCESS &&
           RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ProxyServer", REG_SZ, text.c_str(),
                           DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void clear_proxy() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, CONNECTIONS_KEY, L"DefaultConnectionSettings");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ProxyEnable");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"ProxyServer");
}

// A proxy that forwards plain http as if from the origin.
QByteArray proxy_reply(const test::ReceivedRequest&, int) {
    return LocalHttpServer::reply(200, "via the proxy");
}

}  // namespace

class TestWindowsProxy : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (!test::under_wine()) QSKIP("changes the user's Internet settings");
    }
    void cleanupTestCase() {
        if (test::under_wine()) clear_proxy();
    }

    void internet_settings_data() {
        QTest::addColumn<QString>("setting");  // {A} and {B}: the two proxies' addresses
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxy");            // "A" or "B"
        QTest::addColumn<QByteArray>("request_line");  // what the proxy receives
        QTest::newRow("per protocol, http to its entry")
            << "http={A};https={B}"
            << "http://tess-origin.test/notices"
            << "A" << QByteArray("GET http://tess-origin.test/notices HTTP/1.1");
        QTest::newRow("per protocol, https to its entry")
            << "http={A};https={B}"
            << "https://tess-origin.test/notices"
            << "B" << QByteArray("CONNECT tess-origin.test:443 HTTP/1.1");
        QTest::newRow("one proxy, https")
            << "{B}"
            << "https://tess-origin.test/notices"
            << "B" << QByteArray("CONNECT tess-origin.test:443 HTTP/1.1");
        QTest::newRow("one proxy, http")
            << "{A}"
            << "http://tess-origin.test/notices"
            << "A" << QByteArray("GET http://tess-origin.test/notices HTTP/1.1");
    }
    void internet_settings() {
        QFETCH(QString, setting);
        QFETCH(QString, url);
        QFETCH(QString, proxy);
        QFETCH(QByteArray, request_line);
        LocalHttpServer a(proxy_reply), b(proxy_reply);
        const QString server = QString(setting)
                                   .replace("{A}", QStringLiteral("127.0.0.1:%1").arg(a.port()))
                                   .replace("{B}", QStringLiteral("127.0.0.1:%1").arg(b.port()));
        QVERIFY(set_proxy(server.toLatin1()));
        const LocalHttpServer& used = proxy == "A" ? a : b;
        const LocalHttpServer& other = proxy == "A" ? b : a;
        HttpRequest request;
        request.url = QUrl(url);
        const HttpResponse r =
            test::run_on_worker<HttpResponse>([request] { return http_send(request); });
        QCOMPARE(used.requests.size(), 1);
        QCOMPARE(used.requests[0].request_line, request_line);
        QCOMPARE(other.connections, 0);
        if (url.startsWith("https:")) {
            // The tunnel is granted, but no TLS server is at its end. A process that has
            // tunnelled hangs in its exit under Wine; the request's own process never
            // exits that way.
            QVERIFY(!r.ok);
            return;
        }
        QVERIFY(r.ok);
        QCOMPARE(r.body, QByteArray("via the proxy"));
    }
};

TESSARINE_REQUEST_TEST_MAIN(TestWindowsProxy)
#include "test_windows_proxy.moc"
