#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace caddora::convert {

// Runs blocking work (file operations) on the thread pool and resumes the caller with its
// result, or rethrows its exception there: QtConcurrent itself only carries QExceptions.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> runOffThread(Work work)
{
    using Result = std::invoke_result_t<Work>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    // Named, not a temporary of the co_await expression: GCC 12 ends such temporaries early.
    auto guarded = [work = std::move(work)]() mutable {
        Outcome result;
        try {
            result.value.emplace(work());
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(guarded));
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace caddora::convert
