#pragma once
// The page of one member, pushed on the settings pane's stack: profile (with
// name and role editing for an administrator), the administrator actions,
// the active sessions with their device labels and the activity log.
// Removing the member pops the page (closeRequested).
#include <QPointer>
#include <QWidget>
#include <vector>

#include "Screens/Team/TeamMemberDetailModel.hpp"

class QVBoxLayout;

namespace brevanto::ui {
class SettingsFieldRow;
class SettingsSelectRow;
class SectionSlot;
}  // namespace brevanto::ui

namespace brevanto {

class TeamMemberDetailView final : public QWidget {
    Q_OBJECT
public:
    TeamMemberDetailView(const TeamEnvironment& environment, std::string userId, std::string callerUserId,
                         bool callerIsAdmin, QWidget* parent = nullptr);
    TeamMemberDetailModel& model() { return *model_; }
    void confirm(TeamMemberDetailModel::PendingAction action);
    void confirmRevoke(const NativeMemberSession& session);

signals:
    void closeRequested();

private:
    // Gives every section the model's values; a section whose values did not
    // change keeps its widgets (and the focus and scroll position in it).
    void refresh();
    QWidget* makeProfile(const NativeMemberDetail::Profile& profile, QWidget* parent);
    QWidget* makeActions(bool withSessions, QWidget* parent);
    QWidget* makeSessions(const std::vector<NativeMemberSession>& sessions, QWidget* parent);
    QWidget* makeActivity(const std::vector<NativeMemberActivity>& activity, QWidget* parent);

    TeamMemberDetailModel* model_;
    QWidget* scaffold_;
    QWidget* content_;
    ui::SectionSlot* alertsSlot_;
    ui::SectionSlot* loadingSlot_;
    ui::SectionSlot* profileSlot_;
    ui::SectionSlot* actionsSlot_;
    ui::SectionSlot* sessionsSlot_;
    ui::SectionSlot* activitySlot_;
    // The profile's controls that follow the model in place.
    struct ProfileEditors {
        QPointer<ui::SettingsFieldRow> name;
        QPointer<ui::SettingsSelectRow> role;
        QPointer<QWidget> save;
    } editors_;
    bool refreshQueued_ = false;
};

}  // namespace brevanto
