/*
 * Starts the QML application. It builds the process-wide state on the shared database and
 * preferences, keeps the interface language following the state's locale, and loads the main QML
 * file. Each root window is then handed to the parental lifecycle, and the state's initialisation
 * is started without waiting before the event loop runs.
 */
#include "app_database.h"
#include "app_state.h"
#include "core/l10n/l10n.h"
#include "detached_task.h"
#include "parental_lifecycle.h"
#include "preferences_service.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Orvane_AppPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_L10nPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane Player"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.2.1"));

    // One database, one preferences store and one state for the life of the process; never torn down.
    auto &database = orvane::AppDatabase::instance();
    auto *preferences = new orvane::PreferencesService();
    auto *state = new orvane::AppState(database, *preferences, &app);
    state->setRemoteUrl(orvane::AppState::remoteUrlFromArguments(QCoreApplication::arguments()));
    // Runs on every change of the state, not only a locale change, so the same language code can
    // be set many times over.
    QObject::connect(state, &orvane::AppState::changed, state,
                     [state] { orvane::L10n::instance()->setLanguage(state->localeCode()); });
    qmlRegisterSingletonInstance("Orvane.App", 1, 0, "AppState", state);

    auto *lifecycle = new orvane::ParentalLifecycle(*state, state);
    lifecycle->watchApplication();

    QQmlApplicationEngine engine;
    // Static QML modules live under qrc:/qt/qml, which Qt 6.4 does not search by default.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Queued, so the exit request is handled once app.exec() has started the loop; a load failure
    // happens before that, when a direct exit would be lost.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvane/App/Main.qml")));
    // For a root object that is not a window, qobject_cast gives null, and null is what
    // watchWindow receives.
    for (QObject *root : engine.rootObjects())
        lifecycle->watchWindow(qobject_cast<QWindow *>(root));

    orvane::detach(state->initialize());
    return app.exec();
}
