#pragma once

#include <QString>

#include <exception>

// Errors are logged as short snake-case codes, never as raw error text.

// Base of every typed failure that knows its own log code.
class CodedError : public std::exception {
public:
    virtual QString code() const = 0;
    const char* what() const noexcept override;
};

// A response or file whose shape is not what the decoder expects.
class DecodingError : public CodedError {
public:
    explicit DecodingError(QString detail = {}) : m_detail(std::move(detail)) {}
    QString code() const override;
    // A short, secret-free description for tests and debugging (never logged by default).
    const QString& detail() const { return m_detail; }

private:
    QString m_detail;
};

// A cooperative cancellation: the caller no longer wants the result.
class CancelledError : public CodedError {
public:
    QString code() const override;
};

// A network failure; the number is QNetworkReply::NetworkError.
class NetworkError : public CodedError {
public:
    explicit NetworkError(int qnetworkReplyErrorCode) : m_code(qnetworkReplyErrorCode) {}
    int networkCode() const { return m_code; }
    QString code() const override;

private:
    int m_code;
};

// A storage failure with a numeric code (QFileDevice::FileError or similar).
class StorageError : public CodedError {
public:
    explicit StorageError(int storageCode) : m_code(storageCode) {}
    int storageCode() const { return m_code; }
    QString code() const override;

private:
    int m_code;
};

// A failed system call, with its errno value.
class PosixError : public CodedError {
public:
    explicit PosixError(int errnoValue) : m_errno(errnoValue) {}
    int errnoValue() const { return m_errno; }
    QString code() const override;

private:
    int m_errno;
};

// A component's failure enumeration carried as an exception (BoundedFile::Failure,
// StoredFile::Failure, ...). Its log code is "operation_failed".
template <typename Failure>
class FailureError : public std::exception {
public:
    explicit FailureError(Failure failure) : m_failure(failure) {}
    Failure failure() const { return m_failure; }
    const char* what() const noexcept override { return "operation failed"; }

private:
    Failure m_failure;
};

// Throws std::system_error for a failed system call's errno (EIO when it left errno at 0).
[[noreturn]] void throwErrno(int error);

// CodedError → its code(); std::system_error in the generic or system category →
// "posix_<n>"; anything else → "operation_failed".
QString errorCode(const std::exception& error);
// The same for any thrown value; a null pointer or a non-std exception gives "operation_failed".
QString errorCode(std::exception_ptr error);
