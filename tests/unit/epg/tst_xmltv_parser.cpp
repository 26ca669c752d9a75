/*
 * Tests XMLTV guide reading in two ways: through EpgSyncService::_parseXmltv, and through
 * XmltvParser directly, by calling feed, then finish, then takePrograms or errorString. The
 * helpers build documents: stamp writes XMLTV times in UTC, programme writes one element, and
 * guide wraps a body in a declaration, an optional prolog and a tv root with one channel. The
 * cases cover time parsing and which programmes are kept. They also cover text rules, tolerance of
 * stray markup, gzip input, byte-by-byte feeding and size caps. Hostile inputs must fail with a
 * recognisable message and make _parseXmltv throw AppError.
 */
#include "epg_sync_service.h"
#include "gzip_util.h"
#include "xmltv_parser.h"

#include "app_error.h"

#include <QDateTime>
#include <QTemporaryFile>
#include <QTest>

using namespace orvane;

namespace {

// Fixed at 2024-03-10 12:00 UTC, so the keep window and every stamp are the same on each run.
const qint64 kNow = QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;

qint64 utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

QByteArray stamp(qint64 ms)
{
    // Always appends +0000, so the time a stamp gives back equals ms.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(u"yyyyMMddHHmmss"_qs).toLatin1() + " +0000";
}

QByteArray programme(qint64 start, qint64 stop, const QByteArray &channel, const QByteArray &inner)
{
    return "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(stop) + "\" channel=\"" + channel +
           "\">" + inner + "</programme>\n";
}

QByteArray guide(const QByteArray &body, const QByteArray &prolog = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog +
           "<tv generator-info-name=\"t\">\n<channel id=\"a\"><display-name>A</display-name></channel>\n" +
           body + "</tv>\n";
}

QList<EpgProgram> parse(const QByteArray &bytes, qint64 now = kNow)
{
    return EpgSyncService::_parseXmltv(u"src"_qs, bytes, now);
}

// Returns an empty string when feed and finish both succeed, otherwise the parser's message.
// finish is skipped once feed has failed.
QString parseError(const QByteArray &bytes)
{
    XmltvParser parser(u"src"_qs, kNow);
    if (parser.feed(bytes) && parser.finish())
        return {};
    return parser.errorString();
}

} // namespace

class TstXmltvParser : public QObject
{
    Q_OBJECT

  private slots:
    void time_data()
    {
        QTest::addColumn<QString>("text");
        // The row's comment says -1 means the text must not parse.
        QTest::addColumn<qint64>("expected"); // -1: none

        QTest::newRow("seconds, zero offset") << u"20240101120000 +0000"_qs << utc(2024, 1, 1, 12, 0);
        // The offset says local time is ahead of UTC, so it is subtracted: 12:00 at +0100 is 11:00
        // UTC.
        QTest::newRow("no seconds, +0100 is an hour earlier")
            << u"202401011200 +0100"_qs << utc(2024, 1, 1, 11, 0);
        QTest::newRow("no seconds, -0500 is five hours later")
            << u"202401011200 -0500"_qs << utc(2024, 1, 1, 17, 0);
        // 12:00 minus 1 h 30 min gives 10:30 UTC.
        QTest::newRow("offset with minutes") << u"20240101120000 +0130"_qs << utc(2024, 1, 1, 10, 30);
        // A negative offset is added: 12:00 plus 30 min gives 12:30 UTC.
        QTest::newRow("offset without space") << u"20240101120000-0030"_qs << utc(2024, 1, 1, 12, 30);
        QTest::newRow("no offset is UTC") << u"20240101120045"_qs << utc(2024, 1, 1, 12, 0, 45);
        QTest::newRow("surrounding white space")
            << u"  \t20240101120000   +0200 \n"_qs << utc(2024, 1, 1, 10, 0);
        // An offset written with a colon is not read, so the time is taken as UTC.
        QTest::newRow("colon offset is ignored, UTC")
            << u"20240101120000 +01:00"_qs << utc(2024, 1, 1, 12, 0);
        QTest::newRow("zone name is ignored") << u"20010829000500 BST"_qs << utc(2001, 8, 29, 0, 5);
        // The first twelve digits give 12:00, and the lone thirteenth digit is not taken as
        // seconds.
        QTest::newRow("odd 13th digit ignored") << u"2024010112003"_qs << utc(2024, 1, 1, 12, 0);
        // Out-of-range fields roll over like calendar arithmetic: month 13 of 2024 is January
        // 2025.
        QTest::newRow("month 13 rolls into next year") << u"20241301000000"_qs << utc(2025, 1, 1, 0, 0);
        QTest::newRow("month 00 is December before") << u"20240001000000"_qs << utc(2023, 12, 1, 0, 0);
        // 2024 is a leap year, so the day before 1 March is 29 February.
        QTest::newRow("day 00 is the last of the month before")
            << u"20240300000000"_qs << utc(2024, 2, 29, 0, 0);
        // 24 h plus 60 min is 25 h after midnight on 1 January, which is 01:00 on 2 January.
        QTest::newRow("hour 24 minute 60 roll over") << u"20240101246000"_qs << utc(2024, 1, 2, 1, 0);
        // February 2023 has 28 days, so the 30th is two days into March.
        QTest::newRow("February 30 rolls into March") << u"20230230000000"_qs << utc(2023, 3, 2, 0, 0);
        // Fewer than twelve digits cannot give a minute, so the text is rejected.
        QTest::newRow("eleven digits") << u"20240101120"_qs << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("letters") << u"tomorrow"_qs << qint64(-1);
        QTest::newRow("text before the digits") << u"T20240101120000"_qs << qint64(-1);
        // Only ASCII digits count. Arabic-Indic digits are rejected.
        QTest::newRow("non-ASCII digits") << u"٢٠٢٤٠١٠١١٢٠٠"_qs << qint64(-1);
    }

    void time()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        const std::optional<qint64> got = EpgSyncService::_parseXmltvTime(text);
        if (expected < 0) {
            QVERIFY(!got);
        } else {
            QVERIFY(got);
            QCOMPARE(*got, expected);
        }
        // The attribute path (UTF-8 bytes) agrees with the text path.
        QCOMPARE(XmltvParser::parseTime(std::string_view(text.toStdString())), got);
    }

    void readsProgrammeFields()
    {
        // The channel has surrounding spaces and mixed case, and the second programme spells it in
        // lower case.
        const QByteArray xml =
            guide(programme(kNow, kNow + kHour, "  BBC.One@HD ",
                            "<title lang=\"en\"> News </title><desc>The day &amp; the night</desc>"
                            "<category>x</category><episode-num system=\"xmltv_ns\">1.2.</episode-num>") +
                  programme(kNow + kHour, kNow + 2 * kHour, "bbc.one@hd", "<title>Weather</title>"));
        const QList<EpgProgram> programs = parse(xml);
        QCOMPARE(programs.size(), 2);
        // The expected value holds only source, channel, start, stop, title and description:
        // category and episode-num leave no trace. The channel is trimmed and lowercased, and
        // &amp; is decoded.
        QCOMPARE(programs[0], (EpgProgram{u"src"_qs, u"bbc.one@hd"_qs, kNow, kNow + kHour, u"News"_qs,
                                          u"The day & the night"_qs}));
        QCOMPARE(programs[1].title, u"Weather"_qs);
        // A programme without desc has no description, not an empty one.
        QCOMPARE(programs[1].description, std::nullopt);
        QCOMPARE(programs[1].channelId, programs[0].channelId);
    }

    // Every row below must give no programme.
    void dropsUnusableProgrammes_data()
    {
        QTest::addColumn<QByteArray>("element");
        const QByteArray s = stamp(kNow), e = stamp(kNow + kHour);
        QTest::newRow("stop equals start") << programme(kNow, kNow, "c", "<title>T</title>");
        QTest::newRow("stop before start") << programme(kNow, kNow - kMinute, "c", "<title>T</title>");
        QTest::newRow("no title") << programme(kNow, kNow + kHour, "c", "<desc>D</desc>");
        // A whitespace-only title and a self-closing one both count as no title.
        QTest::newRow("blank titles") << programme(kNow, kNow + kHour, "c", "<title> </title><title/>");
        QTest::newRow("blank channel") << programme(kNow, kNow + kHour, "  ", "<title>T</title>");
        QTest::newRow("no channel") << "<programme start=\"" + s + "\" stop=\"" + e +
                                           "\"><title>T</title></programme>";
        QTest::newRow("no stop") << "<programme start=\"" + s +
                                        "\" channel=\"c\"><title>T</title></programme>";
        QTest::newRow("unreadable start")
            << "<programme start=\"soon\" stop=\"" + e + "\" channel=\"c\"><title>T</title></programme>";
        // A title outside any programme element does not make a programme.
        QTest::newRow("title outside programme") << QByteArray("<title>T</title>");
    }

    void dropsUnusableProgrammes()
    {
        QFETCH(QByteArray, element);
        QCOMPARE(parse(guide(element)).size(), 0);
    }

    void window_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("stop");
        QTest::addColumn<bool>("kept");
        // Kept only while stop is after now minus 6 h and start is before now plus 48 h. Both
        // bounds are strict, as the "exactly" rows show.
        QTest::newRow("ended 5 h 59 min ago") << kNow - 7 * kHour << kNow - 6 * kHour + kMinute << true;
        QTest::newRow("ended exactly 6 h ago") << kNow - 7 * kHour << kNow - 6 * kHour << false;
        QTest::newRow("ended 7 h ago") << kNow - 8 * kHour << kNow - 7 * kHour << false;
        QTest::newRow("on air") << kNow - kHour << kNow + kHour << true;
        QTest::newRow("starts in 47 h 59 min") << kNow + 48 * kHour - kMinute << kNow + 49 * kHour << true;
        QTest::newRow("starts in exactly 48 h") << kNow + 48 * kHour << kNow + 49 * kHour << false;
    }

    void window()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, stop);
        QFETCH(bool, kept);
        QCOMPARE(parse(guide(programme(start, stop, "c", "<title>T</title>"))).size(), kept ? 1 : 0);
    }

    void titleAndDescriptionRules_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QString>("title");
        // The row's comment says a null desc means no description is expected.
        QTest::addColumn<QString>("desc"); // null: none

        QTest::newRow("first title wins")
            << QByteArray("<title>One</title><title lang=\"de\">Eins</title>") << u"One"_qs << QString();
        QTest::newRow("empty first title, filled second")
            << QByteArray("<title>  </title><title>Two</title>") << u"Two"_qs << QString();
        QTest::newRow("self-closing title, then a filled one")
            << QByteArray("<title/><title>Two</title>") << u"Two"_qs << QString();
        QTest::newRow("first non-empty desc wins")
            << QByteArray("<title>T</title><desc/><desc>First</desc><desc>Second</desc>") << u"T"_qs
            << u"First"_qs;
        QTest::newRow("CDATA and text joined in order, trimmed")
            << QByteArray("<title>  <![CDATA[Tom & <Jerry>]]> Show \n</title>") << u"Tom & <Jerry> Show"_qs
            << QString();
        QTest::newRow("text of a nested tag is collected")
            << QByteArray("<title>A <b>bold</b> move</title>") << u"A bold move"_qs << QString();
        QTest::newRow("character and entity references")
            << QByteArray("<title>Caf&#233; &#x263A; &lt;3 &quot;q&quot; &apos;</title>")
            << u"Café ☺ <3 \"q\" '"_qs << QString();
        // 0xFF is never valid, 0x01 is a control byte, and E2 82 is a cut-off three-byte sequence.
        // Each becomes one U+FFFD.
        QTest::newRow("malformed UTF-8 and control bytes become U+FFFD")
            << QByteArray("<title>a\xFF"
                          "b\x01"
                          "c\xE2\x82</title>")
            << u"a\uFFFDb\uFFFDc\uFFFD"_qs << QString();
        // The no-break space and ideographic spaces are trimmed at the ends, but the one between
        // Wide and title stays.
        QTest::newRow("Unicode spaces trimmed, inner text kept")
            << QByteArray("<title>\xC2\xA0 Wide\xE3\x80\x80 title\xE3\x80\x80</title>"
                          "<desc> \n \xC3\x9Cn\xC3\xAF \xE6\x97\xA5 \xF0\x9F\x8E\xAC\t</desc>")
            << u"Wide\u3000 title"_qs << u"\u00DCn\u00EF \u65E5 \U0001F3AC"_qs;
        QTest::newRow("blank desc is none")
            << QByteArray("<title>T</title><desc> \n\t </desc>") << u"T"_qs << QString();
        // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids, so each of the three
        // bytes becomes U+FFFD.
        QTest::newRow("UTF-16 surrogate encoded in UTF-8 is malformed")
            << QByteArray("<title>x\xED\xA0\x80y</title>") << u"x\uFFFD\uFFFD\uFFFDy"_qs << QString();
    }

    // Nesting is not checked and HTML entities are read: one stray tag or entity never costs the guide.
    void strayMarkupIsRead_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("expected"); // "channel|title|desc" per programme

        // Wraps inner text into a single programme with channel "c" unless another channel is
        // given.
        const auto one = [](const QByteArray &inner, const QByteArray &channel = "c") {
            return guide(programme(kNow, kNow + kHour, channel, inner));
        };
        QTest::newRow("<br> inside a description")
            << one("<title>T</title><desc>Line one<br>line two<br/>end</desc>")
            << QStringList{u"c|T|Line oneline twoend"_qs};
        QTest::newRow("unclosed and stray inline tags")
            << one("<title>A <i>b</b> c<p></title><desc>d</em></desc>") << QStringList{u"c|A b c|d"_qs};
        // Programmes after the first root element closes are still read, in document order.
        QTest::newRow("second root element")
            << guide(programme(kNow, kNow + kHour, "a", "<title>First</title>")) + "<tv>" +
                   programme(kNow, kNow + kHour, "b", "<title>Second</title>") + "</tv>\n"
            << QStringList{u"a|First|"_qs, u"b|Second|"_qs};
        // Entities also decode in the channel attribute, and the decoded channel is lowercased:
        // &Eacute;T&Agrave; becomes étà.
        QTest::newRow("HTML named entities")
            << one("<title>Caf&eacute;&nbsp;&hellip;</title>"
                   "<desc>&ndash;&mdash;&lsquo;q&rsquo;&ldquo;Q&rdquo; 5&euro; X&trade; &Auml;&szlig;&copy;"
                   "&alpha;&Omega;&yuml;</desc>",
                   "&Eacute;T&Agrave;")
            << QStringList{
                   u"\u00e9t\u00e0|Caf\u00e9\u00a0\u2026|\u2013\u2014\u2018q\u2019\u201cQ\u201d 5\u20ac "
                   u"X\u2122 \u00c4\u00df\u00a9\u03b1\u03a9\u00ff"_qs};
        // References are fixed inside each quoted value up to its own closing quote, whichever quote it is.
        QTest::newRow("references in attributes of both quote kinds")
            << guide("<programme x=\"it's &amp; &bogus\" channel='\"&Eacute;&' start=\"" + stamp(kNow) +
                     "\" stop=\"" + stamp(kNow + kHour) + "\"><title>T</title></programme>")
            << QStringList{u"\"\u00e9&|T|"_qs};
        // An unknown entity, a bare & and a < without a tag stay as text. &#0; and the surrogate
        // &#xD800; become U+FFFD.
        QTest::newRow("unknown entity, bare ampersand and stray < stay text")
            << one("<title>AT&T &bogus; &amp; R&D; a < b &#0; &#xD800; &#65;</title>")
            << QStringList{u"c|AT&T &bogus; & R&D; a < b \uFFFD \uFFFD A|"_qs};
        // Declared entities override the HTML names: nbsp expands to NB here, not to a no-break
        // space.
        QTest::newRow("entities the document declares win")
            << guide(programme(kNow, kNow + kHour, "c", "<title>&nbsp;x&own;</title>"),
                     "<!DOCTYPE tv [<!ENTITY nbsp \"NB\"> <!ENTITY own \"O\">]>\n")
            << QStringList{u"c|NBxO|"_qs};
        // A -- inside a comment does not break it, and the processing instruction contributes no
        // text.
        QTest::newRow("comments with -- and instructions are skipped")
            << one("<title>a<!-- x -- y -->b<?pi z?>c</title>") << QStringList{u"c|abc|"_qs};
        // The end tag of the programme inside an unclosed title is ignored, as the collecting rule says; the
        // next programme starts afresh.
        QTest::newRow("unclosed title swallows its programme")
            << guide(programme(kNow, kNow + kHour, "a", "<title>A") +
                     programme(kNow, kNow + kHour, "b", "<title>B</title>"))
            << QStringList{u"b|B|"_qs};
        // An end tag with nothing open still ends the programme.
        QTest::newRow("end tags out of order")
            << guide("<x><programme start=\"" + stamp(kNow) + "\" stop=\"" + stamp(kNow + kHour) +
                     "\" channel=\"c\"><title>T</title></x></programme>")
            << QStringList{u"c|T|"_qs};
    }

    void strayMarkupIsRead()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, expected);
        QStringList got;
        // Joins each programme as channel|title|desc, with an empty desc when there is none, so
        // whole lists compare at once.
        for (const EpgProgram &p : parse(xml))
            got << p.channelId + u'|' + p.title + u'|' + p.description.value_or(QString());
        QCOMPARE(got, expected);
    }

    void titleAndDescriptionRules()
    {
        QFETCH(QByteArray, inner);
        QFETCH(QString, title);
        QFETCH(QString, desc);
        const QList<EpgProgram> programs = parse(guide(programme(kNow, kNow + kHour, "c", inner)));
        QCOMPARE(programs.size(), 1);
        QCOMPARE(programs[0].title, title);
        QCOMPARE(programs[0].description, desc.isNull() ? std::nullopt : std::optional<QString>(desc));
    }

    void keepsDocumentOrderAndDuplicates()
    {
        // Input order is not start order, and the last two programmes share a start and a channel
        // once case is ignored. Both are kept, unsorted.
        const QByteArray xml = guide(programme(kNow + kHour, kNow + 2 * kHour, "b", "<title>B</title>") +
                                     programme(kNow, kNow + kHour, "a", "<title>A1</title>") +
                                     programme(kNow, kNow + kHour, "A", "<title>A2</title>"));
        const QList<EpgProgram> programs = parse(xml);
        QCOMPARE(programs.size(), 3);
        QCOMPARE(programs[0].title, u"B"_qs);
        QCOMPARE(programs[1].title, u"A1"_qs);
        QCOMPARE(programs[2].title, u"A2"_qs);
        QCOMPARE(programs[2].channelId, u"a"_qs);
    }

    void declaredEncodingIsIgnored()
    {
        QByteArray xml = guide(programme(kNow, kNow + kHour, "c", "<title>Caf\xC3\xA9</title>"));
        // The bytes are still UTF-8. Reading them as declared would give Ã© instead of é.
        xml.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
        QCOMPARE(parse(xml).value(0).title, u"Café"_qs);
    }

    void longTextIsCapped()
    {
        const QByteArray huge(1 << 20, 'x');
        const QList<EpgProgram> programs = parse(guide(programme(
            kNow, kNow + kHour, "c", "<title>" + huge + "</title><desc>\xC3\xA9" + huge + "</desc>")));
        QCOMPARE(programs.size(), 1);
        // The title is ASCII, so its length in characters equals the byte cap.
        QCOMPARE(programs[0].title.size(), XmltvParser::kMaxTextBytes);
        // The cap counts UTF-8 bytes. The description may come out shorter, but it must keep its
        // leading é.
        QVERIFY(programs[0].description->toUtf8().size() <= XmltvParser::kMaxTextBytes);
        QVERIFY(programs[0].description->startsWith(u"é"_qs));
    }

    void gzipIsRecognisedByItsFirstBytes()
    {
        QByteArray xml;
        // 200 one-minute programmes spread over seven channels make a guide large enough for the
        // compressed forms to matter.
        for (int i = 0; i < 200; ++i)
            xml += programme(kNow + i * kMinute, kNow + (i + 1) * kMinute, "c" + QByteArray::number(i % 7),
                             "<title>Show " + QByteArray::number(i) + "</title><desc>é</desc>");
        xml = guide(xml);
        const QList<EpgProgram> plain = parse(xml);
        QCOMPARE(plain.size(), 200);
        QCOMPARE(parse(testing::gzip(xml)), plain);
        // A guide split across gzip members reads the same.
        const qsizetype half = xml.size() / 2;
        // Two gzip members at different levels, joined, must read the same as one plain document.
        QCOMPARE(parse(testing::gzip(xml.left(half)) + testing::gzip(xml.mid(half), 1)), plain);
    }

    void chunkBoundariesDoNotMatter()
    {
        // Puts multi-byte characters, entities, CDATA, a comment, a DOCTYPE and a second root into
        // one document, so that single-byte feeding splits each of them.
        const QByteArray xml =
            guide(programme(kNow, kNow + kHour, "Ch\xC3\xA9", "<title>\xE2\x98\xBA smile</title>") +
                      programme(kNow, kNow + kHour, "d",
                                "<title>x\xF0\x9F\x98\x80y&nbsp;&#233;&amp;&T</title>"
                                "<desc><![CDATA[a]]]]>b<br>c &lt;<!-- x --></desc>") +
                      "<tv>" + programme(kNow, kNow + kHour, "e", "<title>Z</title>") + "</tv>",
                  "<!DOCTYPE tv [<!ENTITY e \"E\">]>");
        const QList<EpgProgram> whole = parse(xml);
        QCOMPARE(whole.size(), 3);
        // &nbsp; gives U+00A0, &#233; gives é, &amp; gives &, and the bare &T stays literal.
        QCOMPARE(whole[1].title, u"x😀y\u00a0\u00e9&&T"_qs);
        // The CDATA section holds a]], b follows, the br tag is dropped, &lt; gives <, and the
        // comment adds nothing.
        QCOMPARE(whole[1].description, u"a]]bc <"_qs);
        for (const QByteArray &bytes : {xml, testing::gzip(xml)}) {
            XmltvParser parser(u"src"_qs, kNow);
            // One byte per feed call also splits the gzip header and every compressed block.
            for (qsizetype i = 0; i < bytes.size(); ++i)
                QVERIFY2(parser.feed(bytes.sliced(i, 1)), qPrintable(parser.errorString()));
            QVERIFY(parser.finish());
            QCOMPARE(parser.takePrograms(), whole);
        }
    }

    void tinyInputsAreNotGzip()
    {
        // Only the two gzip magic bytes are not enough to be read as gzip, so the error speaks of
        // XML.
        QVERIFY(parseError("\x1F\x8B").contains(u"XML"_qs));
        QVERIFY(!parseError("").isEmpty());
        QVERIFY(!parseError(" ").isEmpty()); // kept from a fuzzing run
    }

    void hostileInputsFailClearly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        const QByteArray good = guide(programme(kNow, kNow + kHour, "c", "<title>T</title>"));
        // Each of twelve levels repeats the one before ten times, so l12 would expand to 10^12
        // copies of "ha".
        QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY l0 \"ha\">\n";
        for (int i = 1; i <= 12; ++i) {
            const QByteArray previous = "&l" + QByteArray::number(i - 1) + ";";
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + previous.repeated(10) + "\">\n";
        }
        laughs += "]>\n<tv><programme start=\"" + stamp(kNow) + "\" stop=\"" + stamp(kNow + kHour) +
                  "\" channel=\"c\"><title>&l12;</title></programme></tv>";
        QTest::newRow("entity expansion bomb") << laughs << u"amplification"_qs;
        QTest::newRow("unterminated tag")
            << QByteArray("<tv><programme start=\"1\"") << u"ends before the end"_qs;
        QTest::newRow("truncated document") << good.left(good.size() - 8) << u"ends before the end"_qs;
        // Cut just before </tv>, so every programme is complete but the root is not.
        QTest::newRow("cut off between programmes")
            << good.left(good.indexOf("</tv>")) << u"ends before the end"_qs;
        QTest::newRow("cut off inside a CDATA section")
            << QByteArray("<tv><x><![CDATA[abc") << u"ends before the end"_qs;
        QTest::newRow("text before any element") << QByteArray("hello <tv></tv>") << u"not readable XML"_qs;
        QTest::newRow("not XML") << QByteArray("{\"json\": true}") << u"not readable XML"_qs;
        QTest::newRow("truncated gzip") << testing::gzip(good).chopped(12) << u"truncated"_qs;
        // A valid gzip header followed by bytes that cannot inflate.
        QTest::newRow("corrupt gzip") << QByteArray::fromHex("1f8b0800000000000003ffffffff") << u"corrupt"_qs;
        // Bytes after a complete member that are not another gzip member count as corruption.
        QTest::newRow("garbage after the gzip member") << testing::gzip(good) + "junk" << u"corrupt"_qs;
        QTest::newRow("endless start tag")
            << "<tv><programme title=\"" + QByteArray(3 << 20, 'a') << u"too large"_qs;
    }

    void hostileInputsFailClearly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString got = parseError(bytes);
        QVERIFY2(got.contains(error, Qt::CaseInsensitive), qPrintable(got));
        // The same bytes make _parseXmltv throw AppError instead of returning a partial list.
        QVERIFY_THROWS_EXCEPTION(AppError, parse(bytes));
    }

    void gzipBombStopsAtTheSizeCap()
    {
        // 64 members of 1 MiB of spaces each: 64 MiB inflated from a few KiB, against a 16 MiB cap.
        const QByteArray member = testing::gzip(QByteArray(1 << 20, ' '), 9);
        // The first member holds <tv>, so the inflated XML starts well-formed and only its size
        // can stop it.
        QByteArray bomb = testing::gzip("<tv>");
        for (int i = 0; i < 64; ++i)
            bomb += member;
        XmltvParser parser(u"src"_qs, kNow);
        parser.setMaxXmlBytes(16 << 20);
        QVERIFY(!parser.feed(bomb));
        QVERIFY2(parser.errorString().contains(u"after decompression"_qs), qPrintable(parser.errorString()));
        // Allows up to one MiB past the 16 MiB cap before the parser stops.
        QVERIFY(parser.xmlBytes() <= (17 << 20));
        // Once feed has failed, finish fails too.
        QVERIFY(!parser.finish());
    }

    void externalEntitiesAreNeverLoaded()
    {
        QTemporaryFile secret;
        QVERIFY(secret.open());
        secret.write("SECRET-CONTENT");
        secret.flush();
        const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();
        const QByteArray prolog = "<!DOCTYPE tv [\n<!ENTITY ext SYSTEM \"" + url +
                                  "\">\n<!ENTITY % pe SYSTEM \"" + url + "\">\n%pe;\n]>\n";
        const QList<EpgProgram> programs =
            parse(guide(programme(kNow, kNow + kHour, "c", "<title>x&ext;y</title>"), prolog));
        QCOMPARE(programs.size(), 1);
        // The external entity expands to nothing, so the file's content never reaches the title.
        QCOMPARE(programs[0].title, u"xy"_qs);
    }

    void internalEntitiesExpand()
    {
        // Entity values are expanded in turn: &amp; inside the declaration ends up as a plain &.
        const QByteArray prolog = "<!DOCTYPE tv [<!ENTITY show \"Late &amp; Live\">]>\n";
        QCOMPARE(
            parse(guide(programme(kNow, kNow + kHour, "c", "<title>&show;</title>"), prolog)).value(0).title,
            u"Late & Live"_qs);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstXmltvParser)
#include "tst_xmltv_parser.moc"
