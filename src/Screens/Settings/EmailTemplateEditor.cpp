/*
 * Creates or edits an e-mail template in a modal sheet and shows a preview of it with test data.
 * The form lives in the model: widgets write into it, and the changed signal makes the editor and
 * the preview sheet redraw from it. Saving creates a template when no record was given, and
 * otherwise updates the existing one with just the fields that differ. Preview requests are
 * numbered so that a late answer cannot replace a newer one. Switching between invoice and quote
 * types replaces both text editors, because each kind offers its own variables.
 */
#include "Screens/Settings/EmailTemplateEditor.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TemplateAPI.hpp"
#include "Domain/EmailToInvoiceTemplatePicker.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Settings/EmailTemplatesScreen.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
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
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;
using Options = EmailTemplateEditorModel::Options;

namespace {

// The form writes "nothing chosen" as an empty string, while the API takes an absent optional;
// this converts the one into the other.
std::optional<std::string> unlessEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Canonically equivalent texts count as equal.
bool sameText(const std::string& a, const std::string& b) {
    // Equal bytes settle it without conversion. Otherwise both sides are composed first: "é" as
    // one code point and "e" followed by a combining accent become the same text, so that
    // difference alone is not sent as an edit.
    if (a == b) return true;
    return QString::fromStdString(a).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(b).normalized(QString::NormalizationForm_C);
}

QString upper(const std::string& text) { return QString::fromStdString(text).toUpper(); }

}  // namespace

// MARK: Rules

const Options& EmailTemplateEditorModel::typeOptions() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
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
    // Without a record the form keeps its own initial values, which is the case of a new template.
    if (!t) return form;
    form.name = t->name;
    // The fallbacks "invoice" and "nl" have to match those in patch. If they differed, opening and
    // saving a record without a type would send a type change nobody made.
    form.type = t->type.value_or("invoice");
    form.language = t->language.value_or("nl");
    form.subject = t->subject.value_or("");
    form.bodyText = t->body.value_or("");
    form.invoiceTemplateId = t->invoiceTemplateId.value_or("");
    form.style = t->style.value_or("");
    return form;
}

// The name is the one required field; a name of nothing but spaces counts as missing.
bool EmailTemplateEditorModel::canSave(const Form& form) { return !isBlank(form.name); }

EmailTemplateEditorModel::CreateBody EmailTemplateEditorModel::createBody(const Form& form) {
    // The values go in by position and several share a type, so two swapped entries would still
    // compile. Texts are trimmed before the empty test, which makes a subject of "  " absent.
    return {trimSpaces(form.name),         form.type,
            form.language,                 unlessEmpty(trimSpaces(form.subject)),
            unlessEmpty(trimSpaces(form.bodyText)), unlessEmpty(form.invoiceTemplateId),
            unlessEmpty(form.style)};
}

EmailTemplatePatch EmailTemplateEditorModel::patch(const Form& form, const EmailTemplateRecord& existing) {
    EmailTemplatePatch patch;
    const std::string name = trimSpaces(form.name);
    // The trimmed name is compared with the stored one as it is. A stored name with a space at the
    // end therefore goes out trimmed, even when the user did not touch it.
    if (!sameText(name, existing.name)) patch.name = name;
    // An absent stored type is compared as "invoice", just as formOf showed it, so an untouched
    // field stays out of the patch.
    if (!sameText(form.type, existing.type.value_or("invoice"))) patch.type = form.type;
    if (!sameText(form.language, existing.language.value_or("nl"))) patch.language = form.language;
    const std::string subject = trimSpaces(form.subject);
    // A record without a subject counts as different from any text typed here, hence the test on
    // the optional before it is read.
    if (!subject.empty() && (!existing.subject || !sameText(subject, *existing.subject))) patch.subject = subject;
    const std::string body = trimSpaces(form.bodyText);
    if (!body.empty() && (!existing.body || !sameText(body, *existing.body))) patch.body = body;
    // There are three outcomes. A newly chosen layout is sent by id, going back to "Automatisch"
    // while one is stored sends null, and an empty choice with nothing stored leaves the field
    // out.
    if (!form.invoiceTemplateId.empty()) {
        if (!existing.invoiceTemplateId || *existing.invoiceTemplateId != form.invoiceTemplateId)
            patch.invoiceTemplateId = form.invoiceTemplateId;
    } else if (existing.invoiceTemplateId) {
        patch.invoiceTemplateId = Patch<std::string>::null();
    }
    // Same scheme as the linked layout: an empty style over a stored "plain" sends null, which
    // hands the choice back to the organisation's setting.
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
    // Layouts without a language are treated as Dutch, both by the picker and in the labels below.
    for (const auto& layout : invoiceTemplates)
        options.push_back({layout.id, layout.name, layout.language.value_or("nl"), layout.defaultFor});
    const std::string orgLanguage = settings && settings->defaultLanguage ? *settings->defaultLanguage : "nl";
    // The result depends on the type and language in the form, so the automatic label can change
    // with an edit that does not touch this list.
    const auto picked = EmailToInvoiceTemplatePicker::pick(form.type, form.language, std::nullopt, options, orgLanguage);
    Options made;
    // The first entry names the layout the picker would take: a layout "Basis" in "nl" gives
    // "Automatisch — Basis (NL)". Its value is empty in both cases, so choosing it stores no link.
    made.emplace_back("", picked ? QStringLiteral("Automatisch — ") + QString::fromStdString(picked->name) +
                                       QStringLiteral(" (") + upper(picked->language) + QStringLiteral(")")
                                 : QStringLiteral("Automatisch (op taal/type)"));
    for (const auto& option : options)
        made.emplace_back(option.id, QString::fromStdString(option.name) + QStringLiteral(" (") + upper(option.language) +
                                         QStringLiteral(")"));
    return made;
}

Options EmailTemplateEditorModel::styleOptions(const std::optional<OrgSettingsRecord>& settings) {
    // The label tells what the standard choice currently amounts to. Any organisation style other
    // than "plain" is shown as HTML, and so are missing settings.
    const std::string orgStyle = settings && settings->invoiceEmailStyle ? *settings->invoiceEmailStyle : "html_cta";
    const QString label = orgStyle == "plain" ? QStringLiteral("Platte tekst") : QStringLiteral("HTML");
    return {{"", QStringLiteral("Standaard (org: ") + label + QStringLiteral(")")},
            {"html_cta", QStringLiteral("HTML")},
            {"plain", QStringLiteral("Platte tekst")}};
}

const std::vector<VariableGroup>& EmailTemplateEditorModel::variablesFor(const std::string& type) {
    // The prefix decides, so all types that begin with "proposal" share one list. The sheet
    // repeats this test to decide when its editors must be replaced, and the two have to stay in
    // step.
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
    // Two labels depend on these settings: the automatic layout through the default language, and
    // the standard style. The signal gets both rebuilt.
    emit changed();
}

void EmailTemplateEditorModel::save() {
    // Ignores a second call while a save is running, and checks the name again because this method
    // can be reached without the button.
    if (isSaving_ || !canSave(form_) || environment_.work == nullptr) return;
    errorMessage_.reset();
    isSaving_ = true;
    // Sent with the flag already set, so the sheet locks its fields before the request starts.
    emit changed();
    std::function<bool(const SyncAPIClient&, SessionWork, std::stop_token)> call;
    if (!existing_) {
        // The body is built now and captured by value. The call can then run without the model,
        // and later changes to the form do not affect it.
        call = [body = createBody(form_)](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            (void)api.templates().createEmailTemplate(session, body.name, body.type, body.language, body.subject, body.body,
                                                      body.invoiceTemplateId, body.style, stop);
            return true;
        };
    } else {
        // The id and the differences are copied here for the same reason: the call must not reach
        // back into existing_ or form_.
        call = [id = existing_->id, body = patch(form_, *existing_)](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            (void)api.templates().updateEmailTemplate(session, id, body, stop);
            return true;
        };
    }
    // With the editor gone the save still lands: a sync, or its failure told.
    runSessionApiCall(environment_.work, *environment_.work, this, clientFrom(environment_.client), std::move(call),
                      [this](std::optional<bool> ok, std::exception_ptr error) {
                          // This tests whether an answer came, not its value: both calls return
                          // true, and a failure arrives as an empty optional with the exception
                          // beside it.
                          if (ok) {
                              if (onSaved_) onSaved_();
                              // This closes the sheet while isSaving_ is still set, which works
                              // because accept, unlike reject, does not look at it. The lines
                              // after it still use the model, so neither onSaved_ nor a slot of
                              // this signal may delete the model on the spot.
                              emit saved();
                              isSaving_ = false;
                              emit changed();
                              return;
                          }
                          // The sheet stays open with the form intact, so the user can try again
                          // after reading the message.
                          errorMessage_ = SettingsCalls::failureText(error, kSaveFailed);
                          isSaving_ = false;
                          emit changed();
                      },
                      landWithoutScreen(environment_.syncNow, environment_.reportNotice,
                                        [](const std::exception_ptr& error) {
                                            // Captures nothing, because the model may no longer
                                            // exist when this text is needed.
                                            return SettingsCalls::failureText(error, kSaveFailed);
                                        }));
}

void EmailTemplateEditorModel::loadPreview() {
    if (environment_.work == nullptr) return;
    // The old outcome is dropped first. A failed request then cannot leave an earlier preview
    // standing as if it were the answer.
    previewError_.reset();
    previewResult_.reset();
    isLoadingPreview_ = true;
    // If the first of two requests answers last, its number is no longer the newest and the reply
    // is dropped. The loading flag is left alone in that case, since it belongs to the newer
    // request.
    const std::uint64_t sequence = previewSequence_.next();
    emit changed();
    SettingsCalls::run<NativeEmailTemplatePreview>(
        *environment_.work, this, environment_.client,
        [body = form_.bodyText, style = unlessEmpty(form_.style), type = form_.type,
         language = form_.language](const SyncAPIClient& api, std::stop_token stop) {
            return api.templates().previewEmailTemplate(body, style, type, language, stop);
        },
        [this, sequence](std::optional<NativeEmailTemplatePreview> reply, std::exception_ptr) {
            if (!previewSequence_.isNewest(sequence)) return;  // an older request: the newer one decides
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
    // Closing deletes the sheet, and accept counts as closing, so a pointer kept to it must not be
    // used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    fitSheetToScreen(this, {480, 480}, {560, 640}, parent);
    applyBrevantoScreenBackground(this);
    using layout::Bind, layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretch,
        layout::Stretched;
    auto* bar = new QWidget;
    auto* close = new BrevantoButton(QStringLiteral("Sluiten"), ButtonTreatment::primaryCompact);
    close->setFocusPolicy(Qt::StrongFocus);
    close_ = close;
    Row{Margins(Spacing::lg, Spacing::md), Gap(Spacing::sm),
        new TokenLabel(QStringLiteral("Voorbeeld met testgegevens"), Style::cardTitle, Colors::fg), Stretch, close}
        .attachTo(bar);
    // Bind hands out the inner layout as content_, which refresh empties and refills. It has to be
    // set before the first refresh below.
    Column{bar, Stretched(Column{Bind(&content_)}.create())}.attachTo(this);
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(&model, &EmailTemplateEditorModel::changed, this, &EmailTemplatePreviewSheet::refresh);
    // The request may have begun before this sheet was connected, so the current state is read
    // once directly instead of waiting for a signal.
    refresh();
}

void EmailTemplatePreviewSheet::refresh() {
    if (!model_) return;
    Shown next = Shown::empty;
    // Loading comes first, then a reply, shown as HTML when it has any and as plain text
    // otherwise. A failure has no reply and ends up as empty.
    if (model_->isLoadingPreview()) next = Shown::loading;
    else if (model_->previewResult()) next = model_->previewResult()->html ? Shown::html : Shown::text;
    shown_ = next;
    // A new HTML reply goes into the view that is already there, which spares building another
    // one.
    if (next == Shown::html && built_ == Shown::html && html_) {
        html_->setDocumentHtml(QString::fromStdString(*model_->previewResult()->html));  // only when it changed
        return;
    }
    // In practice this leaves a running spinner alone when changed fires for another reason. Text
    // and empty are rebuilt each time, because their wording may differ although the state is the
    // same.
    if (built_ == next && next != Shown::text && next != Shown::empty) return;
    built_ = next;
    // takeAt passes ownership of the layout item to the caller, so it is deleted here. That does
    // not delete the widget, which is released separately through the event loop.
    while (QLayoutItem* item = content_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Both pointers refer to widgets just given up for deletion. The shortcut for HTML above
    // relies on html_ being null unless a live view is shown.
    html_ = nullptr;
    text_ = nullptr;
    using layout::Aligned, layout::Column, layout::Gap, layout::Margins, layout::Placed, layout::Stretch;
    switch (next) {
        case Shown::loading: {
            auto* box = new QWidget;
            Column{Margins(Spacing::nestedInset), Gap(Spacing::sm), Stretch,
                   Aligned(new ActivitySpinner(20), Qt::AlignHCenter),
                   Aligned(new TokenLabel(QStringLiteral("Voorbeeld laden…"), Style::bodySm, Colors::fgMuted),
                           Qt::AlignHCenter),
                   Stretch}
                .attachTo(box);
            Column{box}.appendTo(content_);
            break;
        }
        case Shown::html:
            html_ = new HTMLPreviewView(QString::fromStdString(*model_->previewResult()->html));
            Column{html_}.appendTo(content_);
            break;
        case Shown::text: {
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            auto* inner = new QWidget;
            applyBrevantoScreenBackground(inner);
            text_ = new TokenLabel(QString::fromStdString(model_->previewResult()->text), Style::bodyMd, Colors::fg);
            text_->setWordWrap(true);
            text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            Column{Margins(Spacing::lg), Gap(Spacing::sm), text_, Stretch}.attachTo(inner);
            scroll->setWidget(inner);
            Column{scroll}.appendTo(content_);
            break;
        }
        case Shown::empty:
            // The fixed advice about the connection appears only when no preview error was
            // recorded.
            Column{Placed{new EmptyState(QStringLiteral("Voorbeeld niet beschikbaar"), BrevantoIcon::warning,
                                         model_->previewError().value_or(QStringLiteral("Controleer je verbinding.")),
                                         std::nullopt),
                          1, Qt::AlignCenter}}
                .appendTo(content_);
            break;
    }
}

QStringList EmailTemplatePreviewSheet::visibleTexts() const {
    QStringList texts;
    // isVisibleTo asks whether a label would show if the sheet did, so the answer does not depend
    // on the sheet being on screen.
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

EmailTemplateEditorSheet::EmailTemplateEditorSheet(SettingsEnvironment& environment,
                                                   std::optional<EmailTemplateRecord> existing,
                                                   std::function<void()> onSaved, QWidget* parent)
    : QDialog(parent), model_(new EmailTemplateEditorModel(environment, std::move(existing), std::move(onSaved), this)) {
    // A sheet without a record makes a new template; this decides the title here just as it
    // decides between create and update in save.
    const bool isNew = !model_->existing();
    setWindowTitle(isNew ? QStringLiteral("Nieuw sjabloon") : QStringLiteral("Sjabloon bewerken"));
    setWindowModality(Qt::WindowModal);
    fitSheetToScreen(this, {560, 680}, {680, 880}, parent);
    applyBrevantoScreenBackground(this);
    const auto& form = model_->form();

    using layout::Aligned, layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretch,
        layout::StretchBy, layout::Stretched, layout::Placed;
    auto* bar = new QWidget;
    Row{Margins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::xs), Gap(Spacing::sm),
        new TokenLabel(windowTitle(), Style::title, Colors::fg), Stretch}
        .attachTo(bar);

    auto* scroll = ui::makeScreenScrollArea();
    auto* page = new QWidget;
    applyBrevantoScreenBackground(page);
    column_ = new QWidget;
    column_->setMaximumWidth(ui::BrevantoTokens::Size::readableColumn);
    // With weights of 1, 100 and 1 the column takes nearly all the width until it reaches its
    // maximum. Beyond that the spare width is split between the two sides, which keeps it centred.
    Row{Gap(Spacing::sm), StretchBy(1), Placed{column_, 100}, StretchBy(1)}.attachTo(page);

    error_ = new ErrorAlertSlot;
    auto* nameGroup = new SettingsGroup(false);
    name_ = new SettingsFieldRow(QStringLiteral("Naam"), {.text = QString::fromStdString(form.name), .placeholder = QStringLiteral("Bijv. Factuur (NL)")});
    nameGroup->addRow(name_);

    auto* kindGroup = new SettingsGroup(false);
    type_ = new SettingsSelectRow(QStringLiteral("Type"), settingsSelection(form.type),
                                  selectOptions(EmailTemplateEditorModel::typeOptions()), true);
    language_ = new SettingsSelectRow(QStringLiteral("Taal"), settingsSelection(form.language),
                                      selectOptions(EmailTemplateEditorModel::languageOptions()), true);
    kindGroup->addRow(type_);
    kindGroup->addRow(language_);

    auto* linkedGroup = new SettingsGroup(false);
    // Starts without options, as does the style row below, because their labels depend on layouts
    // and settings that are observed later. refresh fills them in.
    linked_ = new SettingsSelectRow(QStringLiteral("Gekoppeld PDF sjabloon"), settingsSelection(form.invoiceTemplateId), {}, true);
    linkedGroup->addRow(linked_);

    auto* styleGroup = new SettingsGroup(false);
    style_ = new SettingsSelectRow(QStringLiteral("Stijl"), settingsSelection(form.style), {}, true);
    styleGroup->addRow(style_);

    // Reduces the type to the two kinds of variable list, so a switch between two invoice types
    // leaves the editors in place.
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
    // The cast requires the section to use a QVBoxLayout. The button comes after both editors, an
    // order that the replacement of the editors further down has to preserve.
    Column{Aligned(previewButton, Qt::AlignLeft)}.appendTo(static_cast<QVBoxLayout*>(inhoud->layout()));
    Column{
        Margins(Spacing::lg),
        Gap(Spacing::lg),
        error_,
        settingsSection(QStringLiteral("Naam"), {nameGroup}),
        settingsSection(QStringLiteral("Type en taal"), {kindGroup}),
        settingsSection(QStringLiteral("Factuur-template"), {linkedGroup}),
        settingsSection(QStringLiteral("E-mailstijl"),
                        {styleGroup,
                         wrappedLabel(QStringLiteral("\"HTML\" verstuurt een gestileerde e-mail met een knop naar het "
                                                     "klantportaal. \"Platte tekst\" verstuurt alleen tekst, zonder "
                                                     "opmaak of knoppen."),
                                      Style::caption, Colors::fgMuted, nullptr)}),
        inhoud,
        Stretch,
    }.attachTo(column_);
    scroll->setWidget(page);

    auto* footer = new QWidget;
    cancel_ = new BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondaryCompact);
    cancel_->setFocusPolicy(Qt::StrongFocus);
    saving_ = new ActivitySpinner(16);
    saving_->hide();
    save_ = new BrevantoButton(QStringLiteral("Opslaan"), ButtonTreatment::primaryCompact);
    save_->setFocusPolicy(Qt::StrongFocus);
    Row{Margins(Spacing::lg, Spacing::smd, Spacing::lg, Spacing::mdl), Gap(Spacing::sm), cancel_, Stretch, saving_,
        save_}
        .attachTo(footer);
    Column{bar, Stretched(scroll), footer}.attachTo(this);

    // The field handlers all go through here: the form is changed in place and the model is told
    // afterwards. A handler that skipped the second step would leave the sheet showing the old
    // state.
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
    // Kept as a function because the editors can be replaced. It reads subject_ and body_ when
    // called, so a second call connects the new pair.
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
            // Taken before anything is removed, while the subject still has a place in the layout.
            const int at = layout->indexOf(subject_);
            // Goes over the addresses of the two members, so that assigning the new editor at the
            // end of the loop updates subject_ and body_ themselves.
            for (VariableTextEditor** editor : {&subject_, &body_}) {
                const bool single = (*editor)->isSingleLine();
                // The new editor starts with the text of the old one, so whatever was typed
                // survives a change of type.
                auto* fresh = new VariableTextEditor((*editor)->text(), EmailTemplateEditorModel::variablesFor(kind),
                                                     single, single ? QStringLiteral("Onderwerpregel") : QStringLiteral("Berichttekst"),
                                                     false, single ? QStringLiteral("Onderwerp") : QStringLiteral("Bericht"));
                if (!single) fresh->setMinimumHeight(200);
                (*editor)->deleteLater();
                layout->removeWidget(*editor);
                *editor = fresh;
            }
            // The body must directly follow the subject. With the editors at 1 and 2 and the
            // button at 3, removing both moves the button to 1; inserting at 1 and 2 pushes it
            // back to 3.
            layout->insertWidget(at, subject_);
            layout->insertWidget(at + 1, body_);
            // Connections belong to the editor they were made for, so without this call typing in
            // the new ones would no longer reach the form.
            connectEditors();
        }
        // Runs after the replacement, so that new editors also receive the current disabled state.
        refresh();
    });

    // Without this observer the layout list stays as it is, and an empty list offers just the
    // automatic choice.
    if (environment.observeInvoiceTemplates) {
        environment.observeInvoiceTemplates(model_, [this](std::vector<InvoiceTemplateRecord> list) {
            model_->setInvoiceTemplates(std::move(list));
        });
    }
    if (environment.observeOrgSettings) {
        environment.observeOrgSettings(model_, [this](std::optional<OrgSettingsRecord> row) {
            model_->setOrgSettings(std::move(row));
        });
    }
    // Gives the linked layout and style rows their first options, also when neither observer has
    // delivered anything yet.
    refresh();
}

void EmailTemplateEditorSheet::refresh() {
    // The name, subject and body are not written back below. Those widgets hold what the user
    // typed, and resetting them on each change would disturb the typing.
    const auto& form = model_->form();
    const bool saving = model_->isSaving();
    column_->setEnabled(!saving);
    error_->setTitle(model_->errorMessage());
    // Rebuilt on each change because the automatic label follows the type and language. The
    // selection is applied again after the new options are in.
    linked_->setOptions(selectOptions(
        EmailTemplateEditorModel::linkedTemplateOptions(form, model_->invoiceTemplates(), model_->orgSettings())));
    linked_->setSelection(settingsSelection(form.invoiceTemplateId));
    style_->setOptions(selectOptions(EmailTemplateEditorModel::styleOptions(model_->orgSettings())));
    style_->setSelection(settingsSelection(form.style));
    type_->setSelection(settingsSelection(form.type));
    language_->setSelection(settingsSelection(form.language));
    // The editors are told separately, in addition to the disabled column that contains them.
    subject_->setEditingDisabled(saving);
    body_->setEditingDisabled(saving);
    cancel_->setEnabled(!saving);
    // The button and the spinner take turns, so one of the two is shown at a time.
    save_->setVisible(!saving);
    saving_->setVisible(saving);
    save_->setEnabled(EmailTemplateEditorModel::canSave(form));
}

void EmailTemplateEditorSheet::openPreview() {
    // The request first, so the sheet opens on its progress indicator.
    model_->loadPreview();
    // A preview that is still open is reused: it listens to the model and has already switched to
    // its progress state through the call above.
    if (!previewSheet_) {
        auto* sheet = new EmailTemplatePreviewSheet(*model_, this);
        previewSheet_ = sheet;
        // open() returns at once, so the reply can arrive through the event loop while the sheet
        // is showing.
        sheet->open();
    }
}

std::optional<QString> EmailTemplateEditorSheet::shownError() const { return error_->title(); }

void EmailTemplateEditorSheet::reject() {
    // Cancel, Escape and the window's close button all come through here, so the sheet cannot be
    // dismissed while a save is running. A successful save closes it through accept instead.
    if (model_->isSaving()) return;
    QDialog::reject();
}

}  // namespace brevanto
