/*
 * Builds a member's page once as a fixed column of section slots and then keeps those slots in
 * line with the model. Each `changed` signal leads to a queued refresh(), which hands every slot
 * the values its section depends on and a function that builds the section from them. The name
 * field, role picker and save button are the exception: they are remembered in editors_ and
 * updated in place. Administrator actions and ending a session pass through a question first,
 * while saving the name and picking a role go straight to the model; results come back through
 * `changed`.
 */
#include "Screens/Team/TeamMemberDetailView.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "Screens/Team/TeamRules.hpp"
#include "Screens/Team/TeamSections.hpp"
#include "UI/Avatar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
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


// Text that does not parse as a date is shown as received, so an unexpected value stays visible
// instead of becoming blank. Without an organisation format the formatter gets none and uses its
// default.
QString dateText(const std::string& text, const std::optional<std::string>& format) {
    if (const auto moment = BrevantoFormat::parseWireDate(text)) {
        return BrevantoFormat::date(*moment, format ? std::optional<std::string_view>(*format) : std::nullopt);
    }
    return qs(text);
}

// Names, addresses and log entries come from the server. Plain text makes a name such as
// "<b>Jan</b>" appear literally, where a label's automatic format detection would render it as
// bold.
TokenLabel* memberPlainText(const QString& text, Style style, const ColorToken& color, QWidget* parent) {
    auto* label = new TokenLabel(text, style, color, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// One listed line: its text lines on the left, `trailing` on the right.
QWidget* memberListLine(QWidget* group, std::vector<layout::BoxItem> lines, std::optional<layout::BoxItem> trailing) {
    using layout::BoxItem, layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretched;
    auto* row = new QWidget(group);
    // The column takes its spacing as one of its items, so the gap is put ahead of the text lines.
    lines.insert(lines.begin(), Gap(Spacing::xxs));
    std::vector<BoxItem> parts{Margins(Spacing::listRowH, Spacing::listRowV), Gap(Spacing::sm),
                               Stretched(Column(std::move(lines)).create())};
    // Without a trailing item the stretched text column has the whole row to itself.
    if (trailing) parts.push_back(*trailing);
    Row(std::move(parts)).attachTo(row);
    row->setMinimumHeight(ui::BrevantoTokens::Size::rowHeight);
    return row;
}

}  // namespace

TeamMemberDetailView::TeamMemberDetailView(const TeamEnvironment& environment, std::string userId,
                                           std::string callerUserId, bool callerIsAdmin, QWidget* parent)
    : QWidget(parent),
      model_(new TeamMemberDetailModel(environment, std::move(userId), std::move(callerUserId), callerIsAdmin,
                                       this)) {
    content_ = new QWidget;
    alertsSlot_ = new SectionSlot(content_);
    loadingSlot_ = new SectionSlot(content_);
    profileSlot_ = new SectionSlot(content_);
    actionsSlot_ = new SectionSlot(content_);
    sessionsSlot_ = new SectionSlot(content_);
    activitySlot_ = new SectionSlot(content_);
    // The order here is the order on the page. The slots stay for the life of the page and only
    // their contents change; the final stretch takes the spare height, so short pages keep their
    // sections at the top.
    layout::Column{layout::Gap(Spacing::lg), alertsSlot_, loadingSlot_, profileSlot_, actionsSlot_, sessionsSlot_,
                   activitySlot_, layout::Stretch}
        .attachTo(content_);
    scaffold_ = new SettingsDetailScaffold(QStringLiteral("Teamlid"), 640, false, SettingsDetailLayout::scrolling,
                                           content_, nullptr, this);
    layout::Column{scaffold_}.attachTo(this);
    // Refreshed after the event that changed the model: a control's own
    // signal never sees its section made anew under it.
    connect(model_, &TeamMemberDetailModel::changed, this, [this] {
        // Several changes within one event give one refresh. After an action with a reload, for
        // example, load() and then the action's finish step both emit `changed` in the same
        // callback, and the page is brought up to date once.
        if (refreshQueued_) return;
        refreshQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before refreshing, so a change emitted during the refresh queues another
                // one instead of being lost.
                refreshQueued_ = false;
                refresh();
            },
            Qt::QueuedConnection);
    });
    connect(model_, &TeamMemberDetailModel::closeRequested, this, &TeamMemberDetailView::closeRequested);
    // Drawn once before the request, while there is no detail and nothing has loaded, so the page
    // opens with its loading line. The reply arrives through `changed`.
    refresh();
    model_->load();
}

// Only asks; the model acts when the confirming button is chosen. Removal gets the destructive
// question, the password mail and the ending of all sessions an ordinary message box.
void TeamMemberDetailView::confirm(TeamMemberDetailModel::PendingAction action) {
    using A = TeamMemberDetailModel::PendingAction;
    QString title, text, button;
    bool destructive = false;
    switch (action) {
        case A::reset:
            title = QStringLiteral("Wachtwoord reset e-mail sturen?");
            text = QStringLiteral("Er wordt een e-mail met een reset-link naar dit lid gestuurd.");
            button = QStringLiteral("Versturen");
            break;
        case A::revokeSessions:
            title = QStringLiteral("Alle sessies be\u00EBindigen?");
            text = QStringLiteral("Weet je zeker dat je alle sessies wilt be\u00EBindigen? Dit logt hen uit op alle apparaten.");
            button = QStringLiteral("Be\u00EBindigen");
            break;
        case A::remove:
            title = QStringLiteral("Teamlid verwijderen?");
            text = QStringLiteral("Weet je zeker dat je %1 wilt verwijderen uit de organisatie? Dit kan niet ongedaan "
                                  "worden gemaakt.")
                       .arg(model_->displayName());
            button = QStringLiteral("Verwijderen");
            destructive = true;
            break;
    }
    // The answer comes after this function has returned, when the model may be gone, hence the
    // guarded pointer and the action captured by value.
    QPointer<TeamMemberDetailModel> model(model_);
    const auto perform = [model, action] {
        if (model) model->perform(action);
    };
    if (destructive) {
        ui::DestructiveQuestion question{title, text, std::nullopt, button};
        question.icon = QMessageBox::Question;
        ui::askDestructive(this, question, perform);
        return;
    }
    auto* box = ui::plainMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    // The box blocks only this window. open() returns at once, so the answer is handled through
    // whenAnswered(), which is set up beforehand, and the box deletes itself when it closes.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton* yes = box->addButton(button, QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    ui::whenAnswered(box, yes, perform, {});
    box->open();
}

void TeamMemberDetailView::confirmRevoke(const NativeMemberSession& session) {
    QPointer<TeamMemberDetailModel> model(model_);
    ui::DestructiveQuestion question{QStringLiteral("Sessie be\u00EBindigen?"),
                                     QStringLiteral("Weet je zeker dat je deze sessie wilt be\u00EBindigen?"), std::nullopt,
                                     QStringLiteral("Be\u00EBindigen")};
    question.icon = QMessageBox::Question;
    // Holds a copy of the session, because a reload can replace the model's list while the
    // question is still open.
    ui::askDestructive(this, question, [model, session] {
        if (model) model->revokeSession(session);
    });
}

void TeamMemberDetailView::refresh() {
    using layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretch;
    auto& m = *model_;
    // Takes the first label found inside the scaffold to be its title. A label that the search
    // meets earlier would receive the member's name instead.
    if (auto* title = scaffold_->findChild<QLabel*>()) title->setText(m.title());
    setWindowTitle(m.title());
    // Serves both as the value the slot compares and as the source of the alert texts, so the two
    // cannot differ.
    const std::pair<std::optional<QString>, std::optional<QString>> alerts{m.errorMessage(), m.infoMessage()};
    alertsSlot_->setShape(alerts, [&](QWidget* parent) { return team::actionAlerts(alerts.first, alerts.second, parent); });
    const auto& detail = m.detail();
    // True only before the first reply. A failed first load shows just the error, and later
    // reloads keep the existing sections on screen without a loading line.
    const bool loading = !detail && !m.loaded();
    loadingSlot_->setShape(loading, [&](QWidget* parent) { return team::firstLoadLine(loading, parent); });
    // Requires the detail as well, since the model cannot recognise the owner before the profile
    // has arrived.
    const bool editable = detail && m.isEditable();
    using ProfileLook = std::tuple<NativeMemberDetail::Profile, bool, std::optional<std::string>>;
    // Holds what makeProfile() reads apart from the draft and the picked role. Those two change
    // while the user works, and including them would rebuild the field under the cursor. The date
    // format is part of it because the joining date is shown with it.
    const auto profile = detail ? std::optional<ProfileLook>(ProfileLook{detail->profile, editable, m.dateFormat()})
                                : std::nullopt;
    profileSlot_->setShape(profile, [&](QWidget* parent) -> QWidget* {
        // Emptied before building, because makeProfile() fills it only for an editable member;
        // otherwise it could still refer to the controls of the previous section.
        editors_ = {};
        return detail ? makeProfile(detail->profile, parent) : nullptr;
    });
    // The name being typed, the role as picked and the save button follow the model in place.
    if (editors_.name && editors_.name->text() != m.nameDraft) editors_.name->setText(m.nameDraft);
    // Also puts the picker back after a refused role change, when the model has returned to the
    // stored role.
    if (editors_.role) editors_.role->setSelection(QVariant(qs(m.role())));
    if (editors_.save) editors_.save->setVisible(m.nameReadyToSave());
    // Has three states: no value means no actions section, false means one without the row for
    // ending all sessions, true means one with it. When an editable member's last session is
    // ended, the reload turns true into false and the section is rebuilt without that row.
    const auto actions = editable ? std::optional<bool>(!detail->sessions.empty()) : std::nullopt;
    actionsSlot_->setShape(actions, [&](QWidget* parent) { return actions ? makeActions(*actions, parent) : nullptr; });
    using SessionsLook = std::tuple<std::vector<NativeMemberSession>, bool, std::optional<std::string>>;
    // Editability is included because it decides whether each line gets a button; a change in it
    // has to rebuild the list even if the sessions are the same.
    const auto sessions = detail ? std::optional<SessionsLook>(SessionsLook{detail->sessions, editable, m.dateFormat()})
                                 : std::nullopt;
    sessionsSlot_->setShape(sessions, [&](QWidget* parent) {
        return detail ? makeSessions(detail->sessions, parent) : nullptr;
    });
    using ActivityLook = std::pair<std::vector<NativeMemberActivity>, std::optional<std::string>>;
    // Leaves editability out, since the log has no controls and looks the same to everyone.
    const auto activity = detail ? std::optional<ActivityLook>(ActivityLook{detail->activity, m.dateFormat()})
                                 : std::nullopt;
    activitySlot_->setShape(activity, [&](QWidget* parent) {
        return detail ? makeActivity(detail->activity, parent) : nullptr;
    });
    // Dimmed last: the focus comes back once every control has its state.
    static_cast<SettingsDetailScaffold*>(scaffold_)->setDisabledContent(m.busy());
}

QWidget* TeamMemberDetailView::makeProfile(const NativeMemberDetail::Profile& profile, QWidget* parent) {
    using layout::BoxItem, layout::Column, layout::Row, layout::Gap, layout::Margins, layout::Stretched,
        layout::Aligned;
    auto& m = *model_;
    // An empty name falls back to the e-mail address, as in the model's displayName(), so the
    // avatar and heading have something to show.
    const QString shownName = qs(profile.name.empty() ? profile.email : profile.name);
    auto* card = new FilledPanel(Colors::bgSurface, BrevantoTokens::Radius::xl, Spacing::lg);
    std::vector<BoxItem> column{
        Margins(Spacing::nestedInset), Gap(Spacing::md),
        Row{Gap(Spacing::md), new Avatar(shownName, qs(profile.email), QUrl(), 56, std::nullopt, false, card),
            Stretched(Column{Gap(Spacing::xxs), memberPlainText(shownName, Style::subtitle, Colors::fg, card),
                             memberPlainText(qs(profile.email), Style::bodySm, Colors::fg, card)}
                          .create()),
            new StatusBadge(qs(team::substringRoleLabel(profile.role)),
                            profile.role == "owner" ? SemanticTone::info : SemanticTone::muted, card)}};
    // Without editing rights the section consists of the heading card and the joining date, and
    // editors_ remains empty.
    if (m.isEditable()) {
        auto* group = new SettingsGroup(false, card);
        // Starts from the draft, not the stored name, so a rebuild caused by a new date format
        // keeps what was being typed.
        auto* name = new SettingsFieldRow(QStringLiteral("Naam"), {.text = m.nameDraft, .placeholder = QStringLiteral("Naam")}, group);
        name->setObjectName(QStringLiteral("member.name"));
        std::vector<SettingsSelectRow::Option> options;
        for (const auto& [value, label] : team::assignableRoles()) options.push_back({QVariant(qs(value)), qs(label)});
        auto* role = new SettingsSelectRow(QStringLiteral("Rol"), QVariant(qs(m.role())), options, true, group);
        role->setObjectName(QStringLiteral("member.role"));
        group->addRow(name);
        group->addRow(role);
        auto* save = new BrevantoButton(QStringLiteral("Naam opslaan"), ButtonTreatment::secondaryCompact, card);
        save->setObjectName(QStringLiteral("member.saveName"));
        save->setVisible(m.nameReadyToSave());
        column.emplace_back(group);
        column.emplace_back(Aligned(save, Qt::AlignLeft));
        // Writing the draft emits no `changed`, so the save button is shown or hidden here. With
        // "Anna" stored, typing "Anna B" reveals it and deleting back to "Anna" hides it again.
        connect(name, &SettingsFieldRow::textEdited, this, [this, save](const QString& text) {
            model_->nameDraft = text;
            save->setVisible(model_->nameReadyToSave());
        });
        connect(save, &QAbstractButton::clicked, model_, &TeamMemberDetailModel::saveName);
        // The model decides whether the pick is sent; choosing the stored role sends nothing.
        connect(role, &SettingsSelectRow::selectionPicked, this,
                [this](const QVariant& value) { model_->roleChanged(value.toString().toStdString()); });
        // Remembered so that refresh() can update these controls without rebuilding the section.
        editors_ = {name, role, save};
    }
    column.emplace_back(Column{Gap(Spacing::xxs), memberPlainText(QStringLiteral("Lid sinds"), Style::bodySm, Colors::fgMuted, card),
                               memberPlainText(dateText(profile.createdAt, m.dateFormat()), Style::bodyMd, Colors::fg, card)});
    Column(std::move(column)).attachTo(card);
    return headedSection(QStringLiteral("Profiel"), {card}, parent);
}

// Built only for an editable member; `withSessions` tells whether there are sessions to end.
QWidget* TeamMemberDetailView::makeActions(bool withSessions, QWidget* parent) {
    using A = TeamMemberDetailModel::PendingAction;
    auto* group = new SettingsGroup(false);
    // Plain buttons labelled by a settings row: icon, title, tint.
    const auto add = [&](const QString& title, const char* name, A action, BrevantoIcon icon, const ColorToken& tint) {
        auto* button = new PlainButton(Spacing::none, group);
        // The settings row acts as the button's label, so the button itself has no text; the
        // accessible name set below supplies the title to screen readers.
        button->add(new SettingsRow(title, icon, std::nullopt, false, tint, button), 1);
        button->setObjectName(QString::fromUtf8(name));
        button->setAccessibleName(title);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setCursor(Qt::PointingHandCursor);
        // A click only opens the question, so none of these rows acts directly.
        connect(button, &QAbstractButton::clicked, this, [this, action] { confirm(action); });
        group->addRow(button);
    };
    add(QStringLiteral("Wachtwoord reset e-mail sturen"), "member.reset", A::reset, BrevantoIcon::lock, Colors::fg);
    if (withSessions) {
        add(QStringLiteral("Alle sessies be\u00EBindigen"), "member.revokeSessions", A::revokeSessions,
            BrevantoIcon::apparaat, Colors::fg);
    }
    add(QStringLiteral("Lid verwijderen"), "member.remove", A::remove, BrevantoIcon::trash, Colors::dangerFg);
    return headedSection(QStringLiteral("Beheerdersacties"), {group}, parent);
}

QWidget* TeamMemberDetailView::makeSessions(const std::vector<NativeMemberSession>& sessions, QWidget* parent) {
    using layout::BoxItem;
    auto& m = *model_;
    // An empty list gets an explanatory placeholder in place of an empty group, under the same
    // heading.
    if (sessions.empty()) {
        return headedSection(QStringLiteral("Actieve sessies"),
                             {new EmptyState(QStringLiteral("Geen actieve sessies"), BrevantoIcon::apparaat,
                                             QStringLiteral("Dit teamlid is nergens ingelogd."), std::nullopt)},
                             parent);
    }
    auto* group = new SettingsGroup(false);
    for (const NativeMemberSession& session : sessions) {
        // Stays empty for a viewer without editing rights, which leaves the line without a button.
        std::optional<BoxItem> end;
        if (m.isEditable()) {
            auto* button = new BrevantoButton(QStringLiteral("Be\u00EBindigen"), ButtonTreatment::secondaryCompact, group);
            // The session id gives each button a name of its own, so one line's button can be
            // found among many.
            button->setObjectName(QStringLiteral("session.revoke.") + qs(session.id));
            // Captures the session by value: the loop variable refers to the model's list, which a
            // reload replaces while the button may still exist.
            connect(button, &QAbstractButton::clicked, this, [this, session] { confirmRevoke(session); });
            end = BoxItem(button);
        }
        // A session without an address reads "IP: onbekend". Both values are filled in by a single
        // arg() call, so a percent marker inside the first is not replaced by the second.
        group->addRow(memberListLine(group,
                                     {memberPlainText(team::deviceLabel(session.userAgent), Style::bodyMd, Colors::fg, group),
                                      memberPlainText(QStringLiteral("IP: %1 \u2014 Aangemeld op %2")
                                                          .arg(qs(session.ipAddress.value_or("onbekend")),
                                                               dateText(session.createdAt, m.dateFormat())),
                                                      Style::bodySm, Colors::fg, group)},
                                     end));
    }
    return headedSection(QStringLiteral("Actieve sessies"), {group}, parent);
}

QWidget* TeamMemberDetailView::makeActivity(const std::vector<NativeMemberActivity>& activity, QWidget* parent) {
    using layout::Aligned, layout::BoxItem;
    auto& m = *model_;
    if (activity.empty()) {
        return headedSection(QStringLiteral("Activiteitslog"),
                             {new EmptyState(QStringLiteral("Geen activiteit gevonden"), BrevantoIcon::audit,
                                             QStringLiteral("Activiteit van dit teamlid verschijnt hier."), std::nullopt)},
                             parent);
    }
    auto* group = new SettingsGroup(false);
    // Entries appear in the order the model holds them; nothing is sorted here.
    for (const NativeMemberActivity& entry : activity) {
        std::vector<BoxItem> lines{memberPlainText(qs(entry.action) + QStringLiteral(" \u2014 ") + qs(entry.entityType),
                                                   Style::bodyMd, Colors::fg, group)};
        // A missing address drops the line altogether, unlike the session list, which shows a
        // placeholder word.
        if (entry.ipAddress) {
            lines.emplace_back(memberPlainText(QStringLiteral("IP: ") + qs(*entry.ipAddress), Style::bodySm, Colors::fg, group));
        }
        // The time is aligned to the top so it stays level with the action when an address line or
        // wrapped text makes the row taller.
        group->addRow(memberListLine(
            group, std::move(lines),
            Aligned(memberPlainText(dateText(entry.timestamp, m.dateFormat()), Style::bodySm, Colors::fg, group), Qt::AlignTop)));
    }
    return headedSection(QStringLiteral("Activiteitslog"), {group}, parent);
}

}  // namespace brevanto
