#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

namespace orvane {

// One supported interface language.
struct AppLanguage
{
    QString code;        // ISO 639-1, lower case
    QString nativeName;  // shown in language pickers
    QString englishName; // second line in the settings picker
    bool rightToLeft = false;
};

// The six interface languages in the order every language list shows them; English first.
const QList<AppLanguage> &supportedLanguages();

// The six locales (language code only) in the order of supportedLanguages().
QList<QLocale> supportedLocales();

inline constexpr QStringView kFallbackLanguage = u"en";

// The language part of a locale name ("de_DE", "pt-BR", "AR" -> "de", "pt", "ar"); region and script ignored.
QString languageCodeOf(QStringView localeName);
QString languageCodeOf(const QLocale &locale);

// True when the language code of the locale name is one of the six.
bool isSupportedLanguage(QStringView localeName);
bool isSupportedLanguage(const QLocale &locale);

// The supported language code for a locale name, "en" when its language is not supported.
QString resolveLanguage(QStringView localeName);

// The entry for a locale name; the English entry when its language is not supported.
const AppLanguage &languageFor(QStringView localeName);

} // namespace orvane
