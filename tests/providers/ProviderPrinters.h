#pragma once

// Readable failure messages for what the providers read: endpoints, sign-ins and profiles.
// The tokens are the fixtures' own, printed so that two sign-ins can be told apart.

#include "usage/UsagePrinters.h"

#include "providers/antigravity/AntigravityActivity.h"
#include "providers/antigravity/AntigravityBridge.h"
#include "providers/antigravity/AntigravityCredentials.h"
#include "providers/glm/GLMCredentials.h"
#include "providers/ClaudeProfilePrinters.h"

#include <ostream>

namespace AntigravityBridge {
inline void PrintTo(const Endpoint& endpoint, std::ostream* out)
{
    *out << "{ports";
    for (quint16 port : endpoint.ports)
        *out << ' ' << port;
    *out << ", token \"" << endpoint.csrfToken.toStdString() << "\"}";
}
} // namespace AntigravityBridge

namespace GLMCredentials {
inline void PrintTo(const Credential& credential, std::ostream* out)
{
    *out << "{token \"" << credential.token.toStdString() << "\", region " << int(credential.region) << ", "
         << credential.baseURL.toString().toStdString() << ", from \"" << credential.source.toStdString() << "\"}";
}
} // namespace GLMCredentials

inline void PrintTo(const AntigravityActivity& activity, std::ostream* out)
{
    if (!activity.isAvailable) {
        *out << "{not available}";
        return;
    }
    *out << '{' << activity.requestsToday << " requests today";
    if (activity.lastRequest)
        *out << ", last " << activity.lastRequest->toString(Qt::ISODateWithMs).toStdString();
    *out << '}';
}

inline void PrintTo(const AntigravityCredentials& credentials, std::ostream* out)
{
    *out << "{token \"" << credentials.accessToken.toStdString() << "\", expires "
         << credentials.expiresAt.toString(Qt::ISODateWithMs).toStdString() << ", method \""
         << credentials.authMethod.toStdString() << "\"}";
}
