/*
 * Opens pages by asking a root stack view, through signals, to show them, and tracks each request
 * by an increasing ticket in m_open, whose order is the stack order. The root's handler reports
 * the created page through notePushed, and the page's destruction calls forget, which drops the
 * ticket and resumes the push coroutine waiting on it from the event loop. back and closeAll only
 * mark tickets as closing and emit a request, so a closing page still counts in the depth until
 * the stack view destroys it. Coroutines waiting for a root are parked until something connects to
 * pushRequested.
 */
#include "navigator.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QQuickItem>

#include <utility>

namespace orvane {

Q_LOGGING_CATEGORY(lcNavigator, "orvane.ui")

Navigator::Navigator(QObject *parent) : QObject(parent) {}

// Created on the first call with no parent, and shared by C++ callers and the QML singleton.
Navigator *Navigator::instance()
{
    static Navigator *shared = new Navigator(nullptr);
    return shared;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    Navigator *shared = instance();
    // C++ ownership keeps the QML engine from deleting the shared object it is handed.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

QString Navigator::pageUrl(const QString &page)
{
    // For example, "Sources/AddM3uScreen" gives "qrc:/qt/qml/Orvane/Sources/AddM3uScreen.qml".
    return QStringLiteral("qrc:/qt/qml/Orvane/%1.qml").arg(page);
}

bool Navigator::hasRoot() const
{
    // Any receiver connected to pushRequested counts as the root.
    return isSignalConnected(QMetaMethod::fromSignal(&Navigator::pushRequested));
}

QCoro::Task<void> Navigator::rootAttached()
{
    // Completes at once when a root exists; otherwise the handle waits in m_rootWaiters until
    // connectNotify resumes it.
    co_await RootAttached{this};
}

void Navigator::connectNotify(const QMetaMethod &signal)
{
    // The exchange empties the list before any handle resumes, so a waiter added later goes into a
    // fresh list.
    if (signal != QMetaMethod::fromSignal(&Navigator::pushRequested) || m_rootWaiters.isEmpty())
        return;
    // Resumed from the event loop, not from inside the connect call.
    for (const std::coroutine_handle<> waiting : std::exchange(m_rootWaiters, {}))
        QMetaObject::invokeMethod(
            this, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> Navigator::push(QString page, QVariantMap properties)
{
    const int ticket = m_nextTicket++;
    m_open.append(ticket);
    // The depth already counts the page while the root handles the request.
    emit depthChanged();
    emit pushRequested(pageUrl(page), properties, ticket);
    // Not on the stack: no root yet, or the root could not create the page.
    if (!m_pages.contains(ticket)) {
        qCWarning(lcNavigator) << "page" << page << "was not opened:"
                               << (hasRoot() ? "the root could not create it" : "no root shows pages yet");
        // No coroutine waits on this ticket yet, so forget only drops it and emits depthChanged
        // and closed.
        forget(ticket);
        co_return;
    }
    co_await PageClosed{this, ticket};
}

void Navigator::open(const QString &page, const QVariantMap &properties)
{
    (void)push(page, properties);
}

QQuickItem *Navigator::topPage() const
{
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it)
        if (!m_closing.contains(*it))
            return m_pages.value(*it).data();
    return nullptr;
}

namespace {

// The page's own answer to a back request; a page without canGoBack() may always close.
bool pageAllowsBack(QQuickItem *page)
{
    if (!page)
        return true;
    const QMetaObject *meta = page->metaObject();
    const int index = meta->indexOfMethod("canGoBack()");
    if (index < 0)
        return true;
    const QMetaMethod method = meta->method(index);
    if (method.returnMetaType() == QMetaType::fromType<bool>()) {
        bool allowed = true;
        method.invoke(page, Qt::DirectConnection, Q_RETURN_ARG(bool, allowed));
        return allowed;
    }
    QVariant allowed(true);
    method.invoke(page, Qt::DirectConnection, Q_RETURN_ARG(QVariant, allowed));
    return allowed.toBool();
}

} // namespace

bool Navigator::back(bool force)
{
    for (auto it = m_open.crbegin(); it != m_open.crend(); ++it) {
        if (m_closing.contains(*it))
            continue;
        // A page that declines is not marked as closing, so the next back asks it again.
        if (!force && !pageAllowsBack(m_pages.value(*it)))
            return true;
        // Marked before the pop, so topPage and a second back skip this page during its exit
        // transition and act on the page under it.
        m_closing.insert(*it);
        emit popRequested();
        return true;
    }
    // Reached when no page is open or every open page is already closing.
    return false;
}

void Navigator::closeAll()
{
    if (m_open.isEmpty())
        return;
    for (const int ticket : std::as_const(m_open))
        m_closing.insert(ticket);
    emit clearRequested();
}

void Navigator::notePushed(QQuickItem *page, int ticket)
{
    // A null page or a ticket that was already forgotten is ignored.
    if (!page || !m_open.contains(ticket))
        return;
    m_pages.insert(ticket, page);
    // The stack view destroys the pages it created when they leave it.
    connect(page, &QObject::destroyed, this, [this, ticket] { forget(ticket); });
}

void Navigator::forget(int ticket)
{
    m_pages.remove(ticket);
    m_closing.remove(ticket);
    // removeOne fails on a second call for the same ticket, so the signals and the resume happen
    // once per ticket.
    if (m_open.removeOne(ticket)) {
        emit depthChanged();
        emit closed(ticket);
        // Resumed from the event loop, not from inside the page's destruction.
        if (const std::coroutine_handle<> waiting = m_waiting.take(ticket))
            QMetaObject::invokeMethod(
                this, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace orvane
