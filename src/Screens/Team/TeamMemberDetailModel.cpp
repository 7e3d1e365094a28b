/*
 * Keeps one team member's profile, name draft and role in step with the server and runs the
 * administrator's changes to them one at a time. load() fetches the member in the background and,
 * if its reply is still the newest, replaces the stored detail, the draft and the role together.
 * Changes go through runAction(), which holds busy_ from the call until its result, and a reload
 * where one is asked for, has come in. Replies reach the model through a QPointer, because the
 * page can close while they are under way, and `changed` reports the new state.
 */
#include "Screens/Team/TeamMemberDetailModel.hpp"

#include <QPointer>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TeamAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "App/ChangeNames.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Team/TeamRules.hpp"

namespace brevanto {

// The worker is dereferenced here, so the environment must carry one. The client source and the
// timer factory may be empty; both are tested before use.
TeamMemberDetailModel::TeamMemberDetailModel(const TeamEnvironment& environment, std::string userId,
                                             std::string callerUserId, bool callerIsAdmin, QObject* parent)
    : QObject(parent),
      client_(environment.client),
      timers_(environment.timers),
      work_(*environment.work),
      userId_(std::move(userId)),
      callerUserId_(std::move(callerUserId)),
      callerIsAdmin_(callerIsAdmin) {}

void TeamMemberDetailModel::setDateFormat(std::optional<std::string> format) {
    if (format == dateFormat_) return;
    dateFormat_ = std::move(format);
    emit changed();
}

bool TeamMemberDetailModel::isOwner() const { return detail_ && detail_->profile.role == "owner"; }

// isOwner() is false until the detail has arrived, so before that this can be true for a member
// who turns out to be the owner. Callers need to check detail() as well.
bool TeamMemberDetailModel::isEditable() const { return callerIsAdmin_ && !isOwner() && userId_ != callerUserId_; }

QString TeamMemberDetailModel::title() const {
    return detail_ ? QString::fromStdString(detail_->profile.name) : QStringLiteral("Teamlid");
}

QString TeamMemberDetailModel::displayName() const {
    if (!detail_) return QStringLiteral("dit lid");
    return QString::fromStdString(detail_->profile.name.empty() ? detail_->profile.email : detail_->profile.name);
}

// Compares the trimmed draft with the stored name: with "Anna" stored, " Anna " and a blank draft
// give false, "Anna B" gives true.
bool TeamMemberDetailModel::nameReadyToSave() const {
    if (!detail_) return false;
    const std::string trimmed = trimSpaces(nameDraft.toStdString());
    return !trimmed.empty() && trimmed != detail_->profile.name;
}

void TeamMemberDetailModel::load(std::function<void()> done) {
    const std::uint64_t sequence = loadSequence_.next();
    auto client = client_ ? client_() : nullptr;
    QPointer<TeamMemberDetailModel> self(this);
    // The task holds its own client pointer and a copy of the id, so it needs nothing from the
    // model while it runs.
    runInBackground(
        work_.group(), &work_,
        [client, id = userId_](std::stop_token stop) {
            // Having no client ends in the same failure branch as a fetch that fails.
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            return client->team().fetchMemberDetail(id, stop);
        },
        [self, sequence, done = std::move(done)](std::optional<NativeMemberDetail> detail, std::exception_ptr) {
            if (self && self->loadSequence_.isNewest(sequence)) {
                if (detail) {
                    self->detail_ = std::move(*detail);
                    // An applied load overwrites the draft, so typing that was not saved gives way
                    // to the stored name.
                    self->nameDraft = QString::fromStdString(self->detail_->profile.name);
                    self->role_ = team::substringPrimaryRole(self->detail_->profile.role);
                } else {
                    self->errorMessage_ = TeamMembersModel::loadFailedText;
                }
                // Set on failure too, which ends the first-load state; a detail from an earlier
                // load stays in place.
                self->loaded_ = true;
                emit self->changed();
            }
            // Runs even when the reply was outdated, failed or the model is gone. runAction()
            // relies on this to release busy_ after a reload.
            if (done) done();
        });
}

void TeamMemberDetailModel::showInfo(QString text) {
    infoMessage_ = std::move(text);
    // Without a timer factory the text stays until another one replaces it.
    if (!timers_) return;
    startHeldTimer(infoTimers_, timers_, this, TeamMembersModel::kInfoDuration, [this] {
        infoMessage_.reset();
        emit changed();
    });
}

void TeamMemberDetailModel::runAction(Call work, bool reload, std::optional<QString> success, QString name,
                                      std::function<void(bool)> after) {
    // A second action is dropped without a call to its `after`, so a caller that changes state
    // beforehand has to test busy_ itself.
    if (busy_) return;
    errorMessage_.reset();
    busy_ = true;
    emit changed();
    auto client = client_ ? client_() : nullptr;
    QPointer<TeamMemberDetailModel> self(this);
    // A change: on the environment's team workers, whose results outlive the screen.
    const auto job = runSessionApiCall(
        work_.changes(), &work_, std::move(client),
        [work = std::move(work)](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            work(client, session, stop);
            // Gives the void call a result to deliver; success is judged by the absence of an
            // error, not by this value.
            return true;
        },
        [self, reload, success, after](std::optional<bool>, std::exception_ptr error) {
            if (!self) return;
            if (error) {
                self->errorMessage_ = team::memberActionErrorMessage(error);
                self->busy_ = false;
                // Runs before `changed`, so listeners already see what `after` put back, such as
                // the former role.
                if (after) after(false);
                emit self->changed();
                return;
            }
            // Holds copies and tests `self` again, because with a reload it runs later, when this
            // callback has returned and the page may have closed.
            const auto finish = [self, success, after] {
                if (!self) return;
                if (success) self->showInfo(*success);
                self->busy_ = false;
                if (after) after(true);
                emit self->changed();
            };
            // busy_ stays set during the reload, so no other action starts on details that are
            // about to be replaced.
            if (reload) {
                self->load(finish);
            } else {
                finish();
            }
        });
    ChangeNames::process().name(job, std::move(name));
}

void TeamMemberDetailModel::perform(PendingAction action) {
    const std::string id = userId_;
    QPointer<TeamMemberDetailModel> self(this);
    switch (action) {
        case PendingAction::reset:
            return runAction([id](const SyncAPIClient& c, SessionWork session, std::stop_token s) {
                                 c.team().resetMemberPassword(session, id, s);
                             }, false,
                             QStringLiteral("Wachtwoord reset e-mail verstuurd."),
                             QStringLiteral("Wachtwoord van %1 resetten").arg(displayName()));
        case PendingAction::revokeSessions:
            return runAction([id](const SyncAPIClient& c, SessionWork session, std::stop_token s) {
                                 c.team().revokeMemberSessions(session, id, s);
                             }, true,
                             QStringLiteral("Alle sessies be\u00EBindigd."),
                             QStringLiteral("Alle sessies van %1 be\u00EBindigen").arg(displayName()));
        case PendingAction::remove:
            // Needs neither reload nor success text: on success the page asks to be closed, on
            // failure it stays and shows the error.
            return runAction([id](const SyncAPIClient& c, SessionWork session, std::stop_token s) { c.team().removeMember(session, id, s); }, false,
                             std::nullopt, displayName() + QStringLiteral(" verwijderen uit de organisatie"), [self](bool ok) {
                                 if (ok && self) emit self->closeRequested();
                             });
    }
}

void TeamMemberDetailModel::revokeSession(const NativeMemberSession& session) {
    const std::string id = userId_;
    // Copied before the call, since the worker runs it later; inside the lambda `session` is the
    // worker's SessionWork, not the member's session.
    const std::string sessionId = session.id;
    runAction([id, sessionId](const SyncAPIClient& c, SessionWork session, std::stop_token s) {
                  c.team().revokeMemberSession(session, id, sessionId, s);
              },
              true, QStringLiteral("Sessie be\u00EBindigd."),
              QStringLiteral("Sessie van %1 be\u00EBindigen").arg(displayName()));
}

void TeamMemberDetailModel::saveName() {
    if (!nameReadyToSave()) return;
    const std::string id = userId_;
    const std::string name = trimSpaces(nameDraft.toStdString());
    runAction([id, name](const SyncAPIClient& c, SessionWork session, std::stop_token s) { c.team().renameMember(session, id, name, s); }, true,
              QStringLiteral("Naam bijgewerkt."), QStringLiteral("Naam van %1 wijzigen").arg(displayName()));
}

void TeamMemberDetailModel::roleChanged(const std::string& role) {
    if (!detail_) return;
    const std::string current = team::substringPrimaryRole(detail_->profile.role);
    // Compares with the stored role, not the picked one. busy_ is tested before role_ changes, or
    // a dropped action would leave an unsent role showing.
    if (role == current || busy_) return;
    // Set ahead of the request so the `changed` from runAction() already carries the pick.
    role_ = role;
    const std::string id = userId_;
    QPointer<TeamMemberDetailModel> self(this);
    runAction([id, role](const SyncAPIClient& c, SessionWork session, std::stop_token s) { c.team().updateMemberRole(session, id, role, s); }, true,
              QStringLiteral("Rol bijgewerkt."), QStringLiteral("Rol van %1 wijzigen").arg(displayName()), [self](bool ok) {
                  // A refused change puts the picker back on the stored role.
                  if (!ok && self && self->detail_) self->role_ = team::substringPrimaryRole(self->detail_->profile.role);
              });
}

}  // namespace brevanto
