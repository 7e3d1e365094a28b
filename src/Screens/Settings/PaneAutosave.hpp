#pragma once
// What every autosaving settings pane's model does with the window's one
// autosave controller: take it over from the pane shown before, hear of its
// failures and indicator changes and of the sync status, and (for the panes
// of the organisation's settings row) send its patch on the window's worker.
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

#include "APIClient/OrgSettingsModels.hpp"
#include "App/AutosaveController.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"

namespace brevanto::PaneAutosave {

// A save still due from the pane shown before goes out with that pane's
// values, then the controller starts afresh. From then on, while `model`
// lives, `failed` receives each failure title, and `changed` runs after it
// and on every indicator and sync-status change.
void adopt(QObject* model, SettingsEnvironment& environment, AutosaveController& autosave,
           std::function<void(const QString&)> failed, std::function<void()> changed);

// A save job that sends the patch `prepare` gives (on the main thread) with
// updateOrgSettings on the window's worker, and finishes with `outcome` of
// the call's error (none on success). An empty patch sends nothing. The job
// holds no pane: a save due as its pane closes still goes.
AutosaveController::SaveJob orgSettingsJob(SettingsEnvironment& environment, AutosaveController& autosave,
                                           std::function<OrgSettingsPatch()> prepare,
                                           std::function<AutosaveController::Outcome(const OrgSettingsPatch& sent,
                                                                                     std::exception_ptr error)>
                                               outcome);

// A save that ended after its window closed: a success asks for a sync, a
// failure becomes the session's notice.
void finishedUnseen(const AutosaveController::Outcome& outcome, const std::function<void()>& syncNow,
                    const std::function<void(const QString&)>& notice);

}  // namespace brevanto::PaneAutosave
