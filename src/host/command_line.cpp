#include "host_platform.h"

namespace orvane::host {

// The arguments arrive in the locale's encoding, which is UTF-8 on every system we support.
std::vector<std::string> commandLineArguments(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

} // namespace orvane::host
