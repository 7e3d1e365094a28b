#include "Screens/Team/TeamMemberDetailView.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "Screens/Team/TeamRules.hpp"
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

namespace brevanto {

using namespace ui;
namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {


QString dateText(const std::string& text, const std::optional<std::string>& format) {
    if (const auto moment = BrevantoFormat::parseWireDate(text)) {
        return BrevantoFormat::date(*moment, format ? std::optional<std::string_view>(*format) : std::nullopt);
    }
    return qs(text);
}

TokenLabel* plain(const QString& text, Style style, const ColorToken& color, QWidget* parent) {
    auto* label = new TokenLabel(text, style, color, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TeamMemberDetailView::TeamMemberDetailView(TeamMembersModel::ClientSource client, TimerFactory timers, TeamWork& work,
                                           std::string userId, std::string callerUserId, bool callerIsAdmin,
                                           QWidget* parent)
    : QWidget(parent),
      model_(new TeamMemberDetailModel(std::move(client), std::move(timers), work, std::move(userId),
                                       std::move(callerUserId), callerIsAdmin, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget;
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(16);
    scaffold_ = new SettingsDetailScaffold(QStringLiteral("Teamlid"), 640, false, SettingsDetailLayout::scrolling,
                                           content_, nullptr, this);
    layout->addWidget(scaffold_);
    connect(model_, &TeamMemberDetailModel::changed, this, [this] {
        if (rebuildQueued_) return;
        rebuildQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                rebuildQueued_ = false;
                rebuild();
            },
            Qt::QueuedConnection);
    });
    connect(model_, &TeamMemberDetailModel::closeRequested, this, &TeamMemberDetailView::closeRequested);
    rebuild();
    model_->load();
}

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
    auto* box = ui::plainMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton* yes = box->addButton(button, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    QPointer<TeamMemberDetailModel> model(model_);
    connect(box, &QMessageBox::buttonClicked, this, [model, yes, action](QAbstractButton* pressed) {
        if (pressed == yes && model) model->perform(action);
    });
    box->open();
}

void TeamMemberDetailView::confirmRevoke(const NativeMemberSession& session) {
    QPointer<TeamMemberDetailModel> model(model_);
    ui::DestructiveQuestion question{QStringLiteral("Sessie be\u00EBindigen?"),
                                     QStringLiteral("Weet je zeker dat je deze sessie wilt be\u00EBindigen?"), std::nullopt,
                                     QStringLiteral("Be\u00EBindigen")};
    question.icon = QMessageBox::Question;
    ui::askDestructive(this, question, [model, session] {
        if (model) model->revokeSession(session);
    });
}

void TeamMemberDetailView::rebuild() {
    using layout::BoxItem, layout::Column, layout::Row, layout::Gap, layout::Margins, layout::Stretch,
        layout::Stretched, layout::Aligned;
    namespace Spacing = BrevantoTokens::Spacing;
    ui::clearLayout(contentLayout_);
    auto& m = *model_;
    static_cast<SettingsDetailScaffold*>(scaffold_)->setDisabledContent(m.busy());
    if (auto* title = scaffold_->findChild<QLabel*>()) title->setText(m.title());
    setWindowTitle(m.title());
    std::vector<BoxItem> items;
    if (const auto& error = m.errorMessage()) {
        items.emplace_back(new BrevantoAlert(SemanticTone::danger, *error, std::nullopt, std::nullopt, false, content_));
    }
    if (const auto& info = m.infoMessage()) {
        items.emplace_back(new BrevantoAlert(SemanticTone::ok, *info, std::nullopt, std::nullopt, false, content_));
    }
    const auto& detail = m.detail();
    if (!detail) {
        if (!m.loaded()) {
            items.emplace_back(Row{Margins(Spacing::none, Spacing::xl), Stretch, new ActivitySpinner(20, content_), Stretch});
        }
        items.emplace_back(Stretch);
        Column(std::move(items)).appendTo(contentLayout_);
        return;
    }
    // One listed line: its text lines on the left, `trailing` on the right.
    const auto listLine = [](QWidget* group, std::vector<BoxItem> lines, std::optional<BoxItem> trailing) {
        auto* row = new QWidget(group);
        lines.insert(lines.begin(), Gap(Spacing::xxs));
        std::vector<BoxItem> parts{Margins(Spacing::listRowH, Spacing::listRowV), Gap(Spacing::sm),
                                   Stretched(Column(std::move(lines)).create())};
        if (trailing) parts.push_back(*trailing);
        Row(std::move(parts)).attachTo(row);
        row->setMinimumHeight(44);
        return row;
    };
    const auto& profile = detail->profile;
    const QString shownName = qs(profile.name.empty() ? profile.email : profile.name);
    {
        auto* card = new FilledPanel(Colors::bgSurface, 16, 16);
        std::vector<BoxItem> column{
            Margins(Spacing::nestedInset), Gap(Spacing::md),
            Row{Gap(Spacing::md), new Avatar(shownName, qs(profile.email), QUrl(), 56, std::nullopt, false, card),
                Stretched(Column{Gap(Spacing::xxs), plain(shownName, Style::subtitle, Colors::fg, card),
                                 plain(qs(profile.email), Style::bodySm, Colors::fg, card)}
                              .create()),
                new StatusBadge(qs(team::substringRoleLabel(profile.role)),
                                profile.role == "owner" ? SemanticTone::info : SemanticTone::muted, card)}};
        if (m.isEditable()) {
            auto* group = new SettingsGroup(false, card);
            auto* name = new SettingsFieldRow(QStringLiteral("Naam"), m.nameDraft, QStringLiteral("Naam"), std::nullopt,
                                              false, false, FieldContentKind::plain, group);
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
            connect(name, &SettingsFieldRow::textEdited, this, [this, save](const QString& text) {
                model_->nameDraft = text;
                save->setVisible(model_->nameReadyToSave());
            });
            connect(save, &QAbstractButton::clicked, model_, &TeamMemberDetailModel::saveName);
            connect(role, &SettingsSelectRow::selectionPicked, this,
                    [this](const QVariant& value) { model_->roleChanged(value.toString().toStdString()); });
        }
        column.emplace_back(Column{Gap(Spacing::xxs), plain(QStringLiteral("Lid sinds"), Style::bodySm, Colors::fgMuted, card),
                                   plain(dateText(profile.createdAt, m.dateFormat()), Style::bodyMd, Colors::fg, card)});
        Column(std::move(column)).attachTo(card);
        items.emplace_back(headedSection(QStringLiteral("Profiel"), {card}, content_));
    }
    if (m.isEditable()) {
        using A = TeamMemberDetailModel::PendingAction;
        auto* group = new SettingsGroup(false);
        // Plain buttons labelled by a settings row: icon, title, tint.
        const auto add = [&](const QString& title, const char* name, A action, BrevantoIcon icon, const ColorToken& tint) {
            auto* button = new PlainButton(0, group);
            button->add(new SettingsRow(title, icon, std::nullopt, false, tint, button), 1);
            button->setObjectName(QString::fromUtf8(name));
            button->setAccessibleName(title);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            button->setFocusPolicy(Qt::StrongFocus);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QAbstractButton::clicked, this, [this, action] { confirm(action); });
            group->addRow(button);
        };
        add(QStringLiteral("Wachtwoord reset e-mail sturen"), "member.reset", A::reset, BrevantoIcon::lock, Colors::fg);
        if (!detail->sessions.empty()) {
            add(QStringLiteral("Alle sessies be\u00EBindigen"), "member.revokeSessions", A::revokeSessions,
                BrevantoIcon::apparaat, Colors::fg);
        }
        add(QStringLiteral("Lid verwijderen"), "member.remove", A::remove, BrevantoIcon::trash, Colors::dangerFg);
        items.emplace_back(headedSection(QStringLiteral("Beheerdersacties"), {group}, content_));
    }
    if (detail->sessions.empty()) {
        items.emplace_back(headedSection(QStringLiteral("Actieve sessies"),
                                         {new EmptyState(QStringLiteral("Geen actieve sessies"), BrevantoIcon::apparaat,
                                                         QStringLiteral("Dit teamlid is nergens ingelogd."), std::nullopt)},
                                         content_));
    } else {
        auto* group = new SettingsGroup(false);
        for (const NativeMemberSession& session : detail->sessions) {
            std::optional<BoxItem> end;
            if (m.isEditable()) {
                auto* button = new BrevantoButton(QStringLiteral("Be\u00EBindigen"), ButtonTreatment::secondaryCompact, group);
                button->setObjectName(QStringLiteral("session.revoke.") + qs(session.id));
                connect(button, &QAbstractButton::clicked, this, [this, session] { confirmRevoke(session); });
                end = BoxItem(button);
            }
            group->addRow(listLine(group,
                                   {plain(team::deviceLabel(session.userAgent), Style::bodyMd, Colors::fg, group),
                                    plain(QStringLiteral("IP: %1 \u2014 Aangemeld op %2")
                                              .arg(qs(session.ipAddress.value_or("onbekend")),
                                                   dateText(session.createdAt, m.dateFormat())),
                                          Style::bodySm, Colors::fg, group)},
                                   end));
        }
        items.emplace_back(headedSection(QStringLiteral("Actieve sessies"), {group}, content_));
    }
    if (detail->activity.empty()) {
        items.emplace_back(headedSection(QStringLiteral("Activiteitslog"),
                                         {new EmptyState(QStringLiteral("Geen activiteit gevonden"), BrevantoIcon::audit,
                                                         QStringLiteral("Activiteit van dit teamlid verschijnt hier."),
                                                         std::nullopt)},
                                         content_));
    } else {
        auto* group = new SettingsGroup(false);
        for (const NativeMemberActivity& entry : detail->activity) {
            std::vector<BoxItem> lines{plain(qs(entry.action) + QStringLiteral(" \u2014 ") + qs(entry.entityType),
                                             Style::bodyMd, Colors::fg, group)};
            if (entry.ipAddress) lines.emplace_back(plain(QStringLiteral("IP: ") + qs(*entry.ipAddress), Style::bodySm, Colors::fg, group));
            group->addRow(listLine(group, std::move(lines),
                                   Aligned(plain(dateText(entry.timestamp, m.dateFormat()), Style::bodySm, Colors::fg, group),
                                           Qt::AlignTop)));
        }
        items.emplace_back(headedSection(QStringLiteral("Activiteitslog"), {group}, content_));
    }
    items.emplace_back(Stretch);
    Column(std::move(items)).appendTo(contentLayout_);
}

}  // namespace brevanto
