#pragma once

#include "gzip_inflater.h"

#include <QByteArrayView>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

// Makes arbitrary bytes acceptable to an XML reader that insists on UTF-8: malformed sequences and
// characters XML forbids (C0 controls other than tab, LF, CR; U+FFFE, U+FFFF) become U+FFFD. A sequence cut
// by a chunk boundary is held back and completed by the next chunk.
class Utf8Repair
{
  public:
    // The repaired bytes (often the input itself); valid until the next call and while the input is. final:
    // no more input follows.
    QByteArrayView process(QByteArrayView input, bool final);

  private:
    std::string m_pending;
    std::string m_joined;
    std::string m_out;
    std::string_view m_data; // the input being processed
    std::size_t m_copied = 0;
    bool m_changed = false;
};

// Makes a guide that is not well-formed readable by a strict XML reader, keeping the events a reader that
// does not check nesting would give:
// - an end tag closes the elements left open above it (each such close is preceded by a kCloseMark
//   instruction, so the reader can ignore it); an end tag with nothing to close becomes a kEndMark
//   instruction carrying its name;
// - the document is wrapped in one root, so a second root element is read like the first;
// - HTML named entities (&nbsp;, &hellip;, ...) become their characters, a reference that names nothing and a
//   stray "&" or "<" become text, an invalid character reference becomes U+FFFD;
// - comments and processing instructions (other than the XML declaration) are left out.
// Entities the document declares stay for the reader to expand (with its own limits); the five XML ones too.
// Input must be valid UTF-8 (see Utf8Repair).
class XmlRepair
{
  public:
    static constexpr const char *kCloseMark = "orvane-close";
    static constexpr const char *kEndMark = "orvane-end";

    explicit XmlRepair(std::size_t maxTokenBytes) : m_maxTokenBytes(maxTokenBytes) {}

    // The repaired bytes (often the input itself); valid until the next call and while the input is. final:
    // no more input follows.
    QByteArrayView process(QByteArrayView input, bool final);

    // Once final: the document stopped inside a tag, comment or CDATA section, or with elements open.
    bool truncated() const { return m_truncated; }
    // A single tag, comment or declaration longer than maxTokenBytes.
    bool tokenTooLarge() const { return m_tooLarge; }

  private:
    enum class Step { Done, NeedMore };
    // How a reference ("&...") at a position reads: more input needed, or its length and whether it stays.
    struct ReferenceFix
    {
        bool needMore = false;
        bool keep = true;
        std::size_t length = 0;
        char buffer[16] = {};
        std::size_t textLength = 0;
        std::string_view text() const { return {buffer, textLength}; }
    };
    ReferenceFix fixReference(std::string_view data, std::size_t i, bool final) const;
    Step markup(std::string_view data, std::size_t &i, bool final);
    void startTag(std::string_view tag, std::size_t at);
    void endTag(std::string_view name, std::size_t at, std::size_t end, bool plain);
    void doctype(std::string_view declaration);
    void openWrapper(std::size_t at);
    // Output: the data from the last put() to `from`, then `with` in place of the data up to `to`.
    void put(std::size_t from, std::size_t to, std::string_view with);

    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    std::size_t m_maxTokenBytes;
    std::string m_pending; // an unfinished token, completed by the next input
    std::string m_joined;
    std::string m_out;
    std::string_view m_data; // the input being processed
    std::size_t m_copied = 0;
    bool m_changed = false;
    bool m_started = false; // anything seen (the XML declaration must come first)
    bool m_wrapperOpen = false;
    bool m_inCdata = false;
    bool m_truncated = false;
    bool m_tooLarge = false;
    // Open elements, innermost last; each points at the number of open elements of its name (map nodes
    // stay put), so a matching end tag costs no lookup.
    struct Open
    {
        std::string_view name; // the map's key
        int *count;
    };
    Open openCount(std::string_view name);
    std::vector<Open> m_open;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_openCount;
    // The last names looked up: a guide uses a handful of element names.
    Open m_recent[8] = {};
    unsigned m_recentNext = 0;
    std::unordered_set<std::string, Hash, std::equal_to<>> m_declaredEntities;
};

} // namespace orvane
