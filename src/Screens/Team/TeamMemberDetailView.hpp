#pragma once
// The page of one member, pushed on the settings pane's stack: profile (with
// name and role editing for an administrator), the administrator actions,
// the active sessions with their device labels and the activity log.
// Removing the member pops the page (closeRequested).
#include <QWidget>

#include "Screens/Team/TeamMemberDetailModel.hpp"

class QVBoxLayout;

namespace brevanto {

class TeamMemberDetailView final : public QWidget {
    Q_OBJECT
public:
    TeamMemberDetailView(TeamMembersModel::ClientSource client, TimerFactory timers, TeamWork& work, std::string userId,
                         std::string callerUserId, bool callerIsAdmin, QWidget* parent = nullptr);
    TeamMemberDetailModel& model() { return *model_; }
    void confirm(TeamMemberDetailModel::PendingAction action);
    void confirmRevoke(const NativeMemberSession& session);

signals:
    void closeRequested();

private:
    void rebuild();

    TeamMemberDetailModel* model_;
    QWidget* scaffold_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    bool rebuildQueued_ = false;
};

}  // namespace brevanto
