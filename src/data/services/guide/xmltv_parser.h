#pragma once

#include "catalog_models.h"
#include "guide_rows.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class GzipInflater;
class Utf8Repair;
class XmlRepair;

// Reads an XMLTV guide incrementally: feed() the bytes as they arrive (plain or gzip, told apart by the
// first two bytes), finish() at the end, then take the programmes of the window around nowMs.
// Nesting is not checked (stray or unclosed tags, a second root) and HTML named entities are read, but a
// document that stops before its end fails. Nothing is loaded from outside the document.
// An exception thrown while reading (out of memory) leaves feed() or finish() as it is; the parser has then
// failed. Not thread-safe; one instance per guide.
class XmltvParser
{
  public:
    static constexpr qint64 kKeepPastMs = 21'600'000;     // ended less than 6 hours ago
    static constexpr qint64 kKeepAheadMs = 172'800'000;   // starts within 48 hours
    static constexpr qint64 kMaxXmlBytes = 1LL << 30;     // decompressed guide size cap
    static constexpr qsizetype kMaxTextBytes = 16 * 1024; // per title or desc, UTF-8
    // One tag, comment or other token. Kept small: expat 2.5 rescans an unfinished token on every chunk.
    static constexpr qint64 kMaxPendingBytes = 2LL << 20;

    XmltvParser(QString sourceId, qint64 nowMs);
    ~XmltvParser();
    XmltvParser(const XmltvParser &) = delete;
    XmltvParser &operator=(const XmltvParser &) = delete;

    // False once the guide cannot be read; errorString() says why. Later calls do nothing.
    bool feed(QByteArrayView bytes);
    bool finish();

    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    qint64 xmlBytes() const { return m_xmlBytes; }
    // Lowers the decompressed size cap (tests, fuzzing).
    void setMaxXmlBytes(qint64 bytes) { m_maxXmlBytes = bytes; }
    // Programmes in document order, compact (what a guide sync stores) or as records.
    GuideRows takeRows();
    QList<EpgProgram> takePrograms();

    // A start or stop attribute as milliseconds since the epoch; nullopt when it does not read as a time.
    static std::optional<qint64> parseTime(QStringView text);
    static std::optional<qint64> parseTime(std::string_view text);

  private:
    struct Expat;
    enum class Collect { None, Title, Desc };

    bool feedBytes(QByteArrayView bytes);
    bool finishBytes();
    void failAfterException();
    bool feedRaw(QByteArrayView bytes);
    bool feedXml(QByteArrayView bytes, bool final);
    bool fail(const QString &message);
    void onStart(const char *name, const char **attributes);
    void onEnd(const char *name);
    void onEndTag(const char *name);
    void onText(const char *text, int length);
    void onInstruction(const char *target, const char *data);
    // Runs a reader callback; an exception stops the reader and is rethrown once XML_Parse has returned.
    template <typename Handler> void guarded(Handler handler);
    int channelFor(const std::string &raw); // -1: empty once normalised
    void finishText();

    QString m_sourceId;
    qint64 m_nowMs;
    QString m_error;
    GuideRows m_rows;

    std::unique_ptr<Expat> m_expat;
    std::unique_ptr<GzipInflater> m_gzip;
    std::unique_ptr<Utf8Repair> m_utf8;
    std::unique_ptr<XmlRepair> m_repair;
    std::exception_ptr m_exception;
    int m_ignoredEnds = 0; // end tags the repair added to close unclosed elements
    std::string m_head;    // first bytes, until plain or gzip is known
    bool m_formatKnown = false;
    bool m_finished = false;
    qint64 m_xmlBytes = 0;
    qint64 m_maxXmlBytes = kMaxXmlBytes;
    qint64 m_lastEventIndex = 0;

    bool m_inProgramme = false;
    bool m_wanted = false; // attributes so far allow keeping the programme
    std::optional<qint64> m_start;
    std::optional<qint64> m_stop;
    std::optional<std::string> m_channel;
    std::optional<int> m_title;        // index in m_rows
    std::optional<std::string> m_desc; // trimmed UTF-8
    Collect m_collect = Collect::None;
    std::string m_text;

    QHash<QByteArray, int> m_channelIds; // raw channel attribute -> index in m_rows, -1 when empty
    std::string m_lastChannelRaw;
    int m_lastChannel = -1;
};

} // namespace orvane
