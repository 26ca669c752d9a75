/*
 * Turns JSON values from panel answers into trimmed, cleaned texts, URLs, ratings and integers.
 * textForm is the base that the JSON readers build on: textOf trims it, cleanStr drops empty and
 * placeholder texts, and cleanUrl, cleanRating and extractBackdrop filter cleanStr further. Arrays
 * and objects are printed by a recursive helper that reuses textForm for scalars. Ratings are
 * checked against a strict decimal grammar, parsed and reprinted with one decimal. Nothing here
 * holds state between calls.
 */
#include "xtream_reading.h"

#include <charconv>
#include <cmath>
#include <string>

namespace orvane::xtream {

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Prints arrays as [a, b] and objects as {key: value}, recursing into children; keys and strings
// are written without quotes, so ["a", 1] becomes [a, 1]. Scalars come from textForm, which always
// has a value for the types that reach the default branch.
void appendPrinted(QString &out, json::Value value)
{
    switch (value.type()) {
    case json::Type::Array:
    case json::Type::Object: {
        const bool object = value.isObject();
        out += object ? u'{' : u'[';
        bool first = true;
        // Children are walked by sibling links until a missing value marks the end, so an empty
        // container prints as [] or {}.
        for (json::Value child = value.firstChild(); !child.isMissing(); child = child.nextSibling()) {
            if (!first)
                out += u", ";
            first = false;
            if (object) {
                out += fromUtf8(child.key());
                out += u": ";
            }
            appendPrinted(out, child);
        }
        out += object ? u'}' : u']';
        break;
    }
    // A missing child and a JSON null both print as null here, unlike textForm, which gives
    // nothing for them.
    case json::Type::Missing:
    case json::Type::Null:
        out += u"null";
        break;
    default:
        out += *textForm(value);
    }
}

// Accepts an optional sign, digits with at most one point, and an optional exponent with at least
// one digit, and the whole text must match: "+1.5e3", ".5" and "5." pass, while "", ".", "e5",
// "1e" and "1.5x" fail.
bool isDecimalNumber(std::string_view s)
{
    std::size_t i = 0, mantissaDigits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        ++mantissaDigits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            ++mantissaDigits;
    // At least one digit must appear before or after the point.
    if (mantissaDigits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == start)
            return false;
    }
    return i == s.size();
}

// Adds one unit in the last place of a positive decimal text ("9.9" -> "10.0").
void incrementLastDigit(std::string &digits)
{
    // Walks from the last character, turning 9s into 0s and carrying left past the point until a
    // non-9 digit takes the carry; a carry out of the front adds a leading 1.
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '.')
            continue;
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

OptText textForm(json::Value value)
{
    switch (value.type()) {
    case json::Type::Missing:
    case json::Type::Null:
        return std::nullopt;
    case json::Type::String:
        return fromUtf8(value.text());
    case json::Type::Number:
        return json::numberText(value.text());
    case json::Type::Bool:
        return value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case json::Type::Array:
    case json::Type::Object: {
        QString out;
        appendPrinted(out, value);
        return out;
    }
    }
    return std::nullopt;
}

OptText textOf(json::Value value)
{
    OptText text = textForm(value);
    if (text)
        *text = text->trimmed();
    return text;
}

OptText cleanStr(json::Value value)
{
    OptText text = textOf(value);
    // The literal texts "null" and "N/A" count as no value, and so does a text that is all spaces
    // once trimmed.
    if (!text || text->isEmpty() || *text == u"null" || *text == u"N/A")
        return std::nullopt;
    return text;
}

OptText cleanUrlText(const OptText &text)
{
    if (text && (text->startsWith(u"http://") || text->startsWith(u"https://")))
        return text;
    return std::nullopt;
}

OptText cleanUrl(json::Value value)
{
    return cleanUrlText(cleanStr(value));
}

OptText ratingText(const QString &text)
{
    if (text == u"0" || text == u"0.0")
        return std::nullopt;
    // Characters outside Latin-1 cannot form a valid number, so the grammar check below rejects
    // them.
    const QByteArray latin = text.toLatin1();
    std::string_view token(latin.constData(), std::size_t(latin.size()));
    if (!isDecimalNumber(token))
        return std::nullopt;
    // from_chars takes no leading plus sign, so the sign is removed after the grammar check has
    // passed.
    if (token.front() == '+')
        token.remove_prefix(1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be consumed; zero, negative, infinite and out-of-range values give
    // nothing.
    if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;

    char buffer[400];
    // A tie at the second decimal happens exactly when 4 * value is an odd integer (x.25, x.75).
    const double quarter = value * 4;
    // Example: 7.25 gives quarter 29, odd, so it is a tie; 8.5 gives 34, even, and 9.9 gives 39.6,
    // not whole, so neither of them is.
    const bool tie =
        quarter < 9007199254740992.0 && quarter == std::floor(quarter) && std::fmod(quarter, 2.0) == 1.0;
    // A tie is printed with two decimals, then the last digit is dropped and one unit added: 7.25
    // prints "7.25", becomes "7.2", then "7.3". Other values print with one decimal, rounded from
    // the exact binary value.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, tie ? 2 : 1);
    std::string digits(buffer, result.ptr);
    if (tie) {
        digits.pop_back();
        incrementLastDigit(digits);
    }
    return QString::fromLatin1(digits.data(), qsizetype(digits.size()));
}

OptText cleanRating(json::Value value)
{
    const OptText text = cleanStr(value);
    return text ? ratingText(*text) : std::nullopt;
}

OptText extractBackdrop(json::Value value)
{
    // Only an array's first element is tried, so an empty array gives nothing.
    if (value.isArray())
        return cleanUrl(value.firstChild());
    if (value.type() == json::Type::String)
        return cleanUrl(value);
    return std::nullopt;
}

std::optional<qint64> integerText(QStringView text)
{
    // A single leading plus is stripped after trimming. After that, only a minus or a digit may
    // start the text and only digits may follow, so "12.0", "1e3" and "" give nothing.
    text = text.trimmed();
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty() || !((text.front() >= u'0' && text.front() <= u'9') || text.front() == u'-'))
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // toLongLong rejects a lone "-" and values outside the qint64 range, and both give nothing.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> integerOf(json::Value value)
{
    // Goes through textForm, so a string such as "42" reads as 42, while booleans print as true or
    // false and fail the digit check.
    const OptText text = textForm(value);
    return text ? integerText(*text) : std::nullopt;
}

} // namespace orvane::xtream
