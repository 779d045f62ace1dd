#include "core/ErrorCode.h"

#include <cerrno>
#include <system_error>

const char* CodedError::what() const noexcept
{
    return "coded error";
}

QString DecodingError::code() const
{
    return QStringLiteral("invalid_response_schema");
}

QString CancelledError::code() const
{
    return QStringLiteral("cancelled");
}

QString NetworkError::code() const
{
    return QStringLiteral("network_") + QString::number(m_code);
}

QString StorageError::code() const
{
    return QStringLiteral("storage_") + QString::number(m_code);
}

QString PosixError::code() const
{
    return QStringLiteral("posix_") + QString::number(m_errno);
}

QString errorCode(const std::exception& error)
{
    if (const auto* coded = dynamic_cast<const CodedError*>(&error))
        return coded->code();
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_category& category = system->code().category();
        if (category == std::generic_category() || category == std::system_category())
            return QStringLiteral("posix_") + QString::number(system->code().value());
    }
    return QStringLiteral("operation_failed");
}

QString errorCode(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("operation_failed");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorCode(e);
    } catch (...) {
        return QStringLiteral("operation_failed");
    }
}

void throwErrno(int error)
{
    throw std::system_error(error ? error : EIO, std::generic_category());
}
