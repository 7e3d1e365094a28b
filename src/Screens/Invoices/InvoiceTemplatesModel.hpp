#pragma once
// The organisation's invoice layout templates: the live list in sections by
// the document kind each is the default for, the organisation's default
// language, and the five online-only actions (rename, default for a kind,
// default for new templates, duplicate, delete). The screen writes nothing
// locally: after a call succeeds a sync pass brings the change.
//
// TemplatePreviewModel is the inline preview of one template: its sample
// invoice laid out on a worker (after the organisation's fonts are on the
// device), the page images, and the default-for-new toggle. Every layout run
// carries a sequence number: only the latest run's result is kept, and each
// kept layout has a new generation, so the canvas redraws it.
#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/InvoiceDocument.hpp"
#include "Layout/LaidOutDocument.hpp"
#include "Layout/LayoutImage.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Persistence/OrgRepository.hpp"

namespace brevanto {

class SyncAPIClient;

struct TemplateSection {
    QString label;
    std::vector<InvoiceTemplateRecord> rows;
    bool operator==(const TemplateSection&) const = default;
};

// The outcome texts of the template actions.
struct TemplateActionTexts {
    static inline const QString alertTitle = QStringLiteral("Actie mislukt");
    static inline const QString alertFallback = QStringLiteral("De actie kon niet worden uitgevoerd.");
    static inline const QString renameFailed = QStringLiteral("Hernoemen is niet gelukt. Controleer je verbinding.");
    static inline const QString deleteFailed =
        QStringLiteral("Het sjabloon kon niet worden verwijderd. Controleer je verbinding.");
    static inline const QString defaultForFailed =
        QStringLiteral("Standaard voor instellen is niet gelukt. Controleer je verbinding.");
    static inline const QString defaultForNewFailed =
        QStringLiteral("Instellen als standaard is niet gelukt. Controleer je verbinding.");
    static inline const QString duplicateFailed = QStringLiteral("Dupliceren is niet gelukt. Controleer je verbinding.");
    static inline const QString previewDefaultFailed = QStringLiteral("Instellen als standaard is niet gelukt.");
    // The server's message of a conflict, else `fallback`.
    static QString failureText(const std::exception_ptr& error, const QString& fallback);
};

class InvoiceTemplatesModel : public QObject {
    Q_OBJECT
public:
    struct DefaultForOption {
        QString value;
        QString label;
    };
    static const std::vector<DefaultForOption>& defaultForOptions();
    static inline const std::string webDesignerPath = "/instellingen/ontwerp";

    explicit InvoiceTemplatesModel(InvoicesEnvironment environment, QObject* parent = nullptr);
    ~InvoiceTemplatesModel() override;

    const std::vector<InvoiceTemplateRecord>& templates() const { return templates_; }
    const QString& orgDefaultLanguage() const { return orgDefaultLanguage_; }
    std::vector<TemplateSection> sections() const { return sectionsOf(templates_); }
    const std::optional<InvoiceTemplateRecord>& pendingDelete() const { return pendingDelete_; }
    const std::optional<InvoiceTemplateRecord>& renamingTemplate() const { return renaming_; }
    const QString& renameText() const { return renameText_; }
    const std::optional<QString>& actionError() const { return actionError_; }
    bool showsActionError() const { return showActionError_; }
    QString actionErrorAlertText() const { return actionError_.value_or(TemplateActionTexts::alertFallback); }
    // Calls still running.
    int runningActions() const { return running_; }
    const InvoicesEnvironment& environment() const { return environment_; }

    void start();

    // Opens the rename prompt with the template's name.
    void startRename(const InvoiceTemplateRecord& record);
    void setRenameText(const QString& text) { renameText_ = text; }
    // "Opslaan": the template the prompt was opened for, captured when pressed.
    void commitRename(const InvoiceTemplateRecord& record, const QString& text);
    void cancelRename();
    void requestDelete(const InvoiceTemplateRecord& record);
    void cancelDelete();
    void deleteTemplate(const InvoiceTemplateRecord& record);
    void setDefaultFor(const InvoiceTemplateRecord& record, const QString& value);
    void toggleDefaultForNew(const InvoiceTemplateRecord& record);
    void duplicateTemplate(const InvoiceTemplateRecord& record);
    void openWebDesigner();
    void dismissActionError();

    // --- Rules, on values ---------------------------------------------------
    static std::vector<TemplateSection> sectionsOf(const std::vector<InvoiceTemplateRecord>& templates);
    // Stable: "nl", then "en", then the rest; by name within a rank.
    static void sortRows(std::vector<InvoiceTemplateRecord>& rows);
    // "1 sjabloon", "2 sjablonen"
    static QString countText(std::size_t count);
    static bool canSetDefaults(const InvoiceTemplateRecord& record);
    static bool isOrgDefault(const InvoiceTemplateRecord& record, const QString& orgDefaultLanguage);
    static bool isDefaultForNew(const InvoiceTemplateRecord& record) { return record.isDefaultForNew.value_or(false); }
    static QString defaultForNewLabel(const InvoiceTemplateRecord& record);
    static QString deleteMessage(const InvoiceTemplateRecord& record);

signals:
    void changed();
    // The failure alert is to open.
    void actionFailed();
    void renameRequested();
    void deleteRequested();

private:
    template <typename Call>
    void runAction(Call call, QString failureText);
    void fail(QString message);

    InvoicesEnvironment environment_;
    std::vector<InvoiceTemplateRecord> templates_;
    QString orgDefaultLanguage_ = QStringLiteral("nl");
    std::optional<InvoiceTemplateRecord> pendingDelete_;
    std::optional<InvoiceTemplateRecord> renaming_;
    QString renameText_;
    std::optional<QString> actionError_;
    bool showActionError_ = false;
    int running_ = 0;
    std::vector<QObject*> queries_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

class TemplatePreviewModel : public QObject {
    Q_OBJECT
public:
    TemplatePreviewModel(InvoiceTemplateRecord record, QString orgDefaultLanguage, InvoicesEnvironment environment,
                         QObject* parent = nullptr);
    ~TemplatePreviewModel() override;

    const InvoiceTemplateRecord& templateRecord() const { return template_; }
    const QString& orgDefaultLanguage() const { return orgDefaultLanguage_; }
    const std::optional<LaidOutDocument>& laidOut() const { return laidOut_; }
    // Rises with every layout that is kept.
    std::int64_t generation() const { return generation_; }
    const DocumentImageMap& images() const { return images_; }
    const std::optional<OrgSettingsRecord>& org() const { return org_; }
    bool isSaving() const { return saving_; }
    const std::optional<QString>& actionError() const { return actionError_; }
    bool showsActionError() const { return showActionError_; }
    QString actionErrorAlertText() const { return actionError_.value_or(TemplateActionTexts::alertFallback); }
    // Layout runs started so far.
    std::uint64_t layoutRuns() const { return runSequence_.newest(); }
    // The latest run has not delivered its layout yet.
    bool isLayingOut() const { return !runSequence_.isNewest(acceptedRun_); }

    bool canBeDefaultForNew() const;
    // No logo of its own: the warning above the pages.
    bool showsLogoWarning() const;
    QString defaultForNewAccessibleName() const;

    // Watches the organisation's settings and lays out (again on each change).
    void start();
    // A new organisation settings value (from the live query).
    void setOrg(std::optional<OrgSettingsRecord> org);
    void renderPreview();
    void toggleDefaultForNew();
    void dismissActionError();

    static SampleOrgSettings sampleSettings(const OrgSettingsRecord& org);

signals:
    void changed();
    void actionFailed();

private:
    void layOut(std::uint64_t run, InvoiceDocument document);

    InvoiceTemplateRecord template_;
    QString orgDefaultLanguage_;
    InvoicesEnvironment environment_;
    std::optional<LaidOutDocument> laidOut_;
    std::int64_t generation_ = 0;
    DocumentImageMap images_;
    std::optional<OrgSettingsRecord> org_;
    bool orgDelivered_ = false;
    bool saving_ = false;
    std::optional<QString> actionError_;
    bool showActionError_ = false;
    LatestOnly runSequence_;
    std::uint64_t acceptedRun_ = 0;
    QObject* query_ = nullptr;
    BackgroundWork work_;  // last
};

}  // namespace brevanto
