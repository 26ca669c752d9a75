#include "focus_navigator.h"

#include "l10n.h"
#include "navigator.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace orvane {

namespace {

// Room kept around a focused item when it is scrolled into view.
constexpr qreal kScrollMargin = 16;
// Weight of the distance across the direction of travel, and of the centre offset, in the spatial score.
constexpr qreal kCrossWeight = 3;
constexpr qreal kCentreWeight = 0.05;
// Positions closer than this are on one line: mapped from different parents, equal coordinates differ in
// their last bits, and a button beside the focus would otherwise count as below it.
constexpr qreal kSameLine = 0.5;
// ListView.StrictlyEnforceRange: the view keeps its current item in place itself.
constexpr int kStrictlyEnforceRange = 2;

bool isPopupItem(const QQuickItem *item)
{
    return item && item->parentItem() && item->parentItem()->inherits("QQuickOverlay");
}

// The popup object behind a popup item (the item is a child object of it).
QObject *popupOf(QQuickItem *popupItem)
{
    QObject *owner = popupItem ? popupItem->parent() : nullptr;
    return owner && owner->inherits("QQuickPopup") ? owner : nullptr;
}

bool isAncestorOf(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (i == ancestor)
            return true;
    return false;
}

bool onlyKeypadModifier(const QKeyEvent *event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// A list or grid whose current item is what the keys move (a view that scrolls its own way, like the guide,
// keeps key navigation off).
bool movesCurrentByKeys(const QQuickItem *item)
{
    return item && item->inherits("QQuickItemView") && item->property("keyNavigationEnabled").toBool();
}

bool isPagingKey(int key)
{
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

// A game pad's A reaches the window as Return or Select through the system's controller mapping.
bool isActivation(int key)
{
    return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A character typed into the focused text field (a space included), which no page may take from it.
bool typesIntoField(const QKeyEvent *event, const QQuickItem *focus)
{
    if (!focus || !(focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit")))
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

FocusNavigator::FocusNavigator(QObject *parent) : QObject(parent) {}

FocusNavigator *FocusNavigator::instance()
{
    static FocusNavigator *shared = new FocusNavigator(nullptr);
    return shared;
}

FocusNavigator *FocusNavigator::create(QQmlEngine *, QJSEngine *)
{
    FocusNavigator *shared = instance();
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

void FocusNavigator::setBottomBar(QQuickItem *bar)
{
    if (bar == m_bottomBar)
        return;
    m_bottomBar = bar;
    emit bottomBarChanged();
}

void FocusNavigator::install(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_lastFocus.clear();
    m_overlay.clear();
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    m_connections << connect(window, &QQuickWindow::activeFocusItemChanged, this,
                             &FocusNavigator::onActiveFocusChanged);
    m_connections << connect(Navigator::instance(), &Navigator::depthChanged, this,
                             &FocusNavigator::scheduleEnsureFocus);
    scheduleEnsureFocus();
}

bool FocusNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        m_keyboardMode = false;
        return false;
    case QEvent::KeyPress: {
        m_keyboardMode = true;
        auto *key = static_cast<QKeyEvent *>(event);
        watchOverlay();
        QQuickItem *keysFirst = keysFirstPage(topLayer());
        if (keysFirst && !typesIntoField(key, m_window->activeFocusItem())) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           key->count());
            copy.accept();
            QCoreApplication::sendEvent(keysFirst, &copy);
            if (copy.isAccepted()) {
                scheduleEnsureFocus();
                return true;
            }
        }
        bool handled = false;
        if (isArrow(key->key()) && onlyKeypadModifier(key))
            handled = handleArrow(key);
        else if (isActivation(key->key()) && onlyKeypadModifier(key))
            handled = handleActivation(key);
        else if (isPagingKey(key->key()) && onlyKeypadModifier(key))
            handled = handlePaging(key);
        else if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                 (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier)
            handled = handleTab(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        else if ((key->key() == Qt::Key_Escape || key->key() == Qt::Key_Back) &&
                 key->modifiers() == Qt::NoModifier)
            handled = handleBack(key);
        if (handled)
            ensureFocus();
        else
            scheduleEnsureFocus();
        return handled;
    }
    default:
        return false;
    }
}

bool FocusNavigator::offerToFocusChain(QKeyEvent *event, QQuickItem *skip) const
{
    // As the scene would deliver it, but not to a popup item: a modal popup accepts every key.
    for (QQuickItem *item = m_window->activeFocusItem(); item && !isPopupItem(item);
         item = item->parentItem()) {
        if (item == skip)
            continue;
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                       event->count());
        copy.accept();
        QCoreApplication::sendEvent(item, &copy);
        if (copy.isAccepted())
            return true;
    }
    return false;
}

// Tab and Shift+Tab walk the reading order of the top layer only, wrapping at its ends: the scene's own
// chain would run into the screen under an open page and be pulled back, so Tab would stick at the last
// control.
bool FocusNavigator::handleTab(bool forward)
{
    QQuickItem *layer = topLayer();
    QQuickItem *focus = m_window->activeFocusItem();
    if (!isValidFocus(focus, layer)) {
        ensureFocus();
        return true;
    }
    QQuickItem *item = focus;
    // Bounded: a chain that never comes back to a valid item leaves focus where it is.
    for (int step = 0; step < 4096; ++step) {
        item = item->nextItemInFocusChain(forward);
        if (!item || item == focus)
            return true;
        if (item->activeFocusOnTab() && isValidFocus(item, layer)) {
            item->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

bool FocusNavigator::handleArrow(QKeyEvent *event)
{
    QQuickItem *layer = topLayer();
    QQuickItem *focus = m_window->activeFocusItem();
    if (!isValidFocus(focus, layer)) {
        ensureFocus();
        return true;
    }
    // A page that takes keys first has already seen this one.
    if (offerToFocusChain(event, keysFirstPage(layer))) {
        scrollCurrentIntoView(m_window->activeFocusItem());
        return true;
    }

    const QRectF from = visibleSceneRect(focus);
    const QPointF fc = from.center();
    const int key = event->key();
    auto score = [&](QQuickItem *candidate) -> std::optional<qreal> {
        const QRectF to = visibleSceneRect(candidate, true);
        const QPointF tc = to.center();
        const bool horizontal = key == Qt::Key_Right || key == Qt::Key_Left;
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
        const qreal fNear = horizontal ? from.left() : from.top();
        const qreal fFar = horizontal ? from.right() : from.bottom();
        const qreal tNear = horizontal ? to.left() : to.top();
        const qreal tFar = horizontal ? to.right() : to.bottom();
        const qreal fMid = horizontal ? fc.x() : fc.y();
        const qreal tMid = horizontal ? tc.x() : tc.y();
        if (forward ? !(tMid > fMid + kSameLine && tNear >= fNear - kSameLine)
                    : !(tMid < fMid - kSameLine && tFar <= fFar + kSameLine))
            return std::nullopt;
        const qreal along = std::max<qreal>(0, forward ? tNear - fFar : fNear - tFar);
        const qreal across =
            horizontal ? std::max<qreal>(0, std::max(to.top() - from.bottom(), from.top() - to.bottom()))
                       : std::max<qreal>(0, std::max(to.left() - from.right(), from.left() - to.right()));
        const qreal offset = horizontal ? std::abs(tc.y() - fc.y()) : std::abs(tc.x() - fc.x());
        return along + kCrossWeight * across + kCentreWeight * offset;
    };
    // Within the focus item's scrolling areas first, innermost first, so that moving on inside a scrolled
    // list reaches the row scrolled out rather than a control beside the list; then the whole layer.
    QList<QQuickItem *> scopes;
    for (QQuickItem *i = focus->parentItem(); i && i != layer; i = i->parentItem())
        if (i->inherits("QQuickFlickable"))
            scopes.append(i);
    scopes.append(layer);
    const QList<QQuickItem *> all = candidates(layer);
    QQuickItem *best = nullptr;
    for (QQuickItem *scope : std::as_const(scopes)) {
        qreal bestScore = std::numeric_limits<qreal>::max();
        for (QQuickItem *candidate : all) {
            if (isAncestorOf(candidate, focus) || !isAncestorOf(scope, candidate))
                continue;
            if (const auto s = score(candidate); s && *s < bestScore) {
                bestScore = *s;
                best = candidate;
            }
        }
        if (best)
            break;
    }
    // Controls show their focus ring only for a keyboard reason.
    if (best)
        best->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

bool FocusNavigator::handlePaging(QKeyEvent *event)
{
    QQuickItem *layer = topLayer();
    QQuickItem *focus = m_window->activeFocusItem();
    if (!isValidFocus(focus, layer))
        return false;
    // A text field keeps Home and End; a screen may page its own way (the guide).
    if (offerToFocusChain(event, keysFirstPage(layer)))
        return true;
    for (QQuickItem *item = focus; item && item != layer; item = item->parentItem()) {
        if (movesCurrentByKeys(item)) {
            movePage(item, event->key());
            scrollCurrentIntoView(item);
            return true;
        }
    }
    return false;
}

// A page is what the view shows at once: the whole rows of a grid, or as many items of a list as fit at the
// current item's size. End goes to the last loaded item; a paged list then loads its next page as it does
// when scrolled to its end, so End again goes on from there.
void FocusNavigator::movePage(QQuickItem *view, int key)
{
    const int count = view->property("count").toInt();
    if (count <= 0)
        return;
    const int current = view->property("currentIndex").toInt();
    int perPage = 1;
    if (view->inherits("QQuickGridView")) {
        const qreal cellWidth = view->property("cellWidth").toReal();
        const qreal cellHeight = view->property("cellHeight").toReal();
        if (cellWidth > 0 && cellHeight > 0) {
            const int columns = std::max(1, int(view->width() / cellWidth));
            const int rows = std::max(1, int(view->height() / cellHeight));
            perPage = columns * rows;
        }
    } else {
        // ListView.Horizontal is 1.
        const bool horizontal = view->property("orientation").toInt() == 1;
        const qreal spacing = view->property("spacing").toReal();
        if (auto *item = qvariant_cast<QQuickItem *>(view->property("currentItem"))) {
            const qreal extent = (horizontal ? item->width() : item->height()) + spacing;
            const qreal viewport = (horizontal ? view->width() : view->height()) + spacing;
            if (extent > 0)
                perPage = std::max(1, int(viewport / extent));
        }
    }
    int target = current;
    switch (key) {
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_PageUp:
        target = std::max(0, current - perPage);
        break;
    default:
        target = std::min(count - 1, current + perPage);
        break;
    }
    if (target == current)
        return;
    view->setProperty("currentIndex", target);
    // ListView.Contain is 1.
    if (view->property("highlightRangeMode").toInt() != kStrictlyEnforceRange)
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, target), Q_ARG(int, 1));
}

bool FocusNavigator::handleActivation(QKeyEvent *event)
{
    QQuickItem *focus = m_window->activeFocusItem();
    if (!isValidFocus(focus, topLayer()))
        return false;
    QQuickItem *button = focus;
    while (button && !button->inherits("QQuickAbstractButton") && !isPopupItem(button))
        button = button->parentItem();
    if (!button || !button->inherits("QQuickAbstractButton"))
        return false; // text fields, lists and the like handle the key themselves
    if (!button->isEnabled())
        return true;
    // A held key presses again only a control that asks for it (a seek step): a keypad digit would be
    // entered again and again, and a button that opens or closes a page would act on what comes next.
    if (event->isAutoRepeat() && !button->property("repeatOnHold").toBool())
        return true;
    // A button clicks on Space: press and release it as Space so that checkable buttons, actions and
    // button groups behave as for any click.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &release);
    return true;
}

bool FocusNavigator::handleBack(QKeyEvent *event)
{
    // An open popup closes itself (or keeps the key when it must stay open).
    QQuickItem *layer = topLayer();
    if (isPopupItem(layer))
        return false;
    if (offerToFocusChain(event, keysFirstPage(layer)))
        return true;
    return Navigator::instance()->back();
}

QQuickItem *FocusNavigator::overlay() const
{
    if (m_overlay)
        return m_overlay;
    if (!m_window)
        return nullptr;
    const auto children = m_window->contentItem()->childItems();
    for (QQuickItem *child : children)
        if (child->inherits("QQuickOverlay"))
            return child;
    return nullptr;
}

void FocusNavigator::watchOverlay()
{
    if (m_overlay || !m_window)
        return;
    m_overlay = overlay();
    if (m_overlay) {
        // A popup opening or closing changes the top layer.
        m_connections << connect(m_overlay, &QQuickItem::visibleChildrenChanged, this,
                                 &FocusNavigator::scheduleEnsureFocus);
    }
}

QQuickItem *FocusNavigator::topLayer() const
{
    if (!m_window)
        return nullptr;
    // The popup that holds focus keeps it; else the top open popup that takes focus.
    for (QQuickItem *item = m_window->activeFocusItem(); item; item = item->parentItem())
        if (isPopupItem(item) && item->isVisible())
            return item;
    if (QQuickItem *layer = overlay()) {
        QQuickItem *top = nullptr;
        const auto children = layer->childItems();
        for (QQuickItem *child : children) {
            if (!child->isVisible() || !child->inherits("QQuickPopupItem"))
                continue;
            QObject *popup = popupOf(child);
            const bool wantsKeys =
                !popup || popup->property("modal").toBool() || popup->property("focus").toBool();
            if (wantsKeys && (!top || child->z() >= top->z()))
                top = child;
        }
        if (top)
            return top;
    }
    if (QQuickItem *page = Navigator::instance()->topPage(); page && page->window() == m_window)
        return page;
    return m_window->contentItem();
}

QQuickItem *FocusNavigator::keysFirstPage(QQuickItem *layer) const
{
    if (!layer || !m_window || layer == m_window->contentItem() || isPopupItem(layer))
        return nullptr;
    return layer->property("keysFirst").toBool() ? layer : nullptr;
}

QRectF FocusNavigator::visibleSceneRect(QQuickItem *item, bool reachable) const
{
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        // What a flickable hides can be scrolled in once it has focus.
        if (reachable && ancestor->inherits("QQuickFlickable"))
            return rect;
        if (ancestor->clip())
            rect &= ancestor->mapRectToScene(QRectF(0, 0, ancestor->width(), ancestor->height()));
    }
    if (m_window)
        rect &= QRectF(0, 0, m_window->width(), m_window->height());
    return rect;
}

bool FocusNavigator::isValidFocus(QQuickItem *item, QQuickItem *layer) const
{
    if (!item || !m_window || !layer || item == m_window->contentItem())
        return false;
    if (!item->isVisible() || !item->isEnabled() || !isAncestorOf(layer, item))
        return false;
    // Inside the root layer, but under an open page or popup.
    if (layer == m_window->contentItem()) {
        if (QQuickItem *over = overlay(); over && isAncestorOf(over, item))
            return false;
    }
    for (QQuickItem *i = item; i && i != layer; i = i->parentItem())
        if (i->opacity() <= 0)
            return false;
    if (visibleSceneRect(item).isEmpty())
        return false;
    // A page that takes keys first may hold the focus itself.
    if (item == layer && keysFirstPage(layer))
        return true;
    // A scope that holds focus for none of its children, or a layer's own root.
    if (!item->activeFocusOnTab() && (item == layer || (item->flags() & QQuickItem::ItemIsFocusScope)))
        return false;
    return true;
}

QList<QQuickItem *> FocusNavigator::candidates(QQuickItem *layer) const
{
    QList<QQuickItem *> found;
    QQuickItem *skip = layer == m_window->contentItem() ? overlay() : nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            if (child == skip || !child->isVisible() || !child->isEnabled() || child->opacity() <= 0)
                continue;
            if (child->activeFocusOnTab() && !visibleSceneRect(child, true).isEmpty())
                found.append(child);
            walk(child);
        }
    };
    walk(layer);
    return found;
}

QQuickItem *FocusNavigator::preferredItem(QQuickItem *layer) const
{
    if (QQuickItem *last = m_lastFocus.value(layer); last && isValidFocus(last, layer))
        return last;
    if (keysFirstPage(layer))
        return layer;
    // The layer may name the item that starts with focus: the popup for a popup, else the page.
    QObject *owner = isPopupItem(layer) ? popupOf(layer) : layer;
    if (owner) {
        auto *initial = qvariant_cast<QQuickItem *>(owner->property("initialFocusItem"));
        if (initial && isValidFocus(initial, layer))
            return initial;
    }
    QList<QQuickItem *> all = candidates(layer);
    if (all.isEmpty())
        return nullptr;
    const bool rtl = L10n::instance()->isRightToLeft();
    // Reading order: top to bottom, then from the start side.
    auto readsBefore = [this, rtl](QQuickItem *a, QQuickItem *b) {
        const QRectF ra = visibleSceneRect(a, true);
        const QRectF rb = visibleSceneRect(b, true);
        if (std::abs(ra.top() - rb.top()) >= 1)
            return ra.top() < rb.top();
        return rtl ? ra.right() > rb.right() : ra.left() < rb.left();
    };
    return *std::min_element(all.begin(), all.end(), readsBefore);
}

void FocusNavigator::ensureFocus()
{
    m_checkPending = false;
    if (!m_window)
        return;
    watchOverlay();
    QQuickItem *layer = topLayer();
    if (QQuickItem *focus = m_window->activeFocusItem(); isValidFocus(focus, layer)) {
        showFocusRing(focus);
        return;
    }
    if (QQuickItem *target = preferredItem(layer))
        target->forceActiveFocus(m_keyboardMode ? Qt::TabFocusReason : Qt::OtherFocusReason);
    else if (layer != m_window->contentItem() && !isAncestorOf(layer, m_window->activeFocusItem()))
        layer->forceActiveFocus(Qt::OtherFocusReason); // nothing focusable in it: keep keys away from below
}

// Focus that comes back through a focus scope (a closing page hands it to the screen below, a screen calls
// forceActiveFocus()) arrives for no keyboard reason, and a control then hides its focus ring.
void FocusNavigator::showFocusRing(QQuickItem *focus) const
{
    if (!m_keyboardMode)
        return;
    const QVariant reason = focus->property("focusReason");
    if (!reason.isValid())
        return;
    const int r = reason.toInt();
    if (r != Qt::TabFocusReason && r != Qt::BacktabFocusReason && r != Qt::ShortcutFocusReason)
        focus->setProperty("focusReason", int(Qt::TabFocusReason));
}

void FocusNavigator::scheduleEnsureFocus()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    QTimer::singleShot(0, this, &FocusNavigator::ensureFocus);
}

void FocusNavigator::onActiveFocusChanged()
{
    QQuickItem *focus = m_window ? m_window->activeFocusItem() : nullptr;
    // Hiding or disabling the focused item does not always move focus: check again when it happens.
    disconnect(m_focusWatch[0]);
    disconnect(m_focusWatch[1]);
    if (focus) {
        m_focusWatch[0] =
            connect(focus, &QQuickItem::visibleChanged, this, &FocusNavigator::scheduleEnsureFocus);
        m_focusWatch[1] =
            connect(focus, &QQuickItem::enabledChanged, this, &FocusNavigator::scheduleEnsureFocus);
        scrollIntoView(focus);
        if (QQuickItem *layer = topLayer(); focus->activeFocusOnTab() && isValidFocus(focus, layer))
            m_lastFocus.insert(layer, focus);
    }
    // Forget layers that are gone.
    for (auto it = m_lastFocus.begin(); it != m_lastFocus.end();) {
        if (!it.value())
            it = m_lastFocus.erase(it);
        else
            ++it;
    }
    scheduleEnsureFocus();
}

void FocusNavigator::scrollCurrentIntoView(QQuickItem *view) const
{
    if (!movesCurrentByKeys(view))
        return;
    if (auto *current = qvariant_cast<QQuickItem *>(view->property("currentItem")))
        scrollIntoView(current);
}

qreal FocusNavigator::coveredBottom(QQuickItem *flick) const
{
    QQuickItem *bar = m_bottomBar;
    // Only what lies beside the bar under its parent: a page opened over the shell is not covered.
    if (!bar || !bar->isVisible() || bar->window() != flick->window() || !bar->parentItem() ||
        !isAncestorOf(bar->parentItem(), flick) || isAncestorOf(bar, flick))
        return 0;
    const QRectF b = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    const QRectF f = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
    if (b.left() >= f.right() || b.right() <= f.left() || b.top() >= f.bottom())
        return 0;
    return std::clamp<qreal>(f.bottom() - b.top(), 0, f.height());
}

void FocusNavigator::scrollIntoView(QQuickItem *item) const
{
    for (QQuickItem *flick = item->parentItem(); flick; flick = flick->parentItem()) {
        if (!flick->inherits("QQuickFlickable"))
            continue;
        if (flick->inherits("QQuickItemView") &&
            flick->property("highlightRangeMode").toInt() == kStrictlyEnforceRange)
            continue;
        const QRectF r = item->mapRectToItem(flick, QRectF(0, 0, item->width(), item->height()));
        // `shown`: the part of the viewport that is seen; the margins extend the range the content moves in.
        auto adjust = [flick](const char *axis, qreal near, qreal far, qreal viewport, qreal shown) {
            const bool vertical = axis[0] == 'y';
            const qreal pos = flick->property(vertical ? "contentY" : "contentX").toReal();
            qreal shift = 0;
            if (far + kScrollMargin > shown)
                shift = far + kScrollMargin - shown;
            if (near - shift - kScrollMargin < 0)
                shift = near - kScrollMargin;
            if (shift == 0)
                return;
            const qreal origin = flick->property(vertical ? "originY" : "originX").toReal();
            const qreal content = flick->property(vertical ? "contentHeight" : "contentWidth").toReal();
            const qreal before = flick->property(vertical ? "topMargin" : "leftMargin").toReal();
            const qreal after = flick->property(vertical ? "bottomMargin" : "rightMargin").toReal();
            const qreal minPos = origin - before;
            const qreal maxPos = std::max(minPos, origin + content + after - viewport);
            const qreal target = std::clamp(pos + shift, minPos, maxPos);
            if (target != pos)
                flick->setProperty(vertical ? "contentY" : "contentX", target);
        };
        // The part under the bottom bar counts as out of view.
        adjust("y", r.top(), r.bottom(), flick->height(), flick->height() - coveredBottom(flick));
        adjust("x", r.left(), r.right(), flick->width(), flick->width());
    }
}

bool FocusNavigator::focusIsVisible() const
{
    if (!m_window)
        return false;
    QQuickItem *focus = m_window->activeFocusItem();

    return focus && isValidFocus(focus, topLayer());
}

} // namespace orvane
