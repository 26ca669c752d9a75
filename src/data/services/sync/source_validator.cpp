/*
 * Checks Xtream login details against the server and normalises typed server addresses.
 * validateXtream normalises the server with normalizeServerUrl and builds the player_api.php query
 * with form-encoded credentials. It fetches that query with the login time-out and size limit and
 * reads user_info from the reply. Any failure along the way becomes a result carrying only an
 * error text. On success the result also carries the expiry date, the connection limit and the
 * normalised server address.
 */
#include "source_validator.h"
#include "http_client.h"
#include "json_reader.h"
#include "xtream_reading.h"

#include <QDateTime>
#include <QStringBuilder>
#include <QUrl>

namespace orvane {

namespace {

XtreamValidationResult failed(QString error)
{
    XtreamValidationResult result;
    result.error = std::move(error);
    return result;
}

// Accepts a number that numberText prints as "1" or "1.0", the exact string "1", or boolean true.
// Anything else counts as refused, including the string "true" or " 1".
bool isAuthorised(json::Value auth)
{
    switch (auth.type()) {
    case json::Type::Number:
        return json::numberText(auth.text()) == u"1" || json::numberText(auth.text()) == u"1.0";
    case json::Type::String:
        return auth.text() == "1";
    case json::Type::Bool:
        return auth.boolean();
    default:
        return false;
    }
}

// Turns exp_date, seconds since the epoch given as text or number, into a local-time date. Absent,
// empty, the text "null", non-integers and values below 1 give no date. Example: 86400 gives
// 1970-01-02 in a zone at UTC offset zero.
OptText expiryDate(json::Value expDate)
{
    const OptText text = xtream::textForm(expDate);
    if (!text || text->isEmpty() || *text == u"null")
        return std::nullopt;
    const std::optional<qint64> seconds = xtream::integerText(*text);
    if (!seconds || *seconds < 1)
        return std::nullopt;
    const QDate date = QDateTime::fromSecsSinceEpoch(*seconds, Qt::LocalTime).date();
    if (!date.isValid())
        return std::nullopt;
    // Month and day are padded to two digits, so March 5 becomes "-03-05". The year is written as
    // it is.
    return QString::number(date.year()) % u'-' %
           QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) % u'-' %
           QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// What a browser encodes in a typed address before sending it: white space and control characters, the
// ASCII characters that may never stand in an address, and a "%" that starts no escape. Everything else,
// letters beyond ASCII included, stays as typed, so the text keeps its form and every later parse of it
// succeeds.
QString encodeForbiddenCharacters(const QString &text)
{
    static constexpr QStringView kForbidden = u" \"<>\\^`{|}";
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A "%" counts as an escape only when two hex digits follow it. A "%2" at the end or a
        // "%zz" is therefore encoded as "%25".
        const bool strayPercent =
            c == u'%' && !(i + 2 < text.size() && isHexDigit(text.at(i + 1)) && isHexDigit(text.at(i + 2)));
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || kForbidden.contains(c) || strayPercent)
            out += u'%' + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            out += c;
    }
    return out;
}

} // namespace

QString SourceValidator::normalizeServerUrl(const QString &text)
{
    QString url = text.trimmed();
    if (!url.startsWith(u"http://") && !url.startsWith(u"https://"))
        url.prepend(u"http://");
    while (url.endsWith(u'/'))
        url.chop(1);
    return encodeForbiddenCharacters(url);
}

bool SourceValidator::isValidHttpUrl(const QString &text)
{
    return HttpClient::isAllowedUrl(parseUserAddress(text));
}

QCoro::Task<XtreamValidationResult> SourceValidator::validateXtream(QString serverUrl, QString username,
                                                                    QString password)
{
    const QString server = normalizeServerUrl(serverUrl);
    // Credentials are trimmed and form-encoded before entering the query, so a "&" or "=" in a
    // password cannot split the query.
    const QUrl address =
        parseUserAddress(server % u"/player_api.php?username=" % HttpClient::formEncode(username.trimmed()) %
                         u"&password=" % HttpClient::formEncode(password.trimmed()));
    // An address that HttpClient rejects fails before any request is made.
    if (!HttpClient::isAllowedUrl(address))
        co_return failed(QString::fromLatin1("Invalid server URL"));

    QByteArray body;
    try {
        HttpOptions options;
        options.timeout = netTimings().loginTimeout;
        options.maxBytes = netTimings().loginMaxBytes;
        // Named: g++ 12 destroys some temporaries of a co_await expression twice.
        QCoro::Task<QByteArray> fetch = HttpClient::get(address, options);
        body = co_await std::move(fetch);
    } catch (const AppError &error) {
        // An AppError keeps its own message, and any other standard exception reports its what()
        // text.
        co_return failed(error.message());
    } catch (const std::exception &error) {
        co_return failed(QString::fromUtf8(error.what()));
    }

    QString parseError;
    const std::optional<json::Tree> tree = json::parseDocument(body, &parseError);
    // A body that is not JSON fails with the reader's own message.
    if (!tree)
        co_return failed(parseError);
    const json::Value root = tree->root();
    if (!root.isObject())
        co_return failed(QString::fromLatin1("Unexpected server response"));
    const json::Value userInfo = root["user_info"];
    // The checks go from outer to inner. A missing user_info reads as an authentication failure,
    // while a present but refused auth reads as wrong credentials.
    if (!userInfo.isObject())
        co_return failed(QString::fromLatin1("Authentication failed"));
    if (!isAuthorised(userInfo["auth"]))
        co_return failed(QString::fromLatin1("Invalid username or password"));

    XtreamValidationResult result;
    result.ok = true;
    result.expDate = expiryDate(userInfo["exp_date"]);
    result.maxConnections = xtream::textForm(userInfo["max_connections"]);
    // The result holds the normalised address, so the caller stores the same form the check used.
    result.serverUrl = server;
    co_return result;
}

} // namespace orvane
