#include "poster_source.h"

#include <QTest>

using orvane::PosterSource;

class TestPosterSource : public QObject
{
    Q_OBJECT

  private slots:
    void initials_data();
    void initials();
    void onlyWebAddressesLoad_data();
    void onlyWebAddressesLoad();
};

void TestPosterSource::initials_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two letters of a long title") << QStringLiteral("news 24") << QStringLiteral("NE");
    QTest::newRow("one-letter title") << QStringLiteral("x") << QStringLiteral("X");
    QTest::newRow("blanks around") << QStringLiteral("  ab  ") << QStringLiteral("AB");
    QTest::newRow("accents kept") << QStringLiteral("élan") << QStringLiteral("ÉL");
    QTest::newRow("combining accent stays with its letter")
        << QStringLiteral("e\u0301cole") << QStringLiteral("E\u0301C");
    QTest::newRow("non-Latin") << QStringLiteral("تلفزيون") << QStringLiteral("تل");
    QTest::newRow("character outside the BMP")
        << QStringLiteral("\U0001F3ACfilm") << QStringLiteral("\U0001F3ACF");
    QTest::newRow("space inside the first two") << QStringLiteral("a b") << QStringLiteral("A ");
    QTest::newRow("empty") << QString() << QStringLiteral("O");
    QTest::newRow("blank") << QStringLiteral(" \t ") << QStringLiteral("O");
}

void TestPosterSource::initials()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(PosterSource::initialsOf(title), expected);
}

void TestPosterSource::onlyWebAddressesLoad_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https") << QStringLiteral("https://img.example/p.jpg")
                           << QStringLiteral("https://img.example/p.jpg");
    QTest::newRow("http, blanks trimmed")
        << QStringLiteral("  http://img.example/p.png \n") << QStringLiteral("http://img.example/p.png");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("file scheme") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("local path") << QStringLiteral("/home/u/poster.jpg") << QString();
    QTest::newRow("qrc") << QStringLiteral("qrc:/qt/qml/Orvane/Widgets/assets/orvane_logo.png") << QString();
    QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA") << QString();
    QTest::newRow("ftp") << QStringLiteral("ftp://img.example/p.jpg") << QString();
    QTest::newRow("no scheme") << QStringLiteral("img.example/p.jpg") << QString();
}

void TestPosterSource::onlyWebAddressesLoad()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(PosterSource::loadableUrl(url), expected);
}

QTEST_GUILESS_MAIN(TestPosterSource)
#include "tst_poster_source.moc"
