#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QFutureWatcher>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace caddora::core {

// Runs blocking work (file operations) on the thread pool and resumes the caller with its
// result, or rethrows its exception there: QtConcurrent itself only carries QExceptions.
// The caller always resumes in a later turn of its event loop, even when the work is already
// done, so whatever the caller's own code does right after starting it (a stop) is seen first.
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
    QFutureWatcher<Outcome> watcher;
    auto finished = qCoro(&watcher, &QFutureWatcher<Outcome>::finished);
    watcher.setFuture(QtConcurrent::run(std::move(guarded)));
    co_await std::move(finished);
    Outcome outcome = watcher.result();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace caddora::core
