#pragma once

// The static QML modules of the application, imported once by every executable that loads its QML.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Orvane_AppPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_StatePlugin)
Q_IMPORT_QML_PLUGIN(Orvane_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Orvane_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SourcesPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_ParentalPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_BrowsePlugin)
Q_IMPORT_QML_PLUGIN(Orvane_LivePlugin)
Q_IMPORT_QML_PLUGIN(Orvane_DetailsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_EpgPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_UpdatePlugin)
