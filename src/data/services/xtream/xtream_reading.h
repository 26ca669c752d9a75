#pragma once

#include "json_reader.h"

#include <QString>

#include <optional>

// The rules for reading members of panel answers; shared by the catalogue, the details and the login check.
namespace orvane::xtream {

using OptText = std::optional<QString>;

// Nothing for missing or null; strings as they are; numbers per json::numberText; "true"/"false";
// arrays and objects printed as [a, b] and {key: value}.
OptText textForm(json::Value value);
// The text form, trimmed.
OptText textOf(json::Value value);
// The trimmed text form; nothing when empty, "null" or "N/A".
OptText cleanStr(json::Value value);
// cleanStr, kept only when it starts with "http://" or "https://".
OptText cleanUrl(json::Value value);
OptText cleanUrlText(const OptText &text);
// A positive finite decimal number with exactly one digit after the point, rounded half away from zero on
// the exact binary value; nothing otherwise.
OptText cleanRating(json::Value value);
OptText ratingText(const QString &text);
// An array's first element or a string, through cleanUrl.
OptText extractBackdrop(json::Value value);
// The text read as a decimal integer (surrounding white space allowed); nothing otherwise ("12.0" included).
std::optional<qint64> integerText(QStringView text);
std::optional<qint64> integerOf(json::Value value);

} // namespace orvane::xtream
