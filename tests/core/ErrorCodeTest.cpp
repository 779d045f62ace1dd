#include "core/BoundedFile.h"
#include "core/BoundedProcess.h"
#include "core/ErrorCode.h"
#include "core/StoredFile.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <functional>
#include <system_error>

namespace {

struct Case {
    const char* name;
    std::function<void()> thrower;
    const char* code;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ErrorCodesTest : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ErrorCodesTest, MapToTheirLogCode)
{
    const Case& c = GetParam();
    std::exception_ptr caught;
    try {
        c.thrower();
    } catch (...) {
        caught = std::current_exception();
    }
    EXPECT_EQ(errorCode(caught), QString::fromLatin1(c.code));
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        EXPECT_EQ(errorCode(e), QString::fromLatin1(c.code));
    } catch (...) {
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorCodesTest,
    ::testing::Values(
        Case{"decoding", [] { throw DecodingError(QStringLiteral("missing key five_hour")); }, "invalid_response_schema"},
        Case{"cancelled", [] { throw CancelledError(); }, "cancelled"},
        Case{"network", [] { throw NetworkError(QNetworkReply::TimeoutError); }, "network_4"},
        Case{"networkNegative", [] { throw NetworkError(-1001); }, "network_-1001"},
        Case{"storage", [] { throw StorageError(4); }, "storage_4"},
        Case{"posix", [] { throw PosixError(ENOENT); }, "posix_2"},
        Case{"systemError", [] { throw std::system_error(EACCES, std::generic_category()); }, "posix_13"},
        Case{"systemCategory", [] { throw std::system_error(ENOENT, std::system_category()); }, "posix_2"},
        Case{"boundedFile", [] { throw BoundedFile::Error(BoundedFile::Failure::tooLarge); }, "operation_failed"},
        Case{"boundedProcess", [] { throw BoundedProcess::Error(BoundedProcess::Failure::timeout, 0); }, "operation_failed"},
        Case{"storedFile", [] { throw StoredFile::Error(StoredFile::Failure::changedSinceRead); }, "operation_failed"},
        Case{"runtime", [] { throw std::runtime_error("raw text with a token"); }, "operation_failed"},
        Case{"notAnException", [] { throw 42; }, "operation_failed"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ErrorCodeTest, NullPointerIsOperationFailed)
{
    EXPECT_EQ(errorCode(std::exception_ptr()), QStringLiteral("operation_failed"));
}
