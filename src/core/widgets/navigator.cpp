#include "navigator.h"

#include <QJSEngine>
#include <QMetaMethod>
#include <QQuickItem>

namespace orvane {

Navigator::Navigator(QObject *parent) : QObject(parent) {}

Navigator *Navigator::instance()
{
    static Navigator *shared = new Navigator(nullptr);
    return shared;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    Navigator *shared = instance();
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

QString Navigator::pageUrl(const QString &page)
{
    return QStringLiteral("qrc:/qt/qml/Orvane/%1.qml").arg(page);
}

QCoro::Task<void> Navigator::push(QString page, QVariantMap properties)
{
    const int ticket = m_nextTicket++;
    m_open.append(ticket);
    emit depthChanged();
    emit pushRequested(pageUrl(page), properties, ticket);
    // The root could not create the page: it is not on the stack.
    if (!m_pages.contains(ticket)) {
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
        if (!force && !pageAllowsBack(m_pages.value(*it)))
            return true;
        m_closing.insert(*it);
        emit popRequested();
        return true;
    }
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
