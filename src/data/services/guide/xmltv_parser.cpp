/*
 * Turns a stream of guide bytes into guide rows. feed() holds back the first three bytes to choose
 * between gzip and plain text, and both paths end in feedXml, which runs the bytes through
 * Utf8Repair, then XmlRepair, then expat in slices. The expat callbacks drive a small
 * per-programme state machine: the attributes decide whether a programme is wanted, title and desc
 * text is collected, and the programme's end appends a row. An exception thrown inside a callback
 * is stored by guarded and rethrown once XML_Parse returns. fail() keeps the first message and
 * stops expat, and from then on every entry point returns false.
 */
#include "xmltv_parser.h"

#include "xmltv_input.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace orvane {

namespace {

// Each XML_Parse call gets at most 16 MiB, so the length always fits its int parameter.
constexpr qsizetype kExpatSlice = 16 << 20; // XML_Parse takes an int length

bool isAsciiSpace(char c)
{
    // The six characters std::isspace accepts in the C locale, tested without a locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Days since 1970-01-01 of a proleptic Gregorian date, month 1..12 (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // Counting years from March puts the leap day at the end of a year, so January and February
    // belong to the year before. Example 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080,
    // and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    // Floor division, so years before 0 fall into the right 400-year era.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Matches "^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})?\s*([+-]\d{4})?" from the start of the (left-trimmed)
// text; anything after the match is ignored. Fields out of range roll over as calendar arithmetic does.
template <typename Ch, typename IsSpace>
std::optional<qint64> matchTime(const Ch *p, qsizetype n, IsSpace isSpace)
{
    // Gives a character's code for both QChar and char input, so one template reads both QString
    // and UTF-8 text.
    auto code = [&](qsizetype at) -> int {
        if constexpr (std::is_same_v<Ch, QChar>)
            return p[at].unicode();
        else
            return uchar(p[at]);
    };
    qsizetype i = 0;
    while (i < n && isSpace(p[i]))
        ++i;
    // Bounds-checked, so a text that is too short fails instead of reading past n.
    auto isDigit = [&](qsizetype at) { return at < n && code(at) >= '0' && code(at) <= '9'; };
    auto number = [&](qsizetype at, int count) {
        qint64 value = 0;
        for (int k = 0; k < count; ++k)
            value = value * 10 + (code(at + k) - '0');
        return value;
    };
    // Twelve digits (YYYYMMDDhhmm) are required; the seconds are optional.
    for (qsizetype k = 0; k < 12; ++k) {
        if (!isDigit(i + k))
            return std::nullopt;
    }
    const qint64 year = number(i, 4);
    const qint64 month = number(i + 4, 2);
    const qint64 day = number(i + 6, 2);
    const qint64 hour = number(i + 8, 2);
    const qint64 minute = number(i + 10, 2);
    i += 12;
    qint64 second = 0;
    // The seconds are read only when both digits are present. A lone digit is left unread, and
    // since it is neither space nor sign, no offset is read after it.
    if (isDigit(i) && isDigit(i + 1)) {
        second = number(i, 2);
        i += 2;
    }
    while (i < n && isSpace(p[i]))
        ++i;
    qint64 offsetMinutes = 0;
    // An offset needs a sign and four digits; without one the time is taken as UTC. "+0130" gives
    // 90 minutes.
    if (i < n && (code(i) == '+' || code(i) == '-') && isDigit(i + 1) && isDigit(i + 2) && isDigit(i + 3) &&
        isDigit(i + 4)) {
        const qint64 sign = code(i) == '-' ? -1 : 1;
        offsetMinutes = sign * (number(i + 1, 2) * 60 + number(i + 3, 2));
    }

    // Month 0 is December of the year before, month 13 January of the next, and so on.
    const qint64 monthIndex = month - 1;
    // Floor-divides the zero-based month by 12. Month 13: index 12, carry 1, January of the next
    // year. Month 0: index -1, carry -((11+1)/12) = -1, month -1+12+1 = 12 of the year before. The
    // day is then added as an offset, so day 32 of January lands on February 1.
    const qint64 yearCarry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const qint64 days = daysFromCivil(year + yearCarry, monthIndex - yearCarry * 12 + 1, 1) + (day - 1);
    const qint64 seconds = ((days * 24 + hour) * 60 + minute) * 60 + second;
    // Subtracting the offset turns local time into UTC: "20240101120000 +0100" gives 11:00 UTC.
    return seconds * 1000 - offsetMinutes * 60'000;
}

// expat passes attributes as name/value pairs ending in a null name. Returns the first match, or
// nullptr when the name is absent.
const char *attributeValue(const char **attributes, const char *name)
{
    for (const char **a = attributes; *a; a += 2) {
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    }
    return nullptr;
}

} // namespace

// Owns the expat handle. fedBytes counts what has reached XML_Parse; the size cap and the
// unfinished-token check measure against it.
struct XmltvParser::Expat
{
    XML_Parser parser = nullptr;
    qint64 fedBytes = 0;
    ~Expat()
    {
        if (parser)
            XML_ParserFree(parser);
    }
};

// The XmlRepair token limit is the same kMaxPendingBytes used for expat's unfinished tokens.
XmltvParser::XmltvParser(QString sourceId, qint64 nowMs)
    : m_sourceId(std::move(sourceId)), m_nowMs(nowMs), m_expat(std::make_unique<Expat>()),
      m_utf8(std::make_unique<Utf8Repair>()), m_repair(std::make_unique<XmlRepair>(kMaxPendingBytes))
{
    // The encoding given here overrides the document's declaration: guides are read as UTF-8.
    XML_Parser p = XML_ParserCreate("UTF-8");
    m_expat->parser = p;
    // With m_error set, failed() is true, so every later feed() or finish() returns false without
    // touching the null parser.
    if (!p) {
        m_error = QStringLiteral("Out of memory for the guide reader");
        return;
    }
    // No external DTD or entity is ever loaded: parameter entities off and no external entity handler.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    // Each callback casts the user data back to this instance, so the object has to stay where it
    // is while expat holds it; copying is deleted.
    XML_SetUserData(p, this);
    // No exception may unwind through the reader's C frames: each callback catches its own.
    XML_SetElementHandler(
        p,
        [](void *self, const XML_Char *name, const XML_Char **attributes) {
            auto *parser = static_cast<XmltvParser *>(self);
            parser->guarded([&] { parser->onStart(name, attributes); });
        },
        [](void *self, const XML_Char *name) {
            auto *parser = static_cast<XmltvParser *>(self);
            parser->guarded([&] { parser->onEndTag(name); });
        });
    XML_SetCharacterDataHandler(p, [](void *self, const XML_Char *text, int length) {
        auto *parser = static_cast<XmltvParser *>(self);
        parser->guarded([&] { parser->onText(text, length); });
    });
    XML_SetProcessingInstructionHandler(p, [](void *self, const XML_Char *target, const XML_Char *data) {
        auto *parser = static_cast<XmltvParser *>(self);
        parser->guarded([&] { parser->onInstruction(target, data); });
    });
}

// Once an exception is stored, callbacks that expat still delivers are skipped. XML_StopParser
// with XML_FALSE cannot be resumed; it makes XML_Parse return, and feedXml then rethrows.
template <typename Handler> void XmltvParser::guarded(Handler handler)
{
    if (m_exception)
        return;
    try {
        handler();
    } catch (...) {
        m_exception = std::current_exception();
        XML_StopParser(m_expat->parser, XML_FALSE);
    }
}

XmltvParser::~XmltvParser() = default;

// Returns false so callers can write "return fail(...)".
bool XmltvParser::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    if (m_expat->parser)
        XML_StopParser(m_expat->parser, XML_FALSE);
    return false;
}

// An exception leaves a generic error behind, so failed() is true before it propagates.
bool XmltvParser::feed(QByteArrayView bytes)
{
    try {
        return feedBytes(bytes);
    } catch (...) {
        failAfterException();
        throw;
    }
}

bool XmltvParser::finish()
{
    try {
        return finishBytes();
    } catch (...) {
        failAfterException();
        throw;
    }
}

void XmltvParser::failAfterException()
{
    // A literal: no allocation, so it cannot throw again.
    if (m_error.isEmpty())
        m_error = QStringLiteral("Guide reading stopped by an error");
}

// Bytes are buffered until three have arrived; only the first two are compared with the gzip magic
// 1F 8B. Example: chunks of one byte and then two are both held, and the second call sends all
// three on.
bool XmltvParser::feedBytes(QByteArrayView bytes)
{
    if (failed())
        return false;
    if (m_finished)
        return fail(QStringLiteral("Guide data after its end"));
    if (!m_formatKnown) {
        m_head.append(bytes.data(), size_t(bytes.size()));
        if (m_head.size() < 3)
            return true;
        m_formatKnown = true;
        if (uchar(m_head[0]) == 0x1F && uchar(m_head[1]) == 0x8B)
            m_gzip = std::make_unique<GzipInflater>();
        // The exchange empties m_head, so later calls take the feedRaw(bytes) path directly.
        const std::string head = std::exchange(m_head, {});
        return feedRaw(QByteArrayView(head.data(), qsizetype(head.size())));
    }
    return feedRaw(bytes);
}

bool XmltvParser::feedRaw(QByteArrayView bytes)
{
    if (!m_gzip)
        return feedXml(bytes, false);
    // Each inflated piece is parsed as it comes out. When inflate fails after feedXml has already
    // failed, feedXml's message is kept.
    const bool ok = m_gzip->inflate(bytes, [this](QByteArrayView piece) { return feedXml(piece, false); });
    if (!ok && !failed())
        return fail(QStringLiteral("Guide gzip data is corrupt"));
    return ok;
}

// A second finish() returns true without feeding anything again.
bool XmltvParser::finishBytes()
{
    if (failed())
        return false;
    if (m_finished)
        return true;
    // Fewer than three bytes ever arrived, so they are read as plain text.
    if (!m_formatKnown) {
        // Two bytes or fewer are never gzip.
        m_formatKnown = true;
        const std::string head = std::exchange(m_head, {});
        if (!feedXml(QByteArrayView(head.data(), qsizetype(head.size())), false))
            return false;
    }
    m_finished = true;
    // A gzip stream that stops inside a member is reported instead of being parsed as a complete
    // document.
    if (m_gzip && !m_gzip->atMemberEnd())
        return fail(QStringLiteral("Guide gzip data is truncated"));
    // The empty final call flushes both repair stages and tells expat the document has ended.
    return feedXml({}, true);
}

bool XmltvParser::feedXml(QByteArrayView bytes, bool final)
{
    if (failed())
        return false;
    // Counts decompressed bytes before repair, so an oversized guide is refused before any repair
    // work is spent on it.
    m_xmlBytes += bytes.size();
    if (m_xmlBytes > m_maxXmlBytes)
        return fail(
            QStringLiteral("Guide is larger than %1 MiB after decompression").arg(m_maxXmlBytes >> 20));
    // UTF-8 repair has to come first because XmlRepair requires valid UTF-8. Both returned views
    // last only until the next process() call, so this call uses xml completely.
    const QByteArrayView xml = m_repair->process(m_utf8->process(bytes, final), final);
    if (m_repair->tokenTooLarge())
        return fail(QStringLiteral("Guide has a tag or comment too large to read"));
    if (m_repair->truncated())
        return fail(QStringLiteral("Guide ends before the end of its document"));
    // Repair can triple the size (a byte becomes U+FFFD); what reaches the reader stays under the same cap.
    if (m_expat->fedBytes + xml.size() > m_maxXmlBytes)
        return fail(
            QStringLiteral("Guide is larger than %1 MiB after decompression").arg(m_maxXmlBytes >> 20));
    qsizetype offset = 0;
    // The do-while runs at least once, so the final call with no bytes still reaches XML_Parse
    // with isFinal set.
    do {
        const qsizetype length = std::min(xml.size() - offset, kExpatSlice);
        const bool last = offset + length == xml.size();
        const XML_Status status = XML_Parse(m_expat->parser, xml.data() + offset, int(length), final && last);
        // Checked before the status, which is an error after XML_StopParser.
        if (m_exception)
            std::rethrow_exception(std::exchange(m_exception, {}));
        if (status != XML_STATUS_OK) {
            // A message already recorded wins over expat's generic error text.
            if (failed())
                return false;
            const XML_Parser p = m_expat->parser;
            return fail(QStringLiteral("Guide is not readable XML: %1 (line %2)")
                            .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(p))))
                            .arg(XML_GetCurrentLineNumber(p)));
        }
        offset += length;
        m_expat->fedBytes += length;
    } while (offset < xml.size());
    // The reader buffers a token until it ends; a single endless tag or comment must not take all memory.
    if (m_expat->fedBytes - m_lastEventIndex > kMaxPendingBytes)
        return fail(QStringLiteral("Guide has a tag or comment too large to read"));
    return !failed();
}

void XmltvParser::onStart(const char *name, const char **attributes)
{
    // Every callback records where its event sits in the input. The check at the end of feedXml
    // treats the bytes fed since then as one unfinished token.
    m_lastEventIndex = XML_GetCurrentByteIndex(m_expat->parser);
    // Each programme start resets the per-programme state, even while an earlier programme is
    // still open.
    if (std::strcmp(name, "programme") == 0) {
        const char *start = attributeValue(attributes, "start");
        const char *stop = attributeValue(attributes, "stop");
        const char *channel = attributeValue(attributes, "channel");
        m_start = start ? parseTime(std::string_view(start)) : std::nullopt;
        m_stop = stop ? parseTime(std::string_view(stop)) : std::nullopt;
        m_channel = channel ? std::optional<std::string>(channel) : std::nullopt;
        m_title.reset();
        m_desc.reset();
        m_collect = Collect::None;
        // m_wanted keeps a programme only when start < stop, stop is later than nowMs - 6 h and
        // start is earlier than nowMs + 48 h. A programme whose stop is exactly nowMs - 6 h is
        // dropped.
        m_inProgramme = true;
        // Programmes the attributes already rule out collect no text.
        m_wanted = m_start && m_stop && m_channel && *m_start<*m_stop && * m_stop> m_nowMs - kKeepPastMs &&
                   *m_start < m_nowMs + kKeepAheadMs;
        return;
    }
    // Title and desc elements outside a wanted programme are ignored.
    if (!m_inProgramme || !m_wanted)
        return;
    // A new title or desc start throws away text collected so far; finishText keeps only the first
    // non-empty one of each.
    if (std::strcmp(name, "title") == 0) {
        m_text.clear();
        m_collect = Collect::Title;
    } else if (std::strcmp(name, "desc") == 0) {
        m_text.clear();
        m_collect = Collect::Desc;
    }
}

// expat can split one element's text across several calls; the pieces are appended up to
// kMaxTextBytes.
void XmltvParser::onText(const char *text, int length)
{
    m_lastEventIndex = XML_GetCurrentByteIndex(m_expat->parser);
    if (m_collect == Collect::None)
        return;
    const qsizetype room = kMaxTextBytes - qsizetype(m_text.size());
    if (room <= 0)
        return;
    // Backs off over continuation bytes. Example: with room 2 and text 'x',0xC3,0xA9, take goes
    // from 2 to 1 and only "x" is appended.
    qsizetype take = std::min<qsizetype>(length, room);
    // Cut at a character boundary.
    while (take < length && take > 0 && (uchar(text[take]) & 0xC0) == 0x80)
        --take;
    m_text.append(text, size_t(take));
}

namespace {

// Space, plus tab through CR: the ASCII characters QChar::isSpace accepts.
bool isQtAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text trimmed as QString::trimmed() would, kept as UTF-8.
std::string trimmedUtf8(const std::string &text)
{
    // Only non-ASCII text pays for the QString round trip, where Unicode spaces are trimmed too.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii)
        return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
    size_t begin = 0, end = text.size();
    while (begin < end && isQtAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isQtAsciiSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

void XmltvParser::finishText()
{
    std::string text = trimmedUtf8(m_text);
    // Text that is empty after trimming sets nothing, so a later title or desc can still supply
    // the value.
    if (!text.empty()) {
        if (m_collect == Collect::Title && !m_title)
            m_title = m_rows.titleIndex(QByteArrayView(text.data(), qsizetype(text.size())));
        else if (m_collect == Collect::Desc && !m_desc)
            m_desc = std::move(text);
    }
    m_collect = Collect::None;
    m_text.clear();
}

// The end tags XmlRepair adds (each announced by a kCloseMark instruction) are counted off here
// and never reach onEnd, so a synthetic close does not end a title or a programme.
void XmltvParser::onEndTag(const char *name)
{
    if (m_ignoredEnds > 0) {
        --m_ignoredEnds;
        m_lastEventIndex = XML_GetCurrentByteIndex(m_expat->parser);
        return;
    }
    onEnd(name);
}

// A kEndMark instruction carries the name of an end tag that had nothing to close. It is handled
// as a real end, so a stray </title> still finishes title collection.
void XmltvParser::onInstruction(const char *target, const char *data)
{
    m_lastEventIndex = XML_GetCurrentByteIndex(m_expat->parser);
    if (std::strcmp(target, XmlRepair::kCloseMark) == 0)
        ++m_ignoredEnds;
    else if (std::strcmp(target, XmlRepair::kEndMark) == 0)
        onEnd(data);
}

void XmltvParser::onEnd(const char *name)
{
    m_lastEventIndex = XML_GetCurrentByteIndex(m_expat->parser);
    // While text is being collected, only the matching end tag counts; every other end,
    // </programme> included, is ignored.
    if (m_collect != Collect::None) {
        const char *collecting = m_collect == Collect::Title ? "title" : "desc";
        if (std::strcmp(name, collecting) == 0)
            finishText();
        return;
    }
    if (!m_inProgramme || std::strcmp(name, "programme") != 0)
        return;
    m_inProgramme = false;
    // A programme with no non-empty title is dropped.
    if (!m_wanted || !m_title)
        return;
    const int channel = channelFor(*m_channel);
    // channelFor gives -1 when the channel id is empty after normalisation; such programmes are
    // dropped.
    if (channel < 0)
        return;
    std::optional<QByteArrayView> desc;
    if (m_desc)
        desc = QByteArrayView(m_desc->data(), qsizetype(m_desc->size()));
    m_rows.append(channel, *m_start, *m_stop, *m_title, desc);
    m_desc.reset();
}

// The channel cache holds indexes into m_rows, so it is cleared when the rows are handed out.
GuideRows XmltvParser::takeRows()
{
    m_channelIds.clear();
    m_lastChannelRaw.clear();
    m_lastChannel = -1;
    return std::exchange(m_rows, {});
}

QList<EpgProgram> XmltvParser::takePrograms()
{
    return takeRows().toPrograms(m_sourceId);
}

int XmltvParser::channelFor(const std::string &raw)
{
    // A one-entry cache of the last raw id sits in front of the hash. An empty id skips it and
    // goes through the hash.
    if (!m_lastChannelRaw.empty() && raw == m_lastChannelRaw)
        return m_lastChannel;
    const QByteArray key(raw.data(), qsizetype(raw.size()));
    auto it = m_channelIds.constFind(key);
    if (it == m_channelIds.constEnd()) {
        const QString id = EpgProgram::normalizeId(QString::fromUtf8(key));
        it = m_channelIds.insert(key, id.isEmpty() ? -1 : m_rows.channelIndex(id));
    }
    m_lastChannelRaw = raw;
    m_lastChannel = *it;
    return *it;
}

std::optional<qint64> XmltvParser::parseTime(QStringView text)
{
    // QChar::isSpace also treats Unicode spaces as white space.
    return matchTime(text.data(), text.size(), [](QChar c) { return c.isSpace(); });
}

std::optional<qint64> XmltvParser::parseTime(std::string_view text)
{
    for (char c : text) {
        if (uchar(c) >= 0x80) // white space outside ASCII: let QChar decide
            return parseTime(QStringView(QString::fromUtf8(text.data(), qsizetype(text.size()))));
    }
    // ASCII text is scanned as bytes, with no QString conversion.
    return matchTime(text.data(), qsizetype(text.size()), isAsciiSpace);
}

} // namespace orvane
