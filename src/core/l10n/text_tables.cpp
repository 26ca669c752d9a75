/*
 * Loads the four text tables of each supported language from JSON resources and answers lookups by
 * table, language code and key. Storage is one hash per table, mapping a language code to a
 * key-to-text hash. The key lists come from the X-macros in text_keys.h, so a key declared there
 * is listed even when no data file has a text for it. The shipped set is built once and then only
 * read.
 */
#include "text_tables.h"

#include "app_language.h"
#include "text_keys.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace orvane {

QString textTableName(TextTable table)
{
    switch (table) {
    case TextTable::App:
        return QStringLiteral("AppLocalizations");
    case TextTable::EpgParental:
        return QStringLiteral("EpgParentalStrings");
    case TextTable::Update:
        return QStringLiteral("UpdateStrings");
    case TextTable::Feature:
        return QStringLiteral("FeatureStrings");
    }
    return {};
}

const QStringList &textTableKeys(TextTable table)
{
// X and P entries both expand to the key string, so keys with hand-written placeholder accessors
// are listed too.
#define ORVANE_KEY_ENTRY(accessor, key) QStringLiteral(key),
    static const std::array<QStringList, 4> keys{
        QStringList{ORVANE_APP_TEXT_KEYS(ORVANE_KEY_ENTRY, ORVANE_KEY_ENTRY)},
        QStringList{ORVANE_EPG_PARENTAL_TEXT_KEYS(ORVANE_KEY_ENTRY, ORVANE_KEY_ENTRY)},
        QStringList{ORVANE_UPDATE_TEXT_KEYS(ORVANE_KEY_ENTRY, ORVANE_KEY_ENTRY)},
        QStringList{ORVANE_FEATURE_TEXT_KEYS(ORVANE_KEY_ENTRY, ORVANE_KEY_ENTRY)},
    };
#undef ORVANE_KEY_ENTRY
    // The enum value is the array index, which holds only while the enum order App, EpgParental,
    // Update, Feature matches the initializer order above.
    return keys[static_cast<size_t>(table)];
}

std::shared_ptr<const TextTables> TextTables::shipped()
{
    static const std::shared_ptr<const TextTables> tables = [] {
        auto loaded = std::make_shared<TextTables>();
        for (const AppLanguage &language : supportedLanguages()) {
            // For example, code "de" opens ":/orvane/l10n/de.json".
            QFile file(QStringLiteral(":/orvane/l10n/%1.json").arg(language.code));
            // A broken shipped file only costs its language: lookups fall back to English, then the key.
            if (file.open(QIODevice::ReadOnly))
                loaded->addLanguage(language.code, file.readAll());
        }
        return loaded;
    }();
    return tables;
}

bool TextTables::addLanguage(const QString &code, const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON whose top level is not an object, such as "[]", has no parse error and reports
    // "not a JSON object".
    if (!document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    for (TextTable table : kAllTextTables) {
        const QJsonObject texts = root.value(textTableName(table)).toObject();
        // A missing member or one that is not an object reads as empty, so no language entry is
        // created and hasLanguage stays false for that table.
        if (texts.isEmpty())
            continue;
        // operator[] creates the language entry on first use; adding the same code again merges,
        // with later texts replacing earlier ones key by key.
        QHash<QString, QString> &entry = m_tables[static_cast<size_t>(table)][code];
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            // Non-string values such as numbers or nested objects are dropped without an error.
            if (it.value().isString())
                entry.insert(it.key(), it.value().toString());
        }
    }
    return true;
}

const QString *TextTables::find(TextTable table, const QString &code, const QString &key) const
{
    const auto &languages = m_tables[static_cast<size_t>(table)];
    const auto language = languages.constFind(code);
    if (language == languages.cend())
        return nullptr;
    const auto text = language->constFind(key);
    // The pointer refers into the stored hash and stays valid only while that table is not
    // modified.
    return text == language->cend() ? nullptr : &*text;
}

bool TextTables::hasLanguage(TextTable table, const QString &code) const
{
    return m_tables[static_cast<size_t>(table)].contains(code);
}

QStringList TextTables::languages(TextTable table) const
{
    // QHash gives no defined key order.
    return m_tables[static_cast<size_t>(table)].keys();
}

} // namespace orvane
