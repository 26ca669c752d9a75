#include "json_reader.h"
#include "xtream_reading.h"

#include <QTest>

using namespace orvane;

namespace {

// The member "v" of {"v": <json>}; an empty json text leaves the member out.
struct Member
{
    explicit Member(const QByteArray &json)
        : tree(*json::parseDocument(json.isEmpty() ? QByteArray("{}") : "{\"v\":" + json + "}"))
    {
    }
    json::Value value() const { return tree.root()["v"]; }
    json::Tree tree;
};

QString show(const std::optional<QString> &text)
{
    return text ? "<" + *text + ">" : QStringLiteral("none");
}

} // namespace

// Slots are defined out of line: moc cannot read the raw string literals in their bodies.
class TestXtreamJson : public QObject
{
    Q_OBJECT
  private slots:
    void numberText_data();
    void numberText();
    void documents_data();
    void documents();
    void orderAndDuplicates();
    void malformedUtf8BecomesReplacement();
    void readArrayStreamsElements();
    void memberRules_data();
    void memberRules();
    void cleanUrl_data();
    void cleanUrl();
    void cleanRating_data();
    void cleanRating();
    void backdrop_data();
    void backdrop();
};

void TestXtreamJson::numberText_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << QByteArray("12") << "12";
    QTest::newRow("real keeps point") << QByteArray("12.0") << "12.0";
    QTest::newRow("shortest form") << QByteArray("7.50") << "7.5";
    QTest::newRow("negative zero integer") << QByteArray("-0") << "0";
    QTest::newRow("negative zero real") << QByteArray("-0.0") << "-0.0";
    QTest::newRow("exponent") << QByteArray("1e2") << "100.0";
    QTest::newRow("small") << QByteArray("0.000001") << "0.000001";
    QTest::newRow("tiny") << QByteArray("1.5e-7") << "1.5e-7";
    QTest::newRow("huge") << QByteArray("1e21") << "1e+21";
    QTest::newRow("past double range") << QByteArray("1e400") << "Infinity";
    QTest::newRow("negative past range") << QByteArray("-1e400") << "-Infinity";
    QTest::newRow("underflow") << QByteArray("1e-400") << "0.0";
    QTest::newRow("integer past int64") << QByteArray("99999999999999999999") << "100000000000000000000.0";
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << "9223372036854775807";
}

void TestXtreamJson::numberText()
{
    QFETCH(QByteArray, token);
    QFETCH(QString, text);
    QCOMPARE(json::numberText(std::string_view(token.constData(), std::size_t(token.size()))), text);
}

void TestXtreamJson::documents_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::newRow("object") << QByteArray(R"({"a":[1,true,null,"x"]})") << true;
    QTest::newRow("scalar root") << QByteArray(" 12 ") << true;
    QTest::newRow("string root") << QByteArray(R"("x")") << true;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << true;
    QTest::newRow("number past range") << QByteArray("[1e400]") << true;
    QTest::newRow("html") << QByteArray("<html><body>Error</body></html>") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("truncated array") << QByteArray("[1,2") << false;
    QTest::newRow("truncated object") << QByteArray(R"({"a":1)") << false;
    QTest::newRow("truncated string") << QByteArray(R"(["ab)") << false;
    QTest::newRow("trailing bytes") << QByteArray("[1] x") << false;
    QTest::newRow("two roots") << QByteArray("{} {}") << false;
    QTest::newRow("number trailing") << QByteArray("12 13") << false;
    QTest::newRow("bad literal") << QByteArray("[tru]") << false;
    QTest::newRow("bad null") << QByteArray("[nul]") << false;
    QTest::newRow("leading zero") << QByteArray("[01]") << false;
    QTest::newRow("bare point") << QByteArray("[1.]") << false;
    QTest::newRow("hex") << QByteArray("[0x10]") << false;
    QTest::newRow("nan") << QByteArray("[NaN]") << false;
    QTest::newRow("missing comma") << QByteArray(R"({"a":1 "b":2})") << false;
    QTest::newRow("deep nesting") << QByteArray(10000, '[') + QByteArray(10000, ']') << false;
    QTest::newRow("deep objects") << QByteArray(10000, '{').replace("{", "{\"a\":") << false;
    QTest::newRow("nesting within limit") << QByteArray(100, '[') + QByteArray(100, ']') << true;
}

void TestXtreamJson::documents()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QString error;
    const auto tree = json::parseDocument(body, &error);
    QCOMPARE(tree.has_value(), valid);
    QCOMPARE(error.isEmpty(), valid);
    QString arrayError;
    int elements = 0;
    const bool isArray = json::readArray(
        body, [&](json::Value) { ++elements; }, &arrayError);
    QCOMPARE(isArray, valid && body.trimmed().startsWith('['));
}

void TestXtreamJson::orderAndDuplicates()
{
    const auto tree = json::parseDocument(R"({"b":1,"a":2.0,"b":"last"})");
    QVERIFY(tree);
    QStringList keys;
    for (auto child = tree->root().firstChild(); !child.isMissing(); child = child.nextSibling())
        keys << QString::fromUtf8(child.key().data(), qsizetype(child.key().size()));
    QCOMPARE(keys, QStringList({"b", "a", "b"}));
    QCOMPARE(show(xtream::textForm(tree->root()["b"])), "<last>");
    QCOMPARE(show(xtream::textForm(tree->root()["a"])), "<2.0>");
    QCOMPARE(show(xtream::textForm(tree->root())), "<{b: 1, a: 2.0, b: last}>");
}

void TestXtreamJson::malformedUtf8BecomesReplacement()
{
    const auto tree = json::parseDocument("[\"a\xFF"
                                          "b\"]");
    QVERIFY(tree);
    QCOMPARE(*xtream::textForm(tree->root().firstChild()), QString::fromUtf8("a\xEF\xBF\xBD"
                                                                             "b"));
}

void TestXtreamJson::readArrayStreamsElements()
{
    QList<QString> seen;
    QVERIFY(json::readArray(R"([{"id":1}, 2, "x", [3]])",
                            [&](json::Value v) { seen << show(xtream::textForm(v)); }));
    QCOMPARE(seen, QList<QString>({"<{id: 1}>", "<2>", "<x>", "<[3]>"}));
    QVERIFY(json::readArray(" [] ", [](json::Value) { QFAIL("no element expected"); }));
    QString error;
    QVERIFY(!json::readArray(R"({"error":"x"})", [](json::Value) {}, &error));
    QVERIFY(error.startsWith("Invalid JSON"));
}

void TestXtreamJson::memberRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");    // text of a member (trimmed)
    QTest::addColumn<QString>("clean");   // _cleanStr
    QTest::addColumn<QString>("integer"); // integer of a member
    QTest::newRow("missing") << QByteArray() << "none"
                             << "none"
                             << "none";
    QTest::newRow("null") << QByteArray("null") << "none"
                          << "none"
                          << "none";
    QTest::newRow("string padded") << QByteArray(R"("  12 ")") << "<12>"
                                   << "<12>"
                                   << "12";
    QTest::newRow("integer") << QByteArray("12") << "<12>"
                             << "<12>"
                             << "12";
    QTest::newRow("real integral") << QByteArray("12.0") << "<12.0>"
                                   << "<12.0>"
                                   << "none";
    QTest::newRow("string real") << QByteArray(R"("12.0")") << "<12.0>"
                                 << "<12.0>"
                                 << "none";
    QTest::newRow("signed string") << QByteArray(R"("-3")") << "<-3>"
                                   << "<-3>"
                                   << "-3";
    QTest::newRow("plus sign") << QByteArray(R"("+4")") << "<+4>"
                               << "<+4>"
                               << "4";
    QTest::newRow("hex text") << QByteArray(R"("0x10")") << "<0x10>"
                              << "<0x10>"
                              << "none";
    QTest::newRow("past int64") << QByteArray(R"("9223372036854775808")") << "<9223372036854775808>"
                                << "<9223372036854775808>"
                                << "none";
    QTest::newRow("boolean") << QByteArray("true") << "<true>"
                             << "<true>"
                             << "none";
    QTest::newRow("empty") << QByteArray(R"("")") << "<>"
                           << "none"
                           << "none";
    QTest::newRow("blank") << QByteArray(R"("   ")") << "<>"
                           << "none"
                           << "none";
    QTest::newRow("null text") << QByteArray(R"("null")") << "<null>"
                               << "none"
                               << "none";
    QTest::newRow("N/A") << QByteArray(R"(" N/A ")") << "<N/A>"
                         << "none"
                         << "none";
    QTest::newRow("array") << QByteArray(R"([1,"a",null])") << "<[1, a, null]>"
                           << "<[1, a, null]>"
                           << "none";
}

void TestXtreamJson::memberRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QFETCH(QString, integer);
    const Member member(json);
    QCOMPARE(show(xtream::textOf(member.value())), text);
    QCOMPARE(show(xtream::cleanStr(member.value())), clean);
    const auto number = xtream::integerOf(member.value());
    QCOMPARE(number ? QString::number(*number) : QStringLiteral("none"), integer);
}

void TestXtreamJson::cleanUrl_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("url");
    QTest::newRow("http") << QByteArray(R"(" http://a/b.png ")") << "<http://a/b.png>";
    QTest::newRow("https") << QByteArray(R"("https://a/b.png")") << "<https://a/b.png>";
    QTest::newRow("capital scheme") << QByteArray(R"("HTTP://a/b.png")") << "none";
    QTest::newRow("relative") << QByteArray(R"("/images/b.png")") << "none";
    QTest::newRow("N/A") << QByteArray(R"("N/A")") << "none";
    QTest::newRow("other scheme") << QByteArray(R"("file:///etc/passwd")") << "none";
    QTest::newRow("number") << QByteArray("5") << "none";
}

void TestXtreamJson::cleanUrl()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, url);
    QCOMPARE(show(xtream::cleanUrl(Member(json).value())), url);
}

void TestXtreamJson::cleanRating_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("rating");
    QTest::newRow("zero text") << QByteArray(R"("0")") << "none";
    QTest::newRow("zero real text") << QByteArray(R"("0.0")") << "none";
    QTest::newRow("zero number") << QByteArray("0") << "none";
    QTest::newRow("zero with digits") << QByteArray(R"("0.00")") << "none";
    QTest::newRow("negative") << QByteArray(R"("-2.5")") << "none";
    QTest::newRow("N/A") << QByteArray(R"("N/A")") << "none";
    QTest::newRow("words") << QByteArray(R"("good")") << "none";
    QTest::newRow("integer") << QByteArray("8") << "<8.0>";
    QTest::newRow("integer text") << QByteArray(R"("8")") << "<8.0>";
    QTest::newRow("tie rounds away") << QByteArray("7.25") << "<7.3>";
    QTest::newRow("tie .75") << QByteArray(R"("6.75")") << "<6.8>";
    QTest::newRow("below tie in binary") << QByteArray("7.05") << "<7.0>";
    QTest::newRow("above tie in binary") << QByteArray("7.15") << "<7.2>";
    QTest::newRow("carry") << QByteArray("9.96") << "<10.0>";
    QTest::newRow("tiny positive") << QByteArray("0.01") << "<0.0>";
    QTest::newRow("exponent text") << QByteArray(R"("7.5e0")") << "<7.5>";
    QTest::newRow("padded") << QByteArray(R"(" 6.1 ")") << "<6.1>";
    QTest::newRow("NaN text") << QByteArray(R"("NaN")") << "none";
    QTest::newRow("inf text") << QByteArray(R"("inf")") << "none";
    QTest::newRow("Infinity text") << QByteArray(R"("Infinity")") << "none";
    QTest::newRow("past double range") << QByteArray("1e400") << "none";
    QTest::newRow("past range text") << QByteArray(R"("1e400")") << "none";
    QTest::newRow("hex") << QByteArray(R"("0x10")") << "none";
    QTest::newRow("comma decimal") << QByteArray(R"("7,5")") << "none";
}

void TestXtreamJson::cleanRating()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, rating);
    QCOMPARE(show(xtream::cleanRating(Member(json).value())), rating);
}

void TestXtreamJson::backdrop_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("url");
    QTest::newRow("missing") << QByteArray() << "none";
    QTest::newRow("empty list") << QByteArray("[]") << "none";
    QTest::newRow("list of urls") << QByteArray(R"(["http://a/1.jpg","http://a/2.jpg"])")
                                  << "<http://a/1.jpg>";
    QTest::newRow("first not a url") << QByteArray(R"(["x.jpg","http://a/2.jpg"])") << "none";
    QTest::newRow("list with null") << QByteArray("[null]") << "none";
    QTest::newRow("string url") << QByteArray(R"("https://a/b.jpg")") << "<https://a/b.jpg>";
    QTest::newRow("empty string") << QByteArray(R"("")") << "none";
    QTest::newRow("object") << QByteArray(R"({"0":"http://a/b.jpg"})") << "none";
}

void TestXtreamJson::backdrop()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, url);
    QCOMPARE(show(xtream::extractBackdrop(Member(json).value())), url);
}

QTEST_GUILESS_MAIN(TestXtreamJson)
#include "tst_xtream_json.moc"
