/*
 * Fetches the organisation's members and invitations and sends the changes a user makes to them,
 * holding in one object what the pane shows. Requests pass through call, which runs them on a
 * worker and reports back an exception pointer that is null on success. Except for a resend, a
 * successful change is followed by a load, and its success text appears once that load has
 * answered. The view learns of new state through changed(). Replies may arrive after the model is
 * gone, so the callbacks hold a QPointer to it.
 */
#include "Screens/Team/TeamMembersModel.hpp"

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TeamAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "App/ChangeNames.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Team/TeamRules.hpp"

namespace brevanto {

// Finds the TeamWork directly under the environment, or makes one that the environment then owns.
// `session` counts on that first call; later calls get the existing object whatever they pass.
TeamWork& TeamWork::of(QObject& environment, BackgroundWork* session) {
    if (auto* found = environment.findChild<TeamWork*>(QString(), Qt::FindDirectChildrenOnly)) return *found;
    return *new TeamWork(&environment, session);
}

TeamMembersModel::TeamMembersModel(const TeamEnvironment& environment, QObject* parent)
    : QObject(parent), client_(environment.client), timers_(environment.timers), work_(*environment.work) {}

void TeamMembersModel::setDateFormat(std::optional<std::string> format) {
    if (format == dateFormat_) return;
    dateFormat_ = std::move(format);
    emit changed();
}

// `then` gets the exception of a failed call, or null when it went through. The reply is tied to
// work_, not to the model, so `then` can run after the model is gone and must check before
// touching it.
void TeamMembersModel::call(Call work, std::function<void(std::exception_ptr)> then, QString name) {
    // A change: on the environment's team workers, whose results outlive the screen.
    const auto job = runSessionApiCall(
        work_.changes(), &work_, client_ ? client_() : nullptr,
        [work = std::move(work)](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            work(client, session, stop);
            return true;
        },
        [then = std::move(then)](std::optional<bool>, std::exception_ptr error) { then(error); });
    ChangeNames::process().name(job, std::move(name));
}

// The number is taken before the fetch starts. With a first and a second load under way, the reply
// to the first is dropped whichever arrives earlier, but its `done` still runs; the actions rely
// on that to release busy_ or inviting_.
void TeamMembersModel::load(std::function<void()> done) {
    const std::uint64_t sequence = loadSequence_.next();
    auto client = client_ ? client_() : nullptr;
    QPointer<TeamMembersModel> self(this);
    runInBackground(
        work_.group(), &work_,
        [client](std::stop_token stop) {
            // A missing client is thrown on the worker, so it ends in the same failure branch as a
            // failed fetch.
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            return client->team().fetchTeam(stop);
        },
        [self, sequence, done = std::move(done)](std::optional<NativeTeam> team, std::exception_ptr error) {
            if (self && self->loadSequence_.isNewest(sequence)) {
                if (team) {
                    self->team_ = std::move(*team);
                } else {
                    self->errorMessage_ = loadFailedText;
                }
                // Set on failure too: it says that an answer came, and takes the loading line
                // away.
                self->loaded_ = true;
                emit self->changed();
            }
            (void)error;
            if (done) done();
        });
}

// Leaves changed() to its callers, which emit it once their other fields are set. Without a timer
// factory the text stays until the next success replaces it.
void TeamMembersModel::showInfo(QString text) {
    infoMessage_ = std::move(text);
    // Each success has its own timer; the first to fire clears whatever shows.
    if (!timers_) return;
    // With successes at 0 and 2000 ms, the first timer fires at 3000 ms and removes the second
    // text after 1000 ms.
    startHeldTimer(infoTimers_, timers_, this, kInfoDuration, [this] {
        infoMessage_.reset();
        emit changed();
    });
}

// While busy_ is set a second action is refused with done(false) and sends nothing. busy_ stays
// set through the reload, so the controls come back together with the new list. `done` is not
// called when the model is gone before the reply.
void TeamMembersModel::runAction(Call work, bool reload, QString success, QString name,
                                 std::function<void(bool)> done) {
    if (busy_) {
        if (done) done(false);
        return;
    }
    errorMessage_.reset();
    busy_ = true;
    emit changed();
    QPointer<TeamMembersModel> self(this);
    call(std::move(work), [self, reload, success, done](std::exception_ptr error) {
        if (!self) return;  // the server call went through; nothing left to show
        if (error) {
            self->errorMessage_ = team::listActionErrorMessage(error);
            self->busy_ = false;
            emit self->changed();
            if (done) done(false);
            return;
        }
        // load emits changed() with busy_ still set and then runs this, which emits again; the
        // screen folds both into one redraw.
        const auto finish = [self, success, done] {
            if (!self) return;
            self->showInfo(success);
            self->busy_ = false;
            emit self->changed();
            if (done) done(true);
        };
        if (reload) {
            self->load(finish);
        } else {
            finish();
        }
    }, std::move(name));
}

void TeamMembersModel::remove(const NativeTeamMember& member) {
    // Copied because the call runs later on a worker, when the caller's reference may no longer
    // hold.
    const std::string id = member.userId;
    runAction([id](const SyncAPIClient& c, SessionWork session, std::stop_token stop) { c.team().removeMember(session, id, stop); }, true,
              team::displayName(member) + QStringLiteral(" verwijderd uit de organisatie."),
              team::displayName(member) + QStringLiteral(" verwijderen uit de organisatie"));
}

void TeamMembersModel::revoke(const NativeTeamInvite& invite) {
    const std::string id = invite.id;
    runAction([id](const SyncAPIClient& c, SessionWork session, std::stop_token stop) { c.team().revokeMemberInvite(session, id, stop); }, true,
              QStringLiteral("Uitnodiging ingetrokken."),
              QStringLiteral("Uitnodiging van %1 intrekken").arg(QString::fromStdString(invite.email)));
}

void TeamMembersModel::changeRole(const NativeTeamMember& member, const std::string& role,
                                  std::function<void(bool)> done) {
    // Compares with the role the list shows, so picking it again gives done(false) with no request
    // and no message.
    if (role == team::listPrimaryRole(member.role)) {
        if (done) done(false);
        return;
    }
    const std::string id = member.userId;
    runAction([id, role](const SyncAPIClient& c, SessionWork session, std::stop_token stop) {
                  c.team().updateMemberRole(session, id, role, stop);
              }, true,
              QStringLiteral("Rol bijgewerkt."),
              QStringLiteral("Rol van %1 wijzigen").arg(team::displayName(member)), std::move(done));
}

void TeamMembersModel::resendInvite(const NativeTeamInvite& invite) {
    const std::string id = invite.id;
    runAction([id](const SyncAPIClient& c, SessionWork session, std::stop_token stop) { c.team().resendMemberInvite(session, id, stop); }, false,
              QStringLiteral("Uitnodiging opnieuw verstuurd naar %1.").arg(QString::fromStdString(invite.email)),
              QStringLiteral("Uitnodiging opnieuw versturen naar %1").arg(QString::fromStdString(invite.email)));
}

bool TeamMembersModel::canSendInvite() const {
    return team::canSendInvite(inviting_, inviteFirstName, inviteLastName, inviteEmail);
}

// Sends trimmed copies and leaves the form's own text alone until success, so after an error the
// user can correct it and send again.
void TeamMembersModel::sendInvite() {
    if (!canSendInvite()) return;
    const std::string first = trimSpaces(inviteFirstName.toStdString());
    const std::string last = trimSpaces(inviteLastName.toStdString());
    const std::string email = trimSpaces(inviteEmail.toStdString());
    const std::string role = inviteRole;
    inviting_ = true;
    emit changed();
    QPointer<TeamMembersModel> self(this);
    call([email, role, first, last](const SyncAPIClient& c, SessionWork session, std::stop_token stop) {
        c.team().inviteMember(session, email, role, first, last, stop);
    },
         [self, email](std::exception_ptr error) {
             if (!self) return;
             if (error) {
                 self->inviting_ = false;
                 self->errorMessage_ = team::listActionErrorMessage(error);
                 emit self->changed();
                 return;
             }
             // The invitation is already sent here, so the form is emptied even when this load
             // fails.
             self->load([self, email] {
                 if (!self) return;
                 self->showInfo(QStringLiteral("Uitnodiging verstuurd naar %1.").arg(QString::fromStdString(email)));
                 self->inviting_ = false;
                 self->inviteFirstName.clear();
                 self->inviteLastName.clear();
                 self->inviteEmail.clear();
                 self->inviteRole = "member";
                 emit self->inviteFormReset();
                 emit self->changed();
             });
         },
         QStringLiteral("Uitnodiging versturen naar %1").arg(QString::fromStdString(email)));
}

// Errors go to `done` for the sheet to show, not to errorMessage_. The sheet's own sending state
// holds off a second send.
void TeamMembersModel::inviteFromSheet(const std::string& firstName, const std::string& lastName,
                                       const std::string& email, const std::string& role,
                                       std::function<void(std::optional<QString>)> done) {
    QPointer<TeamMembersModel> self(this);
    call([email, role, firstName, lastName](const SyncAPIClient& c, SessionWork session, std::stop_token stop) {
        c.team().inviteMember(session, email, role, firstName, lastName, stop);
    },
         [self, email, done](std::exception_ptr error) {
             if (error) return done(team::listActionErrorMessage(error));
             if (!self) return done(std::nullopt);
             self->load([self, email, done] {
                 if (self) {
                     self->showInfo(QStringLiteral("Uitnodiging verstuurd naar %1.").arg(QString::fromStdString(email)));
                     emit self->changed();
                 }
                 done(std::nullopt);
             });
         },
         QStringLiteral("Uitnodiging versturen naar %1").arg(QString::fromStdString(email)));
}

}  // namespace brevanto
