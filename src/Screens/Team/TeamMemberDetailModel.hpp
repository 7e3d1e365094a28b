#pragma once
// The member page's state: the member's profile, sessions and activity as
// the server reports them, the name and role being edited, and the
// administrator actions (password reset, end all sessions, end one session,
// remove) with the busy guard, error text and self-clearing success text.
// Loads are numbered; only the newest reply is applied.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/TeamModels.hpp"
#include "Screens/Team/TeamMembersModel.hpp"

namespace brevanto {

class TeamMemberDetailModel final : public QObject {
    Q_OBJECT
public:
    enum class PendingAction { reset, revokeSessions, remove };

    // Runs on the environment's client, timers and team worker (which it must have).
    TeamMemberDetailModel(const TeamEnvironment& environment, std::string userId, std::string callerUserId,
                          bool callerIsAdmin, QObject* parent = nullptr);

    const std::string& userId() const { return userId_; }
    const std::optional<NativeMemberDetail>& detail() const { return detail_; }
    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& infoMessage() const { return infoMessage_; }
    const std::string& role() const { return role_; }
    QString nameDraft;
    const std::optional<std::string>& dateFormat() const { return dateFormat_; }
    void setDateFormat(std::optional<std::string> format);

    bool isOwner() const;
    // An administrator looking at another member who is not the owner.
    bool isEditable() const;
    QString title() const;
    QString displayName() const;
    bool nameReadyToSave() const;

    void load(std::function<void()> done = {});
    void perform(PendingAction action);
    void revokeSession(const NativeMemberSession& session);
    void saveName();
    // The role picker chose a role; nothing is sent for the current one.
    void roleChanged(const std::string& role);

signals:
    void changed();
    // The member was removed: the page goes back to the list.
    void closeRequested();

private:
    using Call = std::function<void(const SyncAPIClient&, SessionWork, std::stop_token)>;
    // `name` says what the change is, for the quit window that names what did not land.
    void runAction(Call call, bool reload, std::optional<QString> success, QString name,
                   std::function<void(bool)> after = {});
    void showInfo(QString text);

    TeamMembersModel::ClientSource client_;
    TimerFactory timers_;
    TeamWork& work_;
    std::string userId_, callerUserId_;
    bool callerIsAdmin_;
    std::optional<NativeMemberDetail> detail_;
    bool loaded_ = false;
    bool busy_ = false;
    std::optional<QString> errorMessage_, infoMessage_;
    std::string role_ = "member";
    std::optional<std::string> dateFormat_;
    LatestOnly loadSequence_;
    std::vector<std::unique_ptr<SingleShotTimer>> infoTimers_;
};

}  // namespace brevanto
