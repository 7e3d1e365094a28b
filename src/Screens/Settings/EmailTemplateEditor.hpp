/*
 * A QObject model holds the form and the state of saving and previewing, while two dialogs display
 * it and keep no copy of the form as members. Edits go in through the mutable form(), which
 * signals nothing itself, so each edit has to be followed by edited() for listeners to hear
 * changed(). That signal carries no data: a listener reads the model again. The rules for options,
 * bodies and patches are static and take plain records, so they run without a dialog or an
 * environment. A successful save is reported apart from other changes, through saved().
 */
#pragma once
// The e-mail template editor: name, type, language, the linked invoice layout
// template, the style, subject and message with variables, and a preview as the
// server renders it. Saving creates the template, or sends only what differs
// from the stored one (explicit nulls unlink the layout template or return to
// the organisation's style). Nothing is written locally; the list follows with
// the next sync. Every preview request is numbered and only the newest reply
// is shown.
#include "Support/LatestOnly.hpp"
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "APIClient/TemplateModels.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "UI/VariableCatalog.hpp"

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace brevanto {

class ErrorAlertSlot;

namespace ui {
class ActivitySpinner;
class BrevantoButton;
class HTMLPreviewView;
class SettingsFieldRow;
class SettingsSelectRow;
class VariableTextEditor;
}  // namespace ui

class EmailTemplateEditorModel final : public QObject {
    Q_OBJECT
public:
    using Options = std::vector<std::pair<std::string, QString>>;

    // Plain strings cannot tell unset from empty, whereas the optionals of CreateBody can. A
    // default Form is an invoice mail in Dutch, the same fallbacks the list screen uses in
    // linkedTemplateLine for a record without type or language.
    struct Form {
        std::string name;
        std::string type = "invoice";
        std::string language = "nl";
        std::string subject;
        std::string bodyText;
        std::string invoiceTemplateId;
        std::string style;
    };
    // Name, type and language are present in each new template; the other four can be left out by
    // leaving the optional empty.
    struct CreateBody {
        std::string name, type, language;
        std::optional<std::string> subject, body, invoiceTemplateId, style;
    };

    static inline const QString kSaveFailed =
        QStringLiteral("Opslaan is niet gelukt. Controleer je verbinding en probeer het opnieuw.");
    static inline const QString kPreviewFailed = QStringLiteral("Voorbeeld niet beschikbaar — controleer je verbinding.");

    static const Options& typeOptions();
    static const Options& languageOptions();
    // An empty optional stands for a new template, which is how the create button opens the
    // editor.
    static Form formOf(const std::optional<EmailTemplateRecord>& existing);
    // A name of spaces and tabs only cannot be saved.
    static bool canSave(const Form& form);
    static CreateBody createBody(const Form& form);
    // Takes a record rather than an optional, so a caller must first know that existing() holds a
    // value.
    static EmailTemplatePatch patch(const Form& form, const EmailTemplateRecord& existing);
    // The result is derived from three inputs, so a list computed earlier can be stale once the
    // form, the layouts or the organisation's settings change.
    static Options linkedTemplateOptions(const Form& form, const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                         const std::optional<OrgSettingsRecord>& settings);
    static Options styleOptions(const std::optional<OrgSettingsRecord>& settings);
    // Returns a reference, so the groups must live longer than the call; a list built locally per
    // type would dangle.
    static const std::vector<ui::VariableGroup>& variablesFor(const std::string& type);

    // The environment is kept by reference and must outlive the model. The list screen passes its
    // syncNow hook as onSaved, and that hook can be empty; calling an empty std::function throws,
    // so test it first.
    EmailTemplateEditorModel(SettingsEnvironment& environment, std::optional<EmailTemplateRecord> existing,
                             std::function<void()> onSaved, QObject* parent = nullptr);

    const std::optional<EmailTemplateRecord>& existing() const { return existing_; }
    // Writing through this reference notifies nobody. Call edited() after the last write, so that
    // listeners never see a half-changed form.
    Form& form() { return form_; }
    const Form& form() const { return form_; }
    void setInvoiceTemplates(std::vector<InvoiceTemplateRecord> list);
    void setOrgSettings(std::optional<OrgSettingsRecord> settings);
    const std::vector<InvoiceTemplateRecord>& invoiceTemplates() const { return invoiceTemplates_; }
    const std::optional<OrgSettingsRecord>& orgSettings() const { return orgSettings_; }
    void edited() { emit changed(); }

    bool isSaving() const { return isSaving_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void save();

    bool isLoadingPreview() const { return isLoadingPreview_; }
    const std::optional<NativeEmailTemplatePreview>& previewResult() const { return previewResult_; }
    const std::optional<QString>& previewError() const { return previewError_; }
    void loadPreview();

signals:
    void changed();
    // A save went through: the sheet closes.
    void saved();

private:
    SettingsEnvironment& environment_;
    // Empty while a new template is being made; a value here is the stored record that patch()
    // compares the form with.
    std::optional<EmailTemplateRecord> existing_;
    std::function<void()> onSaved_;
    Form form_;
    std::vector<InvoiceTemplateRecord> invoiceTemplates_;
    std::optional<OrgSettingsRecord> orgSettings_;
    bool isSaving_ = false;
    std::optional<QString> errorMessage_;
    bool isLoadingPreview_ = false;
    // Result and error are separate optionals, and both are empty until a preview has been asked
    // for.
    std::optional<NativeEmailTemplatePreview> previewResult_;
    std::optional<QString> previewError_;
    LatestOnly previewSequence_;
};

// "Voorbeeld met testgegevens": loading, then the HTML (also when empty), the
// text, or "Voorbeeld niet beschikbaar".
class EmailTemplatePreviewSheet final : public QDialog {
    Q_OBJECT
public:
    // The model comes in by reference but is held in a QPointer, which turns null when the model
    // is destroyed. Test it before use.
    EmailTemplatePreviewSheet(EmailTemplateEditorModel& model, QWidget* parent);
    enum class Shown { loading, html, text, empty };
    Shown shown() const { return shown_; }
    ui::HTMLPreviewView* htmlView() const { return html_; }
    QLabel* textLabel() const { return text_; }
    QAbstractButton* closeButton() const { return close_; }
    QStringList visibleTexts() const;

private:
    void refresh();
    QPointer<EmailTemplateEditorModel> model_;
    QVBoxLayout* content_ = nullptr;
    // Starts empty while shown_ starts at loading, so comparing the two finds a difference until
    // something has been built.
    std::optional<Shown> built_;
    Shown shown_ = Shown::loading;
    // Null at the start, as is the text label, so htmlView() and textLabel() can return null.
    ui::HTMLPreviewView* html_ = nullptr;
    QLabel* text_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

class EmailTemplateEditorSheet final : public QDialog {
    Q_OBJECT
public:
    // The editor offers its layout choices from the environment's live layout templates.
    EmailTemplateEditorSheet(SettingsEnvironment& environment, std::optional<EmailTemplateRecord> existing,
                             std::function<void()> onSaved, QWidget* parent = nullptr);

    EmailTemplateEditorModel& model() { return *model_; }
    ui::SettingsFieldRow* nameField() const { return name_; }
    ui::SettingsSelectRow* typePicker() const { return type_; }
    ui::SettingsSelectRow* languagePicker() const { return language_; }
    ui::SettingsSelectRow* linkedPicker() const { return linked_; }
    ui::SettingsSelectRow* stylePicker() const { return style_; }
    ui::VariableTextEditor* subjectEditor() const { return subject_; }
    ui::VariableTextEditor* bodyEditor() const { return body_; }
    ui::BrevantoButton* saveButton() const { return save_; }
    ui::BrevantoButton* cancelButton() const { return cancel_; }
    QAbstractButton* previewButton() const { return preview_; }
    EmailTemplatePreviewSheet* previewSheet() const { return previewSheet_; }
    std::optional<QString> shownError() const;

    // Escape and the window's close button both reach QDialog::reject(), so this override covers
    // them along with any direct call.
    void reject() override;

private:
    void refresh();
    void openPreview();

    // Has no default value, unlike the pointers below: the constructor must set it before model()
    // can be dereferenced.
    EmailTemplateEditorModel* model_;
    QWidget* column_ = nullptr;
    ErrorAlertSlot* error_ = nullptr;
    ui::SettingsFieldRow* name_ = nullptr;
    ui::SettingsSelectRow* type_ = nullptr;
    ui::SettingsSelectRow* language_ = nullptr;
    ui::SettingsSelectRow* linked_ = nullptr;
    ui::SettingsSelectRow* style_ = nullptr;
    ui::VariableTextEditor* subject_ = nullptr;
    ui::VariableTextEditor* body_ = nullptr;
    QAbstractButton* preview_ = nullptr;
    ui::BrevantoButton* cancel_ = nullptr;
    ui::BrevantoButton* save_ = nullptr;
    ui::ActivitySpinner* saving_ = nullptr;
    // The pointer clears itself when the preview sheet is destroyed, so previewSheet() returns
    // null before the first preview and after deletion.
    QPointer<EmailTemplatePreviewSheet> previewSheet_;
    // The initial empty string equals none of the type values listed in EmailTemplateTypes.
    std::string variablesType_;
};

}  // namespace brevanto
