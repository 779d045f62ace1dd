#pragma once

#include "usage/UsageModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;
namespace platform {
class ProcessTable;
}

// Antigravity's language server, which listens on the loopback interface over HTTPS while
// the app runs and answers a quota summary to a caller that sends its CSRF token. Finding
// it needs no credential of ours: the descriptor files the server leaves in Antigravity's
// daemon folder, else the command line and listening ports of the server's process. Only
// processes and listening sockets of our own user are ever considered, so the token is
// never sent to a server another user runs. Stateless; nothing here logs.
namespace AntigravityBridge {

struct Endpoint {
    QList<quint16> ports; // tried in this order on 127.0.0.1; never empty when discovered
    QString csrfToken;
    bool operator==(const Endpoint&) const = default;
};

constexpr qint64 descriptorLimit = 65'536;
constexpr int portTimeoutMs = 10'000;

// "<home>/.gemini/antigravity/daemon".
QString descriptorFolderIn(const QString& home);

// The descriptor files first, then the process table. Blocking: run it off the GUI thread.
std::optional<Endpoint> discover(const QString& descriptorFolder, platform::ProcessTable& processes);

// The newest usable "hub_*.json" of folder: readable (at most descriptorLimit bytes), with
// an integer "pid" of a live process of our user, a non-empty "csrfToken" fit for a header,
// and an "httpsPort" on which a socket of our user listens.
std::optional<Endpoint> descriptorEndpoint(const QString& folder, platform::ProcessTable& processes);

// The first process of our user whose command line holds "language_server" and
// "--csrf_token": its token (the argument after "--csrf_token") and listening ports. Only
// that first process is examined.
std::optional<Endpoint> processEndpoint(platform::ProcessTable& processes);

// The argument after the first one equal to flag; none when there is none or it is empty.
std::optional<QString> flagValue(const QString& flag, const QStringList& arguments);

// Asks each port in turn and returns the first non-empty list of windows. When none gave
// windows: the error of the latest port that failed is thrown, else the empty list.
QCoro::Task<QList<LimitWindow>> quotaSummary(QList<quint16> ports, QString csrfToken, QNetworkAccessManager& network);

// One port: windows on 200, UsageProviderError::badResponse(status) otherwise (0 when the
// answer was not HTTP); a transport failure is thrown as it came.
QCoro::Task<QList<LimitWindow>> portSummary(quint16 port, QString csrfToken, QNetworkAccessManager& network);

// The windows of a quota-summary answer, group by group and bucket by bucket. An answer
// that does not decode gives none. Never throws.
QList<LimitWindow> windows(const QByteArray& body);

} // namespace AntigravityBridge
