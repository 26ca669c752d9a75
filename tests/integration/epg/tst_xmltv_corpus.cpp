#include "xmltv_parser.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace orvane;

namespace {

// "Now" at the guide's first programme start, so that a guide with programmes yields some.
qint64 firstStart(const QByteArray &xml)
{
    const qsizetype at = xml.indexOf("start=\"");
    if (at < 0)
        return 0;
    return XmltvParser::parseTime(
               std::string_view(xml.constData() + at + 7, std::min<qsizetype>(20, xml.size() - at - 7)))
        .value_or(0);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstXmltvCorpus : public QObject
{
    Q_OBJECT

  private slots:
    void realGuidesParse()
    {
        const QString root = qEnvironmentVariable("ORVANE_CORPORA_DIR") + u"/real/xmltv"_qs;
        if (qEnvironmentVariableIsEmpty("ORVANE_CORPORA_DIR") || !QFileInfo(root).isDir())
            QSKIP("no guide corpus");
        // *.dtd and other files are not guides.
        QDirIterator it(root, {u"*.xml"_qs, u"*.xml.gz"_qs}, QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const bool gz = path.endsWith(u".gz"_qs);
            const QByteArray bytes = readAll(path);
            // A gzip guide takes "now" from its plain twin when there is one.
            const QByteArray plain = gz ? readAll(path.chopped(3)) : bytes;
            const qint64 now = firstStart(plain);

            XmltvParser parser(u"corpus"_qs, now);
            QVERIFY2(parser.feed(bytes) && parser.finish(),
                     qPrintable(path + u": "_qs + parser.errorString()));
            const QList<EpgProgram> programs = parser.takePrograms();
            // Small files are format samples (some without stop times); real guides must yield programmes.
            if (now > 0 && plain.size() > 10'000)
                QVERIFY2(!programs.isEmpty(), qPrintable(path));
            for (const EpgProgram &p : programs) {
                QVERIFY(p.startMs < p.stopMs);
                QVERIFY(!p.title.isEmpty());
                QCOMPARE(p.channelId, EpgProgram::normalizeId(p.channelId));
            }
            if (gz && !plain.isEmpty()) {
                XmltvParser twin(u"corpus"_qs, now);
                QVERIFY(twin.feed(plain) && twin.finish());
                QCOMPARE(programs, twin.takePrograms());
            }
            ++files;
        }
        QVERIFY(files > 0);
        qInfo("%d guides read", files);
    }
};

QTEST_GUILESS_MAIN(TstXmltvCorpus)
#include "tst_xmltv_corpus.moc"
