#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <utility>
#include <vector>

// Large list answers are kept as the pieces they arrived in and cut at top-level commas into batches of
// whole elements, so batches can be read in parallel and no copy of the whole answer is ever needed.
namespace orvane::json {

class PiecedBody
{
  public:
    static constexpr qsizetype kPieceBytes = qsizetype(1) << 20;

    PiecedBody() = default;
    static PiecedBody of(QByteArray whole);
    // Copies the chunk into pieces of about kPieceBytes (no reallocation of a growing buffer).
    void append(QByteArrayView chunk);
    qsizetype size() const { return m_size; }
    // Copies bytes [begin, end) of the whole (which must exist) into out.
    void copy(qint64 begin, qint64 end, QByteArray &out) const;
    // The pieces holding bytes [begin, end), as [first, last].
    std::pair<std::size_t, std::size_t> piecesOf(qint64 begin, qint64 end) const;

    std::vector<QByteArray> m_pieces;
    std::vector<qint64> m_starts; // offset of each piece in the whole

  private:
    qsizetype m_size = 0;
};

// One run of whole elements: bytes [begin, end) of the body, without the brackets and the commas around it.
struct ArrayBatch
{
    qint64 begin = 0, end = 0;
    std::size_t firstIndex = 0; // 0-based position of its first element in the whole array
    std::size_t count = 0;
};

// Finds where the body of one JSON array can be cut at top-level commas into batches of about batchBytes.
// Returns false when the body is plainly not one array (no opening bracket, unclosed, bytes after it); the
// syntax inside the batches is checked when they are read. A leading byte-order mark is skipped.
bool splitArray(const PiecedBody &body, std::size_t batchBytes, std::vector<ArrayBatch> &out);

// The batch as an array text of its own, with spare room after it for the parser's padding.
QByteArray batchText(const PiecedBody &body, const ArrayBatch &batch);

} // namespace orvane::json
