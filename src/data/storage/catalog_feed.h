#pragma once

#include "catalog_models.h"

#include <QByteArray>
#include <QByteArrayView>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane {

enum class CatalogTable : quint8 { categories, liveChannels, movies, series, episodes };

// Rows of one catalogue table in the form the database binds them: UTF-8 text, integers and nulls, in the
// column order of the table's insert.
struct CatalogRowBatch
{
    struct Cell
    {
        qint64 value = 0; // the integer, or the offset of the text in `text`
        qint32 size = kNull;
    };
    static constexpr qint32 kNull = -1;
    static constexpr qint32 kInteger = -2; // any size >= 0 is a text of that many bytes

    CatalogTable table = CatalogTable::categories;
    int columns = 0;
    qsizetype rows = 0;
    QByteArray text;
    std::vector<Cell> cells; // rows * columns

    const Cell &cell(qsizetype row, int column) const { return cells[size_t(row * columns + column)]; }
    QByteArrayView textOf(const Cell &c) const { return QByteArrayView(text.constData() + c.value, c.size); }
};

// Hands a catalogue from the thread that converts it to the database job that stores it, batch by batch, so
// the database inserts rows while the rest are still being converted. One producer thread, one consumer.
// From a whole bundle, batches come in the order the write stores them: live categories, channels, movie
// categories, movies, series categories, series, episodes (sections whose flag is off are left out). Fed
// part by part (add), batches of any table come in the order the parts arrive.
class CatalogFeed
{
  public:
    static constexpr qsizetype kBatchRows = 2048;
    // The producer waits while this many batches are queued: the rows never pile up beside the records.
    static constexpr size_t kMaxQueued = 4;

    // What the write replaces: the section flags and the row count of each item table.
    struct Plan
    {
        bool hasLive = false;
        bool hasMovies = false;
        bool hasSeries = false;
        qsizetype channels = 0;
        qsizetype movies = 0;
        qsizetype series = 0;
        qsizetype episodes = 0;
    };

    explicit CatalogFeed(const ParsedCatalogBundle &bundle);
    // A feed filled part by part; the plan's row counts are estimates (they only steer the index rebuild).
    explicit CatalogFeed(const Plan &plan) : m_plan(plan) {}
    const Plan &plan() const { return m_plan; }
    // Before the consumer starts: the estimates once they are known.
    void setPlan(const Plan &plan) { m_plan = plan; }

    // Producer: converts the bundle's records into batches, releasing each list once converted. Stops early
    // when the consumer gave up; a failure (out of memory) reaches the consumer instead of the caller.
    void produce(ParsedCatalogBundle bundle) noexcept;
    // Producer, part by part: converts the part's records (categories, channels, movies, series, episodes),
    // emptying its lists. False once the consumer gave up.
    bool add(ParsedCatalogBundle &part);
    // Producer: the last part was added, or the parts failed (the write then rolls back).
    void close(std::exception_ptr error = {});
    // The item rows added so far; read by the consumer's side once the write is over.
    CatalogCounts added() const
    {
        const std::lock_guard lock(m_mutex);
        return m_added;
    }

    // Consumer: the next batch, waiting for it; none after the last. Rethrows the producer's failure.
    std::optional<CatalogRowBatch> next();
    // Consumer: the write ended (or will never run); the producer stops at its next batch.
    void abandon();

    // Test hook: the producer fails after this many batches.
    void _failAfterBatches(qsizetype batches) { m_failAfter = batches; }

  private:
    bool push(CatalogRowBatch batch);
    template <typename Record, typename Encode>
    bool convert(CatalogTable table, int columns, QList<Record> &records, Encode encode);

    Plan m_plan;
    mutable std::mutex m_mutex;
    CatalogCounts m_added = CatalogCounts::zero();
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::deque<CatalogRowBatch> m_batches;
    std::exception_ptr m_error;
    bool m_done = false;
    bool m_abandoned = false;
    qsizetype m_pushed = 0;
    qsizetype m_failAfter = -1;
};

} // namespace orvane
