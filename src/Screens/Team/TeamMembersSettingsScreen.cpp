/*
 * Draws the team pane with its alerts, open invitations, member list and invite form, along with a
 * modal sheet that invites too. User input goes to the model, directly or after a confirmation,
 * and comes back as changed(), which queues one refresh(). That method compares what a section
 * should show with what it shows and rebuilds the sections that differ; member rows are compared
 * one by one, so a reload leaves unchanged rows and their focus alone. makeTeamMembersPane builds
 * the pane, then links it to navigation and to the organisation's date format.
 */
#include "Screens/Team/TeamMembersSettingsScreen.hpp"

#include <algorithm>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "Domain/TextTrim.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Team/TeamMemberDetailView.hpp"
#include "Screens/Team/TeamRules.hpp"
#include "Screens/Team/TeamSections.hpp"
#include "UI/TabChain.hpp"
#include "UI/Accessibility.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/InlineRolePicker.hpp"
#include "UI/ListRow.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/QtText.hpp"
#include "UI/BoxLayouts.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/SectionSlot.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {


// Pairs the stored value of a role, which is what a pick returns, with the label the user reads.
std::vector<SettingsSelectRow::Option> roleOptions() {
    std::vector<SettingsSelectRow::Option> out;
    for (const auto& [value, label] : team::assignableRoles()) out.push_back({QVariant(qs(value)), qs(label)});
    return out;
}

// The four rows of the invite form.
struct InviteFields {
    // Not owned here: the rows are created with the group as their parent.
    SettingsFieldRow* first;
    SettingsFieldRow* last;
    SettingsFieldRow* email;
    SettingsSelectRow* role;
};

// Builds the same four rows for the sheet, which starts them empty, and for the pane, which starts
// them with the model's drafts. The object names are the same in both places, so a search by name
// has to start from the sheet or the pane; from the window it could meet either.
InviteFields addInviteForm(SettingsGroup* group, const QString& first, const QString& last, const QString& email,
                           const std::string& role) {
    InviteFields f{};
    f.first = new SettingsFieldRow(QStringLiteral("Voornaam"), {.text = first, .placeholder = QStringLiteral("Sanne")}, group);
    f.first->setObjectName(QStringLiteral("invite.firstName"));
    f.last = new SettingsFieldRow(QStringLiteral("Achternaam"), {.text = last, .placeholder = QStringLiteral("de Vries")}, group);
    f.last->setObjectName(QStringLiteral("invite.lastName"));
    f.email = new SettingsFieldRow(QStringLiteral("E-mailadres"), {.text = email, .placeholder = QStringLiteral("sanne@bedrijf.nl"), .contentKind = FieldContentKind::email}, group);
    f.email->setObjectName(QStringLiteral("invite.email"));
    f.role = new SettingsSelectRow(QStringLiteral("Rol"), QVariant(qs(role)), roleOptions(), true, group);
    f.role->setObjectName(QStringLiteral("invite.role"));
    for (QWidget* row : {static_cast<QWidget*>(f.first), static_cast<QWidget*>(f.last), static_cast<QWidget*>(f.email),
                         static_cast<QWidget*>(f.role)}) {
        group->addRow(row);
    }
    return f;
}

// A plain button of a 14-point icon and a bodySm text, 4 apart, in one colour.
// `iconOnly`: the text is the button's name and tooltip only (a narrow row
// leaves its room to the row's own text).
PlainButton* iconTextButton(BrevantoIcon icon, const QString& text, const ColorToken& color, QWidget* parent,
                            bool iconOnly = false) {
    auto* button = new PlainButton(Spacing::xs, parent);
    button->add(new TokenIconView(icon, 14, color, button));
    if (iconOnly) button->setToolTip(ui::plainToolTip(text));
    else button->add(new TokenLabel(text, Style::bodySm, color, button));
    // Given in both modes, since an icon-only button has no label from which a screen reader could
    // take a name.
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A row with a context menu of the given entries (none: no menu).
class MenuRow final : public QWidget {
public:
    using Entry = std::tuple<QString, BrevantoIcon, std::function<void()>>;
    explicit MenuRow(QWidget* parent) : QWidget(parent) {}
    // Label, icon and action per menu entry; filled for invitations an administrator sees and for
    // members that can be edited.
    std::vector<Entry> entries;
    // Left empty on invitation rows, which do nothing on a click or Return.
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release inside the row, so pressing and then dragging off it cancels the click.
        if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Other keys go to the base class, which ignores them so that a parent can handle them.
        if (onClick && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) return onClick();
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (entries.empty()) return;
        // Shown without a loop of its own: the list can be built again while
        // it is open, and the menu goes with its row.
        auto* menu = new QMenu(this);
        // The row is the menu's parent, so without this a closed menu would stay in memory until
        // the row goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const auto& entry : entries) {
            QAction* action = menu->addAction(QIcon(brevantoIconPixmap(std::get<1>(entry), 16, Colors::fg.color())),
                                              std::get<0>(entry));
            // Takes its own copy of the action, so the handler does not depend on `entries`
            // staying as it was.
            connect(action, &QAction::triggered, this, [run = std::get<2>(entry)] {
                if (run) run();
            });
        }
        menu->popup(event->globalPos());
    }
};


}  // namespace

// MARK: Invite sheet

InviteSheet::InviteSheet(OnInvite onInvite, QWidget* parent) : QDialog(parent), onInvite_(std::move(onInvite)) {
    setWindowTitle(QStringLiteral("Teamlid uitnodigen"));
    using layout::Bind, layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretch, layout::Stretched;
    // Cancel stands outside body_, above the scrolling part, so refresh() has to switch it off
    // separately while sending.
    cancel_ = new BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::ghost, this);
    body_ = new QWidget;
    auto* header = new SectionHeader(QStringLiteral("Uitnodigen"), body_);
    auto* group = new SettingsGroup(false, body_);
    const InviteFields fields = addInviteForm(group, {}, {}, {}, roleValue_);
    first_ = fields.first;
    last_ = fields.last;
    email_ = fields.email;
    role_ = fields.role;
    auto* note = new TokenLabel(QStringLiteral("De uitgenodigde ontvangt een e-mail met een link om lid te worden."),
                                Style::caption, Colors::fgMuted, body_);
    note->setWordWrap(true);
    note->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    send_ = new BrevantoButton(QStringLiteral("Uitnodiging sturen"), ButtonTreatment::primary, body_);
    send_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The inner column bound to alertSlot_ starts empty; refresh() puts the error line there,
    // above the form.
    Column{
        Gap(Spacing::lg),
        Column{Bind(&alertSlot_), Gap(Spacing::lg)},
        Column{Gap(Spacing::sm), header, group, note},
        send_,
        Stretch,
    }.attachTo(body_);
    Column{
        Gap(Spacing::sm),
        Row{Margins(Spacing::md, Spacing::smd, Spacing::md, Spacing::none), cancel_, Stretch},
        Stretched(new SettingsDetailScaffold(QStringLiteral("Teamlid uitnodigen"), 640, false,
                                             SettingsDetailLayout::scrolling, body_, nullptr, this)),
    }.attachTo(this);
    // An edit runs the send rule again. The role takes no part in that rule, so a pick below just
    // stores its value.
    for (SettingsFieldRow* row : {first_, last_, email_}) {
        connect(row, &SettingsFieldRow::textEdited, this, &InviteSheet::refresh);
    }
    connect(role_, &SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { roleValue_ = value.toString().toStdString(); });
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(send_, &QAbstractButton::clicked, this, &InviteSheet::send);
    // Last, since it reads the fields and changes the buttons created above.
    refresh();
}

bool InviteSheet::canSend() const { return team::canSendInvite(sending_, first_->text(), last_->text(), email_->text()); }

// Brings the buttons, the form and the error line in step with sending_ and error_; it has to
// follow a change to either.
void InviteSheet::refresh() {
    send_->setEnabled(canSend());
    cancel_->setEnabled(!sending_);
    body_->setEnabled(!sending_);
    static_cast<BrevantoButton*>(send_)->setText(sending_ ? QStringLiteral("Versturen\u2026")
                                                          : QStringLiteral("Uitnodiging sturen"));
    // The shown message is kept as a property on the alert and compared with error_. Going from
    // text A to text B deletes the line here, which also clears the pointer, and the next step
    // builds one for B. An unchanged text keeps its widget.
    if (alert_ && (!error_ || alert_->property("text").toString() != *error_)) delete alert_.data();
    if (error_ && !alert_) {
        alert_ = BrevantoAlert::line(SemanticTone::danger, *error_, body_);
        alert_->setProperty("text", *error_);
        alertSlot_->addWidget(alert_);
    }
}

// sending_ is set and drawn before onInvite_ runs, so a second press meets a disabled form. The
// old error is cleared first, so a retry starts without it. The texts are trimmed on the way out
// and the fields keep what was typed.
void InviteSheet::send() {
    if (!canSend() || !onInvite_) return;
    error_.reset();
    sending_ = true;
    refresh();
    QPointer<InviteSheet> self(this);
    onInvite_(trimSpaces(first_->text().toStdString()), trimSpaces(last_->text().toStdString()),
              trimSpaces(email_->text().toStdString()), roleValue_, [self](std::optional<QString> failure) {
                  // The sheet may be deleted before the server answers.
                  if (!self) return;
                  self->sending_ = false;
                  if (failure) {
                      self->error_ = failure;
                      // Enables the form again with the typed text still in it, next to the error.
                      self->refresh();
                      return;
                  }
                  // Success needs no refresh: accept() closes the sheet, and openInviteSheet() has
                  // it deleted on close.
                  self->accept();
              });
}

// MARK: Pane

TeamMembersSettingsScreen::TeamMembersSettingsScreen(const TeamEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      model_(new TeamMembersModel(environment, this)),
      fetch_(environment.avatarFetch),
      avatarURL_(environment.avatarURL) {
    setObjectName(QStringLiteral("TeamMembersSettingsScreen"));
    using layout::Column, layout::Gap, layout::Stretch;
    content_ = new QWidget;
    // The parts of the pane, top to bottom; each shows only when it has something.
    toolbarSlot_ = new SectionSlot(content_);
    alertsSlot_ = new SectionSlot(content_);
    loadingSlot_ = new SectionSlot(content_);
    invitesSlot_ = new SectionSlot(content_);
    membersSlot_ = new SectionSlot(content_);
    inviteFormSlot_ = new SectionSlot(content_);
    Column{Gap(Spacing::lg), toolbarSlot_, alertsSlot_, loadingSlot_, invitesSlot_, membersSlot_, inviteFormSlot_, Stretch}
        .attachTo(content_);
    scaffold_ = new SettingsDetailScaffold(QStringLiteral("Teamleden"), 640, false, SettingsDetailLayout::scrolling,
                                           content_, nullptr, this);
    Column{scaffold_}.attachTo(this);
    // Refreshed after the event that changed the model: a control's own signal
    // (a picked role, a pressed button) never sees its row deleted under it.
    connect(model_, &TeamMembersModel::changed, this, [this] {
        // Three changed() signals within one event give one refresh: the first sets the flag and
        // queues the call, the other two stop here.
        if (refreshQueued_) return;
        refreshQueued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before refresh(), so a change made during it queues another round and is not
            // lost.
            refreshQueued_ = false;
            refresh();
        }, Qt::QueuedConnection);
    });
    // Draws once before the first answer: there is no team and nothing has loaded, so the loading
    // line shows. The reply to load() then comes in through changed().
    refresh();
    model_->load();
}

void TeamMembersSettingsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize redraws when the width crosses the compact boundary; within one mode the widgets
    // stay as they are. refresh() stores the mode it built for.
    if (builtCompact_ != isCompact()) refresh();
}

// The list may have been replaced by the time the user answers, so the callback carries a copy of
// the member and a guarded pointer to the model.
void TeamMembersSettingsScreen::askToRemove(const NativeTeamMember& member) {
    QPointer<TeamMembersModel> model(model_);
    ui::askDestructive(this,
                       {QStringLiteral("Teamlid verwijderen?"),
                        QStringLiteral("Weet je zeker dat je %1 wilt verwijderen uit de organisatie? Dit kan niet "
                                       "ongedaan worden gemaakt.")
                            .arg(team::displayName(member)),
                        std::nullopt, QStringLiteral("Verwijderen")},
                       [model, member] {
                           if (model) model->remove(member);
                       });
}

void TeamMembersSettingsScreen::askToRevoke(const NativeTeamInvite& invite) {
    // Checked again when the user answers, as in askToRemove().
    QPointer<TeamMembersModel> model(model_);
    ui::askDestructive(this,
                       {QStringLiteral("Uitnodiging intrekken?"),
                        QStringLiteral("Weet je zeker dat je deze uitnodiging wilt intrekken? De ontvanger kan de "
                                       "uitnodigingslink niet meer gebruiken."),
                        std::nullopt, QStringLiteral("Intrekken")},
                       [model, invite] {
                           if (model) model->revoke(invite);
                       });
}

// The sheet is a child of the window, not of the pane, so it can outlast the pane and its model.
// It is deleted on closing; a caller must not use the returned pointer past that.
InviteSheet* TeamMembersSettingsScreen::openInviteSheet() {
    QPointer<TeamMembersModel> model(model_);
    auto* sheet = new InviteSheet(
        [model](const std::string& first, const std::string& last, const std::string& email, const std::string& role,
                std::function<void(std::optional<QString>)> done) {
            // Answers with an error text when the model is gone; without an answer the sheet would
            // stay in its sending state with its buttons off.
            if (!model) return done(TeamMembersModel::loadFailedText);
            model->inviteFromSheet(first, last, email, role, std::move(done));
        },
        window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QSize minimum(480, 420), ideal(560, 520);
    if (QScreen* screen = this->screen()) {
        // Keeps the sheet within the screen, less 40 by 60. An available 800 by 480 leaves 760 by
        // 420, so the ideal 560 by 520 becomes 560 by 420 and the minimum stays 480 by 420.
        const QSize room = screen->availableGeometry().size() - QSize(40, 60);
        minimum = minimum.boundedTo(room);
        ideal = ideal.boundedTo(room);
    }
    sheet->setMinimumSize(minimum);
    sheet->resize(ideal);
    sheet->open();
    return sheet;
}

// Brings the pane in line with the model. A slot gets a value that stands for its look, and its
// builder runs when that value differs from the last one. Whatever a builder reads must therefore
// be part of the value or be updated separately, as the member rows and the invite form are.
void TeamMembersSettingsScreen::refresh() {
    using layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretch;
    builtCompact_ = isCompact();
    const bool compact = *builtCompact_;
    const auto& model = *model_;
    const bool admin = model.isAdmin();
    toolbarSlot_->setShape(admin, [&](QWidget* parent) -> QWidget* {
        if (!admin) return nullptr;
        auto* box = new QWidget(parent);
        auto* create = new ToolbarCreateButton(QStringLiteral("Teamlid uitnodigen"), box);
        create->setObjectName(QStringLiteral("team.invite.open"));
        connect(create, &QAbstractButton::clicked, this, [this] { openInviteSheet(); });
        Row{Stretch, create}.attachTo(box);
        return box;
    });
    const std::pair<std::optional<QString>, std::optional<QString>> alerts{model.errorMessage(), model.infoMessage()};
    alertsSlot_->setShape(alerts, [&](QWidget* parent) { return brevanto::team::actionAlerts(alerts.first, alerts.second, parent); });
    const auto& team = model.team();
    // A failed first load sets loaded() without a team, so the loading line gives way to the error
    // alert.
    const bool loading = !team && !model.loaded();
    loadingSlot_->setShape(loading, [&](QWidget* parent) { return brevanto::team::firstLoadLine(loading, parent); });
    // The invitations as they show: the list and who may act on them (while
    // an action runs the whole content is dimmed).
    using InvitesLook = std::tuple<std::vector<NativeTeamInvite>, bool, std::optional<std::string>, bool>;
    // Holds what makeInvites() draws from: without the date format in it, a new format would not
    // reach the subtitles. When the last invitation is revoked and the list comes back empty, the
    // value is nullopt and the section disappears.
    const std::optional<InvitesLook> invites =
        team && !team->invites.empty()
            ? std::optional<InvitesLook>(InvitesLook{team->invites, admin, model.dateFormat(), compact})
            : std::nullopt;
    invitesSlot_->setShape(invites, [&](QWidget* parent) -> QWidget* {
        return invites ? makeInvites(*team, admin, compact, parent) : nullptr;
    });
    // The members' section is made anew only when it turns empty or full; its rows follow the members.
    const std::optional<bool> membersShape = team ? std::optional<bool>(team->members.empty()) : std::nullopt;
    // Three cases: nullopt while no team is known, true for an empty list, false for a filled one.
    // Going from 3 members to 4 keeps false, so the group stays and refreshMembers() adds the row.
    const bool sectionMadeAnew = membersSlot_->setShape(membersShape, [&](QWidget* parent) -> QWidget* {
        // Stays null unless this builder makes a group, so refreshMembers() does not fill one that
        // was replaced.
        membersGroup_ = nullptr;
        if (!membersShape) return nullptr;
        if (*membersShape) {
            return headedSection(QStringLiteral("Teamleden"),
                                 {new EmptyState(QStringLiteral("Geen andere teamleden"), BrevantoIcon::teamleden,
                                                 QStringLiteral("Nodig een collega uit om samen te werken in deze organisatie."),
                                                 std::nullopt)},
                                 parent);
        }
        membersGroup_ = new SettingsGroup(false);
        return headedSection(QStringLiteral("Teamleden"), {membersGroup_.data()}, parent);
    });
    // These rows stood in the section just replaced. Forgetting them makes refreshMembers() build
    // a full set in the new group.
    if (sectionMadeAnew) memberRows_.clear();
    // Runs on a refresh that kept the section too, as the section's value says nothing of names,
    // roles or dates.
    if (team && !team->members.empty()) refreshMembers(team->members, compact);
    // The typed texts are no part of the value, so a refresh while someone types keeps the form;
    // refreshInviteForm() updates its contents.
    inviteFormSlot_->setShape(team.has_value() && admin, [&](QWidget* parent) -> QWidget* {
        return team && admin ? makeInviteForm(parent) : nullptr;
    });
    refreshInviteForm();
    // Tab in the order the sections stand, the members' rows as they are listed.
    QList<QWidget*> controls;
    for (SectionSlot* slot : {toolbarSlot_, alertsSlot_, loadingSlot_, invitesSlot_, membersSlot_, inviteFormSlot_}) {
        if (slot != membersSlot_) {
            controls << tabControlsOf(slot);
            continue;
        }
        // A row made anew is created later than its neighbours, so creation order, which Qt's
        // default Tab order follows, can differ from the order on screen. Controls outside the
        // rows come first, then the rows in memberRows_ order.
        for (QWidget* control : tabControlsOf(slot)) {
            const bool inRow = std::any_of(memberRows_.begin(), memberRows_.end(), [&](const auto& entry) {
                return entry.second.row && (entry.second.row == control || entry.second.row->isAncestorOf(control));
            });
            if (!inRow) controls << control;
        }
        for (auto& entry : memberRows_)
            if (entry.second.row) controls << tabControlsOf(entry.second.row);
    }
    chainAfter(content_, controls);
    // Dimmed last: the focus comes back once every control has its state.
    static_cast<SettingsDetailScaffold*>(scaffold_)->setDisabledContent(model.busy());
}

// Each member keeps its row while the row would show the same; a changed
// member's row is made anew in its place, with the focus on the same control;
// rows of members that went go. Kept rows that changed places are all made anew.
void TeamMembersSettingsScreen::refreshMembers(const std::vector<NativeTeamMember>& members, bool compact) {
    if (!membersGroup_) return;
    const auto& model = *model_;
    // From here `before` holds the old rows. Those that still fit move back to memberRows_; what
    // remains in it is taken out of the group below.
    std::vector<std::pair<std::string, ShownMemberRow>> before = std::move(memberRows_);
    memberRows_.clear();
    std::vector<std::string> shownOrder, keptOrder;
    for (const auto& shown : before) shownOrder.push_back(shown.first);
    for (const NativeTeamMember& member : members) {
        // Holds what memberRow() draws, with the activity text already formatted, so a date format
        // that alters the text alters the look and the row is made again.
        const MemberRowLook look{member, compact, team::canEdit(member, model.team()),
                                 team::lastActiveText(member, model.dateFormat())};
        const auto found = std::find_if(before.begin(), before.end(),
                                        [&](const auto& shown) { return shown.first == member.userId; });
        if (found != before.end() && found->second.row && found->second.look == look) {
            memberRows_.emplace_back(member.userId, std::move(found->second));
            keptOrder.push_back(member.userId);
            before.erase(found);
            continue;
        }
        // A null row marks a place to fill in the last loop.
        memberRows_.emplace_back(member.userId, ShownMemberRow{look, nullptr});
    }
    // Leaves the kept rows in their old order, to compare with the new one. From A B C to A C D
    // both orders are A C: B goes and D is inserted at index 2. From A B C to C A B they differ,
    // so all three rows are given up and made again.
    std::erase_if(shownOrder, [&](const std::string& id) {
        return std::find(keptOrder.begin(), keptOrder.end(), id) == keptOrder.end();
    });
    if (shownOrder != keptOrder) {
        for (auto& entry : memberRows_) {
            // Hands the row back to `before` for removal; the look stays behind, and the row is
            // rebuilt from it.
            if (entry.second.row) before.emplace_back(entry.first, ShownMemberRow{entry.second.look, entry.second.row});
            entry.second.row = nullptr;
        }
    }
    // Read before the rows go, since a deleted widget can no longer be asked for its name. The
    // window's own focus widget is used, which Qt remembers even while another window is active.
    QWidget* focused = window()->focusWidget();
    QString focusName;
    for (auto& gone : before) {
        if (!gone.second.row) continue;
        if (focused != nullptr && (focused == gone.second.row || gone.second.row->isAncestorOf(focused)))
            focusName = focused->objectName();
        membersGroup_->removeRow(gone.second.row);
    }
    // Works front to back: at each index the rows before it already stand, and kept rows are in
    // their final order, so a new row lands in its right place.
    int index = 0;
    for (auto& entry : memberRows_) {
        ShownMemberRow& shown = entry.second;
        if (!shown.row) {
            shown.row = memberRow(shown.look, membersGroup_);
            membersGroup_->insertRow(index, shown.row);
            QWidget* again = nullptr;
            // Object names carry the user id, so focus on team.remove.42 returns to the new row of
            // member 42 and to no other member's. If that row no longer has the button, nothing
            // matches and the focus is not set here.
            if (!focusName.isEmpty()) {
                again = shown.row->objectName() == focusName ? shown.row.data()
                                                             : shown.row->findChild<QWidget*>(focusName);
            }
            if (again != nullptr) again->setFocus(Qt::OtherFocusReason);
        }
        ++index;
    }
    // Rows made again take their Tab place in the group, in the order they stand.
    QList<QWidget*> controls;
    for (auto& entry : memberRows_)
        if (entry.second.row) controls << tabControlsOf(entry.second.row);
    chainAfter(membersGroup_, controls);
}

// Builds the section as a whole. Administrators get resend and revoke, both as buttons and as
// context menu entries; others get a badge and a row without a menu.
QWidget* TeamMembersSettingsScreen::makeInvites(const NativeTeam& team, bool admin, bool compact, QWidget* parent) {
    using layout::Gap, layout::Row, layout::Stretched;
    const auto& model = *model_;
    auto* group = new SettingsGroup(false);
    for (const NativeTeamInvite& invite : team.invites) {
        auto* row = new MenuRow(group);
        row->setObjectName(QStringLiteral("team.invite.") + qs(invite.id));
        QWidget* trailing = nullptr;
        if (admin) {
            trailing = new QWidget;
            // Narrow: the buttons show their icons and the e-mail address and the
            // sending date keep the row's width.
            auto* resend = iconTextButton(BrevantoIcon::refresh, QStringLiteral("Opnieuw"), Colors::fg, trailing, compact);
            resend->setObjectName(QStringLiteral("invite.resend.") + qs(invite.id));
            auto* revoke =
                iconTextButton(BrevantoIcon::close, QStringLiteral("Intrekken"), Colors::dangerFg, trailing, compact);
            revoke->setObjectName(QStringLiteral("invite.revoke.") + qs(invite.id));
            Row{Gap(Spacing::sm), resend, revoke}.attachTo(trailing);
            // The handlers keep their own copy of the invitation, as a reload replaces the list it
            // came from. Resending starts at once, revoking asks first.
            connect(resend, &QAbstractButton::clicked, this, [this, invite] { model_->resendInvite(invite); });
            connect(revoke, &QAbstractButton::clicked, this, [this, invite] { askToRevoke(invite); });
            row->entries = {{QStringLiteral("Opnieuw versturen"), BrevantoIcon::send, [this, invite] { model_->resendInvite(invite); }},
                            {QStringLiteral("Intrekken"), BrevantoIcon::trash, [this, invite] { askToRevoke(invite); }}};
        } else {
            trailing = new StatusBadge(QStringLiteral("Uitgenodigd"), SemanticTone::muted);
        }
        Row{Gap(Spacing::sm),
            Stretched(new ListRow(ListRowText{qs(invite.email), team::inviteSubtitle(invite, model.dateFormat()),
                                              std::nullopt, false},
                                  trailing, row))}
            .attachTo(row);
        applySettingsRowShape(row);
        group->addRow(row);
    }
    return headedSection(QStringLiteral("Uitstaande uitnodigingen"), {group}, parent);
}

// The inline invite form; its fields and its button follow the model (refreshInviteForm).
QWidget* TeamMembersSettingsScreen::makeInviteForm(QWidget* parent) {
    const auto& model = *model_;
    auto* group = new SettingsGroup(false);
    // Starts from the model's drafts, so a form built again shows what had been typed before.
    const InviteFields fields =
        addInviteForm(group, model.inviteFirstName, model.inviteLastName, model.inviteEmail, model.inviteRole);
    auto* send = new BrevantoButton(QStringLiteral("Uitnodiging sturen"), ButtonTreatment::primary);
    send->setObjectName(QStringLiteral("invite.send"));
    send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Ties a row to one draft field of the model through a pointer to member: typing in the first
    // row writes inviteFirstName. The write emits no changed(), so a keystroke runs no refresh and
    // the button has to be updated right here.
    const auto bind = [this, send](SettingsFieldRow* row, QString TeamMembersModel::*field) {
        connect(row, &SettingsFieldRow::textEdited, this, [this, send, field](const QString& text) {
            model_->*field = text;
            send->setEnabled(model_->canSendInvite());
        });
    };
    bind(fields.first, &TeamMembersModel::inviteFirstName);
    bind(fields.last, &TeamMembersModel::inviteLastName);
    bind(fields.email, &TeamMembersModel::inviteEmail);
    connect(fields.role, &SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { model_->inviteRole = value.toString().toStdString(); });
    connect(send, &QAbstractButton::clicked, model_, &TeamMembersModel::sendInvite);
    // Kept for refreshInviteForm(), which updates these widgets in place.
    inviteForm_ = {fields.first, fields.last, fields.email, fields.role, send};
    return headedSection(QStringLiteral("Uitnodigen"), {group, send}, parent);
}

void TeamMembersSettingsScreen::refreshInviteForm() {
    const auto& model = *model_;
    // No button means no form, as when the caller is not an administrator.
    if (!inviteForm_.send) return;
    // A field takes the model's text only when it differs (a sent invitation empties them).
    const auto follow = [](SettingsFieldRow* row, const QString& text) {
        if (row != nullptr && row->text() != text) row->setText(text);
    };
    follow(inviteForm_.first, model.inviteFirstName);
    follow(inviteForm_.last, model.inviteLastName);
    follow(inviteForm_.email, model.inviteEmail);
    // Returns to "member" after a sent invitation, when the model resets the role.
    if (inviteForm_.role) inviteForm_.role->setSelection(QVariant(qs(model.inviteRole)));
    static_cast<BrevantoButton*>(inviteForm_.send.data())
        ->setText(model.inviting() ? QStringLiteral("Versturen\u2026") : QStringLiteral("Uitnodiging sturen"));
    // Covers what typing does not: the start and the end of a sending.
    inviteForm_.send->setEnabled(model.canSendInvite());
}

// One member: avatar, name and subtitle, and (when there is room) the last
// activity, the role picker and, for those who may, the trash button.
QWidget* TeamMembersSettingsScreen::memberRow(const MemberRowLook& look, QWidget* group) {
    using layout::Gap, layout::Row, layout::Stretched;
    // Draws the member from `look`, the value refreshMembers() compares. Text taken from the model
    // here and not from `look` would go stale, as the row is kept while its look is equal. The
    // handlers below do use model_, but at the time of the click.
    const NativeTeamMember& member = look.member;
    const bool compact = look.compact;
    const bool editable = look.editable;
    const QString id = qs(member.userId);
    const QString name = team::displayName(member);
    const QString& lastActive = look.lastActive;
    auto* row = new MenuRow(group);
    row->setObjectName(QStringLiteral("team.member.") + id);
    row->setAccessibleName(name);
    row->setFocusPolicy(Qt::StrongFocus);
    row->setCursor(Qt::PointingHandCursor);
    actAsButton(row);  // Return opens the member, and so does a screen reader's press
    // Caller id and admin right are read at the click, while `member` is the copy the row was
    // built with. Without a team there is no caller to pass, so nothing opens.
    row->onClick = [this, member] {
        if (openMember && model_->team()) {
            openMember(member, model_->team()->callerUserId, model_->isAdmin());
        }
    };
    // Stays empty without a URL source, or when the source has no address for this image.
    std::optional<QUrl> url;
    if (avatarURL_) {
        if (const auto address = avatarURL_(member.image)) url = QUrl(qs(*address));
    }
    auto* avatar = new AuthorizedAvatar(name, url, qs(member.email), 28, false, fetch_, row);
    auto* trailing = new QWidget;
    TokenLabel* active = nullptr;
    // A compact row has no label for the activity; memberSubtitle() below gets the text and the
    // flag in either mode.
    if (!compact) {
        active = new TokenLabel(lastActive, Style::bodySm, Colors::fg, trailing);
        active->setObjectName(QStringLiteral("team.lastActive.") + id);
        // Keeps Qt from reading the text as rich text.
        active->setTextFormat(Qt::PlainText);
    }
    std::vector<InlineRolePicker::Option> options;
    for (const auto& [value, label] : team::assignableRoles()) options.push_back({qs(value), qs(label)});
    // Shows the role as listPrimaryRole() reads it. changeRole() compares with the same reading,
    // so choosing the current role sends nothing.
    auto* picker = new InlineRolePicker(qs(team::listPrimaryRole(member.role)), options, editable, trailing);
    picker->setObjectName(QStringLiteral("team.role.picker.") + id);
    connect(picker, &InlineRolePicker::roleChosen, this, [this, member](const QString& value) {
        model_->changeRole(member, value.toStdString());
    });
    PlainButton* remove = nullptr;
    // Removal is offered by button and by context menu, both ending in the same question; a row
    // that is not editable has neither.
    if (editable) {
        // The trash icon in the danger colour; its name says what it does.
        remove = new PlainButton(Spacing::none, trailing);
        remove->add(new TokenIconView(BrevantoIcon::trash, 15, Colors::dangerFg, remove));
        remove->setAccessibleName(QStringLiteral("Verwijder teamlid"));
        remove->setToolTip(QStringLiteral("Verwijder teamlid"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFocusPolicy(Qt::StrongFocus);
        remove->setObjectName(QStringLiteral("team.remove.") + id);
        connect(remove, &QAbstractButton::clicked, this, [this, member] { askToRemove(member); });
        row->entries = {{QStringLiteral("Verwijderen"), BrevantoIcon::trash, [this, member] { askToRemove(member); }}};
    }
    // A vector, because two parts are optional: a wide, editable row gets activity, picker and
    // trash button, while a compact one that is not editable gets the picker alone.
    std::vector<ui::layout::BoxItem> trailingItems{Gap(Spacing::sm)};
    if (active) trailingItems.emplace_back(active);
    trailingItems.emplace_back(picker);
    if (remove) trailingItems.emplace_back(remove);
    Row(std::move(trailingItems)).attachTo(trailing);
    Row{Gap(Spacing::sm), avatar,
        Stretched(new ListRow(ListRowText{name, team::memberSubtitle(member, compact, lastActive), std::nullopt, false},
                              trailing, row))}
        .attachTo(row);
    applySettingsRowShape(row);
    return row;
}


// The pane starts loading in its constructor, before openMember is set. That works because a row
// reads openMember when it is clicked, and the first rows come with the reply to that load.
QWidget* makeTeamMembersPane(ScreenContext& context, QWidget* parent) {
    const TeamEnvironment environment = TeamEnvironment::fromContext(context);
    auto* screen = new TeamMembersSettingsScreen(environment, parent);
    QPointer<TeamMembersSettingsScreen> pane(screen);
    screen->openMember = [pane, environment](const NativeTeamMember& member, const std::string& caller, bool admin) {
        // Without a navigator a click on a member does nothing.
        if (!pane || !environment.navigator) return;
        auto* page = new TeamMemberDetailView(environment, member.userId, caller, admin);
        // After a removal the page goes back and the list reloads.
        QObject::connect(page, &TeamMemberDetailView::closeRequested, pane, [pane, page] {
            if (auto* stack = NavigationStack::of(page)) stack->pop();
            if (pane) pane->model().load();
        });
        environment.navigator->push(pane, page, team::displayName(member).toStdString());
    };
    // The organisation's date format for the dates of the rows.
    if (environment.observeDateFormat) {
        auto* model = &screen->model();
        // A new format travels through setDateFormat() and changed() to the queued refresh. There
        // the invitations' value and the members' activity texts take it up; a member row whose
        // text comes out the same is kept.
        environment.observeDateFormat(model, [model](std::optional<std::string> format) {
            model->setDateFormat(std::move(format));
        });
    }
    return screen;
}

}  // namespace brevanto
