/*
 * Keeps the state of the quote list: the live records, the chosen segment, the templates and the
 * progress of one action at a time. Records flow from the live query through deliver into
 * allRecords_, and filteredRecords derives the visible rows from them on request. Creating,
 * duplicating, archiving and deleting all go through runAction, which refuses a second action
 * while busy and ends in finishAction. The set recentlyDeletedIds_ ties deletion to the list:
 * confirmDelete hides a row at once, a failure brings it back, and deliver forgets the id when the
 * record is gone.
 */
#include "Screens/Quotes/ProposalListModel.hpp"

#include <algorithm>

#include "APIClient/QuoteAPI.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Quotes/ProposalTexts.hpp"

namespace brevanto {

namespace {

// A conflict has its own message; all other errors share the general text.
QString actionFailureText(const std::exception_ptr& error) {
    return conflictMessage(error).value_or(ProposalListModel::genericFailure);
}

}  // namespace

ProposalListModel::ProposalListModel(QuotesEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

// Ends the live query while the members its callback writes to still exist.
ProposalListModel::~ProposalListModel() {
    stop();
}

// Does nothing while the live query exists, so repeated calls do not stack up queries or template
// fetches.
void ProposalListModel::start() {
    if (live_) return;
    live_ = startLiveQuery<std::vector<ProposalRecord>>(
        this, environment_.proposals ? environment_.proposals() : std::nullopt,
        [](const ProposalRepository& r) { return r.observeProposals(); },
        [this](std::vector<ProposalRecord> records) { deliver(std::move(records)); });
    // Numbers this fetch, so its result can be recognised as outdated after a stop or a newer
    // start.
    const std::uint64_t generation = templatesGeneration_.next();
    runApiCall(
        work_, this, clientFrom(environment_.client),
        [](const SyncAPIClient& client, std::stop_token stop) { return client.quotes().fetchProposalTemplates(stop); },
        [this, generation](std::optional<std::vector<ProposalTemplateSummary>> result, std::exception_ptr) {
            if (!templatesGeneration_.isNewest(generation)) return;
            // A failed fetch leaves an empty list and shows no error; templates from an earlier
            // visit are not kept.
            templates_ = result ? std::move(*result) : std::vector<ProposalTemplateSummary>{};
            emit changed();
        });
}

// Outstanding template results are made stale first, then the query goes. A running action is left
// alone.
void ProposalListModel::stop() {
    templatesGeneration_.dropAll();
    delete live_.data();
}

// Replaces the whole list. An id stays hidden until a delivery lacks it: with a and b hidden and b
// and c delivered, a is forgotten and b remains hidden. Dropping ids sooner would let a deleted
// row flash back before the local database has caught up.
void ProposalListModel::deliver(std::vector<ProposalRecord> records) {
    allRecords_ = std::move(records);
    std::set<std::string> present;
    for (const auto& record : allRecords_) present.insert(record.id);
    std::erase_if(recentlyDeletedIds_, [&](const std::string& id) { return present.count(id) == 0; });
    emit changed();
}

void ProposalListModel::setSegment(ProposalSegment segment) {
    if (segment_ == segment) return;
    segment_ = segment;
    emit changed();
}

// Leaves out templates, statuses outside the segment and rows hidden by a delete, and keeps the
// delivered order. A record that does not say whether it is a template counts as a quote.
std::vector<ProposalRecord> ProposalListModel::filteredRecords() const {
    std::vector<ProposalRecord> shown;
    for (const auto& record : allRecords_) {
        if (record.isTemplate.value_or(false)) continue;
        if (!ProposalSegments::includes(segment_, record.status)) continue;
        if (recentlyDeletedIds_.count(record.id) > 0) continue;
        shown.push_back(record);
    }
    return shown;
}

// Clears the message without touching busy_, so dismissing the bar during an action neither
// cancels it nor admits a second one.
void ProposalListModel::dismissStatusBar() {
    statusBar_ = StatusBar::idle();
    emit changed();
}

// Returns false, without calling onFailure, when another action is running; true means the request
// was started, not that it succeeded.
bool ProposalListModel::runAction(const QString& busyText, Operation operation, std::function<void()> onFailure) {
    if (busy_) return false;
    busy_ = true;
    statusBar_ = StatusBar::loading(busyText);
    emit changed();
    // The request belongs to the session, not to the screen: it runs to its
    // end, and its sync is asked for, even when the list has gone.
    // Once the list has gone, what became of the action lands with the session.
    std::function<void()> syncNow = [sync = environment_.syncNow] {
        if (sync) sync({});
    };
    runSessionApiCall(
        environment_.work, work_, this, clientFrom(environment_.client), std::move(operation),
        [this, syncNow, onFailure = std::move(onFailure)](std::optional<Outcome> outcome, std::exception_ptr error) {
            if (outcome) syncNow();
            // Runs before finishAction, so that the changed signal sent there already shows what
            // onFailure restored, such as the row of a failed delete.
            if (!outcome && onFailure) onFailure();
            finishAction(outcome, error);
        },
        landWithoutScreen(syncNow, environment_.reportNotice,
                          [](const std::exception_ptr& error) { return actionFailureText(error); }));
    return true;
}

// The text of an outcome has two uses: with open set it is the id of the quote to show, otherwise
// the message for the status bar. In both cases busy_ is cleared before the signals, so a handler
// can start the next action right away.
void ProposalListModel::finishAction(const std::optional<Outcome>& outcome, const std::exception_ptr& error) {
    if (outcome && outcome->open) {
        statusBar_ = StatusBar::idle();
        busy_ = false;
        emit changed();
        emit openProposal(outcome->text);
        return;
    }
    statusBar_ = outcome ? StatusBar::success(outcome->text) : StatusBar::failure(actionFailureText(error));
    busy_ = false;
    emit changed();
}

void ProposalListModel::createBlank() {
    runAction(QStringLiteral("Offerte aanmaken…"), [](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
        const std::string id = client.quotes().createProposal(session, std::nullopt, std::nullopt, std::nullopt, stop);
        return Outcome{QString::fromStdString(id), true};
    });
}

void ProposalListModel::createFromTemplate(const std::string& templateId) {
    runAction(QStringLiteral("Offerte aanmaken…"), [templateId](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
        // The template id is captured by value because the request may run after the caller's
        // string is gone.
        const std::string id = client.quotes().createProposal(session, std::nullopt, std::nullopt, templateId, stop);
        return Outcome{QString::fromStdString(id), true};
    });
}

void ProposalListModel::duplicate(const ProposalRecord& record) {
    runAction(QStringLiteral("Offerte dupliceren…"), [id = record.id](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
        // The id returned by the server belongs to the copy, so the copy is opened and not the
        // original.
        return Outcome{QString::fromStdString(client.quotes().duplicateProposal(session, id, stop)), true};
    });
}

void ProposalListModel::archive(const ProposalRecord& record) {
    // Id and title are copied out of the record, which may be replaced by a delivery before the
    // request ends.
    runAction(QStringLiteral("Archiveren…"),
              [id = record.id, title = record.title](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                  client.quotes().archiveProposal(session, id, stop);
                  return Outcome{ProposalTexts::quotedTitle(title, QStringLiteral("is gearchiveerd.")), false};
              });
}

void ProposalListModel::unarchive(const ProposalRecord& record) {
    runAction(QStringLiteral("Terughalen…"),
              [id = record.id, title = record.title](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                  client.quotes().unarchiveProposal(session, id, stop);
                  return Outcome{ProposalTexts::quotedTitle(title, QStringLiteral("staat weer bij je concepten.")),
                                 false};
              });
}

// Keeps a copy of the record, so the question stays about the same quote if the list changes
// meanwhile. A second request replaces the first.
void ProposalListModel::requestDelete(const ProposalRecord& record) {
    pendingDelete_ = record;
    emit deleteConfirmationRequested();
}

void ProposalListModel::cancelDelete() { pendingDelete_.reset(); }

void ProposalListModel::confirmDelete() {
    if (!pendingDelete_) return;
    // Taken out and cleared before anything else, so confirming twice deletes once.
    const ProposalRecord record = std::move(*pendingDelete_);
    pendingDelete_.reset();
    // A delete confirmed while another action runs is dropped like any other
    // request, so the row must stay: hide it only when the delete starts.
    if (busy_) return;
    // Comes before runAction, whose first changed signal then already shows the list without this
    // row.
    recentlyDeletedIds_.insert(record.id);
    QPointer<ProposalListModel> self(this);
    runAction(
        QStringLiteral("Verwijderen…"),
        [id = record.id, title = record.title](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.quotes().deleteProposal(session, id, stop);
            return Outcome{ProposalTexts::quotedTitle(title, QStringLiteral("staat in de prullenbak.")), false};
        },
        [self, id = record.id] {
            // The request can outlast the model, hence the guarded pointer.
            if (self) self->recentlyDeletedIds_.erase(id);
        });
}

// Asks for a sync unless one requested here is still running or syncing is not possible now; in
// those cases it returns silently.
void ProposalListModel::refresh() {
    if (refreshing_) return;
    if (!environment_.canSync || !environment_.canSync() || !environment_.syncNow) return;
    // Set before the call, so a completion that arrives immediately is not overwritten afterwards.
    refreshing_ = true;
    emit changed();
    environment_.syncNow([model = QPointer<ProposalListModel>(this)] {
        if (!model) return;
        model->refreshing_ = false;
        emit model->changed();
    });
}

}  // namespace brevanto
