#pragma once
// The team pane's state: the organisation's members and open invitations as
// the server reports them, the organisation's date format, and the actions
// (remove, revoke, role change, resend, invite) with their busy guard, error
// text, reload and success message that clears itself after 3 seconds.
//
// Every load carries a number and only the reply of the newest load is
// applied, so a slow load that started before an action can never bring back
// what the action's reload no longer lists. The calls run on a worker that
// belongs to the environment, so an action finishes after the pane closed.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/TeamModels.hpp"
#include "APIClient/SessionWork.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Screens/Team/TeamEnvironment.hpp"

namespace brevanto {

class SyncAPIClient;

// The workers of the team screens; one per environment (a child of it).
// Reads run on its own group; the changes a user asks for run on the
// session's work, so that quitting lands them or names them (without a
// session, a model tested on its own, on the own group too).
class TeamWork final : public QObject {
    Q_OBJECT
public:
    explicit TeamWork(QObject* parent = nullptr, BackgroundWork* session = nullptr)
        : QObject(parent), session_(session) {}
    ~TeamWork() override { work_.cancelAll(); }
    static TeamWork& of(QObject& environment, BackgroundWork* session = nullptr);
    BackgroundWork& group() { return work_; }
    BackgroundWork& changes() { return session_ ? *session_ : work_; }

private:
    BackgroundWork work_;
    BackgroundWork* session_;
};

class TeamMembersModel final : public QObject {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;
    static constexpr std::chrono::milliseconds kInfoDuration{3000};
    static inline const QString loadFailedText = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");

    // Runs on the environment's client, timers and team worker (which it must have).
    explicit TeamMembersModel(const TeamEnvironment& environment, QObject* parent = nullptr);

    const std::optional<NativeTeam>& team() const { return team_; }
    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    bool inviting() const { return inviting_; }
    bool isAdmin() const { return team_ && team_->callerIsAdmin; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& infoMessage() const { return infoMessage_; }
    const std::optional<std::string>& dateFormat() const { return dateFormat_; }
    void setDateFormat(std::optional<std::string> format);

    // Fetches the team; only the newest load's reply is applied. `done` after it was applied (or dropped).
    void load(std::function<void()> done = {});

    void remove(const NativeTeamMember& member);
    void revoke(const NativeTeamInvite& invite);
    // Nothing is sent when `role` is the member's current role (list reading).
    void changeRole(const NativeTeamMember& member, const std::string& role, std::function<void(bool)> done = {});
    void resendInvite(const NativeTeamInvite& invite);
    // The inline form.
    QString inviteFirstName, inviteLastName, inviteEmail;
    std::string inviteRole = "member";
    bool canSendInvite() const;
    void sendInvite();
    // The sheet's handler: `done` with nothing on success, else the text to show.
    void inviteFromSheet(const std::string& firstName, const std::string& lastName, const std::string& email,
                         const std::string& role, std::function<void(std::optional<QString>)> done);

signals:
    void changed();
    // The inline form was sent: its fields are empty again.
    void inviteFormReset();

private:
    using Call = std::function<void(const SyncAPIClient&, SessionWork, std::stop_token)>;
    // The list-level protocol: busy guard, error cleared, the call, a reload, the message.
    // `name` says what the change is, for the quit window that names what did not land.
    void runAction(Call call, bool reload, QString success, QString name, std::function<void(bool)> done = {});
    void call(Call work, std::function<void(std::exception_ptr)> then, QString name);
    void showInfo(QString text);

    ClientSource client_;
    TimerFactory timers_;
    TeamWork& work_;
    std::optional<NativeTeam> team_;
    bool loaded_ = false;
    bool busy_ = false;
    bool inviting_ = false;
    std::optional<QString> errorMessage_;
    std::optional<QString> infoMessage_;
    std::optional<std::string> dateFormat_;
    LatestOnly loadSequence_;
    std::vector<std::unique_ptr<SingleShotTimer>> infoTimers_;
};

}  // namespace brevanto
