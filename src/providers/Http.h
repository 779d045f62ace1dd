#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>

#include <QCoroTask>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTP exchange, as the providers need it: the answer's status, headers and body, or a
// thrown NetworkError (its code is the QNetworkReply::NetworkError) when no HTTP answer came.
namespace Http {

struct Answer {
    int status = 0; // 0 when the answer was not HTTP
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    // The first header of that name (case-insensitive); none when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// The most one exchange may take from its start, however the server trickles its answer.
inline constexpr int deadlineMs = 20'000;

// Sends request (verb "GET", "POST", ...) and awaits the answer. timeoutMs is the longest
// the transfer may stand still; deadline the longest the whole exchange may take, waiting
// for a connection included. Either limit ends it with NetworkError(TimeoutError).
// Redirects are not followed (a 3xx is returned as it is). Requests to 127.0.0.1, localhost
// and ::1 accept the server's own certificate (LocalhostTrust); every other host keeps full
// verification. Never logs.
QCoro::Task<Answer> send(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb,
                         QByteArray body, int timeoutMs, int deadline = deadlineMs);

// True when a header value is safe to send: no control characters (CR, LF, NUL, ...).
bool isSafeHeaderValue(const QByteArray& value);

} // namespace Http

// Lets a reply through a certificate error only when its host is exactly "127.0.0.1",
// "localhost" or "::1"; every other host is left to Qt's ordinary verification.
namespace LocalhostTrust {
bool isTrustedHost(const QString& host);
void install(QNetworkReply* reply);
} // namespace LocalhostTrust
