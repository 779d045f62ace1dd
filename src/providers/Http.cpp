#include "providers/Http.h"

#include "core/ErrorCode.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace LocalhostTrust {

bool isTrustedHost(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

void install(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>& errors) {
        if (isTrustedHost(reply->url().host()))
            reply->ignoreSslErrors(errors);
    });
}

} // namespace LocalhostTrust

namespace Http {

std::optional<QByteArray> Answer::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool isSafeHeaderValue(const QByteArray& value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

QCoro::Task<Answer> send(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb,
                         QByteArray body, int timeoutMs, int deadline)
{
    request.setTransferTimeout(std::min(timeoutMs, deadline));
    // Redirects are not followed: a bearer token must never be carried to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.sendCustomRequest(request, verb, body), [](QNetworkReply* r) { r->deleteLater(); });
    LocalhostTrust::install(reply.get());
    // The transfer limit only counts silence: a server that sends a byte now and then would
    // hold the exchange for as long as it likes. The deadline ends it all the same.
    QTimer::singleShot(deadline, reply.get(), [r = reply.get()] { r->abort(); });

    co_await reply.get();

    // Codes below 200 are transport and proxy failures (no connection, time-out, a cut
    // transfer): no usable answer even when a status line arrived. The others describe an
    // HTTP status and leave the answer to the caller. Nothing else aborts a request: a
    // cancelled one ran out of time.
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError)
        throw NetworkError(int(QNetworkReply::TimeoutError));
    if (error != QNetworkReply::NoError && int(error) < 200)
        throw NetworkError(int(error));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return Answer{0, {}, reply->readAll()};
    Answer answer;
    answer.status = status.toInt();
    answer.headers = reply->rawHeaderPairs();
    answer.body = reply->readAll();
    co_return answer;
}

} // namespace Http
