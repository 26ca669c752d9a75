#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace orvane {

// Runs a task to completion on a nested event loop: for command-line tools and tests only. The application
// never nests an event loop (a quit could not end it). QCoro::waitFor never returns when the task throws, so
// the error is caught inside and rethrown here.
template <typename T> T waitForTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void waitForTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
}

} // namespace orvane
