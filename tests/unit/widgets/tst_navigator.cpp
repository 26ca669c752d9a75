#include "navigator.h"

#include <QQuickItem>
#include <QTest>

#include <memory>
#include <vector>

using orvane::Navigator;

// A page asked to close stays on the stack (and in the depth) until the stack view destroys it after its
// exit transition; meanwhile the page under it is the top one, and back() closes that one next.
class TestNavigator : public QObject
{
    Q_OBJECT

  private slots:
    void closingPageIsNoLongerTheTop();
    void closeAllLeavesNoTop();

  private:
    // Stands in for the root's stack view: creates a page per request, pops nothing by itself.
    struct Root
    {
        explicit Root(Navigator &navigator) : navigator(navigator)
        {
            QObject::connect(&navigator, &Navigator::pushRequested, &navigator,
                             [this](const QString &, const QVariantMap &, int ticket) {
                                 pages.push_back(std::make_unique<QQuickItem>());
                                 this->navigator.notePushed(pages.back().get(), ticket);
                             });
            QObject::connect(&navigator, &Navigator::popRequested, &navigator, [this] { ++pops; });
            QObject::connect(&navigator, &Navigator::clearRequested, &navigator, [this] { ++clears; });
        }
        Navigator &navigator;
        std::vector<std::unique_ptr<QQuickItem>> pages;
        int pops = 0;
        int clears = 0;
    };
};

void TestNavigator::closingPageIsNoLongerTheTop()
{
    Navigator navigator(nullptr);
    Root root(navigator);
    navigator.open(QStringLiteral("A"));
    navigator.open(QStringLiteral("B"));
    QCOMPARE(navigator.topPage(), root.pages[1].get());

    QVERIFY(navigator.back());
    QCOMPARE(root.pops, 1);
    QCOMPARE(navigator.depth(), 2); // still shown while it leaves
    QCOMPARE(navigator.topPage(), root.pages[0].get());

    QVERIFY(navigator.back());
    QCOMPARE(navigator.topPage(), nullptr);
    QVERIFY(!navigator.back()); // both already on their way out: no pop for a page under them
    QCOMPARE(root.pops, 2);

    root.pages[1].reset();
    QCOMPARE(navigator.depth(), 1);
    QCOMPARE(navigator.topPage(), nullptr);
    root.pages[0].reset();
    QCOMPARE(navigator.depth(), 0);

    // A page opened after the others left is the top again.
    navigator.open(QStringLiteral("C"));
    QCOMPARE(navigator.topPage(), root.pages[2].get());
    QVERIFY(navigator.back());
    QCOMPARE(root.pops, 3);
}

void TestNavigator::closeAllLeavesNoTop()
{
    Navigator navigator(nullptr);
    Root root(navigator);
    navigator.open(QStringLiteral("A"));
    navigator.open(QStringLiteral("B"));
    navigator.closeAll();
    QCOMPARE(root.clears, 1);
    QCOMPARE(navigator.topPage(), nullptr);
    QVERIFY(!navigator.back());
    QCOMPARE(root.pops, 0);
    root.pages.clear();
    QCOMPARE(navigator.depth(), 0);
}

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
