/*
 * Connects a settings pane's model to the shared autosave controller and builds the job that sends
 * a patch of the organisation's settings. The controller runs the job, the job queues the call on
 * the controller's save line, and the result returns to the controller, or to finishedUnseen()
 * when the controller no longer exists.
 */
#include "Screens/Settings/PaneAutosave.hpp"
#include "APIClient/OrgSettingsAPI.hpp"

#include <QPointer>

namespace brevanto::PaneAutosave {

void adopt(QObject* model, SettingsEnvironment& environment, AutosaveController& autosave,
           std::function<void(const QString&)> failed, std::function<void()> changed) {
    // The order matters: flush() still needs the previous pane's job and values, which reset()
    // clears away.
    autosave.flush();
    autosave.reset();
    // With `model` as context the connection ends when it is destroyed. `failed` stores the title
    // before `changed` redraws, so the redraw finds it.
    QObject::connect(&autosave, &AutosaveController::failed, model, [failed, changed](const QString& title) {
        failed(title);
        changed();
    });
    QObject::connect(&autosave, &AutosaveController::indicatorChanged, model, changed);
    if (environment.onSyncStatusChanged) environment.onSyncStatusChanged(model, changed);
}

AutosaveController::SaveJob orgSettingsJob(SettingsEnvironment& environment, AutosaveController& autosave,
                                           std::function<OrgSettingsPatch()> prepare,
                                           std::function<AutosaveController::Outcome(const OrgSettingsPatch& sent,
                                                                                     std::exception_ptr error)>
                                               outcome) {
    QPointer<AutosaveController> controller(&autosave);
    std::weak_ptr<SaveLine> line = autosave.line();
    return [controller, line, client = environment.client, work = environment.work, receiver = environment.lifetime,
            syncNow = environment.syncNow, notice = environment.reportNotice, prepare = std::move(prepare),
            outcome = std::move(outcome)](AutosaveController::Finish finish) -> bool {
        // False tells the controller that nothing was sent, and `finish` is then not called.
        if (work == nullptr || !controller) return false;
        const OrgSettingsPatch body = prepare();
        if (body.isEmpty()) return false;
        // The session's lifetime object is preferred as receiver, so the result still arrives
        // after the controller is gone.
        QPointer<QObject> resultReceiver(receiver != nullptr ? receiver : controller.data());
        sendOnLine(line.lock(), [=](SaveLine::Ended ended) {
            runSessionApiCall(
                *work, resultReceiver.data(), clientFrom(client),
                [body](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
                    (void)api.orgSettings().updateOrgSettings(session, body, stop);
                    return true;
                },
                [controller, body, outcome, finish, syncNow, notice, ended](std::optional<bool>,
                                                                             std::exception_ptr error) {
                    // Releases the line on success and failure alike, before the result is
                    // handled.
                    ended();
                    const auto result = outcome(body, error);
                    if (controller) return finish(result);
                    finishedUnseen(result, syncNow, notice);
                });
        });
        return true;
    };
}

// Every kind other than saved counts as a failure here; a callback that is not set is skipped.
void finishedUnseen(const AutosaveController::Outcome& outcome, const std::function<void()>& syncNow,
                    const std::function<void(const QString&)>& notice) {
    if (outcome.kind == AutosaveController::Outcome::Kind::saved) {
        if (syncNow) syncNow();
    } else if (notice) {
        notice(outcome.message);
    }
}

}  // namespace brevanto::PaneAutosave
