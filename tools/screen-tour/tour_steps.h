#pragma once

#include "screen_tour.h"

#include <QString>

namespace orvane {
class AppState;
namespace testing {
class TestPanel;
}
} // namespace orvane

namespace orvane::tour {

struct Context
{
    testing::TestPanel &panel;
    QString profileDir;
    QString language;
    AppState *state = nullptr;
};

// Serves what the tour adds: an Xtream account and an M3U playlist.
void preparePanel(Context &context);
// The browsing sections, the guide and the detail pages, on the Xtream account.
void browsing(Tour &tour, Context &context);
// The update offer: normal, failed and mandatory.
void updatePrompt(Tour &tour, Context &context);
// The walk itself: every screen and state, by keys.
void run(Tour &tour, Context &context);

} // namespace orvane::tour
