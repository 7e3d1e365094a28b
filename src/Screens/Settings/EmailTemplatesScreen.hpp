#pragma once
// The e-mail templates pane ("E-mailsjablonen"): the organisation's templates
// from the local database, grouped by the kind of message in a fixed order
// with "Overige" last; each row with its language and default badges and the
// invoice layout template that goes with it. A row opens the template; its
// context menu edits it, makes it the default or deletes it after a
// confirmation. Those two calls go to the server, followed by a sync; the list
// follows when the sync has pulled the change.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/OrgRecords.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "UI/SemanticTone.hpp"

class QMenu;
class QMessageBox;
class QVBoxLayout;

namespace brevanto {

class EmailTemplateRowView;

namespace ui {
class SettingsDetailScaffold;
}

// The kinds of message a template serves, in the order of the groups.
struct EmailTemplateTypes {
    struct Type {
        std::string value;
        QString label;
    };
    static const std::vector<Type>& all();
    static inline const QString otherLabel = QStringLiteral("Overige");
};

class EmailTemplatesScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    // What the editor sheet is opened for: an existing template, or a new one (none).
    using OpenEditor = std::function<void(QWidget* from, const std::optional<EmailTemplateRecord>& existing)>;

    struct Group {
        QString label;
        std::vector<EmailTemplateRecord> rows;
    };
    struct Badge {
        QString label;
        ui::SemanticTone tone;
        bool operator==(const Badge&) const = default;
    };

    static inline const QString kActionFailedTitle = QStringLiteral("Actie mislukt");
    static inline const QString kActionFallback = QStringLiteral("De actie kon niet worden uitgevoerd.");
    static inline const QString kDeleteFailed =
        QStringLiteral("De template kon niet worden verwijderd. Controleer je verbinding.");
    static inline const QString kSetDefaultFailed =
        QStringLiteral("Instellen als standaard is niet gelukt. Controleer je verbinding.");

    static std::vector<Group> groupedTemplates(const std::vector<EmailTemplateRecord>& templates);
    // "EN" (ok) for exactly "en"; "NL" (info) for anything else, none included.
    static Badge languageBadge(const std::optional<std::string>& language);
    static std::vector<Badge> templateBadges(const EmailTemplateRecord& emailTemplate,
                                             const std::string& orgDefaultLanguage);
    // "PDF sjabloon: Klassiek (NL)", with " · automatisch" unless a layout template is linked.
    static std::optional<QString> linkedTemplateLine(const EmailTemplateRecord& emailTemplate,
                                                     const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                                     const std::string& orgDefaultLanguage);
    static QString deleteMessage(const EmailTemplateRecord& emailTemplate);

    // Opens the editor sheet over the pane's window (window-modal, deleted when closed);
    // a successful save asks for a sync.
    static OpenEditor editorOpener(SettingsEnvironment& environment);

    // Shows the environment's live e-mail and layout templates.
    EmailTemplatesScreen(SettingsEnvironment& environment, OpenEditor openEditor, QWidget* parent = nullptr);

    const std::vector<EmailTemplateRecord>& templates() const { return templates_; }
    const std::string& orgDefaultLanguage() const { return orgDefaultLanguage_; }
    // The row's context menu, built afresh.
    QMenu* rowMenu(const EmailTemplateRecord& emailTemplate, QWidget* parent);
    // The row widgets, top to bottom.
    QList<QWidget*> rows() const;
    QMessageBox* deleteConfirmation() const { return confirm_; }
    QMessageBox* failureAlert() const { return failure_; }
    const std::optional<QString>& actionError() const { return actionError_; }

    void editTemplate(const std::optional<EmailTemplateRecord>& emailTemplate);
    void requestDelete(const EmailTemplateRecord& emailTemplate);
    void setDefaultTemplate(const EmailTemplateRecord& emailTemplate);
    void deleteTemplate(const EmailTemplateRecord& emailTemplate);

    QList<QWidget*> makeToolbarItems(QWidget* parent) override;

private:
    // Gives the rows the current values; lays the list out anew only when
    // templates come, go or change group.
    void refresh();
    QWidget* makeRow(const std::string& id);
    void showFailure(const std::exception_ptr& error, const QString& fallback);

    SettingsEnvironment& environment_;
    OpenEditor openEditor_;
    std::vector<EmailTemplateRecord> templates_;
    std::vector<InvoiceTemplateRecord> invoiceTemplates_;
    std::string orgDefaultLanguage_ = "nl";
    std::optional<QString> actionError_;
    QVBoxLayout* column_ = nullptr;
    std::optional<std::vector<std::pair<QString, std::vector<std::string>>>> shape_;
    std::map<std::string, EmailTemplateRecord> records_;
    std::map<std::string, QPointer<EmailTemplateRowView>> rowViews_;
    QPointer<QMessageBox> confirm_;
    QPointer<QMessageBox> failure_;
};

}  // namespace brevanto
