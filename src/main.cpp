#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Orvane_AppPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_WidgetsPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane Player"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.2.1"));

    QQmlApplicationEngine engine;
    // Static QML modules live under qrc:/qt/qml, which Qt 6.4 does not search by default.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvane/App/Main.qml")));
    return app.exec();
}
