#pragma once
// The settings pane "Teamleden": open invitations above the members, the
// inline invite form for administrators, the invite sheet, confirmations
// for removing a member and revoking an invitation. Controls carry their
// identifiers as objectName ("team.member.<id>", "team.role.picker.<id>",
// "team.remove.<id>", "invite.resend.<id>", "invite.revoke.<id>",
// "invite.send", ...). Below 560 px of width the rows take their compact form.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Screens/Team/TeamMembersModel.hpp"
#include "UI/AvatarPicker.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace brevanto {

struct ScreenContext;

namespace ui {
class BrevantoAlert;
class SettingsGroup;
class SectionSlot;
class SettingsFieldRow;
class SettingsSelectRow;
}  // namespace ui

class InviteSheet final : public QDialog {
    Q_OBJECT
public:
    using OnInvite = std::function<void(const std::string& firstName, const std::string& lastName,
                                        const std::string& email, const std::string& role,
                                        std::function<void(std::optional<QString>)> done)>;
    InviteSheet(OnInvite onInvite, QWidget* parent = nullptr);
    bool canSend() const;
    void send();
    ui::SettingsFieldRow* firstName() const { return first_; }
    ui::SettingsFieldRow* lastName() const { return last_; }
    ui::SettingsFieldRow* email() const { return email_; }
    QAbstractButton* sendButton() const { return send_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    const std::optional<QString>& error() const { return error_; }

private:
    void refresh();

    OnInvite onInvite_;
    ui::SettingsFieldRow* first_;
    ui::SettingsFieldRow* last_;
    ui::SettingsFieldRow* email_;
    ui::SettingsSelectRow* role_;
    std::string roleValue_ = "member";
    QAbstractButton* send_;
    QAbstractButton* cancel_;
    QWidget* body_;
    QVBoxLayout* alertSlot_;
    QPointer<QWidget> alert_;
    bool sending_ = false;
    std::optional<QString> error_;
};

class TeamMembersSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    // Members' photos come through the environment's avatar fetch and addresses.
    explicit TeamMembersSettingsScreen(const TeamEnvironment& environment, QWidget* parent = nullptr);
    TeamMembersModel& model() { return *model_; }
    bool isCompact() const { return width() < 560; }
    // Opens the confirmation for a member or an invitation.
    void askToRemove(const NativeTeamMember& member);
    void askToRevoke(const NativeTeamInvite& invite);
    InviteSheet* openInviteSheet();
    // Opens a member's page (the pane's opener decides where it goes).
    std::function<void(const NativeTeamMember&, const std::string& callerUserId, bool callerIsAdmin)> openMember;

    static constexpr int kCompactWidth = 560;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What one member's row shows; the row keeps its widgets while it stays the same.
    struct MemberRowLook {
        NativeTeamMember member;
        bool compact = false;
        bool editable = false;
        QString lastActive;
        friend bool operator==(const MemberRowLook&, const MemberRowLook&) = default;
    };
    struct ShownMemberRow {
        MemberRowLook look;
        QPointer<QWidget> row;
    };

    // Gives every part of the pane the model's values; a part whose values
    // did not change keeps its widgets.
    void refresh();
    void refreshMembers(const std::vector<NativeTeamMember>& members, bool compact);
    void refreshInviteForm();
    QWidget* makeInvites(const NativeTeam& team, bool admin, bool compact, QWidget* parent);
    QWidget* makeInviteForm(QWidget* parent);
    QWidget* memberRow(const MemberRowLook& look, QWidget* group);

    TeamMembersModel* model_;
    ui::AvatarFetch fetch_;
    std::function<std::optional<std::string>(const std::optional<std::string>&)> avatarURL_;
    QWidget* content_;
    QWidget* scaffold_;
    ui::SectionSlot* toolbarSlot_;
    ui::SectionSlot* alertsSlot_;
    ui::SectionSlot* loadingSlot_;
    ui::SectionSlot* invitesSlot_;
    ui::SectionSlot* membersSlot_;
    ui::SectionSlot* inviteFormSlot_;
    QPointer<ui::SettingsGroup> membersGroup_;
    std::vector<std::pair<std::string, ShownMemberRow>> memberRows_;
    struct InviteForm {
        QPointer<ui::SettingsFieldRow> first, last, email;
        QPointer<ui::SettingsSelectRow> role;
        QPointer<QAbstractButton> send;
    } inviteForm_;
    std::optional<bool> builtCompact_;
    bool refreshQueued_ = false;
};

// The pane as the settings window builds it.
QWidget* makeTeamMembersPane(ScreenContext& context, QWidget* parent);

}  // namespace brevanto
