#pragma once

// The floor the player is compared with: libmpv driven through its plain C API, no Qt anywhere on this
// path, one blocking event loop per open.

#include <string>
#include <utility>
#include <vector>

struct mpv_handle;

namespace orvane::bench::bare {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Config
{
    Settings options;    // before mpv_initialize
    Settings properties; // after it, one synchronous write each
    std::string userAgent;
};

class Client
{
  public:
    // Throws std::runtime_error when libmpv refuses the handle or a setting.
    explicit Client(const Config &config);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Replaces the current file with `url` and waits for its first frame. Milliseconds from the command
    // to the frame; negative when the file failed or the time ran out.
    double open(const std::string &url, double timeoutSeconds = 10.0);
    // Milliseconds from the last open's command to its START_FILE and FILE_LOADED events.
    double lastStartMs() const { return m_startMs; }
    double lastLoadedMs() const { return m_loadedMs; }
    // Drops queued events, so that the next open waits only for its own.
    void drain();

  private:
    mpv_handle *m_handle = nullptr;
    std::string m_userAgent;
    double m_startMs = -1;
    double m_loadedMs = -1;
};

// The player's own settings: the engine's fixed options, vo=null, ao=null, hwdec=no, then the configuration
// sequence it runs before its first open (no certificate file on this platform), with the same override.
Config playerConfig(const std::string &userAgent);

// A fresh handle: milliseconds from mpv_create to the first frame of `url`; negative on failure.
double coldFirstFrameMs(const Config &config, const std::string &url);

} // namespace orvane::bench::bare
