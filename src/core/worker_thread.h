#pragma once
// Work that must not hold up the UI thread (file work, decoding pictures) run on a thread pool
// and awaited from a coroutine, with its value or its typed failure handed back.

#include <QCoroTask>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <qcorofuture.h>
#include <type_traits>
#include <utility>

namespace quenna {

namespace worker_thread_detail {

// What the work gave: its value, or the failure it raised.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

template <typename T> QCoro::Task<T> outcomeOf(QFuture<Outcome<T>> future) {
    Outcome<T> outcome = co_await future;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

} // namespace worker_thread_detail

// Runs work on the pool and hands back its value or raises its failure here, typed as it was.
// The work must own copies of everything it uses. Callers keep the task in a variable and await
// it in a statement of its own: GCC 12 destroys a lambda temporary in the same full expression
// as a co_await twice. Not a coroutine itself: the work is moved into the pool's job at once
// rather than kept as a coroutine parameter.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> onWorkerThread(QThreadPool& pool, Work work) {
    using T = std::invoke_result_t<Work&>;
    return worker_thread_detail::outcomeOf<T>(QtConcurrent::run(&pool, [work = std::move(work)]() mutable {
        worker_thread_detail::Outcome<T> result;
        try {
            result.value.emplace(work());
        } catch (...) {
            result.failure = std::current_exception();
        }
        return result;
    }));
}

} // namespace quenna
