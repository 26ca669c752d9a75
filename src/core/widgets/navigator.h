#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <qqmlintegration.h>

class QJSEngine;
class QQmlEngine;

namespace orvane {

// The one way pages are opened: drives the root StackView, which shows them over the root screen.
// A page is named by its module path and type, "Sources/AddM3uScreen" for Orvane.Sources' AddM3uScreen.
// `push` completes when that page has left the stack (popped, or cleared with the window).
// UI thread only.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

  public:
    explicit Navigator(QObject *parent);

    static Navigator *instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    static QString pageUrl(const QString &page);

    // Number of pages over the root screen.
    int depth() const { return static_cast<int>(m_open.size()); }
    // The top page that is not on its way out, or null. A closing page stays in the depth until the stack
    // view has destroyed it, after its exit transition; keys must already go to the page under it.
    QQuickItem *topPage() const;

    // A root shows pages: something handles pushRequested. The app's root is loaded after the window's
    // first frame; a push before then opens nothing (and says so in the log).
    bool hasRoot() const;
    // Completes once a root shows pages (at once when one does).
    QCoro::Task<void> rootAttached();

    QCoro::Task<void> push(QString page, QVariantMap properties = {});
    // Fire-and-forget form for QML.
    Q_INVOKABLE void open(const QString &page, const QVariantMap &properties = {});
    // Closes the top page that is not already closing; false when none is left. Unless `force` is set, a
    // page that defines `function canGoBack()` is asked first: when it answers false it stays open (it did
    // something else with the request, such as closing a panel) and the request counts as handled (true).
    Q_INVOKABLE bool back(bool force = false);
    // Closes every page.
    Q_INVOKABLE void closeAll();

    // Called by the root's StackView handler once it created the page for a request.
    Q_INVOKABLE void notePushed(QQuickItem *page, int ticket);

  signals:
    // Handled by the root: push the page at `url` with `properties`, then call notePushed(page, ticket).
    void pushRequested(const QString &url, const QVariantMap &properties, int ticket);
    // Handled by the root: pop the top page.
    void popRequested();
    void clearRequested();
    void depthChanged();
    // Internal: a page with this ticket has left the stack.
    void closed(int ticket);

  protected:
    void connectNotify(const QMetaMethod &signal) override;

  private:
    void forget(int ticket);

    struct RootAttached
    {
        Navigator *navigator;
        bool await_ready() const { return navigator->hasRoot(); }
        void await_suspend(std::coroutine_handle<> waiting) { navigator->m_rootWaiters.append(waiting); }
        void await_resume() const noexcept {}
    };
    QList<std::coroutine_handle<>> m_rootWaiters;

    // Resumes push() once its page has left the stack. Each push waits on its own ticket: awaiting the shared
    // closed() signal in a loop met two queued emissions on one awaiter and resumed a freed frame.
    struct PageClosed
    {
        Navigator *navigator;
        int ticket;
        bool await_ready() const noexcept { return !navigator->m_open.contains(ticket); }
        void await_suspend(std::coroutine_handle<> waiting) { navigator->m_waiting.insert(ticket, waiting); }
        void await_resume() const noexcept {}
    };

    int m_nextTicket = 1;
    QList<int> m_open;
    // Pages asked to close whose stack view has not destroyed them yet.
    QSet<int> m_closing;
    QHash<int, QPointer<QQuickItem>> m_pages;
    QHash<int, std::coroutine_handle<>> m_waiting;
};

} // namespace orvane
