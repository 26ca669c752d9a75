#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace orvane {

// The four keyed text tables; each data file holds one language with one member per table.
enum class TextTable { App, EpgParental, Update, Feature };

inline constexpr std::array<TextTable, 4> kAllTextTables{TextTable::App, TextTable::EpgParental,
                                                         TextTable::Update, TextTable::Feature};

// The member name of a table in the data files ("AppLocalizations", "EpgParentalStrings", ...).
QString textTableName(TextTable table);

// Every key of a table, in the order of the English data file.
const QStringList &textTableKeys(TextTable table);

// Immutable texts of all languages. The shipped tables are compiled in as resources and loaded once.
class TextTables
{
  public:
    // The shipped tables, shared by every AppLocalizations.
    static std::shared_ptr<const TextTables> shipped();

    // Adds the tables of one language from a data file; false (with a reason) when it is not one.
    bool addLanguage(const QString &code, const QByteArray &json, QString *error = nullptr);

    // The text of key in one language of one table, or nullptr when that entry has none.
    const QString *find(TextTable table, const QString &code, const QString &key) const;
    bool hasLanguage(TextTable table, const QString &code) const;
    QStringList languages(TextTable table) const;

  private:
    std::array<QHash<QString, QHash<QString, QString>>, 4> m_tables;
};

} // namespace orvane
