#include "Screens/Settings/EmailTemplatesScreen.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TemplateModels.hpp"
#include "App/AppEnvironment.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Settings/EmailTemplateEditor.hpp"
#include "Domain/EmailToInvoiceTemplatePicker.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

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
    static const std::set<std::string, std::less<>> known = [] {
        std::set<std::string, std::less<>> values;
        for (const auto& type : EmailTemplateTypes::all()) values.insert(type.value);
        return values;
    }();
    std::vector<Group> groups;
    for (const auto& type : EmailTemplateTypes::all()) {
        Group group{type.label, {}};
        for (const auto& t : templates)
            if (t.type.value_or("") == type.value) group.rows.push_back(t);
        if (!group.rows.empty()) groups.push_back(std::move(group));
    }
    Group other{EmailTemplateTypes::otherLabel, {}};
    for (const auto& t : templates)
        if (!known.contains(t.type.value_or(""))) other.rows.push_back(t);
    if (!other.rows.empty()) groups.push_back(std::move(other));
    return groups;
}

EmailTemplatesScreen::Badge EmailTemplatesScreen::languageBadge(const std::optional<std::string>& language) {
    if (language && *language == "en") return {QStringLiteral("EN"), SemanticTone::ok};
    return {QStringLiteral("NL"), SemanticTone::info};
}

std::vector<EmailTemplatesScreen::Badge> EmailTemplatesScreen::templateBadges(const EmailTemplateRecord& t,
                                                                              const std::string& orgDefaultLanguage) {
    std::vector<Badge> badges{languageBadge(t.language)};
    if (t.language.value_or("nl") == orgDefaultLanguage) badges.push_back({QStringLiteral("Standaard (org)"), SemanticTone::info});
    if (t.isDefault.value_or(false)) badges.push_back({QStringLiteral("Standaard"), SemanticTone::ok});
    return badges;
}

std::optional<QString> EmailTemplatesScreen::linkedTemplateLine(const EmailTemplateRecord& t,
                                                                const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                                                const std::string& orgDefaultLanguage) {
    std::vector<EmailToInvoiceTemplatePicker::Option> options;
    for (const auto& layout : invoiceTemplates)
        options.push_back({layout.id, layout.name, layout.language.value_or("nl"), layout.defaultFor});
    std::optional<std::string_view> linked;
    if (t.invoiceTemplateId) linked = *t.invoiceTemplateId;
    const std::string type = t.type.value_or("invoice");
    const std::string language = t.language.value_or("nl");
    const auto picked = EmailToInvoiceTemplatePicker::pick(type, language, linked, options, orgDefaultLanguage);
    if (!picked) return std::nullopt;
    const bool explicitLink = t.invoiceTemplateId && !t.invoiceTemplateId->empty();
    return QStringLiteral("PDF sjabloon: ") + QString::fromStdString(picked->name) + QStringLiteral(" (") +
           QString::fromStdString(picked->language).toUpper() +
           (explicitLink ? QStringLiteral(")") : QStringLiteral(") · automatisch"));
}

QString EmailTemplatesScreen::deleteMessage(const EmailTemplateRecord& t) {
    return QStringLiteral("Weet je zeker dat je \"%1\" wilt verwijderen?").arg(QString::fromStdString(t.name));
}

// MARK: Screen

EmailTemplatesScreen::Sources EmailTemplatesScreen::sourcesOf(AppEnvironment& environment) {
    QPointer<AppEnvironment> env(&environment);
    Sources sources;
    sources.observeEmailTemplates = [env](QObject* owner, std::function<void(std::vector<EmailTemplateRecord>)> deliver) {
        if (!env) return;
        startLiveQuery<std::vector<EmailTemplateRecord>>(
            owner, env->org(), [](const OrgRepository& org) { return org.observeEmailTemplates(); }, std::move(deliver));
    };
    sources.observeInvoiceTemplates = [env](QObject* owner,
                                            std::function<void(std::vector<InvoiceTemplateRecord>)> deliver) {
        if (!env) return;
        startLiveQuery<std::vector<InvoiceTemplateRecord>>(
            owner, env->org(), [](const OrgRepository& org) { return org.observeInvoiceTemplates(); }, std::move(deliver));
    };
    return sources;
}

EmailTemplatesScreen::OpenEditor EmailTemplatesScreen::editorOpener(SettingsEnvironment& environment, Sources sources) {
    return [&environment, sources](QWidget* from, const std::optional<EmailTemplateRecord>& existing) {
        EmailTemplateEditorSheet::Sources editorSources{sources.observeInvoiceTemplates};
        auto* sheet = new EmailTemplateEditorSheet(environment, editorSources, existing, environment.syncNow,
                                                   from ? from->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    };
}

EmailTemplatesScreen::EmailTemplatesScreen(SettingsEnvironment& environment, Sources sources, OpenEditor openEditor,
                                           QWidget* parent)
    : QWidget(parent), environment_(environment), openEditor_(std::move(openEditor)) {
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(20);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsDetailScaffold(QStringLiteral("E-mailsjablonen"), 640, false,
                                                 SettingsDetailLayout::scrolling, content, nullptr));
    if (sources.observeEmailTemplates) {
        sources.observeEmailTemplates(this, [this](std::vector<EmailTemplateRecord> list) {
            templates_ = std::move(list);
            rebuild();
        });
    }
    if (sources.observeInvoiceTemplates) {
        sources.observeInvoiceTemplates(this, [this](std::vector<InvoiceTemplateRecord> list) {
            invoiceTemplates_ = std::move(list);
            rebuild();
        });
    }
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this, [this](std::optional<OrgSettingsRecord> row) {
            orgDefaultLanguage_ = row && row->defaultLanguage ? *row->defaultLanguage : std::string("nl");
            rebuild();
        });
    }
    rebuild();
}

void EmailTemplatesScreen::rebuild() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (templates_.empty()) {
        auto* empty = new EmptyState(QStringLiteral("Nog geen e-mailtemplates"), BrevantoIcon::email,
                                     QStringLiteral("Voeg een template toe voor het versturen van facturen."),
                                     QStringLiteral("Nieuwe template"));
        empty->setObjectName(QStringLiteral("emptyState"));
        connect(empty, &EmptyState::actionTriggered, this, [this] { editTemplate(std::nullopt); });
        column_->addWidget(empty);
        column_->addStretch();
        return;
    }
    for (const auto& group : groupedTemplates(templates_)) {
        auto* box = new QWidget;
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(new SectionHeader(group.label));
        auto* rows = new SettingsGroup(false);
        for (const auto& t : group.rows) rows->addRow(makeRow(t));
        stack->addWidget(rows);
        column_->addWidget(box);
    }
    column_->addStretch();
}

QWidget* EmailTemplatesScreen::makeRow(const EmailTemplateRecord& t) {
    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* name = new TokenLabel(QString::fromStdString(t.name), Style::bodyMd, Colors::fg);
    name->setObjectName(QStringLiteral("templateName"));
    lines->addWidget(name);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(4);
    for (const auto& badge : templateBadges(t, orgDefaultLanguage_)) strip->addWidget(new StatusBadge(badge.label, badge.tone));
    strip->addStretch();
    lines->addLayout(strip);
    if (auto line = linkedTemplateLine(t, invoiceTemplates_, orgDefaultLanguage_)) {
        auto* label = new TokenLabel(*line, Style::bodySm, Colors::fg);
        label->setObjectName(QStringLiteral("linkedTemplate"));
        lines->addWidget(label);
    }
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new BrevantoListRow(12, false, true, content);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);  // the chevron at the trailing edge
    row->setProperty("templateId", QString::fromStdString(t.id));
    row->setAccessibleName(QString::fromStdString(t.name));
    row->setFocusPolicy(Qt::StrongFocus);
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &BrevantoListRow::clicked, this, [this, t] { editTemplate(t); });
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, t](const QPoint& at) {
        QMenu* menu = rowMenu(t, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(row->mapToGlobal(at));
    });
    return row;
}

QList<QWidget*> EmailTemplatesScreen::rows() const {
    QList<QWidget*> found;
    for (auto* row : findChildren<BrevantoListRow*>())
        if (!row->property("templateId").toString().isEmpty()) found << row;
    return found;
}

QMenu* EmailTemplatesScreen::rowMenu(const EmailTemplateRecord& t, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* edit = BrevantoMenuLabel::action(QStringLiteral("Bewerken"), BrevantoIcon::edit, menu);
    connect(edit, &QAction::triggered, this, [this, t] { editTemplate(t); });
    menu->addAction(edit);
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

void EmailTemplatesScreen::editTemplate(const std::optional<EmailTemplateRecord>& t) {
    if (openEditor_) openEditor_(this, t);
}

void EmailTemplatesScreen::requestDelete(const EmailTemplateRecord& t) {
    if (confirm_) confirm_->close();
    confirm_ = ui::askDestructive(this,
                                  {QStringLiteral("Sjabloon verwijderen"), QString(), deleteMessage(t),
                                   QStringLiteral("Verwijderen"), QStringLiteral("Annuleren"), true},
                                  [screen = QPointer<EmailTemplatesScreen>(this), t] {
                                      if (screen) screen->deleteTemplate(t);
                                  });
}

void EmailTemplatesScreen::setDefaultTemplate(const EmailTemplateRecord& t) {
    if (environment_.work == nullptr) return;
    SettingsCalls::run<bool>(
        *environment_.work, this, environment_.client,
        [id = t.id](const SyncAPIClient& api, std::stop_token stop) {
            (void)api.setDefaultEmailTemplate(id, stop);
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr error) {
            if (!ok) return showFailure(error, kSetDefaultFailed);
            if (environment_.syncNow) environment_.syncNow();
        });
}

void EmailTemplatesScreen::deleteTemplate(const EmailTemplateRecord& t) {
    if (environment_.work == nullptr) return;
    SettingsCalls::run<bool>(
        *environment_.work, this, environment_.client,
        [id = t.id](const SyncAPIClient& api, std::stop_token stop) {
            api.deleteEmailTemplate(id, stop);
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr error) {
            if (!ok) return showFailure(error, kDeleteFailed);
            if (environment_.syncNow) environment_.syncNow();
        });
}

void EmailTemplatesScreen::showFailure(const std::exception_ptr& error, const QString& fallback) {
    actionError_ = SettingsCalls::failureText(error, fallback);
    if (failure_) failure_->close();
    auto* box = ui::plainMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(kActionFailedTitle);
    box->setText(kActionFailedTitle);
    ui::setPlainInformativeText(box, actionError_.value_or(kActionFallback));
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    failure_ = box;
    box->open();
}

QList<QWidget*> EmailTemplatesScreen::makeToolbarItems(QWidget* parent) {
    auto* create = new ToolbarCreateButton(QStringLiteral("Nieuwe template"), parent);
    connect(create, &QAbstractButton::clicked, this, [this] { editTemplate(std::nullopt); });
    return {create};
}

}  // namespace brevanto
