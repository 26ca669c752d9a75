#pragma once

#include "text_keys.h"
#include "text_tables.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <memory>

namespace orvane {

// The texts of one interface language: a cheap value holding a language code and the shared tables.
// Lookup order: the language's own text, then English, then the key itself; never fails.
class AppLocalizations
{
  public:
    // Only the language part of the locale name counts ("de_DE" is "de"); unsupported languages read English.
    explicit AppLocalizations(const QString &localeName = QStringLiteral("en"),
                              std::shared_ptr<const TextTables> tables = TextTables::shipped());
    explicit AppLocalizations(const QLocale &locale,
                              std::shared_ptr<const TextTables> tables = TextTables::shipped());

    // The six locales in the order of supportedLanguages().
    static QList<QLocale> supportedLocales();
    static bool isSupported(const QLocale &locale);

    // The language code the texts of the main table come from ("en" when the locale is not supported).
    QString lang() const { return resolvedLanguage(TextTable::App); }
    bool isRightToLeft() const;

    QString t(const QString &key) const { return lookup(TextTable::App, key); }
    QString p(const QString &key) const { return lookup(TextTable::EpgParental, key); }
    QString l(const QString &key) const { return lookup(TextTable::Update, key); }
    QString f(const QString &key) const { return lookup(TextTable::Feature, key); }
    QString lookup(TextTable table, const QString &key) const;
    // Looks the key up in every table; keys are unique across the four tables.
    QString text(const QString &key) const;

    // update_version with every "{v}" replaced by the version.
    QString updateVersionSubtitle(const QString &version) const;
    // pin_cooldown with every "{s}" replaced by the seconds in decimal.
    QString pinCooldown(int seconds) const;

// clang-format off
#define ORVANE_APP_ACCESSOR(accessor, key) QString accessor() const { return t(QStringLiteral(key)); }
#define ORVANE_EPG_PARENTAL_ACCESSOR(accessor, key) QString accessor() const { return p(QStringLiteral(key)); }
#define ORVANE_UPDATE_ACCESSOR(accessor, key) QString accessor() const { return l(QStringLiteral(key)); }
#define ORVANE_FEATURE_ACCESSOR(accessor, key) QString accessor() const { return f(QStringLiteral(key)); }
#define ORVANE_HAND_WRITTEN_ACCESSOR(accessor, key)
    ORVANE_APP_TEXT_KEYS(ORVANE_APP_ACCESSOR, ORVANE_HAND_WRITTEN_ACCESSOR)
    ORVANE_EPG_PARENTAL_TEXT_KEYS(ORVANE_EPG_PARENTAL_ACCESSOR, ORVANE_HAND_WRITTEN_ACCESSOR)
    ORVANE_UPDATE_TEXT_KEYS(ORVANE_UPDATE_ACCESSOR, ORVANE_HAND_WRITTEN_ACCESSOR)
    ORVANE_FEATURE_TEXT_KEYS(ORVANE_FEATURE_ACCESSOR, ORVANE_HAND_WRITTEN_ACCESSOR)
#undef ORVANE_APP_ACCESSOR
#undef ORVANE_EPG_PARENTAL_ACCESSOR
#undef ORVANE_UPDATE_ACCESSOR
#undef ORVANE_FEATURE_ACCESSOR
#undef ORVANE_HAND_WRITTEN_ACCESSOR
    // clang-format on

  private:
    QString resolvedLanguage(TextTable table) const;

    QString m_code;
    std::shared_ptr<const TextTables> m_tables;
};

} // namespace orvane
