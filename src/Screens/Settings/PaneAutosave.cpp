#include "Screens/Settings/PaneAutosave.hpp"

#include <QPointer>

namespace brevanto::PaneAutosave {

void adopt(QObject* model, SettingsEnvironment& environment, AutosaveController& autosave,
           std::function<void(const QString&)> failed, std::function<void()> changed) {
    autosave.flush();
    autosave.reset();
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
    return [controller, client = environment.client, work = environment.work, prepare = std::move(prepare),
            outcome = std::move(outcome)](AutosaveController::Finish finish) -> bool {
        if (work == nullptr || !controller) return false;
        const OrgSettingsPatch body = prepare();
        if (body.isEmpty()) return false;
        SettingsCalls::run<bool>(
            *work, controller.data(), client,
            [body](const SyncAPIClient& api, std::stop_token stop) {
                (void)api.updateOrgSettings(body, stop);
                return true;
            },
            [body, outcome, finish](std::optional<bool>, std::exception_ptr error) { finish(outcome(body, error)); });
        return true;
    };
}

}  // namespace brevanto::PaneAutosave
