#include "Screens/Settings/EmailTemplateEditor.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "APIClient/SyncAPIClient.hpp"
#include "Domain/EmailToInvoiceTemplatePicker.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Settings/EmailTemplatesScreen.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/HTMLPreviewView.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SheetGeometry.hpp"
#include "UI/VariableTextEditor.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
using Options = EmailTemplateEditorModel::Options;

namespace {

std::optional<std::string> unlessEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Canonically equivalent texts count as equal.
bool sameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return QString::fromStdString(a).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(b).normalized(QString::NormalizationForm_C);
}

QString upper(const std::string& text) { return QString::fromStdString(text).toUpper(); }

}  // namespace

// MARK: Rules

const Options& EmailTemplateEditorModel::typeOptions() {
    static const Options options = [] {
        Options made;
        for (const auto& type : EmailTemplateTypes::all()) made.emplace_back(type.value, type.label);
        return made;
    }();
    return options;
}

const Options& EmailTemplateEditorModel::languageOptions() {
    static const Options options{{"nl", QStringLiteral("Nederlands")}, {"en", QStringLiteral("English")}};
    return options;
}

EmailTemplateEditorModel::Form EmailTemplateEditorModel::formOf(const std::optional<EmailTemplateRecord>& t) {
    Form form;
    if (!t) return form;
    form.name = t->name;
    form.type = t->type.value_or("invoice");
    form.language = t->language.value_or("nl");
    form.subject = t->subject.value_or("");
    form.bodyText = t->body.value_or("");
    form.invoiceTemplateId = t->invoiceTemplateId.value_or("");
    form.style = t->style.value_or("");
    return form;
}

bool EmailTemplateEditorModel::canSave(const Form& form) { return !isBlank(form.name); }

EmailTemplateEditorModel::CreateBody EmailTemplateEditorModel::createBody(const Form& form) {
    return {trimSpaces(form.name),         form.type,
            form.language,                 unlessEmpty(trimSpaces(form.subject)),
            unlessEmpty(trimSpaces(form.bodyText)), unlessEmpty(form.invoiceTemplateId),
            unlessEmpty(form.style)};
}

EmailTemplatePatch EmailTemplateEditorModel::patch(const Form& form, const EmailTemplateRecord& existing) {
    EmailTemplatePatch patch;
    const std::string name = trimSpaces(form.name);
    if (!sameText(name, existing.name)) patch.name = name;
    if (!sameText(form.type, existing.type.value_or("invoice"))) patch.type = form.type;
    if (!sameText(form.language, existing.language.value_or("nl"))) patch.language = form.language;
    const std::string subject = trimSpaces(form.subject);
    if (!subject.empty() && (!existing.subject || !sameText(subject, *existing.subject))) patch.subject = subject;
    const std::string body = trimSpaces(form.bodyText);
    if (!body.empty() && (!existing.body || !sameText(body, *existing.body))) patch.body = body;
    if (!form.invoiceTemplateId.empty()) {
        if (!existing.invoiceTemplateId || *existing.invoiceTemplateId != form.invoiceTemplateId)
            patch.invoiceTemplateId = form.invoiceTemplateId;
    } else if (existing.invoiceTemplateId) {
        patch.invoiceTemplateId = Patch<std::string>::null();
    }
    if (!form.style.empty()) {
        if (!existing.style || *existing.style != form.style) patch.style = form.style;
    } else if (existing.style) {
        patch.style = Patch<std::string>::null();
    }
    return patch;
}

Options EmailTemplateEditorModel::linkedTemplateOptions(const Form& form,
                                                        const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                                        const std::optional<OrgSettingsRecord>& settings) {
    std::vector<EmailToInvoiceTemplatePicker::Option> options;
    for (const auto& layout : invoiceTemplates)
        options.push_back({layout.id, layout.name, layout.language.value_or("nl"), layout.defaultFor});
    const std::string orgLanguage = settings && settings->defaultLanguage ? *settings->defaultLanguage : "nl";
    const auto picked = EmailToInvoiceTemplatePicker::pick(form.type, form.language, std::nullopt, options, orgLanguage);
    Options made;
    made.emplace_back("", picked ? QStringLiteral("Automatisch — ") + QString::fromStdString(picked->name) +
                                       QStringLiteral(" (") + upper(picked->language) + QStringLiteral(")")
                                 : QStringLiteral("Automatisch (op taal/type)"));
    for (const auto& option : options)
        made.emplace_back(option.id, QString::fromStdString(option.name) + QStringLiteral(" (") + upper(option.language) +
                                         QStringLiteral(")"));
    return made;
}

Options EmailTemplateEditorModel::styleOptions(const std::optional<OrgSettingsRecord>& settings) {
    const std::string orgStyle = settings && settings->invoiceEmailStyle ? *settings->invoiceEmailStyle : "html_cta";
    const QString label = orgStyle == "plain" ? QStringLiteral("Platte tekst") : QStringLiteral("HTML");
    return {{"", QStringLiteral("Standaard (org: ") + label + QStringLiteral(")")},
            {"html_cta", QStringLiteral("HTML")},
            {"plain", QStringLiteral("Platte tekst")}};
}

const std::vector<VariableGroup>& EmailTemplateEditorModel::variablesFor(const std::string& type) {
    return type.starts_with("proposal") ? VariableCatalog::proposalGroups() : VariableCatalog::invoiceGroups();
}

// MARK: Model

EmailTemplateEditorModel::EmailTemplateEditorModel(SettingsEnvironment& environment,
                                                   std::optional<EmailTemplateRecord> existing,
                                                   std::function<void()> onSaved, QObject* parent)
    : QObject(parent), environment_(environment), existing_(std::move(existing)), onSaved_(std::move(onSaved)),
      form_(formOf(existing_)) {}

void EmailTemplateEditorModel::setInvoiceTemplates(std::vector<InvoiceTemplateRecord> list) {
    invoiceTemplates_ = std::move(list);
    emit changed();
}

void EmailTemplateEditorModel::setOrgSettings(std::optional<OrgSettingsRecord> settings) {
    orgSettings_ = std::move(settings);
    emit changed();
}

void EmailTemplateEditorModel::save() {
    if (isSaving_ || !canSave(form_) || environment_.work == nullptr) return;
    errorMessage_.reset();
    isSaving_ = true;
    emit changed();
    std::function<bool(const SyncAPIClient&, std::stop_token)> call;
    if (!existing_) {
        call = [body = createBody(form_)](const SyncAPIClient& api, std::stop_token stop) {
            (void)api.createEmailTemplate(body.name, body.type, body.language, body.subject, body.body,
                                          body.invoiceTemplateId, body.style, stop);
            return true;
        };
    } else {
        call = [id = existing_->id, body = patch(form_, *existing_)](const SyncAPIClient& api, std::stop_token stop) {
            (void)api.updateEmailTemplate(id, body, stop);
            return true;
        };
    }
    SettingsCalls::run<bool>(*environment_.work, this, environment_.client, std::move(call),
                             [this](std::optional<bool> ok, std::exception_ptr error) {
                                 if (ok) {
                                     if (onSaved_) onSaved_();
                                     emit saved();
                                     isSaving_ = false;
                                     emit changed();
                                     return;
                                 }
                                 errorMessage_ = SettingsCalls::failureText(error, kSaveFailed);
                                 isSaving_ = false;
                                 emit changed();
                             });
}

void EmailTemplateEditorModel::loadPreview() {
    if (environment_.work == nullptr) return;
    previewError_.reset();
    previewResult_.reset();
    isLoadingPreview_ = true;
    const std::uint64_t sequence = ++previewSequence_;
    emit changed();
    SettingsCalls::run<NativeEmailTemplatePreview>(
        *environment_.work, this, environment_.client,
        [body = form_.bodyText, style = unlessEmpty(form_.style), type = form_.type,
         language = form_.language](const SyncAPIClient& api, std::stop_token stop) {
            return api.previewEmailTemplate(body, style, type, language, stop);
        },
        [this, sequence](std::optional<NativeEmailTemplatePreview> reply, std::exception_ptr) {
            if (sequence != previewSequence_) return;  // an older request: the newer one decides
            if (reply) previewResult_ = std::move(*reply);
            else previewError_ = kPreviewFailed;
            isLoadingPreview_ = false;
            emit changed();
        });
}

// MARK: Preview sheet

EmailTemplatePreviewSheet::EmailTemplatePreviewSheet(EmailTemplateEditorModel& model, QWidget* parent)
    : QDialog(parent), model_(&model) {
    setWindowTitle(QStringLiteral("Voorbeeld met testgegevens"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    fitSheetToScreen(this, {480, 480}, {560, 640}, parent);
    applyBrevantoScreenBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(16, 12, 16, 12);
    line->addWidget(new TokenLabel(QStringLiteral("Voorbeeld met testgegevens"), Style::cardTitle, Colors::fg));
    line->addStretch(1);
    auto* close = new BrevantoButton(QStringLiteral("Sluiten"), ButtonTreatment::primaryCompact);
    close->setFocusPolicy(Qt::StrongFocus);
    line->addWidget(close);
    close_ = close;
    outer->addWidget(bar);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(content_, 1);
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(&model, &EmailTemplateEditorModel::changed, this, &EmailTemplatePreviewSheet::refresh);
    refresh();
}

void EmailTemplatePreviewSheet::refresh() {
    if (!model_) return;
    Shown next = Shown::empty;
    if (model_->isLoadingPreview()) next = Shown::loading;
    else if (model_->previewResult()) next = model_->previewResult()->html ? Shown::html : Shown::text;
    shown_ = next;
    if (next == Shown::html && built_ == Shown::html && html_) {
        html_->setDocumentHtml(QString::fromStdString(*model_->previewResult()->html));  // only when it changed
        return;
    }
    if (built_ == next && next != Shown::text && next != Shown::empty) return;
    built_ = next;
    while (QLayoutItem* item = content_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    html_ = nullptr;
    text_ = nullptr;
    switch (next) {
        case Shown::loading: {
            auto* box = new QWidget;
            auto* column = new QVBoxLayout(box);
            column->addStretch(1);
            auto* spinner = new ActivitySpinner(20);
            column->addWidget(spinner, 0, Qt::AlignHCenter);
            column->addWidget(new TokenLabel(QStringLiteral("Voorbeeld laden…"), Style::bodySm, Colors::fgMuted), 0,
                              Qt::AlignHCenter);
            column->addStretch(1);
            content_->addWidget(box);
            break;
        }
        case Shown::html:
            html_ = new HTMLPreviewView(QString::fromStdString(*model_->previewResult()->html));
            content_->addWidget(html_);
            break;
        case Shown::text: {
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            auto* inner = new QWidget;
            applyBrevantoScreenBackground(inner);
            auto* column = new QVBoxLayout(inner);
            column->setContentsMargins(16, 16, 16, 16);
            text_ = new TokenLabel(QString::fromStdString(model_->previewResult()->text), Style::bodyMd, Colors::fg);
            text_->setWordWrap(true);
            text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            column->addWidget(text_);
            column->addStretch(1);
            scroll->setWidget(inner);
            content_->addWidget(scroll);
            break;
        }
        case Shown::empty:
            content_->addWidget(new EmptyState(QStringLiteral("Voorbeeld niet beschikbaar"), BrevantoIcon::warning,
                                               model_->previewError().value_or(QStringLiteral("Controleer je verbinding.")),
                                               std::nullopt),
                                1, Qt::AlignCenter);
            break;
    }
}

QStringList EmailTemplatePreviewSheet::visibleTexts() const {
    QStringList texts;
    for (auto* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

// MARK: Editor sheet

namespace {

std::vector<SettingsSelectRow::Option> selectOptions(const Options& pairs) {
    std::vector<SettingsSelectRow::Option> made;
    for (const auto& [value, label] : pairs) made.push_back({QVariant(QString::fromStdString(value)), label});
    return made;
}


}  // namespace

EmailTemplateEditorSheet::EmailTemplateEditorSheet(SettingsEnvironment& environment, Sources sources,
                                                   std::optional<EmailTemplateRecord> existing,
                                                   std::function<void()> onSaved, QWidget* parent)
    : QDialog(parent), model_(new EmailTemplateEditorModel(environment, std::move(existing), std::move(onSaved), this)) {
    const bool isNew = !model_->existing();
    setWindowTitle(isNew ? QStringLiteral("Nieuw sjabloon") : QStringLiteral("Sjabloon bewerken"));
    setWindowModality(Qt::WindowModal);
    fitSheetToScreen(this, {560, 680}, {680, 880}, parent);
    applyBrevantoScreenBackground(this);
    const auto& form = model_->form();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget;
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(16, 12, 16, 4);
    barLine->addWidget(new TokenLabel(windowTitle(), Style::title, Colors::fg));
    barLine->addStretch(1);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    applyBrevantoScreenBackground(page);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    column_ = new QWidget;
    column_->setMaximumWidth(640);
    centring->addWidget(column_, 100);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    error_ = new ErrorAlertSlot;
    column->addWidget(error_);
    auto* nameGroup = new SettingsGroup(false);
    name_ = new SettingsFieldRow(QStringLiteral("Naam"), QString::fromStdString(form.name),
                                 QStringLiteral("Bijv. Factuur (NL)"), std::nullopt, false, false, FieldContentKind::plain);
    nameGroup->addRow(name_);
    column->addWidget(settingsSection(QStringLiteral("Naam"), {nameGroup}));

    auto* kindGroup = new SettingsGroup(false);
    type_ = new SettingsSelectRow(QStringLiteral("Type"), settingsSelection(form.type),
                                  selectOptions(EmailTemplateEditorModel::typeOptions()), true);
    language_ = new SettingsSelectRow(QStringLiteral("Taal"), settingsSelection(form.language),
                                      selectOptions(EmailTemplateEditorModel::languageOptions()), true);
    kindGroup->addRow(type_);
    kindGroup->addRow(language_);
    column->addWidget(settingsSection(QStringLiteral("Type en taal"), {kindGroup}));

    auto* linkedGroup = new SettingsGroup(false);
    linked_ = new SettingsSelectRow(QStringLiteral("Gekoppeld PDF sjabloon"), settingsSelection(form.invoiceTemplateId), {}, true);
    linkedGroup->addRow(linked_);
    column->addWidget(settingsSection(QStringLiteral("Factuur-template"), {linkedGroup}));

    auto* styleGroup = new SettingsGroup(false);
    style_ = new SettingsSelectRow(QStringLiteral("Stijl"), settingsSelection(form.style), {}, true);
    styleGroup->addRow(style_);
    column->addWidget(settingsSection(
        QStringLiteral("E-mailstijl"),
        {styleGroup, wrappedLabel(QStringLiteral("\"HTML\" verstuurt een gestileerde e-mail met een knop naar het "
                                                 "klantportaal. \"Platte tekst\" verstuurt alleen tekst, zonder opmaak "
                                                 "of knoppen."),
                                  Style::caption, Colors::fgMuted, nullptr)}));

    variablesType_ = form.type.starts_with("proposal") ? "proposal" : "invoice";
    subject_ = new VariableTextEditor(QString::fromStdString(form.subject),
                                      EmailTemplateEditorModel::variablesFor(form.type), true,
                                      QStringLiteral("Onderwerpregel"), false, QStringLiteral("Onderwerp"));
    body_ = new VariableTextEditor(QString::fromStdString(form.bodyText),
                                   EmailTemplateEditorModel::variablesFor(form.type), false,
                                   QStringLiteral("Berichttekst"), false, QStringLiteral("Bericht"));
    body_->setMinimumHeight(200);
    auto* previewButton = new BrevantoButton(QStringLiteral("Voorbeeld bekijken"), ButtonTreatment::secondary);
    previewButton->setFocusPolicy(Qt::StrongFocus);
    preview_ = previewButton;
    auto* inhoud = settingsSection(QStringLiteral("Inhoud"), {subject_, body_});
    static_cast<QVBoxLayout*>(inhoud->layout())->addWidget(previewButton, 0, Qt::AlignLeft);
    column->addWidget(inhoud);
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    auto* footer = new QWidget;
    auto* footerLine = new QHBoxLayout(footer);
    footerLine->setContentsMargins(16, 10, 16, 14);
    cancel_ = new BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondaryCompact);
    cancel_->setFocusPolicy(Qt::StrongFocus);
    footerLine->addWidget(cancel_);
    footerLine->addStretch(1);
    saving_ = new ActivitySpinner(16);
    saving_->hide();
    footerLine->addWidget(saving_);
    save_ = new BrevantoButton(QStringLiteral("Opslaan"), ButtonTreatment::primaryCompact);
    save_->setFocusPolicy(Qt::StrongFocus);
    footerLine->addWidget(save_);
    outer->addWidget(footer);

    auto edit = [this](auto apply) {
        apply(model_->form());
        model_->edited();
    };
    connect(name_, &SettingsFieldRow::textEdited, this,
            [edit](const QString& t) { edit([&](auto& f) { f.name = t.toStdString(); }); });
    connect(type_, &SettingsSelectRow::selectionPicked, this,
            [edit](const QVariant& v) { edit([&](auto& f) { f.type = v.toString().toStdString(); }); });
    connect(language_, &SettingsSelectRow::selectionPicked, this,
            [edit](const QVariant& v) { edit([&](auto& f) { f.language = v.toString().toStdString(); }); });
    connect(linked_, &SettingsSelectRow::selectionPicked, this,
            [edit](const QVariant& v) { edit([&](auto& f) { f.invoiceTemplateId = v.toString().toStdString(); }); });
    connect(style_, &SettingsSelectRow::selectionPicked, this,
            [edit](const QVariant& v) { edit([&](auto& f) { f.style = v.toString().toStdString(); }); });
    auto connectEditors = [this, edit] {
        connect(subject_, &VariableTextEditor::textChanged, this,
                [edit](const QString& t) { edit([&](auto& f) { f.subject = t.toStdString(); }); });
        connect(body_, &VariableTextEditor::textChanged, this,
                [edit](const QString& t) { edit([&](auto& f) { f.bodyText = t.toStdString(); }); });
    };
    connectEditors();
    connect(cancel_, &QAbstractButton::clicked, this, &EmailTemplateEditorSheet::reject);
    connect(save_, &QAbstractButton::clicked, model_, &EmailTemplateEditorModel::save);
    connect(previewButton, &QAbstractButton::clicked, this, &EmailTemplateEditorSheet::openPreview);
    connect(model_, &EmailTemplateEditorModel::saved, this, &QDialog::accept);
    connect(model_, &EmailTemplateEditorModel::changed, this, [this, connectEditors] {
        // The variable list follows the type: quote types offer the quote variables.
        const std::string kind = model_->form().type.starts_with("proposal") ? "proposal" : "invoice";
        if (kind != variablesType_) {
            variablesType_ = kind;
            auto* layout = static_cast<QVBoxLayout*>(subject_->parentWidget()->layout());
            const int at = layout->indexOf(subject_);
            for (VariableTextEditor** editor : {&subject_, &body_}) {
                const bool single = (*editor)->isSingleLine();
                auto* fresh = new VariableTextEditor((*editor)->text(), EmailTemplateEditorModel::variablesFor(kind),
                                                     single, single ? QStringLiteral("Onderwerpregel") : QStringLiteral("Berichttekst"),
                                                     false, single ? QStringLiteral("Onderwerp") : QStringLiteral("Bericht"));
                if (!single) fresh->setMinimumHeight(200);
                (*editor)->deleteLater();
                layout->removeWidget(*editor);
                *editor = fresh;
            }
            layout->insertWidget(at, subject_);
            layout->insertWidget(at + 1, body_);
            connectEditors();
        }
        refresh();
    });

    if (sources.observeInvoiceTemplates) {
        sources.observeInvoiceTemplates(model_, [this](std::vector<InvoiceTemplateRecord> list) {
            model_->setInvoiceTemplates(std::move(list));
        });
    }
    if (environment.observeOrgSettings) {
        environment.observeOrgSettings(model_, [this](std::optional<OrgSettingsRecord> row) {
            model_->setOrgSettings(std::move(row));
        });
    }
    refresh();
}

void EmailTemplateEditorSheet::refresh() {
    const auto& form = model_->form();
    const bool saving = model_->isSaving();
    column_->setEnabled(!saving);
    error_->setTitle(model_->errorMessage());
    linked_->setOptions(selectOptions(
        EmailTemplateEditorModel::linkedTemplateOptions(form, model_->invoiceTemplates(), model_->orgSettings())));
    linked_->setSelection(settingsSelection(form.invoiceTemplateId));
    style_->setOptions(selectOptions(EmailTemplateEditorModel::styleOptions(model_->orgSettings())));
    style_->setSelection(settingsSelection(form.style));
    type_->setSelection(settingsSelection(form.type));
    language_->setSelection(settingsSelection(form.language));
    subject_->setEditingDisabled(saving);
    body_->setEditingDisabled(saving);
    cancel_->setEnabled(!saving);
    save_->setVisible(!saving);
    saving_->setVisible(saving);
    save_->setEnabled(EmailTemplateEditorModel::canSave(form));
}

void EmailTemplateEditorSheet::openPreview() {
    // The request first, so the sheet opens on its progress indicator.
    model_->loadPreview();
    if (!previewSheet_) {
        auto* sheet = new EmailTemplatePreviewSheet(*model_, this);
        previewSheet_ = sheet;
        sheet->open();
    }
}

std::optional<QString> EmailTemplateEditorSheet::shownError() const { return error_->title(); }

void EmailTemplateEditorSheet::reject() {
    if (model_->isSaving()) return;
    QDialog::reject();
}

}  // namespace brevanto
