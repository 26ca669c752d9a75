#pragma once

// The Windows data protection API for the current user, without Qt (the sealer wraps it).

#include <optional>
#include <string>

namespace orvane::dpapi {

// The sealed bytes, or nothing with the system's error code in `error`.
std::optional<std::string> seal(const std::string &clear, unsigned long *error);

// The clear bytes; nothing when `sealed` is empty, damaged or sealed by another user. The caller wipes the
// result when done (wipe()).
std::optional<std::string> unseal(const std::string &sealed);

// Overwrites the bytes in a way the compiler keeps.
void wipe(std::string &bytes);

} // namespace orvane::dpapi
