#pragma once

#include <QString>

namespace orvane {

// The per-user data folder named after organisation and product; created on first use.
QString appDataDir();

} // namespace orvane
