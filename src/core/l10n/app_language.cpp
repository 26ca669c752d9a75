/*
 * The table of supported interface languages, and helpers that reduce a locale name to a language
 * code and match it against that table. Matching compares only the lower-case language part;
 * anything unmatched falls back to the table's first entry, English.
 */
#include "app_language.h"

namespace orvane {

const QList<AppLanguage> &supportedLanguages()
{
    // Built once on first call and returned by reference, so callers share one list.
    static const QList<AppLanguage> languages{
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"), false},
        {QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("Turkish"), false},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("German"), false},
        {QStringLiteral("es"), QStringLiteral("Español"), QStringLiteral("Spanish"), false},
        {QStringLiteral("fr"), QStringLiteral("Français"), QStringLiteral("French"), false},
        {QStringLiteral("ar"), QStringLiteral("العربية"), QStringLiteral("Arabic"), true},
    };
    return languages;
}

QList<QLocale> supportedLocales()
{
    QList<QLocale> locales;
    for (const AppLanguage &language : supportedLanguages())
        locales.append(QLocale(language.code));
    return locales;
}

QString languageCodeOf(QStringView localeName)
{
    qsizetype end = 0;
    // The name is cut at the first '_', '-', '.' or '@': "de_DE.UTF-8" gives "de", "sr@latin"
    // gives "sr"; a name without one is taken whole.
    while (end < localeName.size() && localeName[end] != u'_' && localeName[end] != u'-' &&
           localeName[end] != u'.' && localeName[end] != u'@')
        ++end;
    return localeName.first(end).trimmed().toString().toLower();
}

QString languageCodeOf(const QLocale &locale)
{
    // QLocale::C names itself "C", which is no language of ours.
    if (locale.language() == QLocale::C)
        return {};
    // The two-letter code goes through the string overload so it is lower-cased like any other
    // name.
    return languageCodeOf(QLocale::languageToCode(locale.language()));
}

bool isSupportedLanguage(QStringView localeName)
{
    const QString code = languageCodeOf(localeName);
    for (const AppLanguage &language : supportedLanguages()) {
        if (language.code == code)
            return true;
    }
    return false;
}

bool isSupportedLanguage(const QLocale &locale)
{
    // The C locale yields an empty code, which matches no entry.
    return isSupportedLanguage(languageCodeOf(locale));
}

const AppLanguage &languageFor(QStringView localeName)
{
    const QString code = languageCodeOf(localeName);
    for (const AppLanguage &language : supportedLanguages()) {
        if (language.code == code)
            return language;
    }
    return supportedLanguages().first();
}

QString resolveLanguage(QStringView localeName)
{
    return languageFor(localeName).code;
}

} // namespace orvane
