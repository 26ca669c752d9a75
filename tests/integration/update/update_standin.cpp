// Stands in for the player in the end-to-end update test: appends the version found beside it and its
// arguments to the file named by ORVANE_STANDIN_MARKER, then ends.
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *marker = std::getenv("ORVANE_STANDIN_MARKER");
    if (!marker)
        return 1;
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string folder = length > 0 ? std::string(self, size_t(length)) : std::string(".");
    folder = folder.substr(0, folder.rfind('/'));
    std::ifstream versionFile(folder + "/version.txt");
    std::string version;
    std::getline(versionFile, version);
    std::ofstream out(marker, std::ios::app);
    out << "version=" << version << " args=";
    for (int i = 1; i < argc; ++i)
        out << (i > 1 ? " " : "") << argv[i];
    out << '\n';
    return out ? 0 : 1;
}
