#pragma once

// A server on 127.0.0.1 that answers every request with a status line and headers at once and
// then its body one byte at a time, a byte every intervalMs, for as long as the client stays
// (or until stop()): a server or proxy that is slow but never silent. It records the path of
// every request it was sent.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

class DripServer : public QObject {
public:
    explicit DripServer(int intervalMs = 3000) : m_intervalMs(intervalMs)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    const QList<QByteArray>& paths() const { return m_paths; }
    // Connections still being fed a byte at a time.
    int dripping() const { return m_dripping; }

private:
    void serve(QTcpSocket* socket)
    {
        socket->setParent(this);
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            const bool started = buffer->contains("\r\n\r\n");
            buffer->append(socket->readAll());
            if (started || !buffer->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            m_paths.append(line.size() > 1 ? line.at(1) : QByteArray());
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
            ++m_dripping;
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(m_intervalMs);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer] {
            if (buffer->contains("\r\n\r\n"))
                --m_dripping;
            socket->deleteLater();
        });
    }

    QTcpServer m_server;
    int m_intervalMs;
    QList<QByteArray> m_paths;
    int m_dripping = 0;
};
