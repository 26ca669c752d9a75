#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// JSON reading for panel answers. Unlike QJsonDocument it keeps members in document order, keeps each
// number's text (12 and 12.0 differ), accepts numbers outside the double range, and fails cleanly on
// nesting deeper than kMaxDepth. List answers are read one element at a time.
namespace orvane::json {

enum class Type : std::uint8_t { Missing, Null, Bool, Number, String, Array, Object };

inline constexpr int kMaxDepth = 128;

class Tree;

// A read-only view of one value of a Tree; a default value is Missing.
class Value
{
  public:
    Value() = default;
    Value(const Tree *tree, std::uint32_t index) : m_tree(tree), m_index(index) {}

    Type type() const;
    bool isMissing() const { return type() == Type::Missing; }
    bool isObject() const { return type() == Type::Object; }
    bool isArray() const { return type() == Type::Array; }

    // String contents (unescaped UTF-8) or the number's token; empty otherwise.
    std::string_view text() const;
    bool boolean() const;
    // Objects: the last member with that name (as a JSON parser keeping the last duplicate would).
    Value operator[](std::string_view key) const;

    // Several members at once in one pass: out[i] is the last member named keys[i], or missing.
    template <std::size_t N> void members(const std::string_view (&keys)[N], Value (&out)[N]) const
    {
        membersInto(keys, N, out);
    }

    // Children of arrays and objects in document order.
    Value firstChild() const;
    Value nextSibling() const;
    std::string_view key() const; // member name, for children of objects
    std::uint32_t size() const;

  private:
    void membersInto(const std::string_view *keys, std::size_t count, Value *out) const;

    const Tree *m_tree = nullptr;
    std::uint32_t m_index = 0;
};

class Tree
{
  public:
    struct Node
    {
        Type type = Type::Null;
        bool boolean = false;
        std::uint32_t keyOffset = 0, keyLength = 0;
        std::uint32_t textOffset = 0, textLength = 0;
        std::uint32_t firstChild = 0, nextSibling = 0, childCount = 0; // 0: none (the root is never a child)
    };

    Value root() const { return m_nodes.empty() ? Value() : Value(this, 0); }
    void clear()
    {
        m_nodes.clear();
        m_text.clear();
    }

    std::vector<Node> m_nodes;
    std::string m_text;
};

// Reads a whole document. On failure returns nothing and sets *error to the parser's message.
std::optional<Tree> parseDocument(const QByteArray &body, QString *error = nullptr);

// Reads a body that must be exactly one JSON array, handing each element to onElement as soon as it is read
// (the value is valid only during the call). Returns false, with *error set, for anything else: not JSON,
// another kind of value, truncated, trailing bytes. Elements already handed on stay handed on.
// onCount, when given, learns the number of elements first (for reserving).
bool readArray(const QByteArray &body, const std::function<void(Value)> &onElement, QString *error = nullptr,
               const std::function<void(std::size_t)> &onCount = {});

// The text form of a number token: integers as written, real numbers in the shortest form that reads back,
// always with a decimal point ("7.0"), "Infinity" past the double range.
QString numberText(std::string_view token);

} // namespace orvane::json
