/*
 * Interns channel ids and titles into index tables and packs descriptions into byte blocks, so a
 * guide is held as small fixed rows. Callers get indexes from channelIndex and titleIndex, then
 * pass them to append. Reads map a row's indexes back through the same tables, and program and
 * toPrograms rebuild full records.
 */
#include "guide_rows.h"

namespace orvane {

int GuideRows::channelIndex(const QString &channelId)
{
    // A repeated id returns its existing index; new ids get the next index in order of first
    // appearance.
    auto it = m_channelIndex.constFind(channelId);
    if (it != m_channelIndex.constEnd())
        return *it;
    const int index = int(m_channels.size());
    m_channels.append(channelId);
    m_channelUtf8.append(channelId.toUtf8());
    m_channelIndex.insert(channelId, index);
    return index;
}

int GuideRows::titleIndex(QByteArrayView titleUtf8)
{
    // A view over the caller's bytes for the lookup: no copy unless the title is new.
    const QByteArray key = QByteArray::fromRawData(titleUtf8.data(), titleUtf8.size());
    auto it = m_titleIndex.constFind(key);
    if (it != m_titleIndex.constEnd())
        return *it;
    const int index = int(m_titleUtf8.size());
    // The lookup key borrows the caller's memory, so a deep copy is made before it becomes a hash
    // key.
    const QByteArray stored = titleUtf8.toByteArray();
    m_titleUtf8.append(stored);
    m_titles.append(QString::fromUtf8(stored));
    m_titleIndex.insert(stored, index);
    return index;
}

void GuideRows::append(int channel, qint64 startMs, qint64 stopMs, int title,
                       std::optional<QByteArrayView> descriptionUtf8)
{
    Row row{startMs, stopMs, channel, title, 0, 0, -1};
    if (descriptionUtf8) {
        const size_t length = size_t(descriptionUtf8->size());
        // Opens a new block, reserved at kBlockBytes or the text's own size if larger, when the
        // current block lacks spare capacity. This keeps the append within the reservation, so
        // stored text never moves.
        if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < length) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::max(kBlockBytes, length));
        }
        std::string &block = m_blocks.back();
        row.descBlock = quint32(m_blocks.size() - 1);
        row.descOffset = quint32(block.size());
        row.descLength = qint32(length);
        block.append(descriptionUtf8->data(), length);
    }
    m_rows.push_back(row);
}

std::optional<QByteArrayView> GuideRows::descriptionUtf8(qsizetype row) const
{
    const Row &r = m_rows[size_t(row)];
    // -1 means no description; an empty description is stored with length 0 and returned as an
    // empty view.
    if (r.descLength < 0)
        return std::nullopt;
    return QByteArrayView(m_blocks[r.descBlock].data() + r.descOffset, r.descLength);
}

EpgProgram GuideRows::program(const QString &sourceId, qsizetype row) const
{
    const Row &r = m_rows[size_t(row)];
    OptText description;
    if (const auto text = descriptionUtf8(row))
        description = QString::fromUtf8(*text);
    return {sourceId, m_channels[r.channel], r.startMs, r.stopMs, m_titles[r.title], std::move(description)};
}

QList<EpgProgram> GuideRows::toPrograms(const QString &sourceId) const
{
    QList<EpgProgram> programs;
    programs.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        programs.append(program(sourceId, i));
    return programs;
}

} // namespace orvane
