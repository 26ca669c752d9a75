#include "feature_plugins.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
  public slots:
    // Static QML modules live under qrc:/qt/qml, which Qt 6.4 does not search by default.
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(orvane_qml, Setup)
#include "tst_qml.moc"
