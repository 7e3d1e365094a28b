/*
 * Gathers what the integrations panes need from the screen context into one value. The callbacks
 * come from a local SessionLinks; clock and workers are borrowed pointers, so the application's
 * environment must outlive the result. `timers` stays unset, which means Qt's timers.
 */
#include "Screens/Integrations/IntegrationsEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundServices.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"

namespace brevanto {

IntegrationsEnvironment IntegrationsEnvironment::fromContext(ScreenContext& context) {
    const SessionLinks links(context);
    IntegrationsEnvironment made;
    made.client = links.client();
    made.isOffline = links.isOffline();
    made.onSyncStatusChanged = links.onSyncStatusChanged();
    made.syncNow = links.syncNow();
    made.openWebSession = links.openWebSession();
    made.clock = &context.environment.clock();
    made.work = &context.environment.sessionWork();
    made.reportNotice = links.reportNotice();
    return made;
}

}  // namespace brevanto
