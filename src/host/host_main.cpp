// The player's executable: owns the process (application object, quit signals, exit status) and the main
// window, loads the application module from data/app.so next to it and hands it the window and the
// command-line arguments. No application logic lives here.
#include "app_module_entry.h"
#include "host_platform.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QQuickView>
#include <QScreen>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#ifdef Q_OS_WIN
#include "title_bar_watch.h"
#endif

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

constexpr char kTitle[] = "Orvane Player";
// Logical pixels; Qt multiplies them by the screen's device-pixel ratio (150 % → (15, 15), 1920 × 1080).
const QRect kInitialGeometry(10, 10, 1280, 720);
constexpr char kNoView[] = "Failed to create view controller.";
// How long quit waits for jobs on the shared pool after the module's quit handler ran.
constexpr int kPoolGraceMs = 200;

#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT (session end, Ctrl+C) quit like closing the window, through the same clean path.
// Installed first thing: a signal that comes while the application starts up waits in the pipe until the
// event loop runs, instead of killing the process.
void catchQuitSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void quitOnSignals(QCoreApplication &app)
{
    if (g_signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
}
#endif

// The module's entry point, or null after saying why on standard error. The library stays loaded until
// the process ends.
OrvaneAppMain loadModule()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.so");
    auto *module = new QLibrary(path);
    if (!module->load()) {
        std::fprintf(stderr, "Cannot load the application module %s: %s\n", qPrintable(path),
                     qPrintable(module->errorString()));
        return nullptr;
    }
    auto entry = reinterpret_cast<OrvaneAppMain>(module->resolve(kOrvaneAppMainSymbol));
    if (!entry)
        std::fprintf(stderr, "The application module %s has no entry point %s\n", qPrintable(path),
                     kOrvaneAppMainSymbol);
    return entry;
}

// The screen nearest to a point of the virtual desktop.
QScreen *screenNearest(const QPoint &point)
{
    QScreen *nearest = QGuiApplication::primaryScreen();
    qint64 best = std::numeric_limits<qint64>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const qint64 dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
        const qint64 dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

int run(QGuiApplication &app, OrvaneAppMain entry, const std::vector<std::string> &arguments)
{
    QQuickView window;
    window.setTitle(QString::fromUtf8(kTitle));
    if (QScreen *screen = screenNearest(kInitialGeometry.topLeft()))
        window.setScreen(screen);
    window.setGeometry(kInitialGeometry);
    QObject::connect(&window, &QQuickWindow::sceneGraphError, &app,
                     [](QQuickWindow::SceneGraphError, const QString &message) {
                         std::fprintf(stderr, "%s\n%s\n", kNoView, qPrintable(message));
                         std::fflush(nullptr);
                         std::_Exit(1);
                     });
#ifdef Q_OS_WIN
    orvane::host::TitleBarWatch titleBar(&window);
#endif

    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    const OrvaneHostContext context{&window, int(argv.size()), argv.data()};
    const int started = entry(&context);
    if (started == kOrvaneAppNoView) {
        std::fprintf(stderr, "%s\n", kNoView);
        return 1;
    }
    if (started != kOrvaneAppStarted)
        return started;
    // Shown once the application's scene is in place, so its first frame is the application's and the
    // window never shows up empty. Qt draws only into a window on screen: the frame follows the show.
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    orvane::host::attachConsole();
    const orvane::host::ComApartment apartment;
#endif
#ifdef Q_OS_UNIX
    catchQuitSignals();
#endif
    // Taken before the application object removes the options it understands itself.
    const std::vector<std::string> arguments = orvane::host::commandLineArguments(argc, argv);
    QGuiApplication app(argc, argv);
#ifdef Q_OS_UNIX
    quitOnSignals(app);
#endif
    const OrvaneAppMain entry = loadModule();
    if (!entry)
        return 1;
    const int status = run(app, entry, arguments);
    // A job still running on the shared pool (a large playlist parse has no stop point) would hold the
    // application object's destructor until it ends, and nothing waits for its result any more. End
    // without it.
    if (!QThreadPool::globalInstance()->waitForDone(kPoolGraceMs)) {
        qWarning("Quit: background work still running is abandoned");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
