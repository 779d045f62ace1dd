#include "providers/Endpoints.h"

#include "core/Log.h"

#include <QHostAddress>

namespace Endpoints {

QUrl claudeApi()
{
    return resolve("CLAUDE_API", QUrl(QStringLiteral("https://api.anthropic.com")));
}

QUrl claudeOAuth()
{
    return resolve("CLAUDE_OAUTH", QUrl(QStringLiteral("https://console.anthropic.com")));
}

QUrl claudeWeb()
{
    return QUrl(QStringLiteral("https://claude.ai"));
}

QUrl chatGptBackend()
{
    return resolve("CHATGPT", QUrl(QStringLiteral("https://chatgpt.com")));
}

QUrl chatGptWeb()
{
    return QUrl(QStringLiteral("https://chatgpt.com"));
}

QUrl cursor()
{
    return resolve("CURSOR", cursorWeb());
}

QUrl cursorWeb()
{
    return QUrl(QStringLiteral("https://cursor.com"));
}

QUrl glmInternational()
{
    return resolve("GLM", QUrl(QStringLiteral("https://api.z.ai")));
}

QUrl glmMainland()
{
    // One local server stands for the whole platform when only the international one is set.
    const QUrl builtIn(QStringLiteral("https://open.bigmodel.cn"));
    if (qEnvironmentVariableIsEmpty("TALLYVANE_ENDPOINT_GLM_CN") && !qEnvironmentVariableIsEmpty("TALLYVANE_ENDPOINT_GLM")) {
        const QUrl international = glmInternational();
        if (international != QUrl(QStringLiteral("https://api.z.ai")))
            return international;
    }
    return resolve("GLM_CN", builtIn);
}

QUrl openCode()
{
    return resolve("OPENCODE", openCodeWeb());
}

QUrl openCodeWeb()
{
    return QUrl(QStringLiteral("https://opencode.ai"));
}

QUrl grokCliProxy()
{
    return resolve("GROK_CLI", QUrl(QStringLiteral("https://cli-chat-proxy.grok.com")));
}

QUrl grokWeb()
{
    return QUrl(QStringLiteral("https://grok.com"));
}

QUrl antigravityCloud()
{
    return resolve("ANTIGRAVITY_CLOUD", QUrl(QStringLiteral("https://cloudcode-pa.googleapis.com")));
}

QUrl antigravityWeb()
{
    return QUrl(QStringLiteral("https://antigravity.google"));
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    return address.isLoopback(); // 127.0.0.0/8 and ::1
}

QUrl resolve(const char* name, const QUrl& builtIn)
{
    const QByteArray variable = QByteArray("TALLYVANE_ENDPOINT_") + name;
    const QByteArray value = qgetenv(variable.constData());
    if (value.isEmpty())
        return builtIn;
    const QUrl url(QString::fromUtf8(value), QUrl::StrictMode);
    const bool usable = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty() && isLoopbackHost(url.host()) && url.userInfo().isEmpty();
    if (!usable) {
        qCWarning(Log::usage, "%s ignored: only a loopback address is accepted", variable.constData());
        return builtIn;
    }
    return url;
}

QUrl join(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace Endpoints
