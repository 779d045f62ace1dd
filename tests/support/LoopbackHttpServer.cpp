#include "support/LoopbackHttpServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    bool valid() const { return !certificate.isNull() && !key.isNull(); }
};

// One self-signed certificate for 127.0.0.1 and localhost per test process.
const TestCertificate& testCertificate()
{
    static const TestCertificate made = [] {
        TestCertificate out;
        if (!QSslSocket::supportsSsl() || QStandardPaths::findExecutable("openssl").isEmpty())
            return out;
        QTemporaryDir dir;
        if (!dir.isValid())
            return out;
        const QString keyPath = dir.filePath("key.pem");
        const QString certPath = dir.filePath("cert.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", keyPath, "-out", certPath, "-days", "2",
                                  "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0)
            return out;
        QFile keyFile(keyPath), certFile(certPath);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return out;
        out.key = QSslKey(keyFile.readAll(), QSsl::Ec);
        out.certificate = QSslCertificate(certFile.readAll());
        return out;
    }();
    return made;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray pathWithoutQuery(const QByteArray& target)
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

} // namespace

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::json(int status, QByteArray body,
                                                         QList<QPair<QByteArray, QByteArray>> headers)
{
    headers.prepend({"Content-Type", "application/json"});
    return Reply{status, std::move(body), std::move(headers), 0};
}

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == wanted)
            return value;
    }
    return {};
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray& name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto& entry : headers) {
        if (entry.first == wanted)
            return true;
    }
    return false;
}

bool LoopbackHttpServer::httpsAvailable()
{
    return testCertificate().valid();
}

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme, QObject* parent)
    : QObject(parent)
    , m_scheme(scheme)
{
    if (scheme == Scheme::Https) {
        if (!httpsAvailable())
            return;
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(testCertificate().certificate);
        config.setPrivateKey(testCertificate().key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        m_server.reset();
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return isListening() ? m_server->serverPort() : 0;
}

QUrl LoopbackHttpServer::baseUrl(const QString& path) const
{
    const QString scheme = m_scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(scheme + QStringLiteral("://127.0.0.1:") + QString::number(port()) + path);
}

void LoopbackHttpServer::enqueue(Reply reply)
{
    m_queue.push_back(std::move(reply));
}

void LoopbackHttpServer::enqueue(const QByteArray& path, Reply reply)
{
    m_pathQueues[path].push_back(std::move(reply));
}

void LoopbackHttpServer::setFallback(Reply reply)
{
    m_fallback = std::move(reply);
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_requests.size() < count && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return m_requests.size() >= count;
}

void LoopbackHttpServer::accept(QTcpSocket* socket)
{
    socket->setParent(this);
    m_buffers.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0)
        readFrom(socket);
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket)
{
    if (!m_buffers.contains(socket))
        return;
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();

    // One request per connection: every answer closes the connection.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name == "content-length")
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer.size() - bodyStart < contentLength)
        return;
    request.body = buffer.mid(bodyStart, contentLength);
    m_buffers.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    m_requests.append(request);
    Q_EMIT requestReceived(request);
    answer(socket, request);
}

LoopbackHttpServer::Reply LoopbackHttpServer::nextReply(const QByteArray& path)
{
    auto it = m_pathQueues.find(path);
    if (it != m_pathQueues.end() && !it->empty()) {
        Reply reply = std::move(it->front());
        it->pop_front();
        return reply;
    }
    if (!m_queue.empty()) {
        Reply reply = std::move(m_queue.front());
        m_queue.pop_front();
        return reply;
    }
    return m_fallback;
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const Request& request)
{
    const Reply reply = nextReply(pathWithoutQuery(request.path));
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;

    QPointer<QTcpSocket> guarded(socket);
    auto send = [guarded, out] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState)
            return;
        guarded->write(out);
        guarded->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send);
    else
        send();
}

#include "moc_LoopbackHttpServer.cpp"
