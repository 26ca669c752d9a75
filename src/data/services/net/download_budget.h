#pragma once

#include "app_error.h"

#include <QtGlobal>

#include <atomic>

namespace orvane {

// Memory one job (a catalogue sync) may hold for what it downloads, shared by all its requests: each body
// byte received is charged, and so is what the job makes of the bytes (records, inflated text); bytes freed
// are given back. Once a charge passes the limit every later one fails too, so the other downloads of the
// job stop at their next chunk. Thread-safe: mapping threads charge as well.
class DownloadBudget
{
  public:
    explicit DownloadBudget(qint64 limitBytes) : m_limit(limitBytes) {}

    qint64 limit() const { return m_limit; }
    qint64 used() const { return m_used.load(); }

    // False once the total passes the limit (the bytes stay charged: the job is ending anyway).
    bool tryCharge(qint64 bytes)
    {
        const qint64 total = m_used.fetch_add(bytes) + bytes;
        if (total > m_limit)
            m_exceeded = true;
        return !m_exceeded;
    }
    // Throws DownloadBudgetError when the charge passes the limit.
    inline void charge(qint64 bytes);
    void release(qint64 bytes) { m_used.fetch_sub(bytes); }

  private:
    const qint64 m_limit;
    std::atomic<qint64> m_used{0};
    std::atomic<bool> m_exceeded{false};
};

// A job's downloads went past its budget.
class DownloadBudgetError : public AppError
{
  public:
    explicit DownloadBudgetError(qint64 limitBytes)
        : AppError(
              QStringLiteral("Catalogue too large: the server sent more than %1 MiB").arg(limitBytes >> 20))
    {
    }
    void raise() const override { throw *this; }
    DownloadBudgetError *clone() const override { return new DownloadBudgetError(*this); }
};

void DownloadBudget::charge(qint64 bytes)
{
    if (!tryCharge(bytes))
        throw DownloadBudgetError(m_limit);
}

} // namespace orvane
