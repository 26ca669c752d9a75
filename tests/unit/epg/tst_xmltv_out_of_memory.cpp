// An allocation failure anywhere in reading, the XML reader's callbacks included, reaches the caller as the
// exception itself, and the parser is failed afterwards. Own executable: it replaces the global operator new.
#include "xmltv_parser.h"

#include <QDateTime>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_failAfter{0}; // > 0: the allocation that brings it to 0 fails
}

// Counts allocations down while g_failAfter is positive, and throws on the one that brings it to
// zero. The cheap relaxed load keeps the normal case, with a zero counter, from decrementing at
// all.
void *operator new(std::size_t size)
{
    if (g_failAfter.load(std::memory_order_relaxed) > 0 && --g_failAfter == 0)
        throw std::bad_alloc();
    // A zero-byte request is treated as one byte, so malloc is never asked for zero and a null
    // result always means failure.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
// Memory here comes from malloc, so every delete form has to release it with free.
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

using namespace orvane;

class TstXmltvOutOfMemory : public QObject
{
    Q_OBJECT

  private slots:
    // Fails the first allocation, then the second, and so on, until a whole run finishes without
    // failing. Each failed run must leave the parser failed and refusing any later input.
    void allocationFailureInCallbacksIsRethrown()
    {
        const qint64 now = QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        QByteArray xml = "<tv>";
        for (int i = 0; i < 20; ++i)
            xml += "<programme start=\"20240310120000\" stop=\"20240310130000\" channel=\"Ch" +
                   QByteArray::number(i) + "\"><title>Show " + QByteArray::number(i) +
                   "</title><desc>About<br>it&nbsp;" + QByteArray(200, 'x') + "</desc></programme>";
        xml += "</tv>";

        int thrown = 0;
        for (long k = 1;; ++k) {
            XmltvParser parser(QStringLiteral("src"), now);
            bool ok = false;
            // Armed after the parser is constructed, so construction itself never fails and the
            // count covers only feed and finish.
            g_failAfter = k;
            try {
                ok = parser.feed(xml) && parser.finish();
                // Disarmed at once, so allocations made by QTest or by the next loop step are not
                // the ones that fail.
                g_failAfter = 0;
            } catch (const std::bad_alloc &) {
                g_failAfter = 0;
                ++thrown;
                QVERIFY(parser.failed());
                QVERIFY(!parser.feed("<tv/>"));
                QVERIFY(!parser.finish());
                continue;
            }
            // The first k that no longer fails must give a complete, correct parse of all 20
            // programmes.
            QVERIFY2(ok, qPrintable(parser.errorString()));
            QCOMPARE(parser.takePrograms().size(), 20);
            break;
        }
        // At least one allocation must have been made to fail, or the loop tested nothing.
        QVERIFY(thrown > 0);
    }
};

QTEST_GUILESS_MAIN(TstXmltvOutOfMemory)
#include "tst_xmltv_out_of_memory.moc"
