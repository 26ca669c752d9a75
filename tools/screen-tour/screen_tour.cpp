/*
 * Drives a Quick window the way a keyboard user would and records its frames. Keys go to the
 * window through QTest, and each press is followed by a short wait so bindings and animations can
 * catch up. The focus helpers press one chosen key until the focused item, or one of its
 * ancestors, has the wanted object name. Lookups search the whole object and item tree for a shown
 * object with that name. Each shot waits for the window to settle, grabs it and numbers the file
 * by the order taken. Failures are only counted and printed, so the run goes on and the caller
 * reads failures() at the end.
 */
#include "screen_tour.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <cstdio>

namespace orvane::tour {

namespace {

// Pause after every key press, so the window handles one key before the next arrives.
constexpr int kKeyPauseMs = 90;
constexpr int kSettleMs = 450;

// Items and popups alike: a popup is a plain object whose content lives in the window's overlay.
bool shown(QObject *object)
{
    // Items count as shown when visible; other objects count through an "opened" property, and an
    // object without one reads as false.
    if (auto *item = qobject_cast<QQuickItem *>(object))
        return item->isVisible();
    return object->property("opened").toBool();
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
        // For ASCII letters and digits the upper-case code equals the Qt key value, for example
        // 'a' gives Key_A. Every other character is sent as Key_unknown carrying its text, which
        // text fields still insert.
        const auto key =
            c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        // Press and release go out with no wait between characters; the string as a whole gets a
        // single pause at the end.
        QTest::sendKeyEvent(QTest::Press, m_window, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, m_window, key, QString(c), Qt::NoModifier);
    }
    QTest::qWait(kKeyPauseMs);
}

bool Tour::focusBy(const QString &objectName, int arrowKey, int tries)
{
    // The loop checks tries+1 times with tries presses between them: the default 40 gives 41
    // checks. Focus on a child of the named item also counts, because the check walks up the
    // parent chain.
    for (int i = 0; i <= tries; ++i) {
        QQuickItem *focused = m_window->activeFocusItem();
        for (QQuickItem *item = focused; item; item = item->parentItem()) {
            if (item->objectName() == objectName)
                return true;
        }
        if (i < tries)
            key(arrowKey);
    }
    // The failure message names the class and object name of whatever holds focus, to show where
    // the key walk stopped.
    QQuickItem *focused = m_window->activeFocusItem();
    fail(QStringLiteral("could not reach %1 by keys; focus is on %2 \"%3\"")
             .arg(objectName,
                  focused ? QString::fromLatin1(focused->metaObject()->className())
                          : QStringLiteral("nothing"),
                  focused ? focused->objectName() : QString()));
    return false;
}

bool Tour::activate(const QString &objectName, int key, int tries)
{
    if (!focusBy(objectName, key, tries))
        return false;
    // `this->` is needed because the parameter named key hides the method.
    this->key(Qt::Key_Return);
    return true;
}

bool Tour::fill(const QString &objectName, const QString &text)
{
    if (!focusBy(objectName))
        return false;
    // Ctrl+A selects the whole field and Backspace clears it. With empty text this only clears the
    // field.
    key(Qt::Key_A, 1, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    type(text);
    return true;
}

bool Tour::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

bool Tour::waitForItem(const QString &objectName, int timeoutMs)
{
    // find() returns only shown objects, so this waits until the item is visible, not merely
    // created.
    if (waitFor([&] { return find(objectName) != nullptr; }, timeoutMs))
        return true;
    fail(QStringLiteral("%1 did not appear").arg(objectName));
    return false;
}

QObject *Tour::find(const QString &objectName) const
{
    // Loaded screens and popups hang off the item tree by either kind of parent: walk both.
    QQuickItem *top = m_window->contentItem();
    // Climbs from the content item to the root, so overlay content that sits beside the content
    // item is searched too.
    while (top->parentItem())
        top = top->parentItem();
    QList<QObject *> pending{top};
    QSet<QObject *> seen;
    while (!pending.isEmpty()) {
        // Depth-first through takeLast. The seen set stops an object that is reached both as a
        // QObject child and as a child item from being handled twice.
        QObject *object = pending.takeLast();
        if (seen.contains(object))
            continue;
        seen.insert(object);
        // A hidden object with the right name is passed over, but its children are still searched.
        if (object->objectName() == objectName && shown(object))
            return object;
        pending.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            const auto items = item->childItems();
            for (QQuickItem *child : items)
                pending.append(child);
        }
    }
    return nullptr;
}

void Tour::pause(int ms)
{
    QTest::qWait(ms);
}

void Tour::resize(int width, int height)
{
    m_window->resize(width, height);
    QTest::qWait(kSettleMs);
}

void Tour::shot(const QString &name)
{
    // Every picture follows the settle wait, even one taken straight after a resize.
    QTest::qWait(kSettleMs);
    const QImage image = m_window->grabWindow();
    // The index is raised before formatting, so the first file is "01-<name>.png". The third shot
    // "live-category" becomes "03-live-category.png", and from the hundredth shot on the number
    // has three digits.
    const QString file =
        m_out.filePath(QStringLiteral("%1-%2.png").arg(++m_index, 2, 10, QLatin1Char('0')).arg(name));
    // A null grab counts as a failure just like a failed save; saved paths are listed on stdout.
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
