/*
 * Shows the organisation's e-mail templates in groups by type and starts editing, deleting and
 * choosing a default. Three observers deliver templates, invoice layouts and the organisation's
 * language; each stores its part and calls refresh(), which derives the groups and updates the
 * widgets. Row widgets are made lazily by makeRow(), which registers them in rowViews_ so that
 * later refreshes can reach them, while records_ gives handlers the current record for an id.
 * Actions do not alter these lists themselves: a successful call asks for a sync, and the change
 * arrives through the observers.
 */
#include "Screens/Settings/EmailTemplatesScreen.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TemplateAPI.hpp"
#include "APIClient/TemplateModels.hpp"
#include "Screens/Settings/EmailTemplateEditor.hpp"
#include "Domain/EmailToInvoiceTemplatePicker.hpp"
#include "UI/OpeningRow.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

// The order here is the order of the sections on screen, and the values are compared exactly with
// a record's type. The static vector is built once, so the returned reference stays valid.
const std::vector<EmailTemplateTypes::Type>& EmailTemplateTypes::all() {
    static const std::vector<Type> types{
        {"invoice", QStringLiteral("Factuur")},
        {"credit_note", QStringLiteral("Creditnota")},
        {"reminder_1", QStringLiteral("1e herinnering")},
        {"reminder_2", QStringLiteral("2e herinnering")},
        {"reminder_final", QStringLiteral("Laatste herinnering")},
        {"proposal_invite", QStringLiteral("Offerte-uitnodiging")},
        {"proposal_signed", QStringLiteral("Offerte ondertekend")},
        {"proposal_reminder", QStringLiteral("Offerte-herinnering")},
        {"proposal_expiry", QStringLiteral("Offerte verloopt")},
        {"proposal_comment", QStringLiteral("Nieuwe reactie")},
        {"proposal_invoice_created", QStringLiteral("Concept-facturen aangemaakt")},
    };
    return types;
}

// MARK: Rules

std::vector<EmailTemplatesScreen::Group> EmailTemplatesScreen::groupedTemplates(
    const std::vector<EmailTemplateRecord>& templates) {
    // Built from all() on the first call, so a type added there counts as known here without a
    // second list to maintain.
    static const std::set<std::string, std::less<>> known = [] {
        std::set<std::string, std::less<>> values;
        for (const auto& type : EmailTemplateTypes::all()) values.insert(type.value);
        return values;
    }();
    std::vector<Group> groups;
    // Looping over types outside and templates inside fixes the section order and keeps the
    // incoming order within a section. For example, reminder_1 A, invoice B, invoice C becomes
    // Factuur with B and C, then 1e herinnering with A.
    for (const auto& type : EmailTemplateTypes::all()) {
        Group group{type.label, {}};
        for (const auto& t : templates)
            if (t.type.value_or("") == type.value) group.rows.push_back(t);
        if (!group.rows.empty()) groups.push_back(std::move(group));
    }
    // Catches what no section above took, so no template drops out of the list. A record without a
    // type reads as an empty string, which is not a known value, and lands here too.
    Group other{EmailTemplateTypes::otherLabel, {}};
    for (const auto& t : templates)
        if (!known.contains(t.type.value_or(""))) other.rows.push_back(t);
    if (!other.rows.empty()) groups.push_back(std::move(other));
    return groups;
}

EmailTemplatesScreen::Badge EmailTemplatesScreen::languageBadge(const std::optional<std::string>& language) {
    // The optional is tested before it is read; a missing language gets the NL badge, in line with
    // the "nl" fallback used elsewhere on this screen.
    if (language && *language == "en") return {QStringLiteral("EN"), SemanticTone::ok};
    return {QStringLiteral("NL"), SemanticTone::info};
}

// The language badge is always first, so the result is never empty. With organisation language
// "nl", a template without a language that is also the default gets NL, Standaard (org) and
// Standaard; an English default gets EN and Standaard.
std::vector<EmailTemplatesScreen::Badge> EmailTemplatesScreen::templateBadges(const EmailTemplateRecord& t,
                                                                              const std::string& orgDefaultLanguage) {
    std::vector<Badge> badges{languageBadge(t.language)};
    if (t.language.value_or("nl") == orgDefaultLanguage) badges.push_back({QStringLiteral("Standaard (org)"), SemanticTone::info});
    if (t.isDefault.value_or(false)) badges.push_back({QStringLiteral("Standaard"), SemanticTone::ok});
    return badges;
}

// Runs the picker over the layouts to tell which PDF layout goes with this mail. An empty result
// means that nothing was picked, and the row then hides the line.
std::optional<QString> EmailTemplatesScreen::linkedTemplateLine(const EmailTemplateRecord& t,
                                                                const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                                                const std::string& orgDefaultLanguage) {
    std::vector<EmailToInvoiceTemplatePicker::Option> options;
    for (const auto& layout : invoiceTemplates)
        options.push_back({layout.id, layout.name, layout.language.value_or("nl"), layout.defaultFor});
    // A view into the record's own string, without a copy. It stays valid because t outlives the
    // call to pick().
    std::optional<std::string_view> linked;
    if (t.invoiceTemplateId) linked = *t.invoiceTemplateId;
    const std::string type = t.type.value_or("invoice");
    const std::string language = t.language.value_or("nl");
    const auto picked = EmailToInvoiceTemplatePicker::pick(type, language, linked, options, orgDefaultLanguage);
    if (!picked) return std::nullopt;
    // An empty id counts as no link. A layout named Basis in "nl" then reads "PDF sjabloon: Basis
    // (NL) · automatisch", while a record with an id ends at the closing bracket.
    const bool explicitLink = t.invoiceTemplateId && !t.invoiceTemplateId->empty();
    return QStringLiteral("PDF sjabloon: ") + QString::fromStdString(picked->name) + QStringLiteral(" (") +
           QString::fromStdString(picked->language).toUpper() +
           (explicitLink ? QStringLiteral(")") : QStringLiteral(") · automatisch"));
}

QString EmailTemplatesScreen::deleteMessage(const EmailTemplateRecord& t) {
    // With a single arg() call, a name that itself contains %1 is inserted as it stands and not
    // expanded again.
    return QStringLiteral("Weet je zeker dat je \"%1\" wilt verwijderen?").arg(QString::fromStdString(t.name));
}

// MARK: Screen

EmailTemplatesScreen::OpenEditor EmailTemplatesScreen::editorOpener(SettingsEnvironment& environment) {
    // The returned function keeps a reference to the environment, which must therefore outlive
    // every copy of it.
    return [&environment](QWidget* from, const std::optional<EmailTemplateRecord>& existing) {
        // Passing syncNow as the saved callback is what brings a saved template back into this
        // list. The parent is the top-level window, so the sheet belongs to the whole window and
        // not to one pane.
        auto* sheet = new EmailTemplateEditorSheet(environment, existing, environment.syncNow,
                                                   from ? from->window() : nullptr);
        // No pointer to the sheet is kept and open() returns at once, so the sheet has to delete
        // itself when it closes.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
}

EmailTemplatesScreen::EmailTemplatesScreen(SettingsEnvironment& environment, OpenEditor openEditor, QWidget* parent)
    : QWidget(parent), environment_(environment), openEditor_(std::move(openEditor)) {
    using layout::Bind, layout::Column, layout::Gap;
    auto* content = new QWidget;
    // Binds column_ before the observers are registered, because an observer that delivers at once
    // would call refresh(), which uses the column.
    Column{Bind(&column_), Gap(Spacing::sectionGap)}.attachTo(content);
    ui::installPaneScaffold(this, QStringLiteral("E-mailsjablonen"), content);
    // Each hook can be unset. The screen then works with an empty list, or with Dutch as the
    // organisation's language.
    if (environment_.observeEmailTemplates) {
        environment_.observeEmailTemplates(this, [this](std::vector<EmailTemplateRecord> list) {
            templates_ = std::move(list);
            refresh();
        });
    }
    if (environment_.observeInvoiceTemplates) {
        environment_.observeInvoiceTemplates(this, [this](std::vector<InvoiceTemplateRecord> list) {
            invoiceTemplates_ = std::move(list);
            refresh();
        });
    }
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this, [this](std::optional<OrgSettingsRecord> row) {
            // Both a missing settings row and a row without a language give "nl". The value
            // decides the Standaard (org) badge and is passed to the layout picker.
            orgDefaultLanguage_ = row && row->defaultLanguage ? *row->defaultLanguage : std::string("nl");
            refresh();
        });
    }
    // Ensures one refresh even when no hook is set or none has delivered yet.
    refresh();
}

// The text of a template's row: its name, its badges and the layout template line.
class EmailTemplateRowView final : public QWidget {
public:
    EmailTemplateRowView()
        : name_(new OneLineLabel(QString(), Style::bodyMd, Colors::fg)),
          linked_(new OneLineLabel(QString(), Style::bodySm, Colors::fg)) {
        using layout::Bind, layout::Column, layout::Gap, layout::Row, layout::Stretch;
        name_->setObjectName(QStringLiteral("templateName"));
        linked_->setObjectName(QStringLiteral("linkedTemplate"));
        // A name longer than the row (the template's or its layout's) is cut
        // short, whole in its tooltip and accessible name: the row never
        // makes the pane wider than its window.
        Column{Gap(Spacing::xs), name_, Row{Bind(&strip_), Gap(Spacing::xs), Stretch}, linked_}.attachTo(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // Called by makeRow() for a new row and by refresh() for an existing one, so it must work on a
    // widget that already shows older values.
    void setValue(const QString& name, const std::vector<EmailTemplatesScreen::Badge>& badges,
                  const std::optional<QString>& linkedLine) {
        name_->setText(name);
        // Badge widgets are replaced only when the badges differ. The stored list starts empty and
        // templateBadges() gives at least one badge, so the first call builds them.
        if (badges != badges_) {
            badges_ = badges;
            qDeleteAll(shownBadges_);
            shownBadges_.clear();
            for (const auto& badge : badges_) {
                auto* shown = new StatusBadge(badge.label, badge.tone);
                // The index is the number of badges placed so far, which keeps them in order and
                // ahead of the stretch that ends the strip: two badges take 0 and 1, and the
                // stretch moves to 2.
                strip_->insertWidget(static_cast<int>(shownBadges_.size()), shown);
                shownBadges_.push_back(shown);
            }
        }
        linked_->setText(linkedLine.value_or(QString()));
        // A hidden label takes no room in the column, whereas an empty visible one would leave a
        // blank line.
        linked_->setVisible(linkedLine.has_value());
    }

private:
    OneLineLabel* name_;
    OneLineLabel* linked_;
    QHBoxLayout* strip_ = nullptr;
    std::vector<EmailTemplatesScreen::Badge> badges_;
    // Non-owning: the widgets belong to their Qt parent once they are in the strip. The list
    // serves to delete them and to count the next index.
    std::vector<StatusBadge*> shownBadges_;
};

// Works in two steps: it lays the list out again only if the structure changed, then writes
// current values into the rows that exist. It can run after any observer, in any order.
void EmailTemplatesScreen::refresh() {
    using layout::Column, layout::Gap, layout::Stretch;
    // Refilled before anything can return, so handlers that look up an id never find a template
    // that has left the list. Should two templates share an id, the later one wins.
    records_.clear();
    for (const auto& t : templates_) records_[t.id] = t;
    const auto groups = groupedTemplates(templates_);
    // Holds only group labels and ids in display order. Renaming template a keeps Factuur with
    // [a], so its row survives; changing its type to credit_note gives Creditnota with [a] and
    // forces a new layout.
    std::vector<std::pair<QString, std::vector<std::string>>> shape;
    for (const auto& group : groups) {
        std::vector<std::string> ids;
        for (const auto& t : group.rows) ids.push_back(t.id);
        shape.emplace_back(group.label, std::move(ids));
    }
    if (shape_ != shape) {
        // Rows come or go, or move between groups: the list is laid out anew.
        shape_ = shape;
        // Forget the old views first: deleteLater() leaves them alive until the event loop runs,
        // and the update loop below must not write to them.
        rowViews_.clear();
        // takeAt() hands the layout item to the caller, and deleting the item does not delete its
        // widget, so both are released here. Deferring the widget's deletion lets a refresh
        // triggered from one of these widgets return through it.
        while (QLayoutItem* item = column_->takeAt(0)) {
            if (QWidget* widget = item->widget()) widget->deleteLater();
            delete item;
        }
        // With no templates there are no rows to update, so this branch can return early.
        if (templates_.empty()) {
            auto* empty = new EmptyState(QStringLiteral("Nog geen e-mailtemplates"), BrevantoIcon::email,
                                         QStringLiteral("Voeg een template toe voor het versturen van facturen."),
                                         QStringLiteral("Nieuwe template"));
            empty->setObjectName(QStringLiteral("emptyState"));
            connect(empty, &EmptyState::actionTriggered, this, [this] { editTemplate(std::nullopt); });
            Column{empty, Stretch}.appendTo(column_);
            return;
        }
        for (const auto& group : groups) {
            // The card makes a template's row when it comes into view.
            std::vector<BrevantoListCard::Item> items;
            // The factory keeps a copy of the id and not of the record. It may run much later, and
            // makeRow() then reads the values of that moment.
            for (const auto& t : group.rows)
                items.push_back({QString::fromStdString(t.id), [this, id = t.id] { return makeRow(id); }});
            auto* rows = new BrevantoListCard(std::move(items), true);
            auto* box = new QWidget;
            Column{Gap(Spacing::sm), new SectionHeader(group.label), rows}.attachTo(box);
            Column{box}.appendTo(column_);
        }
        // The stretch at the end takes the spare height, so the groups stay together at the top.
        Column{Stretch}.appendTo(column_);
    }
    // The rows stay (with focus and scroll position) and show the new values.
    for (const auto& t : templates_) {
        const auto found = rowViews_.find(t.id);
        // A row that has not come into view has no entry yet. Skipping it loses nothing, as
        // makeRow() fills it from records_ when it is made.
        if (found == rowViews_.end() || !found->second) continue;
        found->second->setValue(QString::fromStdString(t.name), templateBadges(t, orgDefaultLanguage_),
                                linkedTemplateLine(t, invoiceTemplates_, orgDefaultLanguage_));
        // The accessible name sits on the list row around the content, not on the content itself,
        // and has to follow a rename as well.
        if (auto* row = found->second->parentWidget()) row->setAccessibleName(QString::fromStdString(t.name));
    }
}

// Called by the list card for one id. It fills the content, wraps it in a row and connects mouse,
// keyboard and context menu.
QWidget* EmailTemplatesScreen::makeRow(const std::string& id) {
    auto* content = new EmailTemplateRowView;
    // Registration is what lets refresh() update this row; without it the row would keep its first
    // values. A row made again for the same id replaces the earlier entry.
    rowViews_[id] = content;
    // The id may have left the list since the factory was stored, in which case the row stays
    // blank.
    if (const auto found = records_.find(id); found != records_.end()) {
        const EmailTemplateRecord& t = found->second;
        content->setValue(QString::fromStdString(t.name), templateBadges(t, orgDefaultLanguage_),
                          linkedTemplateLine(t, invoiceTemplates_, orgDefaultLanguage_));
    }
    auto* row = new BrevantoListRow(Spacing::listRowH, false, true, content);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);  // the chevron at the trailing edge
    // rows() recognises template rows by this property, so a row without it would be left out
    // there.
    row->setProperty("templateId", QString::fromStdString(id));
    if (const auto found = records_.find(id); found != records_.end())
        row->setAccessibleName(QString::fromStdString(found->second.name));
    // Makes the row reachable by Tab as well as by click, which the key handling below depends on.
    row->setFocusPolicy(Qt::StrongFocus);
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    // A press acts on the template as it is now, not as it was when the row was made.
    const auto open = [this, id] {
        if (const auto found = records_.find(id); found != records_.end()) editTemplate(found->second);
    };
    connect(row, &BrevantoListRow::clicked, this, open);
    ui::opensByKeys(row, open);  // Return and Space open it too, and a screen reader's press
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, id](const QPoint& at) {
        // Looked up when the menu is requested; if the template is gone by then, no menu opens.
        const auto found = records_.find(id);
        if (found == records_.end()) return;
        QMenu* menu = rowMenu(found->second, this);
        // popup() returns while the menu is still open, so the menu must free itself on closing;
        // otherwise one would pile up on the screen for each request.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The signal gives the position within the row, while popup() expects screen coordinates.
        menu->popup(row->mapToGlobal(at));
    });
    return row;
}

// Finds only rows that have been made. Templates that have not come into view are absent, so the
// count can be lower than the number of templates.
QList<QWidget*> EmailTemplatesScreen::rows() const {
    QList<QWidget*> found;
    for (auto* row : findChildren<BrevantoListRow*>())
        if (!row->property("templateId").toString().isEmpty()) found << row;
    return found;
}

// Each action captures its own copy of the record. The argument can refer into records_, which
// refresh() clears while the menu is open, so a captured reference could dangle.
QMenu* EmailTemplatesScreen::rowMenu(const EmailTemplateRecord& t, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* edit = BrevantoMenuLabel::action(QStringLiteral("Bewerken"), BrevantoIcon::edit, menu);
    connect(edit, &QAction::triggered, this, [this, t] { editTemplate(t); });
    menu->addAction(edit);
    // The default template can only be edited here: it needs no second promotion and is not
    // offered for deletion. A missing flag counts as not default.
    if (!t.isDefault.value_or(false)) {
        QAction* makeDefault = BrevantoMenuLabel::action(QStringLiteral("Als standaard instellen"), BrevantoIcon::star, menu);
        connect(makeDefault, &QAction::triggered, this, [this, t] { setDefaultTemplate(t); });
        menu->addAction(makeDefault);
        menu->addSeparator();
        QAction* remove = BrevantoMenuLabel::action(QStringLiteral("Verwijder"), BrevantoIcon::trash, menu);
        connect(remove, &QAction::triggered, this, [this, t] { requestDelete(t); });
        menu->addAction(remove);
    }
    return menu;
}

// An empty optional opens the editor for a new template. Without an opener the request does
// nothing.
void EmailTemplatesScreen::editTemplate(const std::optional<EmailTemplateRecord>& t) {
    if (openEditor_) openEditor_(this, t);
}

void EmailTemplatesScreen::requestDelete(const EmailTemplateRecord& t) {
    // Closes a question that is still open, so that at most one is pending and an answer cannot
    // concern an earlier template.
    if (confirm_) confirm_->close();
    confirm_ = ui::askDestructive(this,
                                  {QStringLiteral("Sjabloon verwijderen"), QString(), deleteMessage(t),
                                   QStringLiteral("Verwijderen"), QStringLiteral("Annuleren")},
                                  [screen = QPointer<EmailTemplatesScreen>(this), t] {
                                      // The answer arrives after requestDelete() has returned, and
                                      // the screen may be gone by then. The guarded pointer turns
                                      // that into no action, and the captured copy still names the
                                      // template that was asked about.
                                      if (screen) screen->deleteTemplate(t);
                                  });
}

// Leaves the badges alone on success; the new default shows once the sync has delivered the
// records.
void EmailTemplatesScreen::setDefaultTemplate(const EmailTemplateRecord& t) {
    // Without session work there is nothing to run the call on, so it ends here without a notice.
    if (environment_.work == nullptr) return;
    // Session work: with the pane gone, the sync or the failure notice still lands.
    runSessionApiCall(
        environment_.work, *environment_.work, this, clientFrom(environment_.client),
        [id = t.id](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            (void)api.templates().setDefaultEmailTemplate(session, id, stop);
            // The value itself means nothing. It fills the optional that the completion receives,
            // where an empty one means failure.
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr error) {
            // An empty result comes with the exception that caused it; returning here keeps a
            // failed call from starting a sync.
            if (!ok) return showFailure(error, kSetDefaultFailed);
            if (environment_.syncNow) environment_.syncNow();
        },
        landWithoutScreen(environment_.syncNow, environment_.reportNotice, [](const std::exception_ptr& error) {
            // Uses the same fallback text as showFailure() does above, so the notice reads alike
            // with or without the screen.
            return SettingsCalls::failureText(error, kSetDefaultFailed);
        }));
}

// Runs only after the confirmation in requestDelete(). The row stays visible until a sync delivers
// a list without the template.
void EmailTemplatesScreen::deleteTemplate(const EmailTemplateRecord& t) {
    if (environment_.work == nullptr) return;
    runSessionApiCall(
        environment_.work, *environment_.work, this, clientFrom(environment_.client),
        [id = t.id](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            // A failure has to arrive as an exception, since reaching the return below counts as
            // success.
            api.templates().deleteEmailTemplate(session, id, stop);
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr error) {
            // On failure the list is left as it is and no sync is asked for.
            if (!ok) return showFailure(error, kDeleteFailed);
            if (environment_.syncNow) environment_.syncNow();
        },
        landWithoutScreen(environment_.syncNow, environment_.reportNotice, [](const std::exception_ptr& error) {
            return SettingsCalls::failureText(error, kDeleteFailed);
        }));
}

void EmailTemplatesScreen::showFailure(const std::exception_ptr& error, const QString& fallback) {
    // Stored as a member, so the text of the last failure remains after the box has closed.
    actionError_ = SettingsCalls::failureText(error, fallback);
    // A second failure replaces the box of the first, so they do not stack.
    if (failure_) failure_->close();
    auto* box = ui::plainMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(kActionFailedTitle);
    box->setText(kActionFailedTitle);
    // If failureText() gave no text, the general fallback fills the box, so it never opens without
    // an explanation.
    ui::setPlainInformativeText(box, actionError_.value_or(kActionFallback));
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    failure_ = box;
    // open() does not block. The pointer is stored first, so that the next failure can close this
    // box.
    box->open();
}

QList<QWidget*> EmailTemplatesScreen::makeToolbarItems(QWidget* parent) {
    auto* create = new ToolbarCreateButton(QStringLiteral("Nieuwe template"), parent);
    // The button belongs to the given parent and may outlive the screen. With the screen as
    // context object, Qt drops the connection when the screen is destroyed.
    connect(create, &QAbstractButton::clicked, this, [this] { editTemplate(std::nullopt); });
    return {create};
}

}  // namespace brevanto
