// libmpv and the media libraries under it (over two hundred shared objects) cost more to load than the
// rest of the program: the module does not link them, and these entry points load libmpv on first use,
// or earlier in the background through preloadMediaEngine(). Only the functions the program calls are
// here; a missing libmpv makes mpv_create() fail like an engine that cannot start.
#include "media_init.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <mutex>
#include <thread>

namespace {

// Loads libmpv at most once per process and returns the handle, or null when neither name opens.
// call_once lets the background preload and a first API call meet: whichever comes second waits
// for the first to finish and then sees the same handle.
void *library()
{
    static void *handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // Tries the versioned name first, then the bare one; the first that opens wins.
        for (const char *name : {"libmpv.so.2", "libmpv.so"}) {
            // RTLD_NOW resolves every symbol while the library loads, so that cost lands here,
            // often on the preload thread. RTLD_LOCAL keeps libmpv's symbols from being used to
            // resolve libraries loaded later.
            handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle)
                break;
        }
    });
    return handle;
}

// Looks the name up in the loaded library and casts it to the type of the matching declaration;
// null when the library or the symbol is absent.
template <typename Function> Function resolve(const char *name)
{
    void *lib = library();
    return lib ? reinterpret_cast<Function>(::dlsym(lib, name)) : nullptr;
}

} // namespace

// Each wrapper gets its own function-local static, so dlsym runs once per entry point, on its
// first call, which also triggers the library load. decltype(&::name) takes the signature from
// mpv's header.
#define ORVANE_MPV_FUNCTION(name) static const auto fn = resolve<decltype(&::name)>(#name)

extern "C" {

mpv_handle *mpv_create(void)
{
    ORVANE_MPV_FUNCTION(mpv_create);
    // A missing libmpv gives null here, the same answer as an engine that cannot start.
    return fn ? fn() : nullptr;
}

const char *mpv_error_string(int error)
{
    ORVANE_MPV_FUNCTION(mpv_error_string);
    // Returns a fixed text rather than calling through a null pointer, so error reporting still
    // works without libmpv.
    return fn ? fn(error) : "libmpv is not available";
}

int mpv_initialize(mpv_handle *ctx)
{
    ORVANE_MPV_FUNCTION(mpv_initialize);
    return fn(ctx);
}

void mpv_terminate_destroy(mpv_handle *ctx)
{
    ORVANE_MPV_FUNCTION(mpv_terminate_destroy);
    fn(ctx);
}

int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data)
{
    ORVANE_MPV_FUNCTION(mpv_set_option_string);
    return fn(ctx, name, data);
}

int mpv_request_log_messages(mpv_handle *ctx, const char *min_level)
{
    ORVANE_MPV_FUNCTION(mpv_request_log_messages);
    return fn(ctx, min_level);
}

int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format)
{
    ORVANE_MPV_FUNCTION(mpv_observe_property);
    return fn(mpv, reply_userdata, name, format);
}

mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout)
{
    ORVANE_MPV_FUNCTION(mpv_wait_event);
    return fn(ctx, timeout);
}

void mpv_set_wakeup_callback(mpv_handle *ctx, void (*cb)(void *d), void *d)
{
    ORVANE_MPV_FUNCTION(mpv_set_wakeup_callback);
    fn(ctx, cb, d);
}

int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format,
                           void *data)
{
    ORVANE_MPV_FUNCTION(mpv_set_property_async);
    return fn(ctx, reply_userdata, name, format, data);
}

int mpv_command_async(mpv_handle *ctx, uint64_t reply_userdata, const char **args)
{
    ORVANE_MPV_FUNCTION(mpv_command_async);
    return fn(ctx, reply_userdata, args);
}

int mpv_command_node_async(mpv_handle *ctx, uint64_t reply_userdata, mpv_node *args)
{
    ORVANE_MPV_FUNCTION(mpv_command_node_async);
    return fn(ctx, reply_userdata, args);
}

int mpv_command_node(mpv_handle *ctx, mpv_node *args, mpv_node *result)
{
    ORVANE_MPV_FUNCTION(mpv_command_node);
    return fn(ctx, args, result);
}

void mpv_free_node_contents(mpv_node *node)
{
    ORVANE_MPV_FUNCTION(mpv_free_node_contents);
    fn(node);
}

int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params)
{
    ORVANE_MPV_FUNCTION(mpv_render_context_create);
    return fn(res, mpv, params);
}

void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback,
                                            void *callback_ctx)
{
    ORVANE_MPV_FUNCTION(mpv_render_context_set_update_callback);
    fn(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context *ctx)
{
    ORVANE_MPV_FUNCTION(mpv_render_context_update);
    return fn(ctx);
}

int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params)
{
    ORVANE_MPV_FUNCTION(mpv_render_context_render);
    return fn(ctx, params);
}

void mpv_render_context_free(mpv_render_context *ctx)
{
    ORVANE_MPV_FUNCTION(mpv_render_context_free);
    fn(ctx);
}

} // extern "C"

namespace orvane::media {

// Starts the load on a detached thread at most once; later calls do nothing. An entry point called
// before the load ends blocks inside call_once until it is done.
void preloadMediaEngine()
{
    static std::once_flag once;
    std::call_once(once, [] { std::thread([] { library(); }).detach(); });
}

} // namespace orvane::media
