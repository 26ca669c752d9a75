// The list mapping against a plain reference mapping written from the catalogue rules, on generated answers
// that reuse the same short texts in every member (ids, names, ratings, category ids, extensions).
#include "xtream_api_service.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

using namespace orvane;

namespace {

// The same server and source are passed to _buildBundle and to the reference, so sourceId and
// stream URLs can compare equal.
const QString kServer = QStringLiteral("http://h:1");
const QString kSource = QStringLiteral("src");

// One member of a generated element, with the text form the rules define for it.
struct Member
{
    // A default Member is Missing, which render leaves out of the object altogether, unlike Null,
    // which is written as null.
    enum Kind { Missing, Null, String, Number, Bool, Array } kind = Missing;
    QString text;                 // string content, number literal (its own text form) or true/false
    std::optional<QString> first; // Array: its first element (a string), if any
    bool operator==(const Member &) const = default;
};
using Element = std::map<QString, Member>;

// ---- the reference rules ----

std::optional<QString> textForm(const Member &m)
{
    // Missing and Null have no text. An array shows as its first element in brackets, e.g. "[a]",
    // or as "[]". Strings, numbers and bools show their own text.
    switch (m.kind) {
    case Member::Missing:
    case Member::Null:
        return std::nullopt;
    case Member::Array:
        return m.first ? QStringLiteral("[") + *m.first + QStringLiteral("]") : QStringLiteral("[]");
    default:
        return m.text;
    }
}

std::optional<QString> textOf(const Member &m)
{
    // Trimming makes " 5 " read as "5" and " " read as the empty string, which is still a value
    // here.
    const auto t = textForm(m);
    return t ? std::optional<QString>(t->trimmed()) : std::nullopt;
}

std::optional<QString> cleanStr(const Member &m)
{
    // Empty, "null" and "N/A" all count as absent after trimming, so " " and "N/A" both give none.
    const auto t = textOf(m);
    if (!t || t->isEmpty() || *t == QStringLiteral("null") || *t == QStringLiteral("N/A"))
        return std::nullopt;
    return t;
}

std::optional<QString> cleanUrl(const Member &m)
{
    const auto t = cleanStr(m);
    if (t && (t->startsWith(QStringLiteral("http://")) || t->startsWith(QStringLiteral("https://"))))
        return t;
    return std::nullopt;
}

// One digit after the point, half away from zero, judged on the exact decimal expansion of the double.
std::optional<QString> cleanRating(const Member &m)
{
    const auto t = cleanStr(m);
    // "0" and "0.0" are rejected by their text before any number is read.
    if (!t || *t == QStringLiteral("0") || *t == QStringLiteral("0.0"))
        return std::nullopt;
    // Optional sign, digits with an optional point, and an optional exponent. "a" fails here; "-3"
    // passes but is rejected below as not positive.
    static const QRegularExpression real(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!real.match(*t).hasMatch())
        return std::nullopt;
    const double value = t->toDouble();
    if (!std::isfinite(value) || value <= 0)
        return std::nullopt;
    std::vector<char> exact(1200);
    // 1100 places cover every fractional digit a double can have, so the digit after the first
    // decimal is the true one. Example: "7.05" is stored just below 7.05 (7.0499999…), so it
    // becomes "7.0", while "7.25" is exact and becomes "7.3".
    std::snprintf(exact.data(), exact.size(), "%.1100f", value);
    QString digits = QString::fromLatin1(exact.data());
    const qsizetype point = digits.indexOf(u'.');
    // point + 2 is the second decimal digit; keep one decimal and remember whether to round up.
    bool up = digits[point + 2] >= u'5';
    digits.truncate(point + 2);
    // Carries right to left, skipping the point. Example: 9.96 gives "9.9" plus a carry, which
    // becomes "0.0" and then "10.0" once the leading 1 is prepended.
    if (up) {
        for (qsizetype i = digits.size() - 1; i >= 0; --i) {
            if (digits[i] == u'.')
                continue;
            if (digits[i] != u'9') {
                digits[i] = QChar(digits[i].unicode() + 1);
                up = false;
                break;
            }
            digits[i] = u'0';
        }
        if (up)
            digits.prepend(u'1');
    }
    return digits;
}

std::optional<qint64> integerOf(const Member &m)
{
    const auto t = textOf(m);
    // Only a trimmed run of digits with an optional sign counts. "+4" gives 4 and " 5 " gives 5,
    // while "7.25" and "a" give none.
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    if (!t || !integer.match(*t).hasMatch())
        return std::nullopt;
    return t->toLongLong();
}

std::optional<QString> extractBackdrop(const Member &m)
{
    // For an array only the first element is tried as a URL. Numbers, bools, null and missing
    // members give none.
    if (m.kind == Member::Array)
        return m.first ? cleanUrl(Member{Member::String, *m.first, {}}) : std::nullopt;
    if (m.kind == Member::String)
        return cleanUrl(m);
    return std::nullopt;
}

const Member &at(const Element &e, const char *key)
{
    // A shared Missing member stands in for absent keys, so lookups never insert into the element.
    static const Member missing;
    const auto it = e.find(QLatin1String(key));
    return it == e.end() ? missing : it->second;
}

bool idAndName(const Element &e, const char *idKey, QString *id, QString *name)
{
    // Both the id and the name need non-empty trimmed text. Numbers and bools qualify by their
    // text, so a bool id reads as "true".
    const auto i = textOf(at(e, idKey)), n = textOf(at(e, "name"));
    if (!i || i->isEmpty() || !n || n->isEmpty())
        return false;
    *id = *i;
    *name = *n;
    return true;
}

QString categoryOf(const Element &e)
{
    // Only a missing or null member falls back to "0". An empty string stays "", because textOf
    // keeps it.
    return textOf(at(e, "category_id")).value_or(QStringLiteral("0"));
}

// Elements are std::nullopt for array members that are not objects.
using Answer = std::vector<std::optional<Element>>;

QList<ChannelItem> referenceChannels(const Answer &answer)
{
    QList<ChannelItem> out;
    // k is the 1-based position among all array members, counting non-objects and skipped
    // elements, and it is the default channel number. Example: a third member without a usable num
    // gets 3.
    for (std::size_t k = 1; k <= answer.size(); ++k) {
        if (!answer[k - 1])
            continue;
        const Element &e = *answer[k - 1];
        ChannelItem c;
        if (!idAndName(e, "stream_id", &c.streamId, &c.name))
            continue;
        c.sourceId = kSource;
        c.categoryId = categoryOf(e);
        c.logoUrl = cleanUrl(at(e, "stream_icon"));
        c.epgChannelId = cleanStr(at(e, "epg_channel_id"));
        c.channelNumber = integerOf(at(e, "num")).value_or(qint64(k));
        c.streamUrl =
            kServer + QStringLiteral("/live/{username}/{password}/") + c.streamId + QStringLiteral(".ts");
        out.append(c);
    }
    return out;
}

QList<VodItem> referenceMovies(const Answer &answer)
{
    QList<VodItem> out;
    for (const auto &element : answer) {
        if (!element)
            continue;
        const Element &e = *element;
        VodItem v;
        if (!idAndName(e, "stream_id", &v.streamId, &v.name))
            continue;
        v.sourceId = kSource;
        v.categoryId = categoryOf(e);
        // The extension defaults to "mp4" and is always set, so the stream URL below can
        // dereference it.
        v.containerExtension = cleanStr(at(e, "container_extension")).value_or(QStringLiteral("mp4"));
        v.posterUrl = cleanUrl(at(e, "stream_icon"));
        v.rating = cleanRating(at(e, "rating"));
        // An absent or non-integer added value maps to 0.
        v.addedAt = integerOf(at(e, "added")).value_or(0);
        v.streamUrl = kServer + QStringLiteral("/movie/{username}/{password}/") + v.streamId +
                      QStringLiteral(".") + *v.containerExtension;
        out.append(v);
    }
    return out;
}

QList<SeriesItem> referenceSeries(const Answer &answer)
{
    QList<SeriesItem> out;
    for (const auto &element : answer) {
        if (!element)
            continue;
        const Element &e = *element;
        SeriesItem s;
        if (!idAndName(e, "series_id", &s.seriesId, &s.name))
            continue;
        s.sourceId = kSource;
        s.categoryId = categoryOf(e);
        s.posterUrl = cleanUrl(at(e, "cover"));
        s.backdropUrl = extractBackdrop(at(e, "backdrop_path"));
        s.rating = cleanRating(at(e, "rating"));
        // The same integer rule as added: anything but a plain signed integer maps to 0.
        s.lastModified = integerOf(at(e, "last_modified")).value_or(0);
        s.plot = cleanStr(at(e, "plot"));
        s.castInfo = cleanStr(at(e, "cast"));
        s.genre = cleanStr(at(e, "genre"));
        s.releaseDate = cleanStr(at(e, "releaseDate"));
        out.append(s);
    }
    return out;
}

// ---- generated answers ----

QByteArray quoted(const QString &s)
{
    // Only quotes and backslashes are escaped. Every generated text is printable, so no other
    // escapes arise.
    QByteArray out = "\"";
    for (const char c : s.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

QByteArray render(const Member &m)
{
    switch (m.kind) {
    case Member::Null:
        return "null";
    case Member::String:
        return quoted(m.text);
    case Member::Array:
        return m.first ? "[" + quoted(*m.first) + "]" : QByteArray("[]");
    // Numbers and bools are written bare. Missing never reaches here, because the element writer
    // skips it.
    default:
        return m.text.toUtf8();
    }
}

QByteArray render(const Answer &answer)
{
    QByteArray out = "[";
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (i)
            out += ",\n";
        if (!answer[i]) {
            out += "\"not an object\"";
            continue;
        }
        out += '{';
        bool first = true;
        // std::map walks keys in sorted order, so members appear alphabetically, e.g. category_id
        // before name, not in the kLiveKeys order.
        for (const auto &[key, member] : *answer[i]) {
            if (member.kind == Member::Missing)
                continue;
            if (!first)
                out += ", ";
            first = false;
            out += quoted(key) + ": " + render(member);
        }
        out += '}';
    }
    return out + "]";
}

// The short texts real panels send, in every member alike.
const QStringList kTexts = {
    QStringLiteral("a"),    QStringLiteral("b"),    QStringLiteral("1"),    QStringLiteral("2"),
    QStringLiteral("5"),    QStringLiteral("8"),    QStringLiteral("0"),    QStringLiteral("0.0"),
    QStringLiteral(" 5 "),  QStringLiteral("7.25"), QStringLiteral("7.05"), QStringLiteral("-3"),
    QStringLiteral("mp4"),  QStringLiteral("mkv"),  QStringLiteral("N/A"),  QStringLiteral("null"),
    QStringLiteral(""),     QStringLiteral(" "),    QStringLiteral("tv"),   QStringLiteral("http://i/a.png"),
    QStringLiteral("9.95"), QStringLiteral("+4")};
// Numbers written in their own text form.
const QStringList kNumbers = {QStringLiteral("1"),  QStringLiteral("2"),    QStringLiteral("5"),
                              QStringLiteral("0"),  QStringLiteral("7.25"), QStringLiteral("7.5"),
                              QStringLiteral("0.0")};

Member randomMember(std::mt19937 &random, bool arrays)
{
    // Of 12 outcomes: 1 missing, 1 null, 2 number, 1 bool, 1 array (only where arrays are allowed)
    // and the rest string. Arrays are empty one time in three.
    const auto pick = [&](const QStringList &list) { return list[int(random() % list.size())]; };
    switch (random() % 12) {
    case 0:
        return {};
    case 1:
        return {Member::Null, {}, {}};
    case 2:
    case 3:
        return {Member::Number, pick(kNumbers), {}};
    case 4:
        return {Member::Bool, random() % 2 ? QStringLiteral("true") : QStringLiteral("false"), {}};
    case 5:
        if (arrays)
            return {Member::Array, {}, random() % 3 ? std::optional<QString>(pick(kTexts)) : std::nullopt};
        [[fallthrough]];
    default:
        return {Member::String, pick(kTexts), {}};
    }
}

Answer generate(std::uint32_t seed, const QStringList &keys, int count)
{
    std::mt19937 random(seed);
    Answer answer;
    for (int i = 0; i < count; ++i) {
        // About one slot in 40 is not an object.
        if (random() % 40 == 0) {
            answer.emplace_back();
            continue;
        }
        Element e;
        for (const QString &key : keys)
            e[key] = randomMember(random, key == QStringLiteral("backdrop_path"));
        answer.emplace_back(std::move(e));
    }
    return answer;
}

// Every member in these hand-written rows is a string.
Answer fixed(std::initializer_list<std::initializer_list<std::pair<const char *, const char *>>> elements)
{
    Answer answer;
    for (const auto &members : elements) {
        Element e;
        for (const auto &[key, text] : members)
            e[QLatin1String(key)] = Member{Member::String, QString::fromUtf8(text), {}};
        answer.emplace_back(std::move(e));
    }
    return answer;
}

QString show(const QString &s)
{
    return QStringLiteral("\"") + s + u'"';
}
QString show(const std::optional<QString> &s)
{
    return s ? show(*s) : QStringLiteral("none");
}
QString show(qint64 n)
{
    return QString::number(n);
}

// Collects every differing field instead of stopping at the first, so one run reports the full
// count.
struct Comparison
{
    QStringList mismatches;
    template <typename T> void field(qsizetype row, const char *name, const T &actual, const T &expected)
    {
        // Uses ==, so a none and a present value differ, and two nones are equal.
        if (!(actual == expected))
            mismatches << QStringLiteral("record %1 %2: got %3, want %4")
                              .arg(row)
                              .arg(QLatin1String(name), show(actual), show(expected));
    }
};

// The answer slots for the three lists, matching the indices _buildBundle reads.
enum List { Live = 1, Vod = 3, Series = 5 };

const QStringList kLiveKeys = {QStringLiteral("stream_id"),      QStringLiteral("name"),
                               QStringLiteral("category_id"),    QStringLiteral("stream_icon"),
                               QStringLiteral("epg_channel_id"), QStringLiteral("num")};
const QStringList kVodKeys = {QStringLiteral("stream_id"),   QStringLiteral("name"),
                              QStringLiteral("category_id"), QStringLiteral("container_extension"),
                              QStringLiteral("stream_icon"), QStringLiteral("rating"),
                              QStringLiteral("added")};
const QStringList kSeriesKeys = {
    QStringLiteral("series_id"),     QStringLiteral("name"),          QStringLiteral("category_id"),
    QStringLiteral("cover"),         QStringLiteral("backdrop_path"), QStringLiteral("rating"),
    QStringLiteral("last_modified"), QStringLiteral("plot"),          QStringLiteral("cast"),
    QStringLiteral("genre"),         QStringLiteral("releaseDate")};

} // namespace

// Lets Answer be a data column of the test.
Q_DECLARE_METATYPE(Answer)

class TestXtreamMappingReference : public QObject
{
    Q_OBJECT
  private slots:
    void matchesReference_data();
    void matchesReference();
};

void TestXtreamMappingReference::matchesReference_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<Answer>("answer");
    // Rating "5" read before category "5", and rating "2" after category "2".
    QTest::newRow("vod minimal case")
        << int(Vod)
        << fixed({{{"stream_id", "1"}, {"name", "a"}, {"rating", "5"}, {"category_id", "2"}},
                  {{"stream_id", "2"}, {"name", "b"}, {"rating", "5"}, {"category_id", "5"}},
                  {{"stream_id", "3"}, {"name", "a"}, {"rating", "2"}, {"category_id", "2"}},
                  {{"stream_id", "4"}, {"name", "b"}, {"rating", "a"}, {"container_extension", "a"}},
                  {{"stream_id", "5"}, {"name", "c"}, {"rating", "5"}, {"container_extension", "5"}}});
    // The same shared texts for series, with genre "2" read alongside rating "2".
    QTest::newRow("series minimal case")
        << int(Series)
        << fixed({{{"series_id", "1"}, {"name", "a"}, {"rating", "5"}, {"category_id", "2"}},
                  {{"series_id", "2"}, {"name", "b"}, {"rating", "5"}, {"category_id", "5"}},
                  {{"series_id", "3"}, {"name", "a"}, {"genre", "2"}, {"rating", "2"}}});
    // Several hundred records: more than one read batch, so each batch's texts are shared anew.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        QTest::addRow("live %u", seed) << int(Live) << generate(seed, kLiveKeys, 900);
        QTest::addRow("vod %u", seed) << int(Vod) << generate(seed, kVodKeys, 900);
        QTest::addRow("series %u", seed) << int(Series) << generate(seed, kSeriesKeys, 700);
    }
}

void TestXtreamMappingReference::matchesReference()
{
    QFETCH(int, list);
    QFETCH(Answer, answer);
    XtreamApiService::ListAnswers answers;
    // Only the one list's slot is filled; every other slot stays empty.
    answers[list] = render(answer);
    const ParsedCatalogBundle bundle = XtreamApiService::_buildBundle(kSource, kServer, answers);

    Comparison c;
    if (list == Live) {
        const QList<ChannelItem> want = referenceChannels(answer);
        // The sizes must match first, since both lists are indexed up to want.size().
        QCOMPARE(bundle.channels.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            const ChannelItem &a = bundle.channels[i], &w = want[i];
            c.field(i, "sourceId", a.sourceId, w.sourceId);
            c.field(i, "streamId", a.streamId, w.streamId);
            c.field(i, "name", a.name, w.name);
            c.field(i, "categoryId", a.categoryId, w.categoryId);
            c.field(i, "logoUrl", a.logoUrl, w.logoUrl);
            c.field(i, "epgChannelId", a.epgChannelId, w.epgChannelId);
            c.field(i, "channelNumber", a.channelNumber, w.channelNumber);
            c.field(i, "streamUrl", a.streamUrl, w.streamUrl);
        }
    } else if (list == Vod) {
        const QList<VodItem> want = referenceMovies(answer);
        QCOMPARE(bundle.movies.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            const VodItem &a = bundle.movies[i], &w = want[i];
            c.field(i, "sourceId", a.sourceId, w.sourceId);
            c.field(i, "streamId", a.streamId, w.streamId);
            c.field(i, "name", a.name, w.name);
            c.field(i, "categoryId", a.categoryId, w.categoryId);
            c.field(i, "containerExtension", a.containerExtension, w.containerExtension);
            c.field(i, "posterUrl", a.posterUrl, w.posterUrl);
            c.field(i, "rating", a.rating, w.rating);
            c.field(i, "addedAt", a.addedAt, w.addedAt);
            c.field(i, "streamUrl", a.streamUrl, w.streamUrl);
        }
    } else {
        const QList<SeriesItem> want = referenceSeries(answer);
        QCOMPARE(bundle.series.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            const SeriesItem &a = bundle.series[i], &w = want[i];
            c.field(i, "sourceId", a.sourceId, w.sourceId);
            c.field(i, "seriesId", a.seriesId, w.seriesId);
            c.field(i, "name", a.name, w.name);
            c.field(i, "categoryId", a.categoryId, w.categoryId);
            c.field(i, "posterUrl", a.posterUrl, w.posterUrl);
            c.field(i, "backdropUrl", a.backdropUrl, w.backdropUrl);
            c.field(i, "rating", a.rating, w.rating);
            c.field(i, "lastModified", a.lastModified, w.lastModified);
            c.field(i, "plot", a.plot, w.plot);
            c.field(i, "castInfo", a.castInfo, w.castInfo);
            c.field(i, "genre", a.genre, w.genre);
            c.field(i, "releaseDate", a.releaseDate, w.releaseDate);
        }
    }
    // Shows the number of mismatches and at most the first 8 of them.
    QVERIFY2(c.mismatches.isEmpty(), qPrintable(QStringLiteral("%1 mismatches, first: %2")
                                                    .arg(c.mismatches.size())
                                                    .arg(c.mismatches.mid(0, 8).join(QStringLiteral("; ")))));
}

QTEST_GUILESS_MAIN(TestXtreamMappingReference)
#include "tst_xtream_mapping_reference.moc"
