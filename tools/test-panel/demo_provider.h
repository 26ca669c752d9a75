#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace orvane::testing {
class TestPanel;
}

namespace orvane::demo {

// What the demo serves: a generated Xtream catalogue whose channels, movies and episodes play, with
// pictures and a guide, announced to the player through a remote document.
struct DemoOptions
{
    quint32 seed = 7;
    int live = 300;
    int movies = 2000;
    int series = 200;
    int categoriesPerKind = 20;
    QString username = QStringLiteral("demo");
    QString password = QStringLiteral("demo");
    QString mediaDir; // the ffmpeg-made film and live loop, kept between runs
    QDateTime now;    // the guide starts shortly before this (invalid: the current time)
};

constexpr auto kRemoteDocumentPath = "/demo/remote.json";

// XMLTV for every channel of a get_live_streams answer that names an epg_channel_id: back-to-back
// programmes from the last full hour before `now` until at least 24 hours after it.
QByteArray demoGuide(const QByteArray &liveStreams, const QDateTime &now);

// The generated list answers with every picture on the panel and every channel in the guide: the
// generator leaves some of them empty, "N/A" or relative on purpose, which a demo need not show.
QByteArray tidyLiveStreams(const QByteArray &answer, const QByteArray &pictureBase);
QByteArray tidyPictures(const QByteArray &answer, const char *key, const char *folder, const char *idKey,
                        const QByteArray &pictureBase);

// Sets the demo up on a started panel. Returns an error text, empty on success. The media are made by
// the ffmpeg command line into options.mediaDir once (a few seconds) and reused afterwards.
QString serveDemo(testing::TestPanel &panel, const DemoOptions &options);

} // namespace orvane::demo
