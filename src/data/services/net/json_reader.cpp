/*
 * Parses JSON with the simdjson on-demand parser into a flat Tree. Each value becomes a Node in
 * one vector, in preorder, linked to its first child and next sibling by index, and every member
 * name, string and number token is appended to one shared text buffer that nodes address by offset
 * and length. Value is a handle of tree pointer plus index that follows those links and slices
 * that buffer. parseDocument builds one Tree for a whole body, while readArray refills a single
 * Tree per array element and hands its root to a callback before the next element clears it; both
 * retry once with U+FFFD-repaired input after a UTF-8 error.
 */
#include "json_reader.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace orvane::json {

namespace od = simdjson::ondemand;

// A default Value has no tree, and that is how Missing is represented; any other index is trusted
// to lie inside the node vector.
Type Value::type() const
{
    return m_tree ? m_tree->m_nodes[m_index].type : Type::Missing;
}

std::string_view Value::text() const
{
    if (!m_tree)
        return {};
    const auto &node = m_tree->m_nodes[m_index];
    return std::string_view(m_tree->m_text).substr(node.textOffset, node.textLength);
}

bool Value::boolean() const
{
    return m_tree && m_tree->m_nodes[m_index].boolean;
}

// Scans every member instead of stopping at the first match, so among duplicate names the later
// one wins; a non-object, Missing included, yields Missing.
Value Value::operator[](std::string_view key) const
{
    Value found;
    if (type() != Type::Object)
        return found;
    for (Value child = firstChild(); !child.isMissing(); child = child.nextSibling()) {
        if (child.key() == key)
            found = child;
    }
    return found;
}

// Every slot is reset first, so names absent from the object come back Missing. Each member fills
// only the first slot whose key matches, so a name repeated in keys leaves its later slots
// Missing, while a name repeated among the members is overwritten and the last one is kept.
void Value::membersInto(const std::string_view *keys, std::size_t count, Value *out) const
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Value();
    if (type() != Type::Object)
        return;
    const auto &nodes = m_tree->m_nodes;
    const std::string_view text(m_tree->m_text);
    // Index 0 ends the chain: it is always the root, which is never a child or sibling.
    for (std::uint32_t child = nodes[m_index].firstChild; child != 0; child = nodes[child].nextSibling) {
        const std::string_view key = text.substr(nodes[child].keyOffset, nodes[child].keyLength);
        for (std::size_t i = 0; i < count; ++i) {
            if (key == keys[i]) {
                out[i] = Value(m_tree, child);
                break;
            }
        }
    }
}

// firstChild 0 means an empty container or a scalar and maps to Missing, so loops over children
// stop on isMissing().
Value Value::firstChild() const
{
    if (!m_tree || m_tree->m_nodes[m_index].firstChild == 0)
        return {};
    return Value(m_tree, m_tree->m_nodes[m_index].firstChild);
}

Value Value::nextSibling() const
{
    if (!m_tree || m_tree->m_nodes[m_index].nextSibling == 0)
        return {};
    return Value(m_tree, m_tree->m_nodes[m_index].nextSibling);
}

std::string_view Value::key() const
{
    if (!m_tree)
        return {};
    const auto &node = m_tree->m_nodes[m_index];
    return std::string_view(m_tree->m_text).substr(node.keyOffset, node.keyLength);
}

std::uint32_t Value::size() const
{
    return m_tree ? m_tree->m_nodes[m_index].childCount : 0;
}

namespace {

// Strict JSON number grammar: optional minus, a lone 0 or a digit run, an optional fraction with
// at least one digit, an optional signed exponent with at least one digit, then nothing. "-0.5e+3"
// passes; "01" fails because the 0 is taken alone and the 1 is left over; "1." fails for lack of
// fraction digits.
bool isJsonNumber(std::string_view s)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-')
        ++i;
    if (i < s.size() && s[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == s.size();
}

// The raw token can carry whitespace after the number, which would make isJsonNumber reject it.
std::string_view trimToken(std::string_view raw)
{
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r'))
        raw.remove_suffix(1);
    return raw;
}

// Copies an on-demand value into a Tree in preorder: a node is created before its children, so a
// parent's index is lower than its children's, and link() chains children as they arrive, keeping
// document order.
class Builder
{
  public:
    explicit Builder(Tree &tree) : m_tree(tree) {}

    // Appends the value as a new node and returns its index through *index.
    simdjson::error_code add(od::value &value, std::string_view key, int depth, std::uint32_t *index)
    {
        // depth is 0 at the document root and 1 for elements read by readArray; past kMaxDepth the
        // build stops with DEPTH_ERROR instead of recursing further.
        if (depth > kMaxDepth)
            return simdjson::DEPTH_ERROR;
        od::json_type type;
        if (auto error = value.type().get(type))
            return error;
        *index = newNode(key);
        switch (type) {
        case od::json_type::object: {
            node(*index).type = Type::Object;
            od::object object;
            if (auto error = value.get_object().get(object))
                return error;
            std::uint32_t previous = 0;
            for (auto member : object) {
                od::field field;
                if (auto error = std::move(member).get(field))
                    return error;
                std::string_view name;
                if (auto error = field.unescaped_key().get(name))
                    return error;
                od::value child = field.value();
                std::uint32_t childIndex = 0;
                if (auto error = add(child, name, depth + 1, &childIndex))
                    return error;
                // previous starts at 0, meaning no child yet, so the first child becomes
                // firstChild and each later one the nextSibling of the one before.
                link(*index, previous, childIndex);
                previous = childIndex;
            }
            return simdjson::SUCCESS;
        }
        case od::json_type::array: {
            node(*index).type = Type::Array;
            od::array array;
            if (auto error = value.get_array().get(array))
                return error;
            std::uint32_t previous = 0;
            for (auto element : array) {
                od::value child;
                if (auto error = std::move(element).get(child))
                    return error;
                std::uint32_t childIndex = 0;
                if (auto error = add(child, {}, depth + 1, &childIndex))
                    return error;
                link(*index, previous, childIndex);
                previous = childIndex;
            }
            return simdjson::SUCCESS;
        }
        case od::json_type::string: {
            std::string_view text;
            if (auto error = value.get_string().get(text))
                return error;
            // Copied into the tree's own text, so the Value stays readable after the parser is
            // gone.
            setText(*index, Type::String, text);
            return simdjson::SUCCESS;
        }
        case od::json_type::number: {
            const std::string_view raw = trimToken(value.raw_json_token());
            if (!isJsonNumber(raw))
                return simdjson::NUMBER_ERROR;
            // Kept as text and never converted: the iterator skips the unread token by itself.
            setText(*index, Type::Number, raw);
            return simdjson::SUCCESS;
        }
        case od::json_type::boolean: {
            bool flag = false;
            if (auto error = value.get_bool().get(flag))
                return error;
            node(*index).type = Type::Bool;
            node(*index).boolean = flag;
            return simdjson::SUCCESS;
        }
        case od::json_type::null: {
            bool isNull = false;
            if (auto error = value.is_null().get(isNull))
                return error;
            node(*index).type = Type::Null;
            // A value typed as null that does not read as the null literal is reported as
            // N_ATOM_ERROR.
            return isNull ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
        }
        }
        return simdjson::TAPE_ERROR;
    }

  private:
    // A fresh reference on each call; don't hold it across newNode or add, which can grow m_nodes.
    Tree::Node &node(std::uint32_t index) { return m_tree.m_nodes[index]; }

    // The key goes into the shared buffer; the other fields keep their defaults (Null, no
    // children) until the caller sets them.
    std::uint32_t newNode(std::string_view key)
    {
        Tree::Node n;
        n.keyOffset = std::uint32_t(m_tree.m_text.size());
        n.keyLength = std::uint32_t(key.size());
        m_tree.m_text.append(key);
        m_tree.m_nodes.push_back(n);
        return std::uint32_t(m_tree.m_nodes.size() - 1);
    }

    void setText(std::uint32_t index, Type type, std::string_view text)
    {
        node(index).type = type;
        node(index).textOffset = std::uint32_t(m_tree.m_text.size());
        node(index).textLength = std::uint32_t(text.size());
        m_tree.m_text.append(text);
    }

    void link(std::uint32_t parent, std::uint32_t previous, std::uint32_t child)
    {
        if (previous == 0)
            node(parent).firstChild = child;
        else
            node(previous).nextSibling = child;
        // Counting here lets size() answer without walking the children.
        ++node(parent).childCount;
    }

    Tree &m_tree;
};

// The parser wants readable padding after the text and valid UTF-8. With repair, the body decoded with
// U+FFFD for malformed sequences stands in for it (only after the parser rejected the bytes as UTF-8).
struct PaddedInput
{
    // Skips a leading UTF-8 BOM, and in repair mode decodes and re-encodes the rest so each
    // malformed sequence becomes U+FFFD.
    PaddedInput(const QByteArray &body, bool repair)
    {
        std::string_view bytes(body.constData(), std::size_t(body.size()));
        // A byte-order mark is not part of the JSON text.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        if (repair) {
            m_repaired = QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUtf8();
            bytes = std::string_view(m_repaired.constData(), std::size_t(m_repaired.size()));
        }
        // The padding check must look at the buffer that really holds the bytes: the repaired copy
        // when one was made, otherwise the caller's body.
        const QByteArray &owner = m_repaired.isNull() ? body : m_repaired;
        // Spare capacity of the buffer (as left by appending chunks) serves as padding without a copy.
        if (const_cast<QByteArray &>(owner).data_ptr().freeSpaceAtEnd() >=
            qsizetype(simdjson::SIMDJSON_PADDING)) {
            // The view's capacity counts the padding bytes past the end, which lie in the
            // QByteArray's spare allocation.
            m_view = simdjson::padded_string_view(bytes.data(), bytes.size(),
                                                  bytes.size() + simdjson::SIMDJSON_PADDING);
        } else {
            // Too little spare room: the bytes are copied into a padded_string, which brings its
            // own padding, and the view points at that copy.
            m_copy = simdjson::padded_string(bytes.data(), bytes.size());
            m_view = simdjson::padded_string_view(m_copy);
        }
    }

    QByteArray m_repaired;
    simdjson::padded_string m_copy;
    simdjson::padded_string_view m_view;
};

void setError(QString *error, simdjson::error_code code)
{
    if (error)
        *error = QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(simdjson::error_message(code)));
}

// Builds a one-node tree for a scalar root; its text starts at offset 0 because m_text is
// assigned, not appended. Strings, booleans and nulls are consumed, so the caller's atEnd check
// covers what follows them.
simdjson::error_code readRootScalar(od::document &doc, Tree &tree, std::string_view input)
{
    od::json_type type;
    if (auto error = doc.type().get(type))
        return error;
    Tree::Node node;
    switch (type) {
    case od::json_type::string: {
        std::string_view text;
        if (auto error = doc.get_string().get(text))
            return error;
        node.type = Type::String;
        node.textLength = std::uint32_t(text.size());
        tree.m_text.assign(text);
        break;
    }
    case od::json_type::number: {
        std::string_view raw;
        if (auto error = doc.raw_json_token().get(raw))
            return error;
        raw = trimToken(raw);
        if (!isJsonNumber(raw))
            return simdjson::NUMBER_ERROR;
        // The token is not consumed, so the document's end is checked here.
        const std::size_t after = std::size_t(raw.data() + raw.size() - input.data());
        if (input.substr(after).find_first_not_of(" \t\r\n") != std::string_view::npos)
            return simdjson::TRAILING_CONTENT;
        node.type = Type::Number;
        node.textLength = std::uint32_t(raw.size());
        tree.m_text.assign(raw);
        tree.m_nodes.push_back(node);
        return simdjson::SUCCESS;
    }
    case od::json_type::boolean: {
        bool flag = false;
        if (auto error = doc.get_bool().get(flag))
            return error;
        node.type = Type::Bool;
        node.boolean = flag;
        break;
    }
    case od::json_type::null: {
        bool isNull = false;
        if (auto error = doc.is_null().get(isNull))
            return error;
        if (!isNull)
            return simdjson::N_ATOM_ERROR;
        node.type = Type::Null;
        break;
    }
    default:
        return simdjson::TAPE_ERROR;
    }
    tree.m_nodes.push_back(node);
    return simdjson::SUCCESS;
}

// 4 MiB: up to this size readArrayOnce uses the thread's reused parser, above it a parser of its
// own.
constexpr std::size_t kReusedParserBytes = std::size_t(4) << 20;

// An OUT_OF_BOUNDS location is taken as the iterator having used up the document; any other result
// after the root means bytes follow it.
bool atEnd(od::document &doc)
{
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

} // namespace

namespace {

// Reports the parser's code through *failure so the caller can spot a UTF-8 error and retry; a
// scalar root goes to readRootScalar, a container to Builder at depth 0.
std::optional<Tree> parseDocumentOnce(const QByteArray &body, bool repair, simdjson::error_code *failure)
{
    PaddedInput input(body, repair);
    // A parser per call: its buffers grow to the document's size and are released with it.
    od::parser parser;
    od::document doc;
    Tree tree;
    auto code = parser.iterate(input.m_view).get(doc);
    if (!code) {
        bool scalar = false;
        code = doc.is_scalar().get(scalar);
        if (!code && scalar) {
            code = readRootScalar(doc, tree, std::string_view(input.m_view.data(), input.m_view.length()));
            // A number root returns here, before the atEnd check: its token is left unconsumed, so
            // the iterator is not at the end, and readRootScalar has already checked the trailing
            // bytes.
            if (!code && tree.root().type() == Type::Number) {
                *failure = code;
                return tree;
            }
        } else if (!code) {
            od::value root;
            code = doc.get_value().get(root);
            std::uint32_t index = 0;
            if (!code)
                code = Builder(tree).add(root, {}, 0, &index);
        }
    }
    // For example "{} {}" reads the first object and then fails with TRAILING_CONTENT.
    if (!code && !atEnd(doc))
        code = simdjson::TRAILING_CONTENT;
    *failure = code;
    if (code)
        return std::nullopt;
    return tree;
}

bool readArrayOnce(const QByteArray &body, bool repair, const std::function<void(Value)> &onElement,
                   const std::function<void(std::size_t)> &onCount, simdjson::error_code *failure);

} // namespace

std::optional<Tree> parseDocument(const QByteArray &body, QString *error)
{
    simdjson::error_code code = simdjson::SUCCESS;
    std::optional<Tree> tree = parseDocumentOnce(body, false, &code);
    // Only UTF8_ERROR leads to the repaired attempt; any other code, or a failing repaired
    // attempt, sets the message and returns nothing.
    if (code == simdjson::UTF8_ERROR)
        tree = parseDocumentOnce(body, true, &code);
    if (code)
        setError(error, code);
    return tree;
}

bool readArray(const QByteArray &body, const std::function<void(Value)> &onElement, QString *error,
               const std::function<void(std::size_t)> &onCount)
{
    simdjson::error_code code = simdjson::SUCCESS;
    bool ok = readArrayOnce(body, false, onElement, onCount, &code);
    // Invalid UTF-8 is found by the first pass over the bytes, before any element is handed on.
    if (code == simdjson::UTF8_ERROR)
        ok = readArrayOnce(body, true, onElement, onCount, &code);
    if (code)
        setError(error, code);
    return ok;
}

namespace {

// The root must be an array. Each element is built into one Tree that is cleared and refilled per
// element, and onElement sees the root before the next element overwrites it.
bool readArrayOnce(const QByteArray &body, bool repair, const std::function<void(Value)> &onElement,
                   const std::function<void(std::size_t)> &onCount, simdjson::error_code *failure)
{
    PaddedInput input(body, repair);
    // Small bodies (batches of a large list among them) reuse this thread's parser and its buffers; a large
    // body gets a parser of its own, so its buffers are released with it.
    thread_local od::parser reused;
    std::optional<od::parser> own;
    if (input.m_view.length() > kReusedParserBytes)
        own.emplace();
    od::parser &parser = own ? *own : reused;
    od::document doc;
    od::array array;
    auto code = parser.iterate(input.m_view).get(doc);
    if (!code)
        code = doc.get_array().get(array);
    if (!code && onCount) {
        // A walk over the structural index only; the array is rewound afterwards.
        std::size_t count = 0;
        // A failed count is not reported; onCount is skipped and the element loop below meets any
        // real error.
        if (!array.count_elements().get(count))
            onCount(count);
    }
    if (!code) {
        Tree tree;
        for (auto element : array) {
            od::value value;
            if ((code = std::move(element).get(value)))
                break;
            // Clearing keeps the vector and string capacity for the next element; each element's
            // root is node 0.
            tree.clear();
            std::uint32_t index = 0;
            // Depth 1 because each element sits inside the top-level array, so kMaxDepth means the
            // same nesting as in parseDocument.
            if ((code = Builder(tree).add(value, {}, 1, &index)))
                break;
            onElement(tree.root());
        }
    }
    // For example "[1] 2" hands 1 to onElement and then fails with TRAILING_CONTENT, and the
    // result is still false.
    if (!code && !atEnd(doc))
        code = simdjson::TRAILING_CONTENT;
    *failure = code;
    return !code;
}

} // namespace

namespace {

// JavaScript-style shortest form: plain digits for decimal exponents -7 < e < 21, otherwise "d.ddde+X".
QString formatDouble(double value)
{
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // Zero keeps its sign, so negative zero prints as "-0.0".
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buffer[64];
    // Without a precision, scientific to_chars yields the shortest digits that read back to the
    // same double, e.g. 1234.5 as "1.2345e+03".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, std::size_t(result.ptr - buffer));
    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    // A '+' after 'e' is skipped because from_chars does not accept it; a '-' stays for from_chars
    // to read.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    const int k = int(digits.size());
    // n is where the decimal point sits relative to the first significant digit, k the number of
    // those digits.
    const int n = exponent + 1;
    std::string out = negative ? "-" : "";
    // Traces: 7.0 has k 1, n 1, giving "7.0"; 1234.5 has k 5, n 4, giving "1234.5"; 0.001 has n
    // -2, giving "0.001"; 1e21 has n 22, giving "1e+21"; 1.5e-7 has n -6, giving "1.5e-7".
    if (k <= n && n <= 21) {
        out += digits + std::string(std::size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Decimal exponent of the leading digit of a number token, for telling overflow from underflow.
long long leadingExponent(std::string_view token)
{
    const std::size_t ePos = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, ePos);
    long long exponent = 0;
    if (ePos != std::string_view::npos) {
        std::string_view e = token.substr(ePos + 1);
        const bool negative = !e.empty() && e.front() == '-';
        if (!e.empty() && (e.front() == '+' || e.front() == '-'))
            e.remove_prefix(1);
        for (char c : e) {
            // Clamped at one billion, so huge exponents can't overflow long long yet still compare
            // correctly with 0.
            exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
        }
        if (negative)
            exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t intEnd = point == std::string_view::npos ? mantissa.size() : point;
    long long position = 0;
    // The first non-zero digit's place relative to the point gives its power of ten:
    // "0.00123e-400" has intEnd 1 and the 1 at index 4, so position -3 and result -403; in
    // "-1e999" the sign shifts intEnd and i alike, giving 999.
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        const char c = mantissa[i];
        if (c >= '1' && c <= '9') {
            position = i < intEnd ? (long long)(intEnd - i) - 1 : -(long long)(i - intEnd);
            return exponent + position;
        }
    }
    // An all-zero mantissa reads as the lowest value, so numberText treats it as underflow and
    // yields zero.
    return std::numeric_limits<long long>::min(); // zero
}

} // namespace

QString numberText(std::string_view token)
{
    // Tokens without '.', 'e' or 'E' that fit a long long print exactly; larger integers such as
    // "12345678901234567890" go through double.
    const bool integer = token.find_first_of(".eE") == std::string_view::npos;
    if (integer) {
        long long value = 0;
        const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec == std::errc() && ptr == token.data() + token.size())
            return QString::number(value);
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // On out-of-range input from_chars leaves value unmodified, so infinity or zero is chosen from
    // the leading exponent and the token's sign is applied: "1e400" gives "Infinity", "-1e-400"
    // gives "-0.0".
    if (ec == std::errc::result_out_of_range) {
        const bool negative = !token.empty() && token.front() == '-';
        const bool overflow = leadingExponent(token) > 0;
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative)
            value = -value;
    } else if (ec != std::errc()) {
        // Any other parse failure returns the token text unchanged.
        return QString::fromUtf8(token.data(), qsizetype(token.size()));
    }
    return formatDouble(value);
}

} // namespace orvane::json
