#pragma once

#include "catalog_models.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The programmes of one guide, held compactly while a guide sync collects them: each channel id and title
// is stored once, descriptions as UTF-8 in large blocks, and a programme is a fixed 40-byte row. Memory
// then grows with the guide by little more than its description text, and the database binds the UTF-8 as
// it is. Storage never moves once written (no reallocation copies while the guide grows).
class GuideRows
{
  public:
    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }

    // Index of a normalised channel id or a title, added on first use.
    int channelIndex(const QString &channelId);
    int titleIndex(QByteArrayView titleUtf8);

    // descriptionUtf8: valid UTF-8, or none.
    void append(int channel, qint64 startMs, qint64 stopMs, int title,
                std::optional<QByteArrayView> descriptionUtf8);

    qint64 startMs(qsizetype row) const { return m_rows[size_t(row)].startMs; }
    qint64 stopMs(qsizetype row) const { return m_rows[size_t(row)].stopMs; }
    QByteArrayView channelUtf8(qsizetype row) const { return m_channelUtf8[m_rows[size_t(row)].channel]; }
    QByteArrayView titleUtf8(qsizetype row) const { return m_titleUtf8[m_rows[size_t(row)].title]; }
    std::optional<QByteArrayView> descriptionUtf8(qsizetype row) const;

    // One programme as a record; channel ids and titles are shared between records.
    EpgProgram program(const QString &sourceId, qsizetype row) const;
    QList<EpgProgram> toPrograms(const QString &sourceId) const;

  private:
    static constexpr size_t kBlockBytes = 1 << 20;

    struct Row
    {
        qint64 startMs;
        qint64 stopMs;
        qint32 channel;
        qint32 title;
        quint32 descBlock;
        quint32 descOffset;
        qint32 descLength; // -1: no description
    };

    std::deque<Row> m_rows;
    std::vector<std::string> m_blocks; // each reserved once at kBlockBytes (or the one text that is larger)
    QList<QByteArray> m_channelUtf8;
    QList<QString> m_channels;
    QHash<QString, int> m_channelIndex;
    QList<QByteArray> m_titleUtf8;
    QList<QString> m_titles;
    QHash<QByteArray, int> m_titleIndex;
};

} // namespace orvane
