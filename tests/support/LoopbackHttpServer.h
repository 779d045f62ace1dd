#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 (ephemeral port) for provider tests: it records every
// request and answers with scripted replies, one per request, in the order they were queued.
// HTTPS uses a self-signed certificate for 127.0.0.1/localhost made once per test process
// with the openssl command-line tool; httpsAvailable() says whether that works here.
//
//   LoopbackHttpServer server;
//   server.enqueue({200, R"({"ok":true})"});
//   server.enqueue("/v1/oauth/token", LoopbackHttpServer::Reply::json(400, "{}"));
//   qputenv("TALLYVANE_ENDPOINT_X", server.baseUrl().toString().toUtf8());
//   ... run the code under test ...
//   EXPECT_EQ(server.requests().size(), 1);
//   EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer abc");
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Http, Https };

    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // sent as given, after the status line
        int delayMs = 0;                              // wait this long before answering

        static Reply json(int status, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers = {});
    };

    struct Request {
        QByteArray method;
        QByteArray path;   // the request target as sent, query included
        QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in order
        QByteArray body;

        // The first header of that name (case-insensitive); empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    explicit LoopbackHttpServer(Scheme scheme = Scheme::Http, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Whether an HTTPS server can be made on this machine (TLS back end and openssl present).
    static bool httpsAvailable();

    // True once listening; a server that failed to start answers false and records nothing.
    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT" (or https), no trailing slash; path is appended when given.
    QUrl baseUrl(const QString& path = {}) const;

    // Queues an answer for the next request of any path.
    void enqueue(Reply reply);
    // Queues an answer for the next request whose path (without query) is exactly path;
    // these are used before the general queue.
    void enqueue(const QByteArray& path, Reply reply);
    // The answer once every queue is empty (default: 404 with an empty body).
    void setFallback(Reply reply);

    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until at least count requests arrived or timeoutMs passed.
    bool waitForRequests(int count, int timeoutMs = 3000);

Q_SIGNALS:
    void requestReceived(const LoopbackHttpServer::Request& request);

private:
    void accept(QTcpSocket* socket);
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    Reply nextReply(const QByteArray& path);

    Scheme m_scheme;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    std::deque<Reply> m_queue;
    QHash<QByteArray, std::deque<Reply>> m_pathQueues;
    Reply m_fallback{404, {}, {}, 0};
    QList<Request> m_requests;
};
