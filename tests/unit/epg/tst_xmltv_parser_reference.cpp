// The guide parser against a plain reference reader written from the guide rules over Qt's XML stream
// reader, on generated guides that reuse the same short texts as channel ids, titles and descriptions.
#include "xmltv_parser.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <optional>
#include <random>

using namespace orvane;

namespace {

const QString kSource = QStringLiteral("src");
// Fixed "now" of 12:00 UTC on a set day; both readers filter against it, so results never depend
// on the real clock.
const qint64 kNow = QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
// Milliseconds in one minute, used to turn time offsets and generated durations into epoch
// milliseconds.
constexpr qint64 kMinute = 60'000;

// ---- the reference reader ----

std::optional<qint64> referenceTime(const QString &text)
{
    // Takes twelve or fourteen leading digits (seconds optional), then optional spaces and an
    // optional signed four-digit offset; anything after that is ignored because the pattern is
    // anchored only at the start.
    static const QRegularExpression stamp(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})?\\s*([+-]\\d{4})?"));
    const auto m = stamp.match(text.trimmed());
    // A stamp that does not open with twelve digits, such as "soon", gives nullopt, which later
    // drops its programme.
    if (!m.hasMatch())
        return std::nullopt;
    // An unmatched group (the missing seconds) captures an empty string whose toInt() is 0, so a
    // twelve-digit stamp means second zero.
    const auto number = [&](int group) { return m.captured(group).toInt(); };
    qint64 ms =
        QDateTime(QDate(number(1), number(2), number(3)), QTime(number(4), number(5), number(6)), Qt::UTC)
            .toMSecsSinceEpoch();
    // capturedStart is -1 when the offset group took no part in the match, so no offset means the
    // digits are already UTC.
    if (m.capturedStart(7) >= 0) {
        const QString offset = m.captured(7);
        // Local time minus the offset gives UTC: "+0100" is 60 minutes, so 13:00 +0100 becomes
        // 12:00 UTC; for "-0530" the sign flips and 330 minutes are added instead.
        const int minutes = offset.mid(1, 2).toInt() * 60 + offset.mid(3, 2).toInt();
        ms -= (offset[0] == u'-' ? -1 : 1) * qint64(minutes) * kMinute;
    }
    return ms;
}

QList<EpgProgram> referenceParse(const QByteArray &xml)
{
    QList<EpgProgram> out;
    QXmlStreamReader reader(xml);
    // Gates title and desc collection, so a title element outside any programme is never read into
    // one.
    bool inProgramme = false;
    std::optional<qint64> start, stop;
    std::optional<QString> channel, title;
    // A null text for no description (an optional here trips a false uninitialised warning of g++ 12 -O3).
    QString desc;
    QString collecting, buffer;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Every programme start resets all per-programme state; a missing or unparsable
            // attribute leaves its value empty, which rejects the programme at its end.
            if (reader.name() == QStringLiteral("programme")) {
                const QXmlStreamAttributes a = reader.attributes();
                start = a.hasAttribute(QStringLiteral("start"))
                            ? referenceTime(a.value(QStringLiteral("start")).toString())
                            : std::nullopt;
                stop = a.hasAttribute(QStringLiteral("stop"))
                           ? referenceTime(a.value(QStringLiteral("stop")).toString())
                           : std::nullopt;
                channel = a.hasAttribute(QStringLiteral("channel"))
                              ? std::optional(a.value(QStringLiteral("channel")).toString())
                              : std::nullopt;
                title = std::nullopt;
                desc = QString();
                collecting.clear();
                inProgramme = true;
            } else if (inProgramme && (reader.name() == QStringLiteral("title") ||
                                       reader.name() == QStringLiteral("desc"))) {
                buffer.clear();
                collecting = reader.name().toString();
            }
            break;
        case QXmlStreamReader::Characters:
            // Characters covers CDATA sections and decoded entity text, so "&amp;" reaches the
            // buffer as a single "&".
            if (!collecting.isEmpty())
                buffer += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!collecting.isEmpty() && reader.name() == collecting) {
                // Only the first non-empty trimmed title and the first non-empty trimmed desc are
                // kept; a blank one is skipped so a later one can still win, and a null desc marks
                // "none yet".
                const QString text = buffer.trimmed();
                if (!text.isEmpty() && collecting == QStringLiteral("title") && !title)
                    title = text;
                else if (!text.isEmpty() && collecting == QStringLiteral("desc") && desc.isNull())
                    desc = text;
                collecting.clear();
            } else if (collecting.isEmpty() && reader.name() == QStringLiteral("programme")) {
                // Keeps a programme only with all four values, a non-blank channel, start before
                // stop, stop after kNow minus 21,600,000 ms (6 h) and start before kNow plus
                // 172,800,000 ms (48 h); the channel is trimmed and lowercased, so " A" and "a"
                // both become "a".
                if (start && stop && channel && !channel->trimmed().isEmpty() && title &&
                    *start<*stop && * stop> kNow - 21'600'000 && *start < kNow + 172'800'000)
                    out.append({kSource, channel->trimmed().toLower(), *start, *stop, *title,
                                (desc.isNull() ? std::nullopt : std::optional(desc))});
                inProgramme = false;
            }
            break;
        default:
            break;
        }
    }
    // A reader error aborts the run instead of comparing the parser against a partial list.
    if (reader.hasError())
        qFatal("generated guide is not XML: %s", qPrintable(reader.errorString()));
    return out;
}

// ---- generated guides ----

const QList<QByteArray> kTexts = {"a",
                                  "A",
                                  " a ",
                                  "b",
                                  "News",
                                  "news",
                                  "NEWS",
                                  "1",
                                  "",
                                  "  ",
                                  "Tom &amp; Jerry",
                                  "\xC3\xA9t\xC3\xA9",
                                  "x",
                                  "a b",
                                  "&lt;a&gt;"};

// Writes the instant shifted by the chosen offset, then the offset suffix, so referenceTime's
// subtraction recovers ms; e.g. -330 writes a clock 5 h 30 earlier followed by "-0530", which has
// no space before it and so exercises the optional spaces.
QByteArray stampOf(qint64 ms, std::mt19937 &random)
{
    static const QList<QPair<QByteArray, int>> offsets = {
        {" +0000", 0}, {"", 0}, {" +0100", 60}, {"-0530", -330}};
    // Draws from the guide's generator, so every stamp shifts the random sequence used after it.
    const auto &[suffix, minutes] = offsets[int(random() % offsets.size())];
    return QDateTime::fromMSecsSinceEpoch(ms + minutes * kMinute, Qt::UTC)
               .toString(QStringLiteral("yyyyMMddHHmmss"))
               .toLatin1() +
           suffix;
}

// Builds a guide that is the same for the same seed and programme count, so any failing row can be
// rerun.
QByteArray generateGuide(std::uint32_t seed, int programmes)
{
    std::mt19937 random(seed);
    const auto pick = [&] { return kTexts[int(random() % kTexts.size())]; };
    // One case in six gives an empty element, one a lang attribute with text mixed with CDATA, one
    // a nested <b>, and half plain text; texts go in raw, so "&amp;" and "&lt;" stay entity
    // references in the XML.
    const auto element = [&](const QByteArray &name) -> QByteArray {
        switch (random() % 6) {
        case 0:
            return "<" + name + "/>";
        case 1:
            return "<" + name + " lang=\"" + pick() + "\">" + pick() + "<![CDATA[" + pick() + "]]>" + pick() +
                   "</" + name + ">";
        case 2:
            return "<" + name + ">" + pick() + "<b>" + pick() + "</b></" + name + ">";
        default:
            return "<" + name + ">" + pick() + "</" + name + ">";
        }
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    // Ten channel entries with ids from the same texts; neither reader uses them, they only sit
    // around the programmes.
    for (int c = 0; c < 10; ++c)
        xml += "<channel id=\"" + pick() + "\"><display-name>" + pick() + "</display-name></channel>\n";
    for (int p = 0; p < programmes; ++p) {
        // Start lies between 10 hours before and about 60 hours after kNow, so some programmes
        // fall outside the accepted window.
        const qint64 start =
            kNow + (qint64(random() % 70) - 10) * 60 * kMinute + qint64(random() % 60) * kMinute;
        // Durations run from -20 to 179 minutes, so some stops equal or precede their start and
        // must be dropped.
        const qint64 stop = start + (qint64(random() % 200) - 20) * kMinute;
        xml += "<programme";
        // Each attribute is left out about one time in twenty, and stop is the unparsable "soon"
        // about one time in thirty.
        if (random() % 20)
            xml += " start=\"" + stampOf(start, random) + "\"";
        if (random() % 20)
            xml += " stop=\"" + (random() % 30 ? stampOf(stop, random) : QByteArray("soon")) + "\"";
        if (random() % 20)
            xml += " channel=\"" + pick() + "\"";
        xml += ">";
        // Zero to five children: title and desc two in five each, category one in five; a
        // programme with no title must be dropped.
        for (int k = int(random() % 6); k > 0; --k) {
            switch (random() % 5) {
            case 0:
            case 1:
                xml += element("title");
                break;
            case 2:
            case 3:
                xml += element("desc");
                break;
            default:
                xml += element("category");
            }
        }
        xml += "</programme>\n";
        // About one programme in 25 is followed by a stray title, which must not leak into the
        // next programme.
        if (random() % 25 == 0)
            xml += element("title") + "\n"; // outside any programme
    }
    return xml + "</tv>\n";
}

} // namespace

class TestXmltvParserReference : public QObject
{
    Q_OBJECT
  private slots:
    void matchesReference_data();
    void matchesReference();
};

void TestXmltvParserReference::matchesReference_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Channels that differ only by case or a space collapse to "a", the title "a " trims to "a",
    // and the last programme has no description.
    QTest::newRow("ids and titles alike")
        << QByteArray("<tv><channel id=\"a\"><display-name>a</display-name></channel>"
                      "<programme start=\"20240310120000\" stop=\"20240310130000\" channel=\"a\">"
                      "<title>A</title><desc>a</desc></programme>"
                      "<programme start=\"20240310130000\" stop=\"20240310140000\" channel=\" A\">"
                      "<title>a</title><desc>A</desc></programme>"
                      "<programme start=\"20240310140000\" stop=\"20240310150000\" channel=\"A\">"
                      "<title>a </title></programme></tv>");
    // Three seeded guides of 500 programmes each, alongside the hand-written row.
    for (std::uint32_t seed : {1u, 2u, 3u})
        QTest::addRow("seed %u", seed) << generateGuide(seed, 500);
}

void TestXmltvParserReference::matchesReference()
{
    QFETCH(QByteArray, xml);
    // The reference list is the expected side of every comparison below.
    const QList<EpgProgram> want = referenceParse(xml);
    XmltvParser parser(kSource, kNow);
    // Both feed and finish must succeed; errorString is shown on failure.
    QVERIFY2(parser.feed(xml) && parser.finish(), qPrintable(parser.errorString()));
    const QList<EpgProgram> got = parser.takePrograms();
    // Stops a vacuous pass where both readers return nothing.
    QVERIFY(want.size() > 0);
    // Equal sizes come first, so the index walk below stays in range for both lists.
    QCOMPARE(got.size(), want.size());
    // Mismatches are collected over all fields and programmes rather than stopping at the first.
    QStringList mismatches;
    for (qsizetype i = 0; i < want.size(); ++i) {
        const EpgProgram &a = got[i], &w = want[i];
        const auto field = [&](const char *name, const QString &actual, const QString &expected) {
            if (actual != expected)
                mismatches << QStringLiteral("programme %1 %2: got \"%3\", want \"%4\"")
                                  .arg(i)
                                  .arg(QLatin1String(name), actual, expected);
        };
        field("sourceId", a.sourceId, w.sourceId);
        field("channelId", a.channelId, w.channelId);
        field("startMs", QString::number(a.startMs), QString::number(w.startMs));
        field("stopMs", QString::number(a.stopMs), QString::number(w.stopMs));
        field("title", a.title, w.title);
        // An absent description compares as "(none)", so absence on one side against text on the
        // other shows as a mismatch.
        field("description", a.description.value_or(u"(none)"_qs), w.description.value_or(u"(none)"_qs));
    }
    // Reports the total count and up to the first eight mismatches.
    QVERIFY2(mismatches.isEmpty(), qPrintable(QStringLiteral("%1 mismatches, first: %2")
                                                  .arg(mismatches.size())
                                                  .arg(mismatches.mid(0, 8).join(QStringLiteral("; ")))));
}

QTEST_GUILESS_MAIN(TestXmltvParserReference)
#include "tst_xmltv_parser_reference.moc"
