#pragma once

#include <QString>
#include <QUrl>

// The base URLs of every service the providers call, kept in one place. Each can be
// pointed elsewhere with an environment variable TALLYVANE_ENDPOINT_<NAME>, which is
// accepted only when its host is a loopback address (127.0.0.0/8, localhost, ::1), so
// tests and local checks can use a local server and nothing can send a token elsewhere.
namespace Endpoints {

// Claude's API host; the usage endpoint is "/api/oauth/usage" below it.
// Variable: TALLYVANE_ENDPOINT_CLAUDE_API.
QUrl claudeApi();
// Claude's OAuth host; the token endpoint is "/v1/oauth/token" below it.
// Variable: TALLYVANE_ENDPOINT_CLAUDE_OAUTH.
QUrl claudeOAuth();
// Claude's web application (opened in the browser, never called). Not overridable.
QUrl claudeWeb();

// The ChatGPT back end; Codex's usage endpoint is "/backend-api/wham/usage" below it.
// Variable: TALLYVANE_ENDPOINT_CHATGPT.
QUrl chatGptBackend();
// The ChatGPT web application (opened in the browser, never called). Not overridable.
QUrl chatGptWeb();

// Cursor's web host; the usage summary is "/api/usage-summary" below it.
// Variable: TALLYVANE_ENDPOINT_CURSOR.
QUrl cursor();
// Cursor's web site (its dashboard is opened in the browser). Not overridable.
QUrl cursorWeb();

// The GLM Coding Plan's two API bases; the quota is "/api/monitor/usage/quota/limit" below
// each. Variables: TALLYVANE_ENDPOINT_GLM (international), TALLYVANE_ENDPOINT_GLM_CN (mainland;
// when it is unset and TALLYVANE_ENDPOINT_GLM is accepted, the mainland base is that one too).
QUrl glmInternational();
QUrl glmMainland();

// The OpenCode web service; the Go usage is "/zen/go/v1/usage" below it.
// Variable: TALLYVANE_ENDPOINT_OPENCODE.
QUrl openCode();
// The OpenCode web site (opened in the browser). Not overridable.
QUrl openCodeWeb();

// The Grok CLI's chat proxy; the credits are "/v1/billing?format=credits" below it.
// Variable: TALLYVANE_ENDPOINT_GROK_CLI.
QUrl grokCliProxy();
// The Grok web site (opened in the browser). Not overridable.
QUrl grokWeb();

// The cloud code-assist service Antigravity signs in to; its quota calls are
// "/v1internal:loadCodeAssist" and "/v1internal:retrieveUserQuotaSummary" below it.
// Variable: TALLYVANE_ENDPOINT_ANTIGRAVITY_CLOUD.
QUrl antigravityCloud();
// The Antigravity web site (opened in the browser). Not overridable.
QUrl antigravityWeb();

// The base URL for name: the value of TALLYVANE_ENDPOINT_<name> when it is a valid
// http(s) URL on a loopback host, else builtIn. A refused value is logged by name only.
QUrl resolve(const char* name, const QUrl& builtIn);

// base with path appended to its own path ("/" joined once).
QUrl join(const QUrl& base, const QString& path);

// 127.0.0.0/8, "localhost" (any case) or ::1.
bool isLoopbackHost(const QString& host);

} // namespace Endpoints
