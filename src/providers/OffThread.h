#pragma once

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a blocking call (a keyring or file read) on the global thread pool, so the GUI thread
// never waits on it. Await the future, then take the value (rethrowing what the call threw):
//
//   auto pending = offThread([keychain] { return keychain->credentials(); });
//   const ClaudeCredentials c = (co_await pending).take();
//
// Keep the future in a named variable: temporaries inside a co_await expression are not
// handled reliably by every compiler.
template <typename R>
struct OffThreadResult {
    std::optional<R> value;
    std::exception_ptr error;

    R take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct OffThreadResult<void> {
    std::exception_ptr error;

    void take()
    {
        if (error)
            std::rethrow_exception(error);
    }
};

template <typename F>
QFuture<OffThreadResult<std::invoke_result_t<F>>> offThread(F call)
{
    using R = std::invoke_result_t<F>;
    return QtConcurrent::run([call = std::move(call)]() mutable {
        OffThreadResult<R> result;
        try {
            if constexpr (std::is_void_v<R>)
                call();
            else
                result.value.emplace(call());
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
}
