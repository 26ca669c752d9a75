/*
 * Provides the QML-facing language singleton: one lazily created instance serves both QML and C++,
 * and every language change swaps in a fresh AppLocalizations built on the shipped tables and then
 * rewrites the text property map before emitting languageChanged. fillTexts walks every key of
 * every table, so the map holds an entry for each declared key.
 */
#include "l10n.h"

#include "app_language.h"

#include <QJSEngine>
#include <QVariantHash>
#include <QVariantMap>

namespace orvane {

L10n::L10n(QObject *parent) : QObject(parent)
{
    fillTexts();
}

L10n *L10n::instance()
{
    // Created on the first call with no parent, so no QObject parent can delete it.
    static L10n *shared = new L10n(nullptr);
    return shared;
}

L10n *L10n::create(QQmlEngine *, QJSEngine *)
{
    L10n *shared = instance();
    // The engine must not delete the object AppState also holds.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

void L10n::setLanguage(const QString &localeName)
{
    const QString code = resolveLanguage(localeName);
    // Two different names can resolve to the same code, for example "de_DE" while "de" is active;
    // the early return then skips rebuilding the map and emitting the signal.
    if (code == language())
        return;
    m_localizations = AppLocalizations(code);
    fillTexts();
    emit languageChanged();
}

QString L10n::nativeName() const
{
    return languageFor(language()).nativeName;
}

QVariantList L10n::languages() const
{
    QVariantList list;
    for (const AppLanguage &language : supportedLanguages()) {
        list.append(QVariantMap{{QStringLiteral("code"), language.code},
                                {QStringLiteral("nativeName"), language.nativeName},
                                {QStringLiteral("englishName"), language.englishName},
                                {QStringLiteral("rightToLeft"), language.rightToLeft}});
    }
    return list;
}

void L10n::fillTexts()
{
    QVariantHash texts;
    for (TextTable table : kAllTextTables) {
        for (const QString &key : textTableKeys(table))
            texts.insert(key, m_localizations.lookup(table, key));
    }
    // Each key in the hash already exists after the first fill, so the map's values are updated in
    // place and bindings on L10n.text.key follow the new language.
    m_texts.insert(texts);
}

} // namespace orvane
