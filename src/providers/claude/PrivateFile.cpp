#include "providers/claude/PrivateFile.h"

#include "platform/Files.h"

#include <system_error>

bool writePrivateFileAtomically(const QString& path, const QByteArray& data)
{
    try {
        platform::writeFileAtomically(path, data, 0600);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
