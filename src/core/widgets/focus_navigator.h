#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <qqmlintegration.h>

class QJSEngine;
class QKeyEvent;
class QQmlEngine;

namespace orvane {

// Drives the interface with arrow keys and a remote: an event filter on the window that moves focus
// spatially, maps Select / Return / Enter to a click of the focused button, closes the top page on
// Escape / Back, keeps the focused item scrolled into view and puts focus back on a visible item
// whenever it is lost. One instance per process, installed on the main window. UI thread only.
//
// A held activation key clicks once; only a button with `property bool repeatOnHold: true` is clicked again
// on every key repeat.
//
// A page with `property bool keysFirst: true` (the player) handles keys itself: while it is the top layer,
// every key press is first sent to the page item, and one it accepts goes no further; only a character
// typed into a focused text field goes to the field first. The page item itself
// may then hold the focus while none of its controls does, and focus that is lost on it goes back to its
// last focused control or else to the page item. A key the page ignores takes the usual way on, and may
// reach the page again as it propagates up from the focused control, so the page's handling of ignored
// keys must not mind being run twice.
class FocusNavigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A bar laid over the lower edge of the content (the narrow shell's navigation): while it shows, a
    // focused item in a scrolling area under it is scrolled to stay above it.
    Q_PROPERTY(QQuickItem *bottomBar READ bottomBar WRITE setBottomBar NOTIFY bottomBarChanged)

  public:
    explicit FocusNavigator(QObject *parent);

    static FocusNavigator *instance();
    static FocusNavigator *create(QQmlEngine *, QJSEngine *);

    // Takes over key handling of `window` (and releases a window installed before).
    Q_INVOKABLE void install(QQuickWindow *window);
    // The focused item exists, is shown inside the window and lies in the top layer.
    Q_INVOKABLE bool focusIsVisible() const;

    QQuickItem *bottomBar() const { return m_bottomBar; }
    void setBottomBar(QQuickItem *bar);

    bool eventFilter(QObject *watched, QEvent *event) override;

  signals:
    void bottomBarChanged();

  private:
    bool handleArrow(QKeyEvent *event);
    bool handleActivation(QKeyEvent *event);
    bool handleBack(QKeyEvent *event);
    bool handleTab(bool forward);
    // Page Up / Page Down / Home / End: the focused control first, else the list or grid holding the focus
    // (one that moves its current item by keys) moves it by a page or to its first or last loaded item.
    bool handlePaging(QKeyEvent *event);
    static void movePage(QQuickItem *view, int key);
    bool offerToFocusChain(QKeyEvent *event, QQuickItem *skip = nullptr) const;
    // `layer` when it is a page that takes keys first, else null.
    QQuickItem *keysFirstPage(QQuickItem *layer) const;

    // The popup that holds focus, else the top page, else the window's content.
    QQuickItem *topLayer() const;
    QQuickItem *overlay() const;
    bool isValidFocus(QQuickItem *item, QQuickItem *layer) const;
    // The part of `item` shown in the window; `reachable` also counts what a flickable can scroll in.
    QRectF visibleSceneRect(QQuickItem *item, bool reachable = false) const;
    QList<QQuickItem *> candidates(QQuickItem *layer) const;
    QQuickItem *preferredItem(QQuickItem *layer) const;
    void ensureFocus();
    void showFocusRing(QQuickItem *focus) const;
    void scheduleEnsureFocus();
    void onActiveFocusChanged();
    void scrollIntoView(QQuickItem *item) const;
    // A list or grid that moves its current item while keeping the focus itself: scroll that item in.
    void scrollCurrentIntoView(QQuickItem *view) const;
    // How much of `flick`'s lower edge the bottom bar hides.
    qreal coveredBottom(QQuickItem *flick) const;
    void watchOverlay();

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_overlay;
    QPointer<QQuickItem> m_bottomBar;
    // The item that last had focus in each layer, so that focus comes back to it when the layer is on top
    // again.
    QHash<QQuickItem *, QPointer<QQuickItem>> m_lastFocus;
    bool m_checkPending = false;
    bool m_keyboardMode = true;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_focusWatch[2];
};

} // namespace orvane
