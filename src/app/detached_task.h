#pragma once

#include <QCoro/QCoroTask>

#include <utility>

namespace orvane {

namespace detail {
template <typename T> QCoro::Task<void> swallowErrors(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Background work shows no dialog and leaves the previous data in place.
    }
}
} // namespace detail

// Starts a task nobody awaits; it runs to its end and frees itself. An error it throws would otherwise be
// lost silently inside the coroutine frame, so it is caught here on purpose.
template <typename T> void detach(QCoro::Task<T> task)
{
    (void)detail::swallowErrors(std::move(task));
}

} // namespace orvane
