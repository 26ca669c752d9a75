#include "parental_service.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTest>

using namespace orvane;

namespace {

QByteArray opensslPbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QByteArray key(32, '\0');
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                      EVP_sha256(), 32, reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

// The first-block derivation written out step by step, independent of OpenSSL.
QByteArray stepwisePbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QByteArray u = QMessageAuthenticationCode::hash(salt + QByteArray("\x00\x00\x00\x01", 4), password,
                                                    QCryptographicHash::Sha256);
    QByteArray t = u;
    for (int i = 2; i <= iterations; ++i) {
        u = QMessageAuthenticationCode::hash(u, password, QCryptographicHash::Sha256);
        for (int b = 0; b < t.size(); ++b)
            t[b] = char(t[b] ^ u[b]);
    }
    return t;
}

QString pbkdf2Text(const QString &pin, const QString &salt, int iterations)
{
    return QString::fromLatin1(
        opensslPbkdf2(pin.toUtf8(), salt.toUtf8(), iterations).toBase64(QByteArray::Base64UrlEncoding));
}

bool isBase64UrlText(const QString &text)
{
    for (QChar c : text) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'_' || c == u'=';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

class TestParentalService : public QObject
{
    Q_OBJECT

  private slots:
    void looksAdult_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("adult");
        QTest::newRow("adult word") << "Adult Movies" << true;
        QTest::newRow("adult inside a word") << "KIDSADULTISH" << true;
        QTest::newRow("xxx") << "XXX Gold" << true;
        QTest::newRow("18+") << "Cinema 18+" << true;
        QTest::newRow("+18") << "+18 Filmler" << true;
        QTest::newRow("porn") << "PornHD" << true;
        QTest::newRow("erotic") << "Erotic Nights" << true;
        QTest::newRow("german erwachsene") << "Erwachsene" << true;
        QTest::newRow("turkish yetiskin") << "Yetişkin Kanallar" << true;
        QTest::newRow("turkish capital dotted i") << "YETİŞKİN" << true;
        QTest::newRow("turkish erotik capital dotted i") << "EROTİK" << true;
        QTest::newRow("ascii yetiskin") << "YETISKIN" << true;
        QTest::newRow("arabic") << "قنوات للكبار" << true;
        QTest::newRow("sex at start") << "Sex Education" << true;
        QTest::newRow("sexy at start") << "SEXY" << true;
        QTest::newRow("sex after blank") << "Hot sex" << true;
        QTest::newRow("sex after punctuation") << "Live:Sexy" << true;
        QTest::newRow("sex after hyphen") << "Hot-sex" << true;
        QTest::newRow("sex after non-latin letter") << "Ésex" << true;
        QTest::newRow("unisex") << "Unisex Fashion" << false;
        QTest::newRow("essex") << "BBC Essex" << false;
        QTest::newRow("middlesex") << "Middlesex News" << false;
        QTest::newRow("digit before sex") << "1sex" << false;
        QTest::newRow("second sex after a word") << "Unisex sex" << true;
        QTest::newRow("kids") << "Kids" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("near miss") << "18 +" << false;
    }

    void looksAdult()
    {
        QFETCH(QString, name);
        QFETCH(bool, adult);
        QCOMPARE(ParentalService::looksAdult(name), adult);
    }

    void pbkdf2MatchesStandardVectors_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("password/salt c=1")
            << QByteArray("password") << QByteArray("salt") << 1
            << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("password/salt c=2")
            << QByteArray("password") << QByteArray("salt") << 2
            << QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
        QTest::newRow("password/salt c=4096")
            << QByteArray("password") << QByteArray("salt") << 4096
            << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        QTest::newRow("rfc7914 passwd/salt c=1")
            << QByteArray("passwd") << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
        QTest::newRow("rfc7914 Password/NaCl c=80000")
            << QByteArray("Password") << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
        QTest::newRow("c=0 counts as 1")
            << QByteArray("password") << QByteArray("salt") << 0
            << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("c<0 counts as 1")
            << QByteArray("password") << QByteArray("salt") << -7
            << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    }

    void pbkdf2MatchesStandardVectors()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        QCOMPARE(ParentalService::_pbkdf2HmacSha256(password, salt, iterations).toHex(), hex);
    }

    void pbkdf2MatchesTheStepwiseDerivationAndOpenSsl()
    {
        const QByteArray pin = QStringLiteral("12ş4").toUtf8();
        const QByteArray salt = ParentalService::generateSalt().toUtf8();
        for (int iterations : {1, 3, 1000}) {
            const QByteArray key = ParentalService::_pbkdf2HmacSha256(pin, salt, iterations);
            QCOMPARE(key.size(), 32);
            QCOMPARE(key, stepwisePbkdf2(pin, salt, iterations));
            QCOMPARE(key, opensslPbkdf2(pin, salt, iterations));
        }
    }

    void hashPinUsesTheStoredFormat()
    {
        const QString salt = QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA==");
        const QString hash = ParentalService::hashPin(QStringLiteral("1234"), salt);
        QVERIFY(hash.startsWith(QStringLiteral("pbkdf2_sha256:100000:")));
        QCOMPARE(hash.size(), 14 + 6 + 1 + 44);
        QVERIFY(hash.endsWith(u'='));
        QVERIFY(isBase64UrlText(hash.mid(21)));
        // The salt text's UTF-8 bytes are the salt: it is never base64-decoded.
        QCOMPARE(hash.mid(21), pbkdf2Text(QStringLiteral("1234"), salt, 100000));
        QVERIFY(!ParentalService::isLegacyHash(hash));
    }

    void verifyPinHash_data()
    {
        const QString pin = QStringLiteral("4321");
        const QString salt = QStringLiteral("pepper");
        const QString legacy =
            QString::fromLatin1(QCryptographicHash::hash("pepper:4321", QCryptographicHash::Sha256).toHex());

        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("valid");
        QTest::newRow("own hash") << pin << ParentalService::hashPin(pin, salt) << true;
        QTest::newRow("own hash, wrong pin") << "4322" << ParentalService::hashPin(pin, salt) << false;
        QTest::newRow("own hash, other salt") << pin << ParentalService::hashPin(pin, "pepper2") << false;
        QTest::newRow("smaller count") << pin << "pbkdf2_sha256:3:" + pbkdf2Text(pin, salt, 3) << true;
        QTest::newRow("count not matching key")
            << pin << "pbkdf2_sha256:4:" + pbkdf2Text(pin, salt, 3) << false;
        QTest::newRow("count not a number")
            << pin << "pbkdf2_sha256:lots:" + pbkdf2Text(pin, salt, 100000) << true;
        QTest::newRow("count zero as one") << pin << "pbkdf2_sha256:0:" + pbkdf2Text(pin, salt, 1) << true;
        QTest::newRow("absurd count")
            << pin << "pbkdf2_sha256:2000000000:" + pbkdf2Text(pin, salt, 1) << false;
        QTest::newRow("no colon after count") << pin << "pbkdf2_sha256:100000" << false;
        QTest::newRow("empty count") << pin << "pbkdf2_sha256::" + pbkdf2Text(pin, salt, 100000) << false;
        QTest::newRow("empty key") << pin << "pbkdf2_sha256:1:" << false;
        QTest::newRow("legacy") << pin << legacy << true;
        QTest::newRow("legacy, wrong pin") << "1234" << legacy << false;
        QTest::newRow("legacy upper-case hex") << pin << legacy.toUpper() << false;
        QTest::newRow("empty stored") << pin << "" << false;
    }

    void verifyPinHash()
    {
        QFETCH(QString, pin);
        QFETCH(QString, stored);
        QFETCH(bool, valid);
        QCOMPARE(ParentalService::verifyPinHash(pin, QStringLiteral("pepper"), stored), valid);
    }

    void isLegacyHash()
    {
        QVERIFY(ParentalService::isLegacyHash(QStringLiteral("ab12")));
        QVERIFY(ParentalService::isLegacyHash(QStringLiteral("PBKDF2_SHA256:1:x")));
        QVERIFY(!ParentalService::isLegacyHash(QStringLiteral("pbkdf2_sha256:")));
    }

    void saltIsPaddedBase64UrlOfSixteenRandomBytes()
    {
        const QString a = ParentalService::generateSalt();
        const QString b = ParentalService::generateSalt();
        QCOMPARE(a.size(), 24);
        QVERIFY(a.endsWith(QStringLiteral("==")));
        QVERIFY(isBase64UrlText(a));
        QCOMPARE(QByteArray::fromBase64(a.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
        QVERIFY(a != b);
    }

    void constantTimeEq_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << "abc="
                              << "abc=" << true;
        QTest::newRow("both empty") << ""
                                    << "" << true;
        QTest::newRow("last differs") << "abc"
                                      << "abd" << false;
        QTest::newRow("first differs") << "xbc"
                                       << "abc" << false;
        QTest::newRow("prefix") << "abc"
                                << "abcd" << false;
        QTest::newRow("differs above 8 bits") << QString(QChar(0x0161)) << QString(QChar(0x0061)) << false;
    }

    void constantTimeEq()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(ParentalService::_constantTimeEq(a, b), equal);
    }
};

QTEST_GUILESS_MAIN(TestParentalService)
#include "tst_parental_service.moc"
