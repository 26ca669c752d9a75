/*
 * Keeps a streamed JSON answer as pieces with their start offsets, and cuts a top-level JSON array
 * into batches of whole elements without parsing it. splitArray drops a UTF-8 byte order mark and
 * feeds the pieces in order to Splitter, which tracks strings, escapes and nesting across piece
 * boundaries. The scanner closes a batch at the first top-level comma once the batch spans at
 * least batchBytes. Each ArrayBatch records a byte range plus the index and count of its elements.
 * batchText copies one range out as its own array, and piecesOf maps ranges back to pieces so
 * callers can free them.
 */
#include "xtream_list_split.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace orvane::json {

// A whole answer becomes one piece. An empty one gets no piece, so m_pieces and m_starts stay
// empty and m_size is 0.
PiecedBody PiecedBody::of(QByteArray whole)
{
    PiecedBody body;
    body.m_size = whole.size();
    if (!whole.isEmpty()) {
        body.m_pieces.push_back(std::move(whole));
        body.m_starts.push_back(0);
    }
    return body;
}

// Fills the last piece up to kPieceBytes before opening another, so every piece but the last holds
// exactly kPieceBytes. m_starts keeps each piece's first offset in the body, ascending.
void PiecedBody::append(QByteArrayView chunk)
{
    while (!chunk.isEmpty()) {
        if (m_pieces.empty() || m_pieces.back().size() >= kPieceBytes) {
            // The first piece grows as needed, so a small answer takes little room.
            const bool first = m_pieces.empty();
            m_pieces.emplace_back();
            m_starts.push_back(m_size);
            if (!first)
                m_pieces.back().reserve(kPieceBytes);
        }
        QByteArray &piece = m_pieces.back();
        const qsizetype take = std::min(chunk.size(), kPieceBytes - piece.size());
        piece.append(chunk.first(take));
        chunk = chunk.sliced(take);
        m_size += take;
    }
}

std::pair<std::size_t, std::size_t> PiecedBody::piecesOf(qint64 begin, qint64 end) const
{
    const auto pieceAt = [&](qint64 offset) {
        // upper_bound finds the first piece starting after offset; the one before it holds offset.
        // An offset must be below the body size and the body non-empty, or the index is
        // meaningless.
        return std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin()) - 1;
    };
    // end is exclusive, so its byte is end - 1. For an empty range, both ends are begin's piece.
    // Example: starts {0, 100}, range 50..100 gives pieces 0..0.
    return {pieceAt(begin), pieceAt(std::max(begin, end - 1))};
}

void PiecedBody::copy(qint64 begin, qint64 end, QByteArray &out) const
{
    if (begin >= end)
        return;
    const auto [first, last] = piecesOf(begin, end);
    for (std::size_t p = first; p <= last; ++p) {
        // Clips the range to this piece. With starts {0, 100}, range 90..110 appends bytes 90..99
        // of piece 0, then bytes 0..9 of piece 1.
        const qint64 from = std::max(begin, m_starts[p]);
        const qint64 to = std::min(end, m_starts[p] + m_pieces[p].size());
        out.append(m_pieces[p].constData() + (from - m_starts[p]), qsizetype(to - from));
    }
}

QByteArray batchText(const PiecedBody &body, const ArrayBatch &batch)
{
    QByteArray text;
    // Spare capacity stands in for the parser's padding, so the batch is read without another copy.
    text.reserve(qsizetype(batch.end - batch.begin) + 2 + qsizetype(simdjson::SIMDJSON_PADDING));
    text.append('[');
    body.copy(batch.begin, batch.end, text);
    text.append(']');
    return text;
}

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A scanner that knows strings (with escapes) and nesting, enough to find the top-level commas.
class Splitter
{
  public:
    Splitter(std::size_t batchBytes, std::vector<ArrayBatch> &out)
        : m_batchBytes(qint64(batchBytes)), m_out(out)
    {
    }

    // data[0] is byte `base` of the whole body.
    bool feed(const char *data, std::size_t n, qint64 base)
    {
        std::size_t i = 0;
        if (m_skipNext) { // the byte after a backslash that ended the previous piece
            m_skipNext = false;
            i = 1;
        }
        while (i < n) {
            if (m_inString) {
                // Strings hold most of the bytes: jump to the next quote or backslash.
                const char *quote = static_cast<const char *>(std::memchr(data + i, '"', n - i));
                const char *limit = quote ? quote : data + n;
                const char *escape =
                    static_cast<const char *>(std::memchr(data + i, '\\', std::size_t(limit - (data + i))));
                if (escape) {
                    // Skips the backslash and the escaped byte. When the escaped byte is the first
                    // of the next piece, i passes n, and m_skipNext skips it in the next feed.
                    i = std::size_t(escape - data) + 2;
                    if (i > n)
                        m_skipNext = true;
                    continue;
                }
                // No closing quote in this piece: the string continues into the next one.
                if (!quote)
                    break;
                i = std::size_t(quote - data) + 1;
                m_inString = false;
                continue;
            }
            const char c = data[i];
            const qint64 at = base + qint64(i);
            if (m_state == State::BeforeOpen) {
                if (c == '[') {
                    m_state = State::Inside;
                    m_depth = 1;
                    startBatch(at + 1, 0);
                } else if (!isSpace(c)) {
                    return false;
                }
                ++i;
                continue;
            }
            if (m_state == State::Closed) {
                if (!isSpace(c))
                    return false;
                ++i;
                continue;
            }
            switch (c) {
            case '"':
                m_inString = true;
                m_hasContent = true;
                break;
            case '[':
            case '{':
                ++m_depth;
                m_hasContent = true;
                break;
            case ']':
            case '}':
                // Only the outermost close is checked against its kind. Inner brackets are only
                // counted, so nesting errors inside are left to the batch's parser.
                if (--m_depth == 0) {
                    if (c != ']')
                        return false;
                    finishBatch(at);
                    m_state = State::Closed;
                } else {
                    m_hasContent = true;
                }
                break;
            case ',':
                m_hasContent = true;
                if (m_depth == 1) {
                    // With batchBytes 65536 and a batch starting at 1, a top-level comma at 70000
                    // ends the batch there. The next batch starts after the comma, and its first
                    // index follows the commas + 1 elements just closed.
                    if (at - m_begin >= m_batchBytes) {
                        const std::size_t next = m_first + m_commas + 1;
                        finishBatch(at);
                        startBatch(at + 1, next);
                    } else {
                        ++m_commas;
                    }
                }
                break;
            default:
                if (!isSpace(c))
                    m_hasContent = true;
            }
            ++i;
        }
        return true;
    }

    bool closed() const { return m_state == State::Closed; }

  private:
    enum class State { BeforeOpen, Inside, Closed };

    void startBatch(qint64 begin, std::size_t first)
    {
        m_begin = begin;
        m_first = first;
        m_commas = 0;
        m_hasContent = false;
    }

    void finishBatch(qint64 end)
    {
        if (m_hasContent) // otherwise "[]" or the blank inside of "[ ]": no elements
            m_out.push_back(ArrayBatch{m_begin, end, m_first, m_commas + 1});
    }

    qint64 m_batchBytes;
    std::vector<ArrayBatch> &m_out;
    State m_state = State::BeforeOpen;
    bool m_inString = false;
    bool m_skipNext = false;
    bool m_hasContent = false;
    long long m_depth = 0;
    qint64 m_begin = 0;
    std::size_t m_first = 0;
    std::size_t m_commas = 0;
};

} // namespace

bool splitArray(const PiecedBody &body, std::size_t batchBytes, std::vector<ArrayBatch> &out)
{
    out.clear();
    Splitter splitter(batchBytes, out);
    QByteArray head;
    if (!body.m_pieces.empty())
        body.copy(0, std::min<qint64>(3, body.m_starts.back() + body.m_pieces.back().size()), head);
    // The mark may be spread over the first pieces, so it is read through copy and stripped piece
    // by piece below.
    const qint64 skip = head == "\xEF\xBB\xBF" ? 3 : 0;
    for (std::size_t p = 0; p < body.m_pieces.size(); ++p) {
        std::string_view bytes(body.m_pieces[p].constData(), std::size_t(body.m_pieces[p].size()));
        qint64 base = body.m_starts[p];
        if (base < skip) {
            const std::size_t drop = std::min(bytes.size(), std::size_t(skip - base));
            bytes.remove_prefix(drop);
            base += qint64(drop);
        }
        if (!splitter.feed(bytes.data(), bytes.size(), base)) {
            out.clear();
            return false;
        }
    }
    // An empty body, or one that ends before its closing bracket, is not one array.
    if (!splitter.closed()) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace orvane::json
