#pragma once
// What lies behind the editor's canvas: the template an invoice is drawn
// with (its configuration decoded once per text), the layout input built from
// the loaded invoice, and its layout on a worker after a short debounce. Every
// schedule carries a sequence number: a result older than the last schedule
// is dropped, and every accepted layout raises the generation the canvas
// redraws on. Blocks are editable only on drafts.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Layout/InvoiceDocument.hpp"
#include "Layout/InvoiceLayoutConfig.hpp"
#include "Layout/LaidOutDocument.hpp"
#include "Layout/LayoutImage.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"

namespace brevanto {

class InvoiceCanvasPipeline : public QObject {
    Q_OBJECT
public:
    using Layout = std::function<LaidOutDocument(const InvoiceDocument&)>;
    static inline const QString noMatchingTemplateText =
        QStringLiteral("Geen passende template (type/taal) voor deze factuur gevonden.");
    static inline const QString noTemplatesText = QStringLiteral(
        "Deze organisatie heeft nog geen factuurtemplates. Templates worden vanaf het web gesynct \u2014 maak/seed "
        "een standaardtemplate.");
    static inline const QString unreadableConfigText = QStringLiteral("De template-config kon niet gelezen worden.");

    // `layout` runs on a worker (layoutDocument unless given).
    InvoiceCanvasPipeline(const InvoiceEditorModel& model, InvoiceEditorTimings timings = {},
                          TimerFactory timers = qtTimerFactory(), Layout layout = {}, QObject* parent = nullptr);
    ~InvoiceCanvasPipeline() override;

    const std::optional<LaidOutDocument>& laidOut() const { return laidOut_; }
    std::int64_t layoutGeneration() const { return generation_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    const std::optional<InvoiceLayoutConfig>& activeConfig() const { return activeConfig_; }
    const std::set<std::string>& editableBlockIds() const { return editable_; }
    bool isBlockEditable(const LaidOutBlock& block) const { return editable_.count(block.id) > 0; }
    int configDecodes() const { return configDecodes_; }
    const DocumentImageMap& images() const { return images_; }
    // The organisation settings as last delivered.
    const std::optional<OrgSettingsRecord>& org() const { return org_; }
    void setImages(DocumentImageMap images);
    // The sorted image addresses of the layout joined with "|"; "" without one.
    std::string imagesKey() const;

    void setOrg(std::optional<OrgSettingsRecord> org);
    void setTemplates(std::vector<InvoiceTemplateRecord> templates);
    // An open edit overlay keeps the pages it was opened on.
    void setEditingBlockId(std::optional<std::string> id);
    void rebuildLayout();

    // The field a text block stands for: "projectDescription" ({{onderwerp}})
    // or "freeText" ({{vrije_tekst}}), by the first line that is only that key.
    static std::optional<std::string> boundField(const std::optional<std::string>& content);
    static std::string configKey(const InvoiceTemplateRecord& record);

signals:
    void changed();

private:
    void scheduleLayout(InvoiceDocument document);
    void startLayout();
    void computeEditableBlockIds();

    const InvoiceEditorModel& model_;
    InvoiceEditorTimings timings_;
    Layout layout_;
    std::unique_ptr<SingleShotTimer> debounce_;
    std::optional<InvoiceDocument> pending_;
    LatestOnly scheduleSequence_;
    std::optional<OrgSettingsRecord> org_;
    std::vector<InvoiceTemplateRecord> templates_;
    bool templatesLoaded_ = false;
    std::optional<std::string> editingBlockId_;
    std::optional<LaidOutDocument> laidOut_;
    std::int64_t generation_ = 0;
    std::optional<QString> loadError_;
    std::optional<std::string> cachedConfigKey_;
    std::optional<InvoiceLayoutConfig> cachedConfig_;
    std::optional<InvoiceLayoutConfig> activeConfig_;
    std::set<std::string> editable_;
    DocumentImageMap images_;
    int configDecodes_ = 0;
    BackgroundWork work_;  // last
};

}  // namespace brevanto
