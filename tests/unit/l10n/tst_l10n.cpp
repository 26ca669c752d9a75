/*
 * Tests the app's language support: the supported language list and its locales, mapping locale
 * names to a language code, the text tables' keys, the JSON data files and their compiled-in copy,
 * exact translations, fallback to English, and the L10n QML object. The data files are read from
 * the source tree under ORVANE_SOURCE_DIR and compared with TextTables::shipped(), so both must
 * change together. Fallback tests build small TextTables of their own instead of the shipped ones.
 * The QML bindings test changes the L10n singleton's language and sets it back to English at its
 * end.
 */
#include "app_language.h"
#include "app_localizations.h"
#include "l10n.h"
#include "text_tables.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Links the Orvane L10n QML plugin into the test binary so the "import Orvane.L10n" in
// qmlBindingsFollowLanguage resolves.
Q_IMPORT_QML_PLUGIN(Orvane_L10nPlugin)

using namespace orvane;

namespace {

// Codes in supportedLanguages() order; exactTexts matches its text columns to this order by index.
QStringList codes()
{
    QStringList list;
    for (const AppLanguage &language : supportedLanguages())
        list << language.code;
    return list;
}

// Any file that cannot be opened or parsed yields an empty object, which dataFileComplete reports
// as missing.
QJsonObject readDataFile(const QString &code)
{
    QFile file(qEnvironmentVariable("ORVANE_SOURCE_DIR") +
               QStringLiteral("/src/core/l10n/translations/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The "{name}" tokens of a text, in order.
QStringList placeholders(const QString &text)
{
    QStringList tokens;
    qsizetype from = 0;
    while (true) {
        // Scanning ends at the first '{' without a later '}'; e.g. "Wait {s} s, {s} s" yields two
        // "{s}", so count and order matter as well as names.
        const qsizetype open = text.indexOf(u'{', from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'}', open);
        if (close < 0)
            return tokens;
        tokens << text.mid(open, close - open + 1);
        from = close + 1;
    }
}

// English has all three tables; German lacks the parental table and the only_en key, so lookups
// show fallback both per table and per key.
std::shared_ptr<const TextTables> fixtureTables()
{
    auto tables = std::make_shared<TextTables>();
    tables->addLanguage(QStringLiteral("en"), R"({
        "AppLocalizations": {"cancel": "Cancel", "only_en": "English only"},
        "EpgParentalStrings": {"pin_cooldown": "Wait {s} s, {s} s"},
        "UpdateStrings": {"update_version": "Version {v}"}
    })");
    tables->addLanguage(QStringLiteral("de"), R"({
        "AppLocalizations": {"cancel": "Abbrechen"},
        "UpdateStrings": {"update_version": "Version {v} bereit"}
    })");
    return tables;
}

} // namespace

class TstL10n : public QObject
{
    Q_OBJECT

  private slots:
    void languageList()
    {
        // The order is fixed; the index checks below and exactTexts depend on it.
        QCOMPARE(codes(), (QStringList{"en", "tr", "de", "es", "fr", "ar"}));
        const QList<AppLanguage> &languages = supportedLanguages();
        QCOMPARE(languages[1].nativeName, QStringLiteral("Türkçe"));
        QCOMPARE(languages[4].nativeName, QStringLiteral("Français"));
        QCOMPARE(languages[5].nativeName, QStringLiteral("العربية"));
        QCOMPARE(languages[5].englishName, QStringLiteral("Arabic"));
        // Arabic is the only right-to-left language.
        for (const AppLanguage &language : languages)
            QCOMPARE(language.rightToLeft, language.code == u"ar");

        const QList<QLocale> locales = AppLocalizations::supportedLocales();
        QCOMPARE(locales.size(), 6);
        // The locale list runs in the same order as the languages, and each locale maps back to
        // the code at its index.
        for (qsizetype i = 0; i < locales.size(); ++i)
            QCOMPARE(languageCodeOf(locales[i]), languages[i].code);
    }

    // Region, script, case and the BCP 47 dash are ignored; unsupported names, the C locale and
    // the empty name resolve to "en", and "e" is not taken as a prefix of "en".
    void localeResolution_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("plain") << "tr"
                               << "tr";
        QTest::newRow("region ignored") << "de_DE"
                                        << "de";
        QTest::newRow("bcp47 region") << "fr-CA"
                                      << "fr";
        QTest::newRow("script and region") << "ar_Arab_EG"
                                           << "ar";
        QTest::newRow("upper case") << "ES"
                                    << "es";
        QTest::newRow("unsupported pt") << "pt_BR"
                                        << "en";
        QTest::newRow("unsupported ja") << "ja"
                                        << "en";
        QTest::newRow("C locale") << "C"
                                  << "en";
        QTest::newRow("empty") << ""
                               << "en";
        QTest::newRow("prefix of a code is not a code") << "e"
                                                        << "en";
    }
    void localeResolution()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, resolved);
        QCOMPARE(resolveLanguage(localeName), resolved);
        QCOMPARE(AppLocalizations(localeName).lang(), resolved);
        // Supported exactly when resolution lands on a non-English code or the name itself starts
        // with "en", so "e", "C", "" and unsupported codes are false.
        QCOMPARE(isSupportedLanguage(localeName), resolved != u"en" || localeName.startsWith(u"en"));
    }

    void qlocaleSupport()
    {
        // The QLocale overload ignores the region but rejects languages outside the list and the C
        // locale.
        QVERIFY(AppLocalizations::isSupported(QLocale(QLocale::Arabic, QLocale::Egypt)));
        QVERIFY(AppLocalizations::isSupported(QLocale(QLocale::German, QLocale::Switzerland)));
        QVERIFY(!AppLocalizations::isSupported(QLocale(QLocale::Portuguese)));
        QVERIFY(!AppLocalizations::isSupported(QLocale::c()));
        QCOMPARE(AppLocalizations(QLocale(QLocale::Turkish, QLocale::Turkey)).lang(), QStringLiteral("tr"));
    }

    void tableKeysAreUniqueAcrossTables()
    {
        // The set of all keys equals the sum of the table sizes only if no key repeats in any
        // table or across tables.
        QSet<QString> seen;
        qsizetype total = 0;
        for (TextTable table : kAllTextTables) {
            total += textTableKeys(table).size();
            for (const QString &key : textTableKeys(table))
                seen.insert(key);
        }
        QCOMPARE(seen.size(), total);
        // Fixed counts pin each table's size, so adding or removing a key means updating these
        // numbers and every data file.
        QCOMPARE(textTableKeys(TextTable::App).size(), 101);
        QCOMPARE(textTableKeys(TextTable::EpgParental).size(), 28);
        QCOMPARE(textTableKeys(TextTable::Update).size(), 9);
        QCOMPARE(textTableKeys(TextTable::Feature).size(), 10); // with the player's five transport texts
    }

    // One row per supported language code.
    void dataFileComplete_data()
    {
        QTest::addColumn<QString>("code");
        for (const QString &code : codes())
            QTest::newRow(qPrintable(code)) << code;
    }
    // Each data file has exactly the keys of every table, non-empty, with the English placeholders,
    // and the compiled-in copy says the same.
    void dataFileComplete()
    {
        QFETCH(QString, code);
        const QJsonObject file = readDataFile(code);
        const QJsonObject english = readDataFile(QStringLiteral("en"));
        QVERIFY2(!file.isEmpty(), "data file missing or not a JSON object");
        // The file must have exactly four top-level entries.
        QCOMPARE(file.size(), 4);
        const auto shipped = TextTables::shipped();
        for (TextTable table : kAllTextTables) {
            const QJsonObject texts = file.value(textTableName(table)).toObject();
            const QStringList expectedKeys = textTableKeys(table);
            // Both key lists are sorted, so key order in the file does not matter while any
            // missing or extra key fails.
            QStringList fileKeys = texts.keys();
            QStringList sortedExpected = expectedKeys;
            fileKeys.sort();
            sortedExpected.sort();
            QCOMPARE(fileKeys, sortedExpected);
            for (const QString &key : expectedKeys) {
                const QString text = texts.value(key).toString();
                QVERIFY2(!text.trimmed().isEmpty(), qPrintable(key));
                const QString englishText =
                    english.value(textTableName(table)).toObject().value(key).toString();
                // Placeholder lists must equal English's, order and repeats included, so a
                // translation cannot drop or rename "{v}".
                QVERIFY2(placeholders(text) == placeholders(englishText), qPrintable(key));
                // find returns a pointer, null when the key is absent; the compiled-in text must
                // equal the file's text.
                const QString *compiled = shipped->find(table, code, key);
                QVERIFY2(compiled && *compiled == text, qPrintable(key));
            }
        }
    }

    void exactTexts_data()
    {
        QTest::addColumn<QString>("key");
        // A row with fewer texts checks only the leading languages, since the loop runs over
        // texts.size(); the "en" rows give English alone.
        QTest::addColumn<QStringList>("texts"); // en, tr, de, es, fr, ar
        QTest::newRow("nav_live") << "nav_live" << QStringList{"Live TV",    "Canlı TV",     "Live-TV",
                                                               "TV en vivo", "TV en direct", "البث المباشر"};
        QTest::newRow("nav_settings")
            << "nav_settings"
            << QStringList{"Settings", "Ayarlar", "Einstellungen", "Ajustes", "Paramètres", "الإعدادات"};
        QTest::newRow("live_badge") << "live_badge"
                                    << QStringList{"LIVE", "CANLI", "LIVE", "EN VIVO", "DIRECT", "مباشر"};
        QTest::newRow("channels") << "channels"
                                  << QStringList{"channels", "kanal", "Sender", "canales", "chaînes", "قناة"};
        QTest::newRow("epg_now") << "epg_now"
                                 << QStringList{"NOW", "ŞİMDİ", "JETZT", "AHORA", "EN COURS", "الآن"};
        QTest::newRow("update_version")
            << "update_version"
            << QStringList{
                   "Version {v} is ready to install.",           "Sürüm {v} kuruluma hazır.",
                   "Version {v} ist bereit zur Installation.",   "La versión {v} está lista para instalar.",
                   "La version {v} est prête à être installée.", "الإصدار {v} جاهز للتثبيت."};
        QTest::newRow("pin_cooldown")
            << "pin_cooldown" << QStringList{"Too many attempts. Try again in {s} s.",
                                             "Çok fazla deneme. {s} sn sonra tekrar dene.",
                                             "Zu viele Versuche. Erneut in {s} s versuchen.",
                                             "Demasiados intentos. Inténtalo en {s} s.",
                                             "Trop de tentatives. Réessayez dans {s} s.",
                                             "محاولات كثيرة. حاول بعد {s} ث."};
        QTest::newRow("sort_az") << "sort_az" << QStringList{"A–Z", "A–Z", "A–Z", "A–Z", "A–Z", "أ–ي"};
        QTest::newRow("en parental_intro")
            << "parental_intro"
            << QStringList{
                   "Protect categories with a 4-digit PIN. Categories containing words like 18+, XXX or "
                   "Adult are locked automatically — you can lock or unlock any category yourself."};
        QTest::newRow("en sort_rating") << "sort_rating" << QStringList{"Top Rated"};
    }
    void exactTexts()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, texts);
        // Index i picks the language code from codes(), matching the column order above.
        for (qsizetype i = 0; i < texts.size(); ++i)
            QCOMPARE(AppLocalizations(codes()[i]).text(key), texts[i]);
    }

    void serverUrlHintShape()
    {
        for (const QString &code : codes()) {
            const QString hint = AppLocalizations(code).serverUrlHint();
            QVERIFY2(hint.startsWith(u"http://") && hint.endsWith(u":8080"), qPrintable(hint));
        }
    }

    // The German texts speak to the user with "du" throughout, never with the polite "Sie"/"Ihr".
    void germanSaysDu()
    {
        // Case-sensitive, so lower-case "sie" is allowed while "Sie", "Ihnen" and the Ihr forms at
        // word boundaries fail.
        static const QRegularExpression polite(QStringLiteral("\\b(Sie|Ihnen|[Ii]hr(e|em|en|er|es)?)\\b"));
        const QJsonObject file = readDataFile(QStringLiteral("de"));
        int informal = 0;
        for (TextTable table : kAllTextTables) {
            const QJsonObject texts = file.value(textTableName(table)).toObject();
            for (auto it = texts.begin(); it != texts.end(); ++it) {
                const QString text = it.value().toString();
                QVERIFY2(!polite.match(text).hasMatch(), qPrintable(it.key() + QStringLiteral(": ") + text));
                // A bool adds as 0 or 1, counting texts with du or a dein form; at least five are
                // needed so a file with no direct address at all fails.
                informal += text.contains(QRegularExpression(QStringLiteral("\\b(du|dein\\w*)\\b"),
                                                             QRegularExpression::CaseInsensitiveOption));
            }
        }
        QVERIFY(informal >= 5);
    }

    // Unsupported locales must yield English for every key of every table and stay left-to-right.
    void unsupportedLanguageReadsEnglish()
    {
        const AppLocalizations english(QStringLiteral("en"));
        for (const QString &locale : {QStringLiteral("pt"), QStringLiteral("ja_JP")}) {
            const AppLocalizations other(locale);
            QCOMPARE(other.lang(), QStringLiteral("en"));
            QVERIFY(!other.isRightToLeft());
            for (TextTable table : kAllTextTables) {
                for (const QString &key : textTableKeys(table))
                    QCOMPARE(other.lookup(table, key), english.lookup(table, key));
            }
        }
    }

    // Lookup tries the requested language's table, then the English table, then returns the key
    // itself.
    void fallbackOrder()
    {
        const auto tables = fixtureTables();
        const AppLocalizations german(QStringLiteral("de"), tables);
        QCOMPARE(german.t("cancel"), QStringLiteral("Abbrechen"));
        QCOMPARE(german.t("only_en"), QStringLiteral("English only"));
        QCOMPARE(german.t("nowhere"), QStringLiteral("nowhere"));
        QCOMPARE(german.text("nowhere"), QStringLiteral("nowhere"));
        // A key of another table is not found through the main table's lookup.
        QCOMPARE(german.t("update_version"), QStringLiteral("update_version"));
        // German has no parental table: that table alone resolves to English.
        QCOMPARE(german.pinCooldown(3), QStringLiteral("Wait 3 s, 3 s"));
        // German's own update table is used and "{v}" is replaced with the version.
        QCOMPARE(german.updateVersionSubtitle("2.0"), QStringLiteral("Version 2.0 bereit"));
        // The fixture has no French texts, so the English table answers.
        QCOMPARE(AppLocalizations(QStringLiteral("fr"), tables).t("cancel"), QStringLiteral("Cancel"));
        // With no tables at all the key itself comes back.
        QCOMPARE(AppLocalizations(QStringLiteral("de"), nullptr).t("cancel"), QStringLiteral("cancel"));
    }

    void brokenDataFileIsRejected()
    {
        TextTables tables;
        QString error;
        // Unparsable JSON fails and sets the error text, and a top-level array is rejected too;
        // neither registers English.
        QVERIFY(!tables.addLanguage(QStringLiteral("en"), "{\"AppLocalizations\": {", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!tables.addLanguage(QStringLiteral("en"), "[1, 2]", &error));
        QVERIFY(!tables.hasLanguage(TextTable::App, QStringLiteral("en")));
        // Non-string values are skipped, the rest of the table stays usable.
        QVERIFY(tables.addLanguage(QStringLiteral("en"), R"({"AppLocalizations": {"a": 1, "b": "B"}})"));
        QCOMPARE(AppLocalizations(QStringLiteral("en"), std::make_shared<TextTables>(tables)).t("a"),
                 QStringLiteral("a"));
        QCOMPARE(AppLocalizations(QStringLiteral("en"), std::make_shared<TextTables>(tables)).t("b"),
                 QStringLiteral("B"));
    }

    void accessors()
    {
        // The accessors put the number or version into the text's placeholder.
        QCOMPARE(AppLocalizations(QStringLiteral("en")).pinCooldown(7),
                 QStringLiteral("Too many attempts. Try again in 7 s."));
        QCOMPARE(AppLocalizations(QStringLiteral("ar")).pinCooldown(42),
                 QStringLiteral("محاولات كثيرة. حاول بعد 42 ث."));
        QCOMPARE(AppLocalizations(QStringLiteral("de")).updateVersionSubtitle("1.3.0"),
                 QStringLiteral("Version 1.3.0 ist bereit zur Installation."));
        const AppLocalizations turkish(QStringLiteral("tr"));
        QCOMPARE(turkish.navSettings(), QStringLiteral("Ayarlar"));
        QCOMPARE(turkish.liveBadge(), QStringLiteral("CANLI"));
        QCOMPARE(turkish.epgNow(), QStringLiteral("ŞİMDİ"));
        QCOMPARE(AppLocalizations(QStringLiteral("en")).deleteLabel(), QStringLiteral("Delete"));
        QCOMPARE(AppLocalizations(QStringLiteral("en")).continueLabel(), QStringLiteral("Continue"));
        QCOMPARE(AppLocalizations(QStringLiteral("ar")).sortAz(), QStringLiteral("أ–ي"));
        QVERIFY(AppLocalizations(QStringLiteral("ar")).isRightToLeft());
    }

    void qmlObjectNotifiesOnChange()
    {
        // Starts in English, so setting "en" right after emits no signal.
        L10n l10n(nullptr);
        QSignalSpy spy(&l10n, &L10n::languageChanged);
        l10n.setLanguage(QStringLiteral("en"));
        QCOMPARE(spy.count(), 0);

        // "ar_EG" resolves to "ar", changing the language and emitting once.
        l10n.setLanguage(QStringLiteral("ar_EG"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(l10n.language(), QStringLiteral("ar"));
        QVERIFY(l10n.isRightToLeft());
        QCOMPARE(l10n.nativeName(), QStringLiteral("العربية"));
        QCOMPARE(l10n.tr(QStringLiteral("nav_live")), QStringLiteral("البث المباشر"));
        // The map carries every key, including those that are JavaScript keywords.
        for (TextTable table : kAllTextTables) {
            for (const QString &key : textTableKeys(table))
                QCOMPARE(l10n.textMap()->property(key.toUtf8()).toString(), l10n.tr(key));
        }
        // "delete" is a JavaScript keyword and is still reachable as a property.
        QCOMPARE(l10n.textMap()->property("delete").toString(), QStringLiteral("حذف"));

        // "ar" resolves to the current language, so no signal; "ja" falls back to English, a
        // change, so the count reaches 2.
        l10n.setLanguage(QStringLiteral("ar"));
        QCOMPARE(spy.count(), 1);
        l10n.setLanguage(QStringLiteral("ja"));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(l10n.language(), QStringLiteral("en"));
        QVERIFY(!l10n.isRightToLeft());
        QCOMPARE(l10n.textMap()->property("live_badge").toString(), QStringLiteral("LIVE"));
        QCOMPARE(l10n.languages().size(), 6);
    }

    // Bindings in QML follow the language without being rebuilt.
    void qmlBindingsFollowLanguage()
    {
        QQmlEngine engine;
        // The resource path under which the QML module is looked up.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // Expressions that call functions append L10n.rebind so they re-run when the language
        // changes; the comparisons below show it adds no visible text, while the map and property
        // bindings update by themselves.
        component.setData(R"(
            import QtQuick
            import Orvane.L10n
            QtObject {
                property string viaMap: L10n.text.nav_settings
                property string viaKeyword: L10n.text["continue"]
                property string viaTr: L10n.tr("epg_now") + L10n.rebind
                property string viaArg: L10n.pinCooldown(5) + L10n.rebind
                property bool rtl: L10n.isRightToLeft
                property string firstCode: L10n.languages[0].code
            })",
                          QUrl());
        // The created object is owned here and deleted when the test ends.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("viaMap").toString(), QStringLiteral("Settings"));
        QCOMPARE(object->property("firstCode").toString(), QStringLiteral("en"));

        // The instance is the object QML sees as L10n, so its change must reach the bindings
        // already evaluated above.
        L10n::instance()->setLanguage(QStringLiteral("fr"));
        QCOMPARE(object->property("viaMap").toString(), QStringLiteral("Paramètres"));
        QCOMPARE(object->property("viaKeyword").toString(), QStringLiteral("Continuer"));
        QCOMPARE(object->property("viaTr").toString(), QStringLiteral("EN COURS"));
        QCOMPARE(object->property("viaArg").toString(),
                 QStringLiteral("Trop de tentatives. Réessayez dans 5 s."));
        QVERIFY(!object->property("rtl").toBool());

        L10n::instance()->setLanguage(QStringLiteral("ar"));
        QVERIFY(object->property("rtl").toBool());
        QCOMPARE(object->property("viaTr").toString(), QStringLiteral("الآن"));
        // Puts the shared singleton back to English for any later use.
        L10n::instance()->setLanguage(QStringLiteral("en"));
    }
};

QTEST_MAIN(TstL10n)
#include "tst_l10n.moc"
