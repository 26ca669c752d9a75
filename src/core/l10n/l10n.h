#pragma once

#include "app_localizations.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QVariantList>
#include <qqmlintegration.h>

class QJSEngine;
class QQmlEngine;

namespace orvane {

// The texts as QML sees them (singleton `L10n` of Orvane.L10n). Every text follows the language on
// the frame it changes:
//   text: L10n.text.nav_live                    (preferred: each key is a notifying property)
//   text: L10n.tr("nav_live") + L10n.rebind     (rebind is "" and notifies with the language)
//   text: L10n.pinCooldown(secs) + L10n.rebind
// AppState owns the choice of language and calls setLanguage(); QML only reads.
class L10n : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool isRightToLeft READ isRightToLeft NOTIFY languageChanged)
    Q_PROPERTY(QString nativeName READ nativeName NOTIFY languageChanged)
    Q_PROPERTY(QString rebind READ rebind NOTIFY languageChanged)
    Q_PROPERTY(QObject *text READ textMap CONSTANT)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

  public:
    // No default argument: Qt 6.4 would construct a default-constructible singleton itself and never
    // call create(), leaving QML with a second instance that AppState does not drive.
    explicit L10n(QObject *parent);

    // The process-wide instance that QML's singleton and AppState share.
    static L10n *instance();
    static L10n *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The resolved language code: one of the six, "en" for anything else.
    QString language() const { return m_localizations.lang(); }
    // Accepts a language code or locale name ("ar", "de_DE"); emits languageChanged only on a change.
    void setLanguage(const QString &localeName);

    bool isRightToLeft() const { return m_localizations.isRightToLeft(); }
    QString nativeName() const;
    QString rebind() const { return {}; }
    QObject *textMap() { return &m_texts; }
    // Entries {code, nativeName, englishName, rightToLeft} in the order of supportedLanguages().
    QVariantList languages() const;

    const AppLocalizations &localizations() const { return m_localizations; }

    Q_INVOKABLE QString tr(const QString &key) const { return m_localizations.text(key); }
    Q_INVOKABLE QString pinCooldown(int seconds) const { return m_localizations.pinCooldown(seconds); }
    Q_INVOKABLE QString updateVersionSubtitle(const QString &version) const
    {
        return m_localizations.updateVersionSubtitle(version);
    }

  signals:
    void languageChanged();

  private:
    void fillTexts();

    AppLocalizations m_localizations;
    QQmlPropertyMap m_texts;
};

} // namespace orvane
