#include "tour_steps.h"
#include "wait_for.h"

#include "app_state.h"
#include "test_panel.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>

namespace orvane::tour {

namespace {

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

// Serves `update` as the remote document's update record and refreshes, as the running player does. The
// package address refuses connections, so "Update Now" ends in the failure text.
void offer(Tour &tour, Context &context, const QByteArray &fields)
{
    context.panel.setBody(s("/remote.json"),
                          "{\"windows_update\": {\"latest_version\": \"1.3.0\", "
                          "\"apk_url\": \"https://127.0.0.1:9/orvane.zip\", \"sha256\": \"" +
                              QByteArray(64, 'a') + "\"" + fields + "}}",
                          "application/json");
    context.state->setRemoteUrl(QUrl(context.panel.baseUrl().toString() + s("/remote.json")));
    waitForTask(context.state->refreshRemotePlaylists());
    tour.pause(300);
}

} // namespace

void updatePrompt(Tour &tour, Context &context)
{
    // The shell's own offer: a normal update, then its failure.
    offer(tour, context, {});
    if (!tour.waitForItem(s("updatePrompt")))
        return;
    tour.shot(s("update-offer"));
    tour.key(Qt::Key_Return);
    tour.waitFor([&] {
        QObject *prompt = tour.find(s("updatePrompt"));
        auto *controller = prompt ? prompt->property("controller").value<QObject *>() : nullptr;
        return controller && !controller->property("errorText").toString().isEmpty();
    });
    tour.shot(s("update-failed"));
    tour.key(Qt::Key_Escape);
    tour.waitFor([&] { return tour.find(s("updatePrompt")) == nullptr; });

    // A shell shows its offer once: the tour lets this one show the mandatory offer as well.
    offer(tour, context,
          ", \"mandatory\": true, \"release_notes\": \"A faster guide, posters that load sooner and "
          "fixes for live channels that stalled after a network change.\"");
    QObject *shell = tour.find(s("sidebar"))->parent();
    shell->setProperty("updatePromptShown", false);
    QMetaObject::invokeMethod(shell, "showUpdateOffer");
    auto *dialog = shell->property("updatePrompt").value<QObject *>();
    if (!dialog || !tour.waitFor([&] { return dialog->property("opened").toBool(); })) {
        tour.fail(s("the mandatory update prompt did not open"));
        return;
    }
    tour.shot(s("update-mandatory"));
    tour.resize(480, 360);
    tour.shot(s("update-mandatory-480x360"));
    tour.resize(1280, 800);
    QMetaObject::invokeMethod(dialog, "close");
    tour.waitFor([&] { return tour.find(s("updatePrompt")) == nullptr; });
}

} // namespace orvane::tour
