#include "add_m3u_controller.h"
#include "add_xtream_controller.h"
#include "app_state_fixture.h"
#include "app_state_qml.h"
#include "feature_plugins.h"
#include "navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <memory>

#include <sqlite3.h>

using namespace orvane;
using namespace orvane::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// The real root in a shown window, on the fixture's state: pages open and close with their animations.
struct Root
{
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;

    explicit Root(AppState *state)
    {
        exposeToQml(state);
        engine.addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Orvane.App\nAppRoot { width: 800; height: 600 }", QUrl());
        // In the window before it completes, so that it finds its window as in the application.
        item.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
        if (!item) {
            qWarning() << component.errors();
            return;
        }
        item->setParentItem(window.contentItem());
        component.completeCreate();
        window.resize(800, 600);
        window.show();
    }
    ~Root()
    {
        Navigator::instance()->closeAll();
        (void)QTest::qWaitFor([] { return Navigator::instance()->depth() == 0; }, 2000);
    }

    template <typename T> T *openForm(const QString &page)
    {
        Navigator::instance()->open(page);
        QQuickItem *top = Navigator::instance()->topPage();
        return top ? qobject_cast<T *>(top->property("controller").value<QObject *>()) : nullptr;
    }
};

// By the visual tree, which also holds the popups' items.
QQuickItem *shownItem(QQuickItem *under, QLatin1String name)
{
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class SourcePagesTest : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase() { QQuickStyle::setStyle(u"Material"_s); }
    void xtreamClosedWhileLeavingSavesNothing();
    void m3uSaveEndingWhileLeavingClosesOnlyItsPage();
    void deleteDialogOfAHugeNameFitsTheSmallestWindow();
};

// The verification answers while the page slides out: the page is closed, so nothing is saved and the
// manager under it stays open.
void SourcePagesTest::xtreamClosedWhileLeavingSavesNothing()
{
    AppStateFixture f;
    f.initialize();
    Root root(f.state.get());
    QVERIFY(root.item);
    TestPanel::Knobs slow;
    slow.delayMs = 150;
    f.panel.setKnobs(u"login"_s, slow);

    Navigator::instance()->open(u"Sources/ManageSourcesScreen"_s);
    auto *form = root.openForm<AddXtreamController>(u"Sources/AddXtreamScreen"_s);
    QVERIFY(form);
    QCOMPARE(Navigator::instance()->depth(), 2);
    form->setName(u"Panel"_s);
    form->setServer(f.panel.baseUrl().toString());
    form->setUsername(u"u"_s);
    form->setPassword(u"p"_s);
    form->verifyAndSave();
    QVERIFY(Navigator::instance()->back());

    QVERIFY(QTest::qWaitFor([&] { return Navigator::instance()->depth() == 1; }, 5000));
    QTRY_COMPARE(f.panel.requestsTo(u"login"_s).size(), 1);
    QTest::qWait(300); // the late answer arrives meanwhile
    QCOMPARE(Navigator::instance()->depth(), 1);
    QVERIFY(done(f.db->getAllSources()).isEmpty());
    QVERIFY(f.state->sources().isEmpty());
}

// A save that ends after Back was pressed must not close the page under it as well.
void SourcePagesTest::m3uSaveEndingWhileLeavingClosesOnlyItsPage()
{
    AppStateFixture f;
    f.initialize();
    Root root(f.state.get());
    QVERIFY(root.item);

    Navigator::instance()->open(u"Sources/ManageSourcesScreen"_s);
    auto *form = root.openForm<AddM3uController>(u"Sources/AddM3uScreen"_s);
    QVERIFY(form);
    form->setUrlName(u"List"_s);
    form->setUrl(f.panel.baseUrl().toString() + u"/list.m3u"_s);
    // A second connection holds the write lock, so the save cannot end before Back is pressed.
    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open(f.db->filePath().toUtf8().constData(), &holder), SQLITE_OK);
    QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    form->saveUrl();
    const bool closed = Navigator::instance()->back();
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    QVERIFY(closed);

    QVERIFY(QTest::qWaitFor([&] { return Navigator::instance()->depth() == 1; }, 5000));
    QTest::qWait(300);
    QCOMPARE(Navigator::instance()->depth(), 1);
}

// A pasted name of any length: the dialog's buttons stay inside a 480 x 360 window.
void SourcePagesTest::deleteDialogOfAHugeNameFitsTheSmallestWindow()
{
    AppStateFixture f;
    MediaSource source = f.m3uSource(u"long"_s, 2);
    source.name = QString(u"Living Room "_s).repeated(300);
    done(f.db->upsertSource(source));
    f.initialize();
    Root root(f.state.get());
    QVERIFY(root.item);
    root.window.resize(480, 360);
    root.item->setSize(QSizeF(480, 360));

    Navigator::instance()->open(u"Sources/ManageSourcesScreen"_s);
    QQuickItem *page = Navigator::instance()->topPage();
    QVERIFY(page);
    auto *dialog = page->property("deleteDialog").value<QObject *>();
    QVERIFY(dialog);
    QVERIFY(QMetaObject::invokeMethod(dialog, "ask", Q_ARG(QVariant, source.id), Q_ARG(QVariant, source.name),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(nullptr))));
    QTRY_VERIFY(dialog->property("opened").toBool());
    for (const char *name : {"confirmDelete", "cancelDelete"}) {
        QQuickItem *button = shownItem(root.window.contentItem(), QLatin1String(name));
        QVERIFY2(button, name);
        const QRectF shown = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        QVERIFY2(shown.top() >= 0 && shown.bottom() <= 360,
                 qPrintable(u"%1 at %2"_s.arg(QLatin1String(name)).arg(shown.bottom())));
    }
}

QTEST_MAIN(SourcePagesTest)
#include "tst_source_pages.moc"
