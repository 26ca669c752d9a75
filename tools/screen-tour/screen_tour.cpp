#include "screen_tour.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

namespace orvane::tour {

namespace {

constexpr int kKeyPauseMs = 90;
constexpr int kSettleMs = 450;

QQuickItem *findIn(QQuickItem *item, const QString &objectName)
{
    if (!item)
        return nullptr;
    if (item->objectName() == objectName && item->isVisible())
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findIn(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

Tour::Tour(QQuickWindow *window, QDir out) : m_window(window), m_out(std::move(out)) {}

void Tour::key(int key, int times, Qt::KeyboardModifiers modifiers)
{
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(m_window, Qt::Key(key), modifiers);
        QTest::qWait(kKeyPauseMs);
    }
}

void Tour::type(const QString &text)
{
    for (const QChar c : text) {
        const auto key =
            c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, m_window, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, m_window, key, QString(c), Qt::NoModifier);
    }
    QTest::qWait(kKeyPauseMs);
}

bool Tour::focusByArrows(const QString &objectName, int arrowKey, int tries)
{
    for (int i = 0; i <= tries; ++i) {
        QQuickItem *focused = m_window->activeFocusItem();
        for (QQuickItem *item = focused; item; item = item->parentItem()) {
            if (item->objectName() == objectName)
                return true;
        }
        if (i < tries)
            key(arrowKey);
    }
    fail(QStringLiteral("could not reach %1 by arrow keys").arg(objectName));
    return false;
}

bool Tour::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

bool Tour::waitForItem(const QString &objectName, int timeoutMs)
{
    if (waitFor([&] { return find(objectName) != nullptr; }, timeoutMs))
        return true;
    fail(QStringLiteral("%1 did not appear").arg(objectName));
    return false;
}

QQuickItem *Tour::find(const QString &objectName) const
{
    return findIn(m_window->contentItem(), objectName);
}

void Tour::resize(int width, int height)
{
    m_window->resize(width, height);
    QTest::qWait(kSettleMs);
}

void Tour::shot(const QString &name)
{
    QTest::qWait(kSettleMs);
    const QImage image = m_window->grabWindow();
    const QString file =
        m_out.filePath(QStringLiteral("%1-%2.png").arg(++m_index, 2, 10, QLatin1Char('0')).arg(name));
    if (image.isNull() || !image.save(file))
        fail(QStringLiteral("could not save %1").arg(file));
    else
        std::printf("%s\n", qPrintable(file));
}

void Tour::fail(const QString &what)
{
    ++m_failures;
    std::fprintf(stderr, "tour: %s\n", qPrintable(what));
}

} // namespace orvane::tour
