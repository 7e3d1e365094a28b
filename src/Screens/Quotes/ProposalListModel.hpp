#pragma once
// The state of the quote list: the live rows of the local database, the
// server's quote templates, the chosen segment, and the online actions
// (create, duplicate, archive, restore, delete), one at a time. An action
// runs on the session's workers, so once started it finishes after the
// screen has gone; its success asks for a sync, and the list changes when the
// sync brings the server's change in. A quote being deleted is hidden at once.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "APIClient/SessionWork.hpp"
#include "APIClient/QuoteModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundWork.hpp"
#include "Persistence/ProposalRecords.hpp"
#include "Screens/Quotes/ProposalStatus.hpp"
#include "Screens/Quotes/QuotesEnvironment.hpp"
#include "UI/InlineStatusBar.hpp"

namespace brevanto {

class ProposalListModel final : public QObject {
    Q_OBJECT
public:
    using StatusBar = ui::InlineStatusBar::State;

    static inline const QString genericFailure = QStringLiteral("Actie is niet gelukt. Controleer je verbinding.");

    explicit ProposalListModel(QuotesEnvironment environment, QObject* parent = nullptr);
    ~ProposalListModel() override;

    // The live list and one template fetch run while the screen is shown.
    void start();
    void stop();
    [[nodiscard]] bool isStarted() const { return live_ != nullptr; }

    [[nodiscard]] ProposalSegment segment() const { return segment_; }
    void setSegment(ProposalSegment segment);
    [[nodiscard]] const std::vector<ProposalRecord>& allRecords() const { return allRecords_; }
    // No templates, only the segment's statuses, nothing being deleted; in
    // the live query's order.
    [[nodiscard]] std::vector<ProposalRecord> filteredRecords() const;
    [[nodiscard]] const std::vector<ProposalTemplateSummary>& templates() const { return templates_; }
    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] const StatusBar& statusBar() const { return statusBar_; }
    void dismissStatusBar();
    [[nodiscard]] const std::set<std::string>& recentlyDeletedIds() const { return recentlyDeletedIds_; }

    void createBlank();
    void createFromTemplate(const std::string& templateId);
    void duplicate(const ProposalRecord& record);
    void archive(const ProposalRecord& record);
    void unarchive(const ProposalRecord& record);

    // "Verwijderen" asks first: the record waits for the confirmation.
    void requestDelete(const ProposalRecord& record);
    [[nodiscard]] const std::optional<ProposalRecord>& pendingDelete() const { return pendingDelete_; }
    void cancelDelete();
    // Hides the row and deletes it on the server; a failure brings the row
    // back. While another action runs nothing is hidden or sent.
    void confirmDelete();

    // One manual sync pass of the engine; the list follows its changes.
    void refresh();
    [[nodiscard]] bool isRefreshing() const { return refreshing_; }

signals:
    void changed();
    // A created or duplicated quote is to be opened.
    void openProposal(const QString& id);
    // The delete confirmation is to open for pendingDelete().
    void deleteConfirmationRequested();

private:
    struct Outcome {
        QString text;
        bool open = false;  // text is the id of a quote to open
    };
    using Operation = std::function<Outcome(const SyncAPIClient&, SessionWork, std::stop_token)>;
    // Drops the request while busy; returns whether it started.
    bool runAction(const QString& busyText, Operation operation,
                   std::function<void()> onFailure = {});
    void finishAction(const std::optional<Outcome>& outcome, const std::exception_ptr& error);
    void deliver(std::vector<ProposalRecord> records);

    QuotesEnvironment environment_;
    ProposalSegment segment_ = ProposalSegment::alle;
    std::vector<ProposalRecord> allRecords_;
    std::vector<ProposalTemplateSummary> templates_;
    bool busy_ = false;
    StatusBar statusBar_;
    std::optional<ProposalRecord> pendingDelete_;
    std::set<std::string> recentlyDeletedIds_;
    bool refreshing_ = false;
    QPointer<QObject> live_;
    LatestOnly templatesGeneration_;
    BackgroundWork work_;  // the template fetch, cancelled when this goes
};

}  // namespace brevanto
