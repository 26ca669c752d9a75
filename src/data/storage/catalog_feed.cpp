/*
 * Turns parsed catalogue records into batches of UTF-8 text, integer and null cells and passes
 * them from one producer thread to one consumer through a bounded queue. produce or add run
 * convert for each table, which encodes up to kBatchRows records through the encode functions and
 * RowWriter, then hands the batch to push. push waits for room in the queue. next waits for a
 * batch or for close, and abandon empties the queue and releases a waiting producer. m_mutex
 * guards the queue, the done and abandoned flags, the stored error and the added counts.
 */
#include "catalog_feed.h"

#include "app_error.h"

#include <QStringEncoder>

namespace orvane {
namespace {

// Appends the cells of one row to a batch.
class RowWriter
{
  public:
    explicit RowWriter(CatalogRowBatch &batch) : m_batch(batch) {}

    void text(const QString &value)
    {
        QByteArray &out = m_batch.text;
        const qsizetype start = out.size();
        const qsizetype length = value.size();
        out.resize(start + length * 3);
        const auto *in = reinterpret_cast<const char16_t *>(value.constData());
        char *const begin = out.data() + start;
        char *o = begin;
        qsizetype i = 0;
        // ASCII units are copied one byte each; at the first non-ASCII unit the remaining text
        // goes to the encoder.
        for (; i < length && in[i] < 0x80; ++i)
            *o++ = char(in[i]);
        if (i < length) {
            QStringEncoder encoder(QStringEncoder::Utf8);
            o = encoder.appendToBuffer(o, QStringView(in + i, length - i));
        }
        out.resize(start + (o - begin));
        // An empty string still gets a text cell of size 0, so it stays distinct from a null
        // (kNull).
        m_batch.cells.push_back({start, qint32(o - begin)});
    }
    void text(const OptText &value)
    {
        if (value)
            text(*value);
        else
            m_batch.cells.push_back({0, CatalogRowBatch::kNull});
    }
    void integer(qint64 value) { m_batch.cells.push_back({value, CatalogRowBatch::kInteger}); }

  private:
    CatalogRowBatch &m_batch;
};

void encodeChannel(RowWriter &row, const ChannelItem &c)
{
    row.text(c.sourceId);
    row.text(c.streamId);
    row.text(c.categoryId);
    row.text(c.name);
    row.text(c.streamUrl);
    row.text(c.logoUrl);
    row.text(c.epgChannelId);
    row.integer(c.channelNumber);
    // Stored once here so that every guide lookup compares it as it is.
    const QString key = EpgProgram::normalizeId(c.epgChannelId.value_or(QString()));
    // The ninth column is the normalized guide key; an empty key is stored as null rather than as
    // empty text.
    row.text(key.isEmpty() ? OptText() : OptText(key));
}

void encodeMovie(RowWriter &row, const VodItem &m)
{
    row.text(m.sourceId);
    row.text(m.streamId);
    row.text(m.categoryId);
    row.text(m.name);
    row.text(m.streamUrl);
    row.text(m.posterUrl);
    row.text(m.rating);
    row.text(m.containerExtension);
    row.integer(m.addedAt);
    row.text(catalogNameKey(m.name));
}

void encodeSeries(RowWriter &row, const SeriesItem &x)
{
    row.text(x.sourceId);
    row.text(x.seriesId);
    row.text(x.categoryId);
    row.text(x.name);
    row.text(x.posterUrl);
    row.text(x.backdropUrl);
    row.text(x.plot);
    row.text(x.castInfo);
    row.text(x.genre);
    row.text(x.releaseDate);
    row.text(x.rating);
    row.integer(x.lastModified);
    row.text(catalogNameKey(x.name));
}

void encodeEpisode(RowWriter &row, const M3uEpisodeRecord &e)
{
    row.text(e.sourceId);
    row.text(e.seriesId);
    row.text(e.episodeId);
    row.integer(e.seasonNumber);
    row.integer(e.episodeNumber);
    row.text(e.title);
    row.text(e.streamUrl);
    row.text(e.thumbnailUrl);
}

void encodeCategory(RowWriter &row, const MediaCategory &c)
{
    row.text(c.sourceId);
    row.text(c.categoryId);
    row.text(catalogKindName(c.kind));
    row.text(c.name);
    row.integer(c.sortOrder);
}

} // namespace

CatalogFeed::CatalogFeed(const ParsedCatalogBundle &bundle)
    : m_plan{bundle.hasLive,       bundle.hasMovies,     bundle.hasSeries,      bundle.channels.size(),
             bundle.movies.size(), bundle.series.size(), bundle.episodes.size()}
{
}

bool CatalogFeed::push(CatalogRowBatch batch)
{
    // The test hook throws before the batch is queued; produce catches the throw and passes it to
    // close.
    if (m_failAfter >= 0 && m_pushed >= m_failAfter)
        throw AppError(QStringLiteral("Catalogue conversion failed"));
    {
        std::unique_lock lock(m_mutex);
        // Blocks while kMaxQueued batches are waiting, unless the consumer has abandoned the feed.
        m_space.wait(lock, [this] { return m_batches.size() < kMaxQueued || m_abandoned; });
        if (m_abandoned)
            return false;
        m_batches.push_back(std::move(batch));
    }
    // Only the producer thread touches m_pushed, so it is updated outside the lock.
    ++m_pushed;
    m_ready.notify_one();
    return true;
}

template <typename Record, typename Encode>
bool CatalogFeed::convert(CatalogTable table, int columns, QList<Record> &records, Encode encode)
{
    for (qsizetype first = 0; first < records.size(); first += kBatchRows) {
        // The last chunk is shorter: 5000 records give batches of 2048, 2048 and 904 rows.
        const qsizetype rows = std::min(kBatchRows, records.size() - first);
        CatalogRowBatch batch;
        batch.table = table;
        batch.columns = columns;
        batch.rows = rows;
        batch.cells.reserve(size_t(rows * columns));
        // 192 bytes per row is only a starting capacity; the text grows past it when needed.
        batch.text.reserve(rows * 192);
        RowWriter row(batch);
        for (qsizetype i = first; i < first + rows; ++i)
            encode(row, std::as_const(records)[i]);
        // Released here, on this thread, as soon as their rows exist (a shared list is only let go below).
        if (records.isDetached()) {
            // Overwriting each converted record with a default-constructed one frees its strings
            // while later chunks are still being encoded.
            static const Record empty{};
            for (qsizetype i = first; i < first + rows; ++i)
                records[i] = empty;
        }
        if (!push(std::move(batch)))
            return false;
    }
    // Releases the list even when it was shared and so was not cleared record by record.
    records = {};
    return true;
}

void CatalogFeed::produce(ParsedCatalogBundle bundle) noexcept
{
    try {
        // The categories of one kind, in list order; the list itself is released after the last kind.
        const auto categories = [&](CatalogKind kind) {
            QList<MediaCategory> ofKind;
            for (const MediaCategory &c : std::as_const(bundle.categories)) {
                if (c.kind == kind)
                    ofKind.append(c);
            }
            // An empty category list pushes no batch and returns true, so its section still goes
            // on to its items.
            return convert(CatalogTable::categories, 5, ofKind, encodeCategory);
        };
        bool going = true;
        if (going && m_plan.hasLive)
            going = categories(CatalogKind::live) &&
                    convert(CatalogTable::liveChannels, 9, bundle.channels, encodeChannel);
        if (going && m_plan.hasMovies)
            going = categories(CatalogKind::movie) &&
                    convert(CatalogTable::movies, 10, bundle.movies, encodeMovie);
        if (going && m_plan.hasSeries)
            going = categories(CatalogKind::series) &&
                    convert(CatalogTable::series, 13, bundle.series, encodeSeries) &&
                    convert(CatalogTable::episodes, 8, bundle.episodes, encodeEpisode);
        // The remaining lists are freed before close signals the end to the consumer.
        bundle = {};
        close();
    } catch (...) {
        close(std::current_exception());
    }
}

bool CatalogFeed::add(ParsedCatalogBundle &part)
{
    {
        const std::lock_guard lock(m_mutex);
        // The counts change under the lock because added() reads them from the consumer's side.
        m_added.live += part.channels.size();
        m_added.movies += part.movies.size();
        m_added.series += part.series.size();
    }
    // The && chain stops at the first refusal, so later tables of this part are left unconverted.
    return convert(CatalogTable::categories, 5, part.categories, encodeCategory) &&
           convert(CatalogTable::liveChannels, 9, part.channels, encodeChannel) &&
           convert(CatalogTable::movies, 10, part.movies, encodeMovie) &&
           convert(CatalogTable::series, 13, part.series, encodeSeries) &&
           convert(CatalogTable::episodes, 8, part.episodes, encodeEpisode);
}

void CatalogFeed::close(std::exception_ptr error)
{
    {
        const std::lock_guard lock(m_mutex);
        // A default, empty exception_ptr makes next return nullopt; a stored one is rethrown after
        // the queue drains.
        m_error = std::move(error);
        m_done = true;
    }
    // notify_one is enough because there is a single consumer.
    m_ready.notify_one();
}

std::optional<CatalogRowBatch> CatalogFeed::next()
{
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return !m_batches.empty() || m_done; });
    // The batches before a failure are handed out first; the failure then ends the write, which rolls back.
    if (m_batches.empty()) {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::nullopt;
    }
    CatalogRowBatch batch = std::move(m_batches.front());
    m_batches.pop_front();
    // The lock is released before notifying, so the woken producer does not wait again on a held
    // mutex.
    lock.unlock();
    m_space.notify_one();
    return batch;
}

void CatalogFeed::abandon()
{
    {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        // Dropping queued batches frees their memory; a producer waiting in push wakes, sees
        // m_abandoned and returns false.
        m_batches.clear();
    }
    m_space.notify_one();
}

} // namespace orvane
