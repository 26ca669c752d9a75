// Starts the player's window on a temporary profile with the loopback panel, walks every screen by keys and
// saves one picture per screen and state into the folder given (scripts/screenshots runs it under Xvfb).
#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "feature_plugins.h"
#include "poster_network.h"
#include "preferences_service.h"
#include "screen_tour.h"
#include "secret_sealer.h"
#include "test_panel.h"
#include "tour_steps.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace orvane;

int main(int argc, char **argv)
{
    // Qt reads these names when it chooses paths and settings for the running application, so they
    // are set before any service is built.
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane Player"));
    QGuiApplication::setApplicationVersion(orvane::AppState::appVersion());

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption outOption(u"out"_qs, u"Folder for the pictures."_qs, u"dir"_qs);
    const QCommandLineOption langOption(u"lang"_qs, u"Interface language (en, ar, ...)."_qs, u"code"_qs,
                                        u"en"_qs);
    parser.addOptions({outOption, langOption});
    // process() prints help or a parse error and ends the program itself, so code past this line
    // sees only valid options.
    parser.process(app);
    // Exit code 2 marks a usage or setup problem; 1 is kept for a window that fails and for tour
    // failures.
    if (!parser.isSet(outOption)) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }
    QDir out(parser.value(outOption));
    // mkpath(".") creates the folder with any missing parents and also succeeds when it already
    // exists.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 2;
    }

    // The temporary folder is removed when main returns, so every run starts with an empty
    // database, preferences file, key and poster cache.
    QTemporaryDir profile;
    testing::TestPanel panel;
    // The panel is started and given its content before the app state exists, so sources added
    // later point at a server that already answers.
    panel.start();
    tour::Context context{panel, profile.path(), parser.value(langOption)};
    tour::preparePanel(context);

    AppDatabase database(profile.filePath(QStringLiteral("orvane_player.db")),
                         std::make_shared<SecretSealer>(profile.filePath(QStringLiteral("key"))));
    PreferencesService preferences(profile.filePath(QStringLiteral("prefs.ini")));
    AppState state(database, preferences);
    // The chosen language is set as the system locale, so the interface comes up in it without
    // going through settings; steps reach the state through context.
    state.setSystemLocale(QLocale(context.language));
    context.state = &state;
    exposeToQml(&state);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    installPosterNetwork(&engine, {profile.filePath(QStringLiteral("posters"))});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvane/App/Main.qml")));
    // rootObjects() is empty when Main.qml fails to load, and the first root must be a window for
    // the cast to succeed.
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "the window could not be created\n");
        return 1;
    }
    // 1280x800 is also the size every step returns to after its narrow pictures.
    window->resize(1280, 800);
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    tour::Tour tour(window, out);
    int status = 0;
    // The tour starts from a zero timer so it runs inside the event loop, where the QTest waits
    // can process events; any recorded failure turns the exit code into 1.
    QTimer::singleShot(0, &app, [&] {
        tour::run(tour, context);
        status = tour.failures() == 0 ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
