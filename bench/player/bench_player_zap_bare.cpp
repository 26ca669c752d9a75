/*
 * Drives libmpv through its plain C API as the baseline the player is measured against. The Client
 * constructor creates a handle, applies options before mpv_initialize and properties after it, and
 * frees the handle if any step fails. open sends one loadfile-replace command, then blocks in
 * mpv_wait_event until the new file's first frame, a failure or the timeout. Call drain before
 * open so that events left over from earlier files do not reach its loop. coldFirstFrameMs times a
 * whole fresh Client up to the first frame, using the settings from playerConfig.
 */
#include "bench_player_zap_bare.h"

#include <mpv/client.h>

#include <chrono>
#include <stdexcept>

namespace orvane::bench::bare {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void check(int rc, const std::string &what)
{
    // libmpv reports errors as negative codes; the thrown message joins the setting's name with
    // libmpv's error text.
    if (rc < 0)
        throw std::runtime_error(what + ": " + mpv_error_string(rc));
}

} // namespace

Client::Client(const Config &config) : m_userAgent(config.userAgent)
{
    m_handle = mpv_create();
    if (!m_handle)
        throw std::runtime_error("mpv_create failed");
    // A throwing constructor never runs the destructor, so the handle is destroyed here before the
    // exception is passed on.
    try {
        for (const auto &[name, value] : config.options)
            check(mpv_set_option_string(m_handle, name.c_str(), value.c_str()), "option " + name);
        check(mpv_initialize(m_handle), "mpv_initialize");
        // The player asks for warnings too (its error texts come from them).
        mpv_request_log_messages(m_handle, "warn");
        for (const auto &[name, value] : config.properties)
            check(mpv_set_property_string(m_handle, name.c_str(), value.c_str()), "property " + name);
    } catch (...) {
        mpv_terminate_destroy(m_handle);
        throw;
    }
}

Client::~Client()
{
    mpv_terminate_destroy(m_handle);
}

void Client::drain()
{
    // A zero timeout makes mpv_wait_event return at once; MPV_EVENT_NONE means the queue is empty.
    while (mpv_wait_event(m_handle, 0)->event_id != MPV_EVENT_NONE) {
    }
}

double Client::open(const std::string &url, double timeoutSeconds)
{
    // loadfile <url> replace with the per-file User-Agent, in the named form.
    mpv_node uaValue{};
    uaValue.format = MPV_FORMAT_STRING;
    uaValue.u.string = const_cast<char *>(m_userAgent.c_str());
    char uaKey[] = "user-agent";
    char *optionKeys[] = {uaKey};
    mpv_node_list optionList{1, &uaValue, optionKeys};

    // These are writable arrays because mpv_node holds char * rather than const char *.
    char nameKey[] = "name", urlKey[] = "url", flagsKey[] = "flags", optionsKey[] = "options";
    char loadfile[] = "loadfile", replace[] = "replace";
    mpv_node values[4]{};
    values[0].format = MPV_FORMAT_STRING;
    values[0].u.string = loadfile;
    values[1].format = MPV_FORMAT_STRING;
    values[1].u.string = const_cast<char *>(url.c_str());
    values[2].format = MPV_FORMAT_STRING;
    values[2].u.string = replace;
    values[3].format = MPV_FORMAT_NODE_MAP;
    values[3].u.list = &optionList;
    char *keys[] = {nameKey, urlKey, flagsKey, optionsKey};
    // The keys and values pair up by index, so their orders must match.
    mpv_node_list commandList{4, values, keys};
    mpv_node command{};
    command.format = MPV_FORMAT_NODE_MAP;
    command.u.list = &commandList;

    const auto start = Clock::now();
    if (mpv_command_node(m_handle, &command, nullptr) < 0)
        return -1;
    // The replaced file ends first; only events after our START_FILE count.
    bool started = false;
    m_startMs = m_loadedMs = -1;
    for (;;) {
        // The remaining time is recomputed on each pass: with a 10 s timeout and 3.2 s gone, the
        // next wait is at most 6.8 s.
        const double left = timeoutSeconds - msSince(start) / 1000.0;
        if (left <= 0)
            return -1;
        // On timeout this returns MPV_EVENT_NONE, which falls to default; the next pass then finds
        // no time left.
        const mpv_event *event = mpv_wait_event(m_handle, left);
        switch (event->event_id) {
        case MPV_EVENT_START_FILE:
            started = true;
            m_startMs = msSince(start);
            break;
        case MPV_EVENT_FILE_LOADED:
            if (started)
                m_loadedMs = msSince(start);
            break;
        // PLAYBACK_RESTART after our START_FILE is counted as the first frame.
        case MPV_EVENT_PLAYBACK_RESTART:
            if (started)
                return msSince(start);
            break;
        // An END_FILE before START_FILE belongs to the replaced file; one after it means the new
        // file failed.
        case MPV_EVENT_END_FILE:
            if (started)
                return -1;
            break;
        default:
            break;
        }
    }
}

double coldFirstFrameMs(const Config &config, const std::string &url)
{
    const auto start = Clock::now();
    Client client(config);
    // The measured time includes handle creation, every setting and initialisation, not just the
    // open.
    if (client.open(url) < 0)
        return -1;
    return msSince(start);
}

Config playerConfig(const std::string &userAgent)
{
    Config config;
    config.options = {{"ytdl", "no"},  {"load-scripts", "no"}, {"config", "no"}, {"terminal", "no"},
                      {"idle", "yes"}, {"vo", "null"},         {"ao", "null"},   {"hwdec", "no"}};
    config.properties = {{"tls-verify", "yes"},
                         {"network-timeout", "15"},
                         {"hwdec", "no"},
                         {"demuxer-lavf-o", "reconnect=1,reconnect_streamed=1,reconnect_delay_max=3"},
                         {"demuxer-lavf-probesize", "524288"},
                         {"demuxer-lavf-analyzeduration", "2"},
                         {"cache", "yes"},
                         {"demuxer-readahead-secs", "5"}};
    config.userAgent = userAgent;
    return config;
}

} // namespace orvane::bench::bare
