/*
 * Tests how a JSON array body held as several byte pieces is split into batches of elements, and
 * the list mapping built on that split. cutAt turns one text into a pieced body at chosen offsets,
 * and elementsOf reads each batch back through json::readArray to check its contents and count.
 * channels generates a large live-streams answer whose names hold quotes, commas, brackets and
 * braces. The tests check that every two-piece cut and batch size yields the same elements with
 * contiguous positions, and that malformed bodies give no batches. Through _buildBundle they also
 * check that large pieced lists map fully, and that a list broken in a later batch is dropped.
 */
#include "json_reader.h"
#include "xtream_api_service.h"
#include "xtream_list_split.h"

#include <QTest>

using namespace orvane;

namespace {

// Cuts must ascend and lie inside the text. Each piece runs from the previous cut to this one, and
// m_starts records where it begins. Example: a 10-byte text cut at {4} gives pieces [0,4) and
// [4,10) with starts 0 and 4. With no cuts the whole text is one piece starting at 0.
json::PiecedBody cutAt(const QByteArray &text, const QList<qsizetype> &cuts)
{
    json::PiecedBody body;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        body.m_pieces.push_back(text.mid(from, cut - from));
        body.m_starts.push_back(from);
        from = cut;
    }
    body.m_pieces.push_back(text.mid(from));
    body.m_starts.push_back(from);
    return body;
}

// The elements as read back from the batches, each printed by the JSON reader's own walk.
QStringList elementsOf(const json::PiecedBody &body, const std::vector<json::ArrayBatch> &batches)
{
    QStringList out;
    for (const json::ArrayBatch &batch : batches) {
        qsizetype before = out.size();
        const bool ok = json::readArray(json::batchText(body, batch), [&](json::Value v) {
            // Objects print their "k" member and every other element prints its own text. The test
            // data expects an empty string for the nested array [1,[2]].
            out.append(QString::fromUtf8(v.isObject() ? v["k"].text() : v.text()));
        });
        // A failed read, or a batch yielding a different count than it claims, adds a marker so
        // the comparison fails at that batch.
        if (!ok || std::size_t(out.size() - before) != batch.count)
            out.append(QStringLiteral("<bad batch>"));
    }
    return out;
}

// Example for i = 3: {"stream_id":3,"name":"Ch \"3\" [a,b] {c}\\","num":"30"}. The escaped quote
// and backslash, and the brackets and braces inside the string, must not be mistaken for
// structure.
QByteArray channels(int count, int missingNumAt)
{
    QByteArray text = "[";
    for (int i = 1; i <= count; ++i) {
        text += i > 1 ? "," : "";
        // Every hundredth element gets an empty stream_id, which the mapping skips.
        if (i % 100 == 0) {
            text += "{\"stream_id\":\"\",\"name\":\"skipped\"}";
            continue;
        }
        text += "{\"stream_id\":" + QByteArray::number(i) + ",\"name\":\"Ch \\\"" + QByteArray::number(i) +
                "\\\" [a,b] {c}\\\\\"";
        // Since i starts at 1, a missingNumAt of 0 keeps num on every element.
        if (i != missingNumAt)
            text += ",\"num\":\"" + QByteArray::number(i * 10) + "\"";
        text += "}";
    }
    return text + "]";
}

} // namespace

class TestXtreamListSplit : public QObject
{
    Q_OBJECT
  private slots:
    void batchesKeepEveryElement_data();
    void batchesKeepEveryElement();
    void notOneArray_data();
    void notOneArray();
    void largeListsAcrossBatches();
    void brokenLaterBatchDropsTheList();
};

void TestXtreamListSplit::batchesKeepEveryElement_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("elements");
    QTest::newRow("escapes and brackets in strings")
        << QByteArray(R"( [ "a,b" , "c\"]," ,{"k":"x\\"},"\\\"",[1,[2]] , 12.0 ] )")
        << QStringList{"a,b", "c\"],", "x\\", "\\\"", "", "12.0"};
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[1,2]") << QStringList{"1", "2"};
    QTest::newRow("empty") << QByteArray(" [ ] ") << QStringList{};
}

// Every cut of the body into two pieces and every batch size give the same elements in the same order.
void TestXtreamListSplit::batchesKeepEveryElement()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, elements);
    // Every split into two non-empty pieces, so each byte boundary is tried as a piece edge.
    for (qsizetype cut = 1; cut < text.size(); ++cut) {
        // Batch limits of 1 byte, 7 bytes and 1 MiB (1 << 20), from the smallest possible to one
        // larger than any row here.
        for (std::size_t batchBytes : {std::size_t(1), std::size_t(7), std::size_t(1) << 20}) {
            const json::PiecedBody body = cutAt(text, {cut});
            std::vector<json::ArrayBatch> batches;
            QVERIFY2(json::splitArray(body, batchBytes, batches), qPrintable(QString::number(cut)));
            QCOMPARE(elementsOf(body, batches), elements);
            // Batches must be contiguous: each firstIndex equals the sum of the earlier counts,
            // starting at 0.
            std::size_t next = 0;
            for (const json::ArrayBatch &batch : batches) {
                QCOMPARE(batch.firstIndex, next);
                next += batch.count;
            }
        }
    }
}

void TestXtreamListSplit::notOneArray_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("object") << QByteArray(R"({"a":[1]})");
    QTest::newRow("unclosed") << QByteArray(R"([1,"a]")");
    QTest::newRow("trailing bytes") << QByteArray("[1] x");
    QTest::newRow("two arrays") << QByteArray("[1][2]");
    QTest::newRow("mismatched close") << QByteArray("[1}");
    QTest::newRow("html") << QByteArray("<html>[]</html>");
    QTest::newRow("empty body") << QByteArray();
}

void TestXtreamListSplit::notOneArray()
{
    QFETCH(QByteArray, text);
    std::vector<json::ArrayBatch> batches;
    // The whole text as one piece with a 4-byte batch limit; a failed split must also leave no
    // batches behind.
    QVERIFY(!json::splitArray(json::PiecedBody::of(text), 4, batches));
    QVERIFY(batches.empty());
}

// Lists far larger than one batch, arriving in pieces: order, positions and skipped elements as for a small
// one.
void TestXtreamListSplit::largeListsAcrossBatches()
{
    const int count = 40000;
    // Element 31234 is written without num, so its channel number must come from the fallback.
    const QByteArray text = channels(count, 31234);
    // The text must span more than two pieces of the body's own size, so pieces and batches cross
    // many boundaries.
    QVERIFY(text.size() > 2 * json::PiecedBody::kPieceBytes);
    json::PiecedBody body;
    // 4093-byte slices do not line up with any element or piece size; the last slice takes
    // whatever remains.
    for (qsizetype at = 0; at < text.size(); at += 4093)
        body.append(QByteArrayView(text).sliced(at, std::min<qsizetype>(4093, text.size() - at)));
    XtreamApiService::ListBodies bodies;
    // Slot 1 holds the live-streams answer, as the hasLive and channel checks below confirm.
    bodies[1] = std::move(body);
    const ParsedCatalogBundle bundle = XtreamApiService::_buildBundle("s", "http://h", std::move(bodies));
    QVERIFY(bundle.hasLive);
    // Every hundredth element is skipped: 40000 - 400 = 39600 channels.
    QCOMPARE(bundle.channels.size(), count - count / 100);
    int expected = 0;
    for (const ChannelItem &channel : bundle.channels) {
        // Walks the ids in array order while skipping multiples of 100: 1 to 99, then 101.
        ++expected;
        if (expected % 100 == 0)
            ++expected;
        QCOMPARE(channel.streamId, QString::number(expected));
        QCOMPARE(channel.name, QStringLiteral("Ch \"%1\" [a,b] {c}\\").arg(expected));
        // Without num the number falls back to 31234, which is also the element's 1-based position
        // in the array.
        QCOMPARE(channel.channelNumber, expected == 31234 ? 31234 : expected * 10);
        QCOMPARE(channel.streamUrl,
                 QStringLiteral("http://h/live/{username}/{password}/%1.ts").arg(expected));
    }
}

// A syntax error deep in a large list: the list is not one well-formed array, so its section keeps its data.
void TestXtreamListSplit::brokenLaterBatchDropsTheList()
{
    QByteArray text = channels(20000, 0);
    // Turns the last "name": into "name" :: , a syntax error near the end of the body and so far
    // past the first batch.
    text.replace(text.lastIndexOf("\"name\""), 6, "\"name\" :: ");
    XtreamApiService::ListAnswers answers;
    answers[1] = text;
    // Slot 3 gets an empty but well-formed array. The failure of slot 1 must not affect it, and an
    // empty list still counts as present.
    answers[3] = QByteArray("[]");
    const ParsedCatalogBundle bundle = XtreamApiService::_buildBundle("s", "http://h", answers);
    QVERIFY(!bundle.hasLive);
    QVERIFY(bundle.channels.isEmpty());
    QVERIFY(bundle.hasMovies);
}

QTEST_GUILESS_MAIN(TestXtreamListSplit)
#include "tst_xtream_list_split.moc"
