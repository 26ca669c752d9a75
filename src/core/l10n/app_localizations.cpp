/*
 * Looks up interface text in shared text tables by table, language and key. The constructors keep
 * only the language code, supported or not; resolvedLanguage checks it against each table, lookup
 * and text then try that language, then English, and finally return the key itself. Without tables
 * every lookup returns its key.
 */
#include "app_localizations.h"

#include "app_language.h"

namespace orvane {

AppLocalizations::AppLocalizations(const QString &localeName, std::shared_ptr<const TextTables> tables)
    : m_code(languageCodeOf(localeName)), m_tables(std::move(tables))
{
}

AppLocalizations::AppLocalizations(const QLocale &locale, std::shared_ptr<const TextTables> tables)
    : m_code(languageCodeOf(locale)), m_tables(std::move(tables))
{
}

QList<QLocale> AppLocalizations::supportedLocales()
{
    return orvane::supportedLocales();
}

bool AppLocalizations::isSupported(const QLocale &locale)
{
    return isSupportedLanguage(locale);
}

bool AppLocalizations::isRightToLeft() const
{
    // An unsupported code gets the English entry, so it reads left to right.
    return languageFor(lang()).rightToLeft;
}

QString AppLocalizations::resolvedLanguage(TextTable table) const
{
    // A code the table lacks, "pt" for instance, resolves to "en".
    if (m_tables && !m_code.isEmpty() && m_tables->hasLanguage(table, m_code))
        return m_code;
    return kFallbackLanguage.toString();
}

QString AppLocalizations::lookup(TextTable table, const QString &key) const
{
    if (!m_tables)
        return key;
    if (const QString *text = m_tables->find(table, resolvedLanguage(table), key))
        return *text;
    if (const QString *text = m_tables->find(table, kFallbackLanguage.toString(), key))
        return *text;
    return key;
}

QString AppLocalizations::text(const QString &key) const
{
    if (!m_tables)
        return key;
    // The own language is tried in every table before English is tried in any, so a translation in
    // a later table beats an English text in an earlier one.
    for (TextTable table : kAllTextTables) {
        if (const QString *text = m_tables->find(table, resolvedLanguage(table), key))
            return *text;
    }
    for (TextTable table : kAllTextTables) {
        if (const QString *text = m_tables->find(table, kFallbackLanguage.toString(), key))
            return *text;
    }
    return key;
}

QString AppLocalizations::updateVersionSubtitle(const QString &version) const
{
    // Every "{v}" in the looked-up text is replaced by the version.
    return l(QStringLiteral("update_version")).replace(QLatin1String("{v}"), version);
}

QString AppLocalizations::pinCooldown(int seconds) const
{
    return p(QStringLiteral("pin_cooldown")).replace(QLatin1String("{s}"), QString::number(seconds));
}

} // namespace orvane
