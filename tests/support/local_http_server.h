#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace tessarine::test {

// One request as the server received it.
struct ReceivedRequest {
    QByteArray request_line;                       // "POST /mp/collect?x=1 HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [n, v] : headers)
            if (n == name.toLower()) return v;
        return {};
    }
};

// A scripted HTTP/1.1 server on 127.0.0.1 that runs on the test's own event loop. Each
// request gets the reply that `respond` returns (raw bytes, sent as they are, then the
// connection closes); an empty reply leaves the connection open and silent (a hang),
// until `answer` replies to it.
class LocalHttpServer : public QObject {
  public:
    using Responder = std::function<QByteArray(const ReceivedRequest&, int index)>;

    explicit LocalHttpServer(Responder respond) : respond_(std::move(respond)) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) accept(socket);
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return server_.serverPort(); }
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port()); }
    QList<ReceivedRequest> requests;
    int connections = 0;

    static QByteArray reply(int status, const QByteArray& body,
                            const QByteArray& extra_headers = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
    }

    // Replies to request `index` that `respond` left hanging; false when it cannot.
    bool answer(int index, const QByteArray& out) {
        QTcpSocket* const socket = held_.value(index);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return false;
        held_.remove(index);
        socket->write(out);
        socket->disconnectFromHost();
        return true;
    }

  private:
    void accept(QTcpSocket* socket) {
        ++connections;
        socket->setParent(this);
        auto* buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            ReceivedRequest r;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            r.request_line = lines.value(0).trimmed();
            qsizetype length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon < 0) continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                r.headers.append({name, value});
                if (name == "content-length") length = value.toLongLong();
            }
            if (buffer->size() < end + 4 + length) return;
            r.body = buffer->mid(end + 4, length);
            buffer->clear();
            requests.append(r);
            const QByteArray out = respond_(r, static_cast<int>(requests.size()) - 1);
            if (out.isEmpty()) {  // hang: keep the connection open, say nothing
                held_.insert(static_cast<int>(requests.size()) - 1, socket);
                return;
            }
            socket->write(out);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    Responder respond_;
    QHash<int, QPointer<QTcpSocket>> held_;
};

}  // namespace tessarine::test
