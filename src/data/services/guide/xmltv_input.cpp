/*
 * Two streaming filters that turn downloaded guide bytes into input an XML reader accepts.
 * Utf8Repair replaces invalid UTF-8, and control bytes other than tab, LF and CR, with a
 * replacement sequence. XmlRepair wraps the content in one kWrapper root, escapes stray "<", ">"
 * and "&", and turns HTML named references into UTF-8. It also drops comments, late DOCTYPEs and
 * processing instructions other than a leading declaration, and balances end tags. Both are fed
 * through process(input, final): a tail the next chunk may complete waits in m_pending, and the
 * returned view points into the input, m_joined or m_out, so it holds only until the next call.
 */
#include "xmltv_input.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

namespace {

// Appended once in place of each bad byte run.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of a valid UTF-8 sequence starting at p (lead byte >= 0x80); 0 when the bytes end inside a valid
// prefix; -k when the first k bytes are an invalid (maximal) subpart.
int sequenceLength(const unsigned char *p, qsizetype avail)
{
    // The lead byte sets the continuation count and the range of the first continuation only,
    // which rules out overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
    // Example: E0 80 fails at k=1 and returns -1, so only the lead byte is replaced and 80 is
    // judged on its own. E2 82 AC returns 3, and E2 82 with avail 2 returns 0.
    const unsigned char c = p[0];
    int need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
    } else if (c == 0xED) { // no UTF-16 surrogates
        need = 2;
        hi = 0x9F;
    } else if (c == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3;
        hi = 0x8F;
    } else {
        // Covers C0, C1, F5 to FF and continuation bytes 80 to BF standing as a lead byte.
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        if (k >= avail)
            return 0;
        if (p[k] < lo || p[k] > hi)
            return -k;
        // Later continuation bytes take the full range.
        lo = 0x80;
        hi = 0xBF;
    }
    // The two noncharacters are replaced as one three-byte run.
    if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) // U+FFFE, U+FFFF
        return -3;
    return need + 1;
}

} // namespace

QByteArrayView Utf8Repair::process(QByteArrayView input, bool final)
{
    const char *data = input.data();
    qsizetype size = input.size();
    // The tail held back by the previous call goes in front, so a sequence split across chunks is
    // judged whole.
    if (!m_pending.empty()) {
        m_joined.assign(m_pending);
        m_joined.append(input.data(), size_t(input.size()));
        m_pending.clear();
        data = m_joined.data();
        size = qsizetype(m_joined.size());
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    bool repaired = false;
    qsizetype copied = 0;
    // Copies nothing until the first repair. After that, m_out gets the clean span since copied,
    // then the replacement, and copied skips the bad bytes. Example: "A\x01B" gives "A", the
    // replacement, then "B" from the final append.
    auto replace = [&](qsizetype at, qsizetype length) {
        if (!repaired) {
            repaired = true;
            m_out.assign(data, size_t(at));
        } else {
            m_out.append(data + copied, size_t(at - copied));
        }
        m_out.append(kReplacement, 3);
        copied = at + length;
    };

    qsizetype i = 0;
    qsizetype end = size;
    while (i < size) {
        const unsigned char c = bytes[i];
        // 0x7F counts as plain ASCII and is kept.
        if (c >= 0x20 && c < 0x80) {
            ++i;
        } else if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r')
                replace(i, 1);
            ++i;
        } else {
            const int length = sequenceLength(bytes + i, size - i);
            if (length > 0) {
                i += length;
            } else if (length < 0) {
                replace(i, -length);
                i += -length;
            } else if (final) {
                replace(i, size - i);
                i = size;
            } else {
                // When not final, the incomplete sequence waits in m_pending and is left out of
                // this output.
                m_pending.assign(data + i, size_t(size - i));
                end = i;
                break;
            }
        }
    }
    // Nothing was replaced, so the view points into the caller's input or m_joined without a copy.
    if (!repaired)
        return QByteArrayView(data, end);
    m_out.append(data + copied, size_t(end - copied));
    return QByteArrayView(m_out.data(), qsizetype(m_out.size()));
}

} // namespace orvane

namespace orvane {

namespace {

// Name of the single root. Its start tag goes before the first element, and its end tag after a
// complete input.
constexpr std::string_view kWrapper = "orvane-guide";

// The HTML named character references guides use: Latin-1, the HTML 4 symbols and Greek letters, and the
// typographic ones (dashes, quotes, euro, trade mark). The five XML ones are the reader's own.
struct NamedCharacter
{
    std::string_view name;
    char32_t code;
};

// Index k maps to U+00A0 + k, so the order must follow the code points.
constexpr std::string_view kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"}; // U+00A0 .. U+00FF in order

// The empty slot is U+03A2, which has no capital; the lower table has final sigma in that place.
constexpr std::string_view kGreekUpper[] = {
    "Alpha", "Beta",   "Gamma",   "Delta", "Epsilon", "Zeta",    "Eta",  "Theta", "Iota",
    "Kappa", "Lambda", "Mu",      "Nu",    "Xi",      "Omicron", "Pi",   "Rho",   "",
    "Sigma", "Tau",    "Upsilon", "Phi",   "Chi",     "Psi",     "Omega"}; // U+0391 .. U+03A9
constexpr std::string_view kGreekLower[] = {
    "alpha", "beta",   "gamma",   "delta", "epsilon", "zeta",    "eta",  "theta", "iota",
    "kappa", "lambda", "mu",      "nu",    "xi",      "omicron", "pi",   "rho",   "sigmaf",
    "sigma", "tau",    "upsilon", "phi",   "chi",     "psi",     "omega"}; // U+03B1 .. U+03C9

constexpr NamedCharacter kOtherNames[] = {
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},   {"scaron", 0x161},   {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},    {"thetasym", 0x3D1}, {"upsih", 0x3D2},
    {"piv", 0x3D6},     {"ensp", 0x2002},   {"emsp", 0x2003},    {"thinsp", 0x2009},  {"zwnj", 0x200C},
    {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},     {"ndash", 0x2013},   {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},   {"ldquo", 0x201C},   {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},  {"bull", 0x2022},    {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},   {"lsaquo", 0x2039},  {"rsaquo", 0x203A},
    {"oline", 0x203E},  {"frasl", 0x2044},  {"euro", 0x20AC},    {"image", 0x2111},   {"weierp", 0x2118},
    {"real", 0x211C},   {"trade", 0x2122},  {"alefsym", 0x2135}, {"larr", 0x2190},    {"uarr", 0x2191},
    {"rarr", 0x2192},   {"darr", 0x2193},   {"harr", 0x2194},    {"crarr", 0x21B5},   {"lArr", 0x21D0},
    {"uArr", 0x21D1},   {"rArr", 0x21D2},   {"dArr", 0x21D3},    {"hArr", 0x21D4},    {"forall", 0x2200},
    {"part", 0x2202},   {"exist", 0x2203},  {"empty", 0x2205},   {"nabla", 0x2207},   {"isin", 0x2208},
    {"notin", 0x2209},  {"ni", 0x220B},     {"prod", 0x220F},    {"sum", 0x2211},     {"minus", 0x2212},
    {"lowast", 0x2217}, {"radic", 0x221A},  {"prop", 0x221D},    {"infin", 0x221E},   {"ang", 0x2220},
    {"and", 0x2227},    {"or", 0x2228},     {"cap", 0x2229},     {"cup", 0x222A},     {"int", 0x222B},
    {"there4", 0x2234}, {"sim", 0x223C},    {"cong", 0x2245},    {"asymp", 0x2248},   {"ne", 0x2260},
    {"equiv", 0x2261},  {"le", 0x2264},     {"ge", 0x2265},      {"sub", 0x2282},     {"sup", 0x2283},
    {"nsub", 0x2284},   {"sube", 0x2286},   {"supe", 0x2287},    {"oplus", 0x2295},   {"otimes", 0x2297},
    {"perp", 0x22A5},   {"sdot", 0x22C5},   {"lceil", 0x2308},   {"rceil", 0x2309},   {"lfloor", 0x230A},
    {"rfloor", 0x230B}, {"lang", 0x27E8},   {"rang", 0x27E9},    {"loz", 0x25CA},     {"spades", 0x2660},
    {"clubs", 0x2663},  {"hearts", 0x2665}, {"diams", 0x2666}};

using NameTable = std::unordered_map<std::string_view, char32_t>;

const NameTable &htmlNames()
{
    // Built once on first use; C++ initialises a function-local static only once, even with
    // concurrent callers.
    static const NameTable table = [] {
        NameTable t;
        for (std::size_t k = 0; k < std::size(kLatin1Names); ++k)
            t.emplace(kLatin1Names[k], char32_t(0xA0 + k));
        for (std::size_t k = 0; k < std::size(kGreekUpper); ++k) {
            if (!kGreekUpper[k].empty())
                t.emplace(kGreekUpper[k], char32_t(0x391 + k));
            t.emplace(kGreekLower[k], char32_t(0x3B1 + k));
        }
        for (const NamedCharacter &c : kOtherNames)
            t.emplace(c.name, c.code);
        return t;
    }();
    return table;
}

// Standard UTF-8 encoding. Example: 0x20AC gives E2 82 AC.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isXmlChar(char32_t c)
{
    // These are the XML 1.0 Char ranges; a numeric reference outside them is replaced.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Names as the reader accepts them, approximated on bytes: every non-ASCII byte counts as a name character.
bool isNameStart(char c)
{
    const auto u = uchar(c);
    // Bytes of 0x80 and above pass, so multibyte names are not cut.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}
bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that end a run of plain text.
struct TextStops
{
    bool table[256] = {};
    // Only '<', '&' and '>' end a text run; every other byte is copied untouched.
    constexpr TextStops() { table[uchar('<')] = table[uchar('&')] = table[uchar('>')] = true; }
};
constexpr TextStops kTextStops;

// The first text stop at or after from, or the end.
std::size_t textEnd(std::string_view data, std::size_t from)
{
    const std::size_t n = data.size();
    std::size_t j = from;
#if defined(__SSE2__)
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), gt = _mm_set1_epi8('>');
    // Works sixteen bytes at a time: the movemask bit of the first match gives its offset. For
    // example, a '<' at byte 5 of the block sets bit 5 and returns j + 5. Fewer than sixteen
    // remaining bytes fall to the byte loop below.
    for (; j + 16 <= n; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + j));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)), _mm_cmpeq_epi8(v, gt));
        if (const int mask = _mm_movemask_epi8(hit))
            return j + std::size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    while (j < n && !kTextStops.table[uchar(data[j])])
        ++j;
    return j;
}

// The longest reference scanned before its '&' is taken as plain text; it also bounds how much a
// cut-off reference holds back.
constexpr std::size_t kMaxReferenceBytes = 64;

// End of a DOCTYPE declaration starting at from (just after "<!DOCTYPE"): the position of its closing ">",
// or npos when the data ends first.
std::size_t doctypeEnd(std::string_view data, std::size_t from)
{
    // Quoted strings and comments are skipped, so a '>' inside them does not end the declaration;
    // brackets track the internal subset. Example: in <!DOCTYPE tv [<!ENTITY a 'x>'>]> the quoted
    // '>' and the one ending the ENTITY at depth 1 are passed over, and the last '>' is returned.
    int depth = 0;
    for (std::size_t j = from; j < data.size(); ++j) {
        const char c = data[j];
        if (c == '"' || c == '\'') {
            j = data.find(c, j + 1);
            if (j == std::string_view::npos)
                return j;
        } else if (c == '<' && data.substr(j, 4) == "<!--") {
            j = data.find("-->", j + 4);
            if (j == std::string_view::npos)
                return j;
            // Lands on the last '-', so the loop's ++j steps past the '>'.
            j += 2;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            depth = std::max(0, depth - 1);
        } else if (c == '>' && depth == 0) {
            return j;
        }
    }
    return std::string_view::npos;
}

} // namespace

void XmlRepair::put(std::size_t from, std::size_t to, std::string_view with)
{
    // Emits the unchanged bytes since m_copied, then the substitute. Calls must come in increasing
    // order of from, and m_data must already point at this call's data.
    m_out.append(m_data.substr(m_copied, from - m_copied));
    m_out.append(with);
    m_copied = to;
    m_changed = true;
}

void XmlRepair::openWrapper(std::size_t at)
{
    if (m_wrapperOpen)
        return;
    // Inserted before the first element, so several top-level elements and any text between them
    // sit under one root.
    m_wrapperOpen = true;
    m_started = true;
    std::string open = "<";
    open.append(kWrapper).append(">");
    put(at, at, open);
}

QByteArrayView XmlRepair::process(QByteArrayView input, bool final)
{
    std::string_view data(input.data(), std::size_t(input.size()));
    if (!m_pending.empty()) {
        m_joined.assign(m_pending);
        m_joined.append(data);
        m_pending.clear();
        data = m_joined;
    }
    // Output is the input except where put() says otherwise; only then is it copied.
    m_data = data;
    m_out.clear();
    m_copied = 0;
    m_changed = false;
    const std::size_t n = data.size();
    std::size_t i = 0;
    // Only before anything has been read, so a BOM stays ahead of the XML declaration.
    if (!m_started && data.starts_with("\xEF\xBB\xBF")) // a byte order mark stays first
        i = 3;
    while (i < n) {
        if (m_inCdata) {
            const std::size_t end = data.find("]]>", i);
            if (end == std::string_view::npos) {
                // Hold back a "]" or "]]" that the next input may complete.
                std::size_t keep = 0;
                // Example: data ending in "]]" keeps both bytes, so a ">" arriving next still
                // completes the "]]>" end.
                while (!final && keep < 2 && n - keep > i && data[n - keep - 1] == ']')
                    ++keep;
                i = n - keep;
                break;
            }
            i = end + 3;
            m_inCdata = false;
            continue;
        }
        const std::size_t j = textEnd(data, i);
        // Any text, whitespace included, means a later "<?xml" is no longer at the start.
        m_started = m_started || j > i;
        i = j;
        if (i == n)
            break;
        // Before the root, a stray '&' or '>' is passed on unchanged.
        if (!m_wrapperOpen && data[i] != '<') {
            // Before the first element the reader judges for itself (text there is not a guide).
            m_started = true;
            ++i;
        } else if (data[i] == '>') {
            put(i, i + 1, "&gt;"); // only "]]>" would be wrong, but one rule is simpler
            ++i;
        } else if (data[i] == '&') {
            const ReferenceFix fix = fixReference(data, i, final);
            // A reference cut off at the chunk end is held back whole.
            if (fix.needMore)
                break;
            if (!fix.keep)
                put(i, i + fix.length, fix.text());
            i += fix.length;
        } else if (markup(data, i, final) == Step::NeedMore) {
            break;
        }
    }
    // The unprocessed tail is carried to the next call. Past m_maxTokenBytes only m_tooLarge is
    // set; the bytes are still held.
    if (i < n) {
        m_pending.assign(data.substr(i));
        if (m_pending.size() > m_maxTokenBytes)
            m_tooLarge = true;
    }
    if (final) {
        // Held bytes, an unclosed CDATA section or open elements mark the input truncated and
        // leave the wrapper unclosed.
        if (!m_pending.empty() || m_inCdata || !m_open.empty()) {
            m_truncated = true;
        } else if (m_wrapperOpen) {
            std::string close = "</";
            close.append(kWrapper).append(">");
            put(i, i, close);
        }
        m_pending.clear();
    }
    // Without a rewrite, the view stops at i and leaves the held tail out.
    if (!m_changed)
        return QByteArrayView(data.data(), qsizetype(i));
    m_out.append(data.substr(m_copied, i - m_copied));
    return QByteArrayView(m_out.data(), qsizetype(m_out.size()));
}

XmlRepair::ReferenceFix XmlRepair::fixReference(std::string_view data, std::size_t i, bool final) const
{
    const std::size_t n = data.size();
    std::size_t j = i + 1;
    ReferenceFix fix;
    // Waits for more input only while the reference is within kMaxReferenceBytes and more input
    // can come.
    const auto incomplete = [&] { return j >= n && !final && j - i <= kMaxReferenceBytes; };
    const auto replace = [&](std::size_t length, std::string_view with) {
        fix.keep = false;
        fix.length = length;
        fix.textLength = with.size();
        std::memcpy(fix.buffer, with.data(), with.size());
        return fix;
    };
    const auto strayAmpersand = [&] { return replace(1, "&amp;"); };
    if (j < n && data[j] == '#') {
        ++j;
        const bool hex = j < n && data[j] == 'x';
        if (hex)
            ++j;
        const std::size_t digits = j;
        char32_t value = 0;
        for (; j < n && j - i <= kMaxReferenceBytes; ++j) {
            const char c = data[j];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
                d = (c | 0x20) - 'a' + 10;
            else
                break;
            // Saturates at 0x110000 so a long digit run cannot overflow; isXmlChar then rejects
            // it.
            value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(d), 0x110000);
        }
        if (incomplete()) {
            fix.needMore = true;
            return fix;
        }
        // No ';' or no digits: for example, "&#;" or "&#12 " keep their text through an escaped
        // '&'.
        if (j >= n || data[j] != ';' || j == digits)
            return strayAmpersand();
        // Example: "&#0;" names a character XML forbids and becomes "&#xFFFD;".
        if (!isXmlChar(value))
            return replace(j + 1 - i, "&#xFFFD;");
        // A valid numeric reference such as "&#x41;" keeps its six bytes.
        fix.length = j + 1 - i;
        return fix;
    }
    if (j < n && isNameStart(data[j])) {
        while (j < n && isNameChar(data[j]) && j - i <= kMaxReferenceBytes)
            ++j;
    }
    if (incomplete()) {
        fix.needMore = true;
        return fix;
    }
    if (j >= n || data[j] != ';' || j == i + 1)
        return strayAmpersand();
    const std::string_view name = data.substr(i + 1, j - i - 1);
    // The five predefined names, and those the DOCTYPE declared, are left for the reader.
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" ||
        m_declaredEntities.contains(name)) {
        fix.length = j + 1 - i;
        return fix;
    }
    // Example: "&euro;" is replaced by the UTF-8 bytes E2 82 AC.
    if (const auto it = htmlNames().find(name); it != htmlNames().end()) {
        std::string utf8;
        appendUtf8(utf8, it->second);
        return replace(j + 1 - i, utf8);
    }
    // Names nothing: the text as written.
    return strayAmpersand();
}

XmlRepair::Step XmlRepair::markup(std::string_view data, std::size_t &i, bool final)
{
    const std::string_view rest = data.substr(i);
    // Example: "<!-" at the end of a non-final chunk could still begin a comment, so it waits.
    const auto needMore = [&](std::string_view prefix) {
        // The data ends inside prefix: only more input tells what this is.
        return !final && rest.size() < prefix.size() && prefix.starts_with(rest);
    };
    // A '<' that starts no markup is text: it is escaped inside the root and left for the reader
    // before it.
    const auto strayLess = [&] {
        if (m_wrapperOpen)
            put(i, i + 1, "&lt;");
        m_started = true;
        ++i;
        return Step::Done;
    };
    const auto drop = [&](std::size_t length) {
        put(i, i + length, {});
        i += length;
        return Step::Done;
    };
    // A lone '<' at the very end waits unless the input is final.
    if (rest.size() < 2)
        return final ? strayLess() : Step::NeedMore;
    const char c = rest[1];
    if (c == '!') {
        if (needMore("<!--") || needMore("<![CDATA[") || needMore("<!DOCTYPE"))
            return Step::NeedMore;
        if (rest.starts_with("<!--")) {
            // Comments are left out: the reader has nothing to do with them, and "--" inside one is an error.
            const std::size_t end = rest.find("-->", 4);
            // An unterminated comment is held whole until its end arrives.
            if (end == std::string_view::npos)
                return Step::NeedMore;
            return drop(end + 3);
        }
        if (rest.starts_with("<![CDATA[")) {
            m_started = true;
            m_inCdata = true;
            i += 9;
            return Step::Done;
        }
        if (rest.starts_with("<!DOCTYPE")) {
            const std::size_t end = doctypeEnd(rest, 9);
            if (end == std::string_view::npos)
                return Step::NeedMore;
            // A DOCTYPE after the first element is dropped. One before it has its entities
            // recorded and is passed on.
            if (m_wrapperOpen)
                return drop(end + 1);
            doctype(rest.substr(0, end + 1));
            i += end + 1;
            return Step::Done;
        }
        return strayLess();
    }
    if (c == '?') {
        const std::size_t end = rest.find("?>", 2);
        if (end == std::string_view::npos)
            return Step::NeedMore;
        // Only the XML declaration, and only at the very start, is passed on.
        const bool declaration =
            !m_started && rest.starts_with("<?xml") && rest.size() > 5 && isSpace(rest[5]);
        m_started = true;
        if (!declaration)
            return drop(end + 2);
        i += end + 2;
        return Step::Done;
    }
    if (c == '/') {
        // A "</" at the chunk end may still become an end tag.
        if (rest.size() < 3 && !final)
            return Step::NeedMore;
        if (rest.size() < 3 || !isNameStart(rest[2]))
            return strayLess();
        std::size_t nameEnd = 3;
        while (nameEnd < rest.size() && isNameChar(rest[nameEnd]))
            ++nameEnd;
        const std::size_t end = rest.find('>', nameEnd);
        if (end == std::string_view::npos)
            return Step::NeedMore;
        // Only whitespace between the name and '>'; anything else makes endTag write the tag out
        // anew.
        const bool plain =
            std::all_of(rest.begin() + qsizetype(nameEnd), rest.begin() + qsizetype(end), isSpace);
        endTag(rest.substr(2, nameEnd - 2), i, i + end + 1, plain);
        i += end + 1;
        return Step::Done;
    }
    if (!isNameStart(c))
        return strayLess();
    char quote = 0;
    std::size_t j = 1;
    // A '>' inside a quoted attribute value does not end the tag.
    for (; j < rest.size(); ++j) {
        const char b = rest[j];
        if (quote) {
            if (b == quote)
                quote = 0;
        } else if (b == '"' || b == '\'') {
            quote = b;
        } else if (b == '>') {
            break;
        }
    }
    if (j == rest.size())
        return Step::NeedMore;
    startTag(rest.substr(0, j + 1), i);
    i += j + 1;
    return Step::Done;
}

void XmlRepair::startTag(std::string_view tag, std::size_t at)
{
    openWrapper(at);
    std::size_t nameEnd = 1;
    while (nameEnd < tag.size() && isNameChar(tag[nameEnd]))
        ++nameEnd;
    // Backs over trailing whitespace to find a '/' before the '>', as in "<icon src='x' />".
    std::size_t last = tag.size() - 1; // the ">"
    while (last > nameEnd && isSpace(tag[last - 1]))
        --last;
    const bool selfClosing = last > nameEnd && tag[last - 1] == '/';

    // The tag is rewritten only when it holds '&' or '<' after its first byte.
    if (std::any_of(tag.begin() + 1, tag.end(), [](char b) { return b == '&' || b == '<'; })) {
        // Attribute values: references as in text, and a "<" as text.
        std::string fixed;
        char quote = 0;
        std::size_t valueEnd = 0; // the closing quote of the value being read, found once per value
        for (std::size_t k = 0; k < tag.size();) {
            const char b = tag[k];
            if (quote && b == '&') {
                // Cut at the value's closing quote so a reference cannot run past it; final,
                // because the whole value is present.
                const ReferenceFix fix = fixReference(tag.substr(0, valueEnd), k, true);
                fixed.append(fix.keep ? tag.substr(k, fix.length) : fix.text());
                k += fix.length;
                continue;
            }
            // k > 0 keeps the tag's own opening '<'.
            if (quote && b == '<' && k > 0) {
                fixed += "&lt;";
            } else {
                if (quote ? b == quote : (b == '"' || b == '\'')) {
                    quote = quote ? 0 : b;
                    if (quote)
                        valueEnd = tag.find(quote, k + 1);
                }
                fixed += b;
            }
            ++k;
        }
        // An unchanged tag costs no copy.
        if (fixed != tag)
            put(at, at + tag.size(), fixed);
    }
    if (!selfClosing) {
        // Self-closing elements open nothing, so they are not pushed.
        const Open open = openCount(tag.substr(1, nameEnd - 1));
        ++*open.count;
        m_open.push_back(open);
    }
}

XmlRepair::Open XmlRepair::openCount(std::string_view name)
{
    // A few recent names are checked before the map lookup; a slot with a null count is still
    // empty.
    for (const Open &recent : m_recent) {
        if (recent.count && recent.name == name)
            return recent;
    }
    auto it = m_openCount.find(name);
    if (it == m_openCount.end())
        it = m_openCount.emplace(std::string(name), 0).first;
    // The Open points at the map's own key and count, so every Open of one name shares a single
    // count.
    const Open open{it->first, &it->second};
    // Cache slots are overwritten round-robin.
    m_recent[m_recentNext++ % std::size(m_recent)] = open;
    return open;
}

void XmlRepair::endTag(std::string_view name, std::size_t at, std::size_t end, bool plain)
{
    if (!m_wrapperOpen) { // before the first element: the reader rejects it
        m_started = true;
        return;
    }
    // A name that is neither at the top nor open anywhere is an end tag with nothing to close.
    if (m_open.empty() || m_open.back().name != name) {
        const auto it = m_openCount.find(name);
        if (it == m_openCount.end() || it->second == 0) {
            // Nothing to close: the reader still hears of it.
            std::string mark = "<?";
            mark.append(kEndMark).append(" ").append(name).append("?>");
            // Replaced by a kEndMark instruction carrying the name, so the reader learns of it
            // without an XML error.
            put(at, end, mark);
            return;
        }
    }
    std::string closes;
    // Pops up to the named element and closes each one in between with a kCloseMark instruction
    // before its end tag. Example: with tv, programme and title open, "</programme>" becomes the
    // kCloseMark instruction, "</title>", then "</programme>".
    for (;;) {
        const Open top = m_open.back();
        m_open.pop_back();
        --*top.count;
        if (top.name == name)
            break;
        closes.append("<?").append(kCloseMark).append("?></").append(top.name).append(">");
    }
    // A matching plain end tag keeps its bytes; otherwise it is written as "</name>".
    if (!closes.empty() || !plain)
        put(at, end, closes.append("</").append(name).append(">"));
}

void XmlRepair::doctype(std::string_view declaration)
{
    m_started = true;
    // General entities it declares are the reader's to expand.
    for (std::size_t at = declaration.find("<!ENTITY"); at != std::string_view::npos;
         at = declaration.find("<!ENTITY", at + 8)) {
        std::size_t k = at + 8;
        while (k < declaration.size() && isSpace(declaration[k]))
            ++k;
        // Parameter entities ('%') are skipped, since only general entities can appear in text.
        if (k >= declaration.size() || declaration[k] == '%')
            continue;
        const std::size_t start = k;
        while (k < declaration.size() && isNameChar(declaration[k]))
            ++k;
        // Example: "<!ENTITY ch1 'x'>" records ch1, so a later "&ch1;" passes fixReference
        // unchanged.
        if (k > start)
            m_declaredEntities.emplace(declaration.substr(start, k - start));
    }
}

} // namespace orvane
