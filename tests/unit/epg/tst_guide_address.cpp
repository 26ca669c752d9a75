/*
 * Tests EpgSyncService::_guideUrlFor, which builds the address a guide is downloaded from, based
 * on a MediaSource. For xtream sources it is xmltv.php on the server, with the username and
 * password percent-encoded into the query. For M3U sources it is the trimmed epgUrl. Video sources
 * get no address. source() makes a bare source of one type, and each test fills in the fields it
 * needs.
 */
#include "epg_sync_service.h"

#include <QTest>

using namespace orvane;

namespace {

// Fills only id, name, type and creation time, so any server, credentials or guide address come
// from the test itself.
MediaSource source(SourceType type)
{
    MediaSource s;
    s.id = u"s1"_qs;
    s.name = u"Test"_qs;
    s.type = type;
    s.createdAt = QDateTime::currentDateTimeUtc();
    return s;
}

} // namespace

class TstGuideAddress : public QObject
{
    Q_OBJECT

  private slots:
    void xtreamAddressCarriesEncodedCredentials()
    {
        MediaSource s = source(SourceType::xtream);
        s.serverUrl = u"  panel.example:8080// "_qs;
        s.username = u"jo hn&co"_qs;
        // The expected query turns space into +, & into %26, + into %2B, / into %2F, = into %3D
        // and é into its UTF-8 bytes %C3%A9. The tilde is left as it is.
        s.password = u"p+ss/w=rd~é"_qs;
        const std::optional<QUrl> url = EpgSyncService::_guideUrlFor(s);
        QVERIFY(url);
        QCOMPARE(
            url->toEncoded(),
            QByteArray(
                "http://panel.example:8080/xmltv.php?username=jo+hn%26co&password=p%2Bss%2Fw%3Drd~%C3%A9"));
        QCOMPARE(url->host(), u"panel.example"_qs);
    }

    void xtreamKeepsHttpsAndToleratesMissingFields()
    {
        MediaSource s = source(SourceType::xtream);
        // https is kept and the trailing slash is not doubled. The username and password are
        // unset, so both appear with empty values.
        s.serverUrl = u"https://tv.example/"_qs;
        QCOMPARE(EpgSyncService::_guideUrlFor(s)->toEncoded(),
                 QByteArray("https://tv.example/xmltv.php?username=&password="));
        s.serverUrl.reset();
        // No server gives an address without a host, which the sync refuses to request.
        const std::optional<QUrl> url = EpgSyncService::_guideUrlFor(s);
        QVERIFY(url);
        QVERIFY(url->host().isEmpty());
    }

    void m3uUsesTheTrimmedGuideAddress_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("epgUrl");   // null: absent
        QTest::addColumn<QString>("expected"); // null: none
        QTest::newRow("m3uUrl trimmed") << int(SourceType::m3uUrl) << u"  http://g.example/epg.xml.gz \n"_qs
                                        << u"http://g.example/epg.xml.gz"_qs;
        QTest::newRow("m3uFile") << int(SourceType::m3uFile) << u"https://g.example/x.xml"_qs
                                 << u"https://g.example/x.xml"_qs;
        QTest::newRow("only spaces") << int(SourceType::m3uUrl) << u"   "_qs << QString();
        QTest::newRow("absent") << int(SourceType::m3uUrl) << QString() << QString();
        QTest::newRow("videoUrl never has a guide")
            << int(SourceType::videoUrl) << u"http://g.example/x"_qs << QString();
        QTest::newRow("localVideo never has a guide")
            << int(SourceType::localVideo) << u"http://g.example/x"_qs << QString();
    }

    void m3uUsesTheTrimmedGuideAddress()
    {
        QFETCH(int, type);
        QFETCH(QString, epgUrl);
        QFETCH(QString, expected);
        MediaSource s = source(SourceType(type));
        // A null string leaves epgUrl unset. This differs from the "only spaces" row, which sets
        // it to blanks.
        if (!epgUrl.isNull())
            s.epgUrl = epgUrl;
        const std::optional<QUrl> url = EpgSyncService::_guideUrlFor(s);
        // An address must exist exactly when the row expects one.
        QCOMPARE(url.has_value(), !expected.isNull());
        if (url)
            QCOMPARE(url->toString(), expected);
    }
};

QTEST_GUILESS_MAIN(TstGuideAddress)
#include "tst_guide_address.moc"
