/*
 * Holds the state of one transaction's detail: its record, the label of what it is linked to, a
 * suggested match, a search for something to link, and the changes a user can make. Starting opens
 * a live query on the record and reads the label, then asks the server for a suggestion if the
 * transaction is unlinked. A change marks the model as busy, runs as session work and on success
 * requests a sync; the changed record comes back through the live query. Labels and searches are
 * numbered, so that a late answer cannot replace a newer one.
 */
#include "Screens/Bank/BankTransactionDetailModel.hpp"

#include <QMetaObject>
#include <QPointer>
#include <utility>

#include "APIClient/BankAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/LiveQuery.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "Support/Graphemes.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/QtText.hpp"

namespace brevanto {

namespace {

const QString kDash = QStringLiteral(" — ");
const QString kEllipsis = QStringLiteral("…");


// The first `count` characters as a reader sees them, never half of one.
QString firstCharacters(const std::string& text, std::size_t count) {
    return QString::fromUtf8(graphemePrefix(text, count));
}

// Only an absent number moves on to the next choice; the word "concept" is left for an invoice
// that has neither.
std::string invoiceNumberOf(const DraftInvoiceRecord& invoice) {
    if (invoice.invoiceNumber) return *invoice.invoiceNumber;
    if (invoice.localDraftNumber) return *invoice.localDraftNumber;
    return "concept";
}

// Prefers the company read from the document, then the sender's name, then the e-mail address.
// That last one can be absent too, so callers must handle none.
std::optional<std::string> senderOf(const IncomingInvoiceRecord& document) {
    if (document.extractedSenderCompany) return document.extractedSenderCompany;
    if (document.senderName) return document.senderName;
    return document.senderEmail;
}

}  // namespace

// The local reads of labels and descriptions, on a worker.
struct BankTransactionDetailModel::Reader {
    // The reader is copied into the worker's job, so the lookups use no member of the model. A
    // repository that is absent, a read that throws and a record that is not found all come out as
    // none, which leaves callers one case to handle.
    std::optional<InvoiceRepository> invoices;
    std::optional<CustomerRepository> customers;
    std::optional<MiraboRepository> mirabo;

    std::optional<DraftInvoiceRecord> invoice(const std::string& id) const {
        try {
            return invoices ? invoices->fetchInvoice(id) : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }
    // Takes an optional id, so an invoice without a customer needs no check at the call; the text
    // then leaves the company out.
    std::optional<CustomerRecord> customer(const std::optional<std::string>& id) const {
        if (!id) return std::nullopt;
        try {
            return customers ? customers->fetchCustomer(*id) : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }
    std::optional<IncomingInvoiceRecord> incoming(const std::string& id) const {
        try {
            return mirabo ? mirabo->fetchIncomingInvoice(id) : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }

    // An invoice link goes before a link to an incoming document. When the linked record cannot be
    // read, the start of its id takes its place: "abcdefgh-123" becomes "abcdefgh…", with "Bon "
    // in front for an incoming document. None means that the row has no link.
    std::optional<QString> label(const BankTransactionRecord& row) const {
        if (row.matchedInvoiceId) {
            const auto found = invoice(*row.matchedInvoiceId);
            if (!found) return firstCharacters(*row.matchedInvoiceId, 8) + kEllipsis;
            QString text = QStringLiteral("Factuur ") + q(invoiceNumberOf(*found));
            if (const auto company = customer(found->customerId)) text += kDash + q(company->companyName);
            return text;
        }
        if (row.matchedIncomingInvoiceId) {
            const auto found = incoming(*row.matchedIncomingInvoiceId);
            if (!found) return QStringLiteral("Bon ") + firstCharacters(*row.matchedIncomingInvoiceId, 8) + kEllipsis;
            const auto name = senderOf(*found);
            return name ? QStringLiteral("Bon") + kDash + q(*name) : QStringLiteral("Bon");
        }
        return std::nullopt;
    }

    // None: leave the description as it is.
    std::optional<QString> describe(const BankMatchSuggestion& suggestion) const {
        if (suggestion.invoiceId) {
            const auto found = invoice(*suggestion.invoiceId);
            if (!found) return std::nullopt;
            const QString amount = ui::BrevantoFormat::euro(found->totalCents);
            QString text = QStringLiteral("Factuur ") + q(invoiceNumberOf(*found));
            if (const auto company = customer(found->customerId)) text += kDash + q(company->companyName);
            return text + QStringLiteral(" (") + amount + QStringLiteral(")");
        }
        if (suggestion.incomingInvoiceId) {
            const auto found = incoming(*suggestion.incomingInvoiceId);
            if (!found) return std::nullopt;
            const auto name = senderOf(*found);
            // A receipt without any known sender gets no description, since "Bon" alone would not
            // tell the user what is being linked. The button titles then use the match reason.
            if (!name) return std::nullopt;
            QString text = QStringLiteral("Bon") + kDash + q(*name);
            if (found->extractedAmount)
                text += QStringLiteral(" (") + ui::BrevantoFormat::euro(*found->extractedAmount) + QStringLiteral(")");
            return text;
        }
        return std::nullopt;
    }
};

BankTransactionDetailModel::BankTransactionDetailModel(const BankEnvironment& environment,
                                                       BankTransactionRecord transaction, TimerFactory timers,
                                                       QObject* parent)
    : QObject(parent),
      environment_(environment),
      transaction_(std::move(transaction)),
      searchTimer_((timers ? timers : qtTimerFactory())(this)) {
    // The timer only sets the moment; runSearch takes its text from pendingQuery_ when it fires.
    searchTimer_->onTimeout = [this] { runSearch(); };
}

BankTransactionDetailModel::~BankTransactionDetailModel() {
    // Deletes the live query while the members that its callback uses still exist.
    stop();
}

// Runs `work()` on a worker and `then(result)` on the main thread while this
// model lives.
template <typename Work, typename Then>
void BankTransactionDetailModel::run(Work work, Then then) {
    // When `work` throws there is no result and `then` is not called. Work that has to end a busy
    // state must therefore catch its own exceptions and return them, as fetchSuggestion does.
    runInBackground(work_, this, [work = std::move(work)](std::stop_token) mutable { return work(); },
                    [then = std::move(then)](auto result, std::exception_ptr) mutable {
                        if (result) then(std::move(*result));
                    });
}

bool BankTransactionDetailModel::isMatched() const {
    return shownRecord().matchedInvoiceId.has_value() || shownRecord().matchedIncomingInvoiceId.has_value();
}

bool BankTransactionDetailModel::isIncoming() const {
    // A missing direction counts as outgoing, so a search for such a transaction is sent with
    // "out".
    return shownRecord().direction && *shownRecord().direction == "in";
}

bool BankTransactionDetailModel::isOffline() const { return environment_.isOffline(); }

QString BankTransactionDetailModel::title() const {
    return shownRecord().counterpartyName ? q(*shownRecord().counterpartyName) : QStringLiteral("Transactie");
}

QString BankTransactionDetailModel::confidenceLabel(const std::string& stored) {
    if (stored == "certain") return QStringLiteral("Zeker");
    if (stored == "high") return QStringLiteral("Hoog");
    if (stored == "medium") return QStringLiteral("Middel");
    if (stored == "low") return QStringLiteral("Laag");
    if (stored == "manual") return QStringLiteral("Handmatig");
    // A value outside the known ones is shown as stored.
    return q(stored);
}

// The uncut form of linkButtonTitle, with the same order of choice: the description, then a match
// reason that is not empty, then a fixed text.
QString BankTransactionDetailModel::linkButtonFullTitle() const {
    if (suggestionDescription_) return QStringLiteral("Koppel aan ") + *suggestionDescription_;
    if (suggestion_ && !suggestion_->matchReason.empty()) return QStringLiteral("Koppel aan ") + q(suggestion_->matchReason);
    return QStringLiteral("Koppel aan gevonden match");
}

QString BankTransactionDetailModel::ignoreButtonFullTitle(const QString& counterparty) {
    return QStringLiteral("Altijd negeren voor ") + counterparty;
}

QString BankTransactionDetailModel::ignoreButtonTitle(const QString& counterparty) {
    const std::string text = counterparty.toStdString();
    // The length is counted in characters as a reader sees them: a name of 30 stays whole, one of
    // 31 shows its first 30 and an ellipsis.
    if (graphemeCount(text) <= 30) return ignoreButtonFullTitle(counterparty);
    return ignoreButtonFullTitle(firstCharacters(text, 30) + kEllipsis);
}

QString BankTransactionDetailModel::linkButtonTitle() const {
    QString base;
    if (suggestionDescription_) {
        base = *suggestionDescription_;
    } else if (suggestion_ && !suggestion_->matchReason.empty()) {
        base = q(suggestion_->matchReason);
    } else {
        return QStringLiteral("Koppel aan gevonden match");
    }
    const std::string text = base.toStdString();
    // Only the part after "Koppel aan " is measured and cut, so the whole title can be longer than
    // 30 characters.
    if (graphemeCount(text) > 30) base = firstCharacters(text, 30) + kEllipsis;
    return QStringLiteral("Koppel aan ") + base;
}

std::optional<QString> BankTransactionDetailModel::matchConfirmationMessage() const {
    if (suggestionDescription_) return suggestionDescription_;
    if (suggestion_) return q(suggestion_->matchReason);
    return std::nullopt;
}

std::optional<QString> BankTransactionDetailModel::ignoreCounterparty() const {
    const auto& name = shownRecord().counterpartyName;
    if (!name || name->empty()) return std::nullopt;
    return q(*name);
}

QString BankTransactionDetailModel::ignoreConfirmationTitle() const {
    const auto& name = shownRecord().counterpartyName;
    return name ? QStringLiteral("Altijd negeren voor ") + q(*name) + QStringLiteral("?")
                : QStringLiteral("Altijd negeren?");
}

// Calling this again keeps the running query and only reads the label, and if need be the
// suggestion, once more.
void BankTransactionDetailModel::start() {
    if (!observation_) {
        const std::string id = transaction_.id;
        observation_ = startLiveQuery<std::optional<BankTransactionRecord>>(
            this, environment_.bank(), [id](const BankRepository& bank) { return bank.observeTransaction(id); },
            [this](std::optional<BankTransactionRecord> row) {
                // An empty row, as when the transaction is no longer in the database, is skipped,
                // so the last known record stays on screen.
                if (row) receiveRow(std::move(*row));
            });
    }
    // The suggestion waits until the label read has landed. The live query may have delivered a
    // newer row by then, and isMatched judges that one, which can spare a request to the server.
    refreshMatchedLabel(shownRecord(), [this] {
        if (!isMatched()) fetchSuggestion();
    });
}

void BankTransactionDetailModel::stop() {
    // Deleting a null pointer does nothing, so this may be called twice, and the destructor may
    // follow an earlier call. Clearing the pointer lets start open a new query.
    delete observation_;
    observation_ = nullptr;
}

void BankTransactionDetailModel::receiveRow(BankTransactionRecord row) {
    // A copy, because the next line replaces the record that the comparison needs.
    const BankTransactionRecord previous = shownRecord();
    current_ = std::move(row);
    // Reading a label takes a worker job, so it is done only when the link itself changed. A new
    // category, for instance, only emits changed().
    if (current_->matchedInvoiceId != previous.matchedInvoiceId ||
        current_->matchedIncomingInvoiceId != previous.matchedIncomingInvoiceId)
        refreshMatchedLabel(*current_);
    emit changed();
}

void BankTransactionDetailModel::refreshMatchedLabel(const BankTransactionRecord& row, std::function<void()> then) {
    const std::uint64_t sequence = labelSequence_.next();
    Reader reader{environment_.invoices(), environment_.customers(), environment_.mirabo()};
    run([reader, row] { return reader.label(row); },
        [this, sequence, then = std::move(then)](std::optional<QString> label) {
            // The newest label asked for wins.
            if (labelSequence_.isNewest(sequence)) {
                matchedLabel_ = std::move(label);
                emit changed();
            }
            // Called even when a newer label has overtaken this one, so that start still gets to
            // its suggestion.
            if (then) then();
        });
}

void BankTransactionDetailModel::fetchSuggestion(std::function<void()> then) {
    isLoadingSuggestion_ = true;
    suggestionError_.reset();
    emit changed();
    struct Outcome {
        std::optional<BankMatchSuggestion> suggestion;
        std::optional<QString> description;
        std::exception_ptr error;
    };
    auto client = environment_.client();
    Reader reader{environment_.invoices(), environment_.customers(), environment_.mirabo()};
    const std::string id = transaction_.id;
    run(
        [client, reader, id] {
            Outcome outcome;
            try {
                if (!client) throw SyncAPIClient::APIError::unauthorized();
                outcome.suggestion = client->bank().fetchBankMatchSuggestion(id);
                // When the record is not found locally the suggestion stays usable and only lacks
                // its text. A description does not throw for a failed lookup, as the reader turns
                // that into none.
                outcome.description = reader.describe(*outcome.suggestion);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        },
        [this, then = std::move(then)](Outcome outcome) {
            if (outcome.suggestion) {
                suggestion_ = std::move(outcome.suggestion);
                if (outcome.description) suggestionDescription_ = std::move(outcome.description);
            } else if (auto message = conflictMessage(outcome.error)) {
                // Only an error for which conflictMessage has a text is shown; after another
                // failure the loading just ends.
                suggestionError_ = std::move(message);
            }
            isLoadingSuggestion_ = false;
            emit changed();
            // Runs after a failure too. unmatch depends on that to leave its busy state.
            if (then) then();
        });
}

// The common end of a failed change. The text is stored and isWorking_ cleared before the signals
// go out, so a listener to actionFailed can read the error and the user can try again.
void BankTransactionDetailModel::failAction(QString text) {
    actionError_ = std::move(text);
    isWorking_ = false;
    emit changed();
    emit actionFailed();
}

void BankTransactionDetailModel::clearActionError() {
    if (!actionError_) return;
    actionError_.reset();
    emit changed();
}

void BankTransactionDetailModel::match() {
    // The check on the suggestion is a precondition of the lines below: when there is no
    // invoiceId, incomingInvoiceId is read without a further test.
    if (!hasLinkableSuggestion() || isWorking_) return;
    isWorking_ = true;
    actionError_.reset();
    emit changed();
    const bool invoice = suggestion_->invoiceId.has_value();
    const std::string invoiceId = invoice ? *suggestion_->invoiceId : *suggestion_->incomingInvoiceId;
    // An ordinary invoice is sent without a type, an incoming document as "incoming".
    const std::optional<std::string> type = invoice ? std::nullopt : std::optional<std::string>("incoming");
    sendMatch(invoiceId, type, linkOfflineText, [this] {
        // The label of the new link is not set here. It follows when the live query delivers the
        // linked row and receiveRow sees that the link changed.
        suggestion_.reset();
        suggestionDescription_.reset();
        isWorking_ = false;
        emit changed();
    });
}

// The path that every change takes. Callers set isWorking_ first. After a failure failAction
// clears it; after a success that is left to `then`, which either clears it or asks for the screen
// to be dismissed.
template <typename Call, typename Then>
void BankTransactionDetailModel::change(Call call, QString failedText, Then then) {
    // Holds the text and not the model, so a copy can be handed to the landing below without
    // depending on the model's life. A conflict's own message goes before the given text.
    const auto failureText = [failedText](const std::exception_ptr& error) {
        return conflictMessage(error).value_or(failedText);
    };
    runSessionApiCall(
        environment_.work, work_, this, environment_.client(),
        [call = std::move(call)](const SyncAPIClient& client, SessionWork session, std::stop_token) {
            call(client, session);
        },
        [this, failureText, then = std::move(then)](std::optional<bool> done, std::exception_ptr error) mutable {
            if (!done) {
                failAction(failureText(error));
                return;
            }
            // The change was made on the server; the sync brings it to the local database, where
            // the live query picks it up.
            environment_.requestSync();
            then();
        },
        bankChangeLanding(environment_, failureText));
}

// Shared by the suggestion and the search result, which differ in the failure text and in what
// happens after linking.
void BankTransactionDetailModel::sendMatch(const std::string& invoiceId, const std::optional<std::string>& type,
                                           const QString& failedText, std::function<void()> linked) {
    const std::string id = shownRecord().id;
    change([id, invoiceId, type](const SyncAPIClient& c, SessionWork session) { c.bank().matchBankTransaction(session, id, invoiceId, type); },
           failedText, std::move(linked));
}

void BankTransactionDetailModel::unmatch() {
    if (isWorking_) return;
    isWorking_ = true;
    actionError_.reset();
    emit changed();
    const std::string id = shownRecord().id;
    change([id](const SyncAPIClient& c, SessionWork session) { c.bank().unmatchBankTransaction(session, id); }, linkOfflineText, [this] {
        labelSequence_.dropAll();  // a label still being read is out of date
        matchedLabel_.reset();
        suggestion_.reset();
        suggestionDescription_.reset();
        // isWorking_ stays set until the new suggestion has been fetched, or has failed, so no
        // other action can start in between.
        fetchSuggestion([this] {
            isWorking_ = false;
            emit changed();
        });
    });
}

void BankTransactionDetailModel::setSearchQuery(const QString& text) {
    // Compares the text as typed, before trimming: going from "ab" to "ab " restarts the timer for
    // the same query.
    if (text == searchQuery_) return;
    searchQuery_ = text;
    // Each change starts the wait afresh, so while someone types only the text that stays
    // unchanged for searchDelay is sent.
    searchTimer_->stop();
    const std::string trimmed = trimSpaces(text.toStdString());
    if (trimmed.empty()) {
        searchGeneration_.dropAll();  // an answer still under way is no longer wanted
        searchResults_.clear();
        emit changed();
        return;
    }
    // The results of the former query stay on screen until the new answer lands.
    pendingQuery_ = trimmed;
    searchTimer_->start(searchDelay);
    emit changed();
}

void BankTransactionDetailModel::runSearch() {
    // The number is taken when the search is sent, on the main thread, so numbers follow the order
    // of the requests.
    const std::uint64_t generation = searchGeneration_.next();
    const std::string query = pendingQuery_;
    const std::string direction = isIncoming() ? "in" : "out";
    auto client = environment_.client();
    run(
        [client, query, direction] {
            try {
                if (!client) return std::vector<BankInvoiceSearchResult>{};
                return client->bank().searchBankMatchCandidates(query, direction);
            } catch (...) {
                // A failed search looks like one without hits: the empty list still replaces the
                // older results.
                return std::vector<BankInvoiceSearchResult>{};
            }
        },
        [this, generation](std::vector<BankInvoiceSearchResult> results) {
            // Only the newest search is shown: "ab" cannot overwrite "abc".
            if (!searchGeneration_.isNewest(generation)) return;
            searchResults_ = std::move(results);
            emit changed();
        });
}

void BankTransactionDetailModel::linkSearchResult(const std::string& invoiceId, const std::string& type) {
    if (isWorking_) return;
    isWorking_ = true;
    actionError_.reset();
    emit changed();
    // On success isWorking_ stays set, so nothing more can be started while the screen is being
    // dismissed.
    sendMatch(invoiceId, type, searchLinkFailedText, [this] { emit dismissRequested(); });
}

void BankTransactionDetailModel::categorize(const std::string& category) {
    if (isWorking_) return;
    isWorking_ = true;
    actionError_.reset();
    emit changed();
    const std::string id = shownRecord().id;
    // The last two arguments ask for no rule here; alwaysIgnore passes true and the counterparty's
    // name in their place.
    change([id, category](const SyncAPIClient& c, SessionWork session) { c.bank().categorizeBankTransaction(session, id, category, false, std::nullopt); },
           categorizeFailedText, [this] {
               isWorking_ = false;
               emit changed();
           });
}

void BankTransactionDetailModel::alwaysIgnore() {
    if (isWorking_) return;
    // A copy, so the pattern sent is the name at the moment of the click, even if a new row
    // arrives meanwhile. Without a name there is nothing to ignore by, and the method returns
    // before it marks the model as busy.
    const auto name = shownRecord().counterpartyName;
    if (!name) return;
    isWorking_ = true;
    actionError_.reset();
    emit changed();
    const std::string id = shownRecord().id;
    change([id, pattern = *name](const SyncAPIClient& c, SessionWork session) {
        c.bank().categorizeBankTransaction(session, id, "genegeerd", true, pattern);
    },
           ignoreFailedText, [this] { emit dismissRequested(); });
}

}  // namespace brevanto
