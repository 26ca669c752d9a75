#include "tour_steps.h"

#include "app_state.h"
#include "test_panel.h"

#include <QQuickItem>

namespace orvane::tour {

void preparePanel(Context &context)
{
    context.panel.setCredentials(QStringLiteral("demo"), QStringLiteral("demo"));
    context.panel.generateCatalog(3, 120, 200, 40, 12);
}

void run(Tour &tour, Context &context)
{
    tour.waitFor([&] { return context.state->isReady(); });
    tour.shot(QStringLiteral("first-run"));
}

} // namespace orvane::tour
