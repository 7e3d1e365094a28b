/*
 * Holds the editable state of one received invoice and carries out the user's actions on it. Live
 * queries started by start() feed the record, the sender's other receipts and the organisation
 * settings; the first record fills the edit fields, and later ones only change what those fields
 * are compared with. Each action sets a busy flag, runs an API call on a worker and returns to the
 * main thread, where success asks for a sync and failure goes through fail(). The free functions
 * in `mirabo` work out the VAT rows and the rules for invoice types and link candidates.
 */
#include "Screens/Inbox/MiraboDetailModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "APIClient/InboxAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/LiveQuery.hpp"
#include "Sync/JSONCoding.hpp"
#include "Screens/Inbox/MiraboPresentation.hpp"
#include "UI/QtText.hpp"
#include "App/ActionErrorMessage.hpp"

namespace brevanto {

namespace mirabo {

namespace {

// Euros (or any double) to whole cents, halfway away from zero; none when it
// does not fit.
std::optional<std::int64_t> toCents(double euros) {
    // The product is rarely exact: 19.99 * 100.0 gives 1998.9999999999998, which a plain cast
    // would cut to 1998 and llround makes 1999.
    const double cents = euros * 100.0;
    // The bound lies just under the largest 64-bit value (about 9.223e18); past that, the result
    // of llround is unspecified. NaN and infinity stop here too.
    if (!std::isfinite(cents) || std::fabs(cents) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(cents));
}

// None on overflow, since signed overflow is undefined behaviour. vatRows() carries the none along
// as "no usable sum".
std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
    return out;
}

// One line of a receipt's VAT breakdown, as the server stores it.
struct MiraboVatItem {
    // In percent, 21 for 21%: vatRows() divides by it and prints it before the % sign.
    double rate = 0;
    // In euros, unlike the totals here, which are whole cents; 21.0 becomes 2100 in toCents().
    double amount = 0;
    static const CodingFields<MiraboVatItem>& codingFields();
};

// The table is built once, on first use. Both keys are required, so one item lacking either makes
// the whole breakdown unreadable and vatLines() gives none.
const CodingFields<MiraboVatItem>& MiraboVatItem::codingFields() {
    static const CodingFields<MiraboVatItem> fields{
        field::required<&MiraboVatItem::rate>("rate"),
        field::required<&MiraboVatItem::amount>("amount"),
    };
    return fields;
}

}  // namespace

// None stands for a missing breakdown as well as an unreadable one; an empty JSON list gives an
// empty vector. A caller that must tell the first two apart has to look at `breakdown` itself, as
// vatRows() does.
std::optional<std::vector<VatLine>> vatLines(const std::optional<std::string>& breakdown) {
    if (!breakdown) return std::nullopt;
    std::vector<MiraboVatItem> items;
    try {
        items = decodeJSONText<std::vector<MiraboVatItem>>(*breakdown);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<VatLine> lines;
    for (const MiraboVatItem& item : items) lines.push_back({item.rate, item.amount});
    return lines;
}

// Whole rates lose their decimals (21.0 becomes "21"); others get the shortest text that reads
// back as the same double, so 5.5 becomes "5.5" without trailing digits.
QString vatRateText(double rate) {
    const double whole = std::round(rate);
    if (whole == rate && std::fabs(whole) < 9.2e18) return QString::number(static_cast<long long>(whole));
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rate);
    if (error != std::errc()) return QString::number(rate);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
}

// Gives the rows to show for `total` cents, the net row first. With 12100 and one line of 21% and
// € 21,00, the VAT is 2100 cents and the net 10000. Without usable lines it falls back to an
// estimate or to a 0% row, depending on whether there was a breakdown at all.
std::vector<VatRow> vatRows(const std::optional<std::string>& breakdown, std::int64_t total) {
    const auto lines = vatLines(breakdown);
    if (lines && !lines->empty()) {
        std::vector<VatRow> rows;
        std::optional<std::int64_t> sum = 0;
        // The amount each line's VAT stands for, VAT included (its base plus the VAT).
        double implied = 0;
        for (const auto& line : *lines) {
            const auto cents = toCents(line.amount);
            // Once a line does not fit or the addition overflows, the sum stays none for the
            // remaining lines. No scaling happens then, and the net row shows 0.
            sum = (sum && cents) ? checkedAdd(*sum, *cents) : std::nullopt;
            // € 21,00 at 21% stands for 2100 * 121 / 21 = 12100 cents. Lines at 0% are left out,
            // as they would divide by zero; with only such lines `implied` stays 0 and the scaling
            // below is skipped.
            if (cents && line.rate > 0 && std::isfinite(line.rate))
                implied += static_cast<double>(*cents) * (100.0 + line.rate) / line.rate;
            rows.push_back({QStringLiteral("BTW (") + vatRateText(line.rate) + QStringLiteral("%)"), cents.value_or(0)});
        }
        // The VAT shows as read: a part without VAT (or one at another rate)
        // makes the amount differ from what the VAT alone implies, and that
        // is no fault. Only an amount that cannot hold the VAT read with it
        // (€ 121,65 beside € 192,08 VAT would leave a negative net) makes the
        // VAT follow the amount, each line scaled by the same factor, so that
        // net and VAT add up to it again. A negative amount (a credit) holds
        // only a VAT of its own sign and size, as a positive one does: a VAT
        // of the other sign is never beside it. The rule looks at the amount
        // alone, not at whether the user typed it: the same amount shows the
        // same VAT while typed, once saved and on every reopening.
        const bool cannotHold = sum && (total >= 0 ? (*sum > total || *sum < 0) : (*sum < total || *sum > 0));
        if (cannotHold && implied != 0 && std::isfinite(implied)) {
            // For € 121,65 beside € 192,08 at 21%, `implied` is about 110674.67 and the factor
            // about 0.10992. The VAT becomes 2111 cents and the net 12165 - 2111 = 10054.
            const double factor = static_cast<double>(total) / implied;
            sum = 0;
            for (std::size_t i = 0; i < lines->size(); ++i) {
                const auto cents = toCents((*lines)[i].amount);
                const std::int64_t scaled = static_cast<std::int64_t>(std::llround(static_cast<double>(cents.value_or(0)) * factor));
                // `rows[i]` belongs to `lines[i]` only as long as the net row has not been put in
                // front, so the scaling has to come before that insert.
                rows[i] = {QStringLiteral("BTW (") + vatRateText((*lines)[i].rate) + QStringLiteral("% herberekend)"),
                           scaled};
                sum = sum ? checkedAdd(*sum, scaled) : std::nullopt;
            }
        }
        // The net is what remains after the rounded VAT rather than a rounded figure of its own,
        // so the rows add up to `total` to the cent.
        const auto excl = sum ? checkedSub(total, *sum) : std::nullopt;
        rows.insert(rows.begin(), {QStringLiteral("Excl. BTW"), excl.value_or(0)});
        return rows;
    }
    // No breakdown at all: 21% is assumed and the label says it is an estimate. 10000 cents gives
    // a net of 8264 (8264.46 rounded) and, by subtraction, a VAT of 1736, so the two still make
    // 10000.
    if (!breakdown) {
        const auto excl = static_cast<std::int64_t>(std::llround(static_cast<double>(total) / 1.21));
        return {{QStringLiteral("Excl. BTW"), excl}, {QStringLiteral("BTW (21% geschat)"), total - excl}};
    }
    // Reached when a breakdown is present but empty or unreadable: the amount is shown undivided,
    // with no estimate.
    return {{QStringLiteral("Bedrag"), total}, {QStringLiteral("BTW (0%)"), 0}};
}

// Maps a missing type and "regular" to "inkomend", and "credit" to "creditfactuur". Other values
// pass through unchanged, so applying it twice gives the same result.
std::string normalizedInvoiceType(const std::optional<std::string>& invoiceType) {
    if (!invoiceType || *invoiceType == "regular") return "inkomend";
    if (*invoiceType == "credit") return "creditfactuur";
    return *invoiceType;
}

// The sender must match exactly, letter case included, and a row without a sender never qualifies.
// An order confirmation can't be the target of a link, nor can the shown receipt itself.
bool isLinkCandidate(const IncomingInvoiceRecord& row, const std::string& shownId, const std::string& senderEmail) {
    return row.id != shownId && row.senderEmail && *row.senderEmail == senderEmail && !isOrderConfirmation(row);
}

}  // namespace mirabo

namespace {


}  // namespace

// The initialisers read `environment_`, because the parameter has been moved from by then;
// `environment_` must therefore stay declared before `clock_`, and `clock_` before `invoiceDay_`.
// Today in Amsterdam is only the starting day for the picker: `hasInvoiceDate_` decides whether it
// counts.
MiraboDetailModel::MiraboDetailModel(InboxEnvironment environment, IncomingInvoiceRecord item, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      clock_(environment_.clock ? *environment_.clock : SystemClock::shared()),
      item_(std::move(item)),
      invoiceDay_(amsterdamDay(clock_.now())) {
    savedTimer_ = (environment_.timers ? environment_.timers : qtTimerFactory())(this);
    savedTimer_->onTimeout = [this] {
        showSaved_ = false;
        emit changed();
    };
}

MiraboDetailModel::~MiraboDetailModel() { stop(); }

// Stops first, so a repeated call replaces the queries instead of doubling them. The edit fields
// survive a restart, as `didPopulate_` is not reset.
void MiraboDetailModel::start() {
    stop();
    const std::string id = item_.id;
    recordQuery_ = startLiveQuery<std::optional<IncomingInvoiceRecord>>(
        this, environment_.mirabo ? environment_.mirabo() : std::nullopt,
        [id](const MiraboRepository& r) { return r.observeIncomingInvoice(id); },
        [this](std::optional<IncomingInvoiceRecord> record) {
            if (!record) return;  // gone from the database: keep what is shown
            current_ = std::move(record);
            // Only the first record fills the fields. A later one, for instance after a sync,
            // would otherwise overwrite what the user is typing; it still reaches hasChanges() as
            // the new state to compare with.
            if (!didPopulate_) {
                populate(*current_);
                didPopulate_ = true;
            }
            emit changed();
        });
    // The sender is read once, when the observation starts.
    const auto sender = shown().senderEmail;
    if (sender && !sender->empty()) {
        relatedQuery_ = startLiveQuery<std::vector<IncomingInvoiceRecord>>(
            this, environment_.mirabo ? environment_.mirabo() : std::nullopt,
            [](const MiraboRepository& r) {
                return r.observeInbox(MiraboRepository::InboxFilter::alle, MiraboRepository::CategoryFilter::alle);
            },
            [this, sender = *sender](std::vector<IncomingInvoiceRecord> rows) {
                std::vector<IncomingInvoiceRecord> kept;
                const std::string shownId = shown().id;
                for (auto& row : rows)
                    if (row.id != shownId && row.senderEmail == sender) kept.push_back(std::move(row));
                // Descending by the date's text. Missing dates count as empty and so come last,
                // and the stable sort keeps the query's order among equal dates.
                std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
                    return a.extractedInvoiceDate.value_or("") > b.extractedInvoiceDate.value_or("");
                });
                related_ = std::move(kept);
                emit changed();
            });
    }
    orgQuery_ = startLiveQuery<std::optional<OrgSettingsRecord>>(
        this, environment_.org ? environment_.org() : std::nullopt,
        [](const OrgRepository& r) { return r.observeOrgSettings(); },
        [this](std::optional<OrgSettingsRecord> settings) {
            orgSettings_ = std::move(settings);
            emit changed();
        });
}

// Can be called repeatedly: deleting null does nothing, and the pointers are cleared so that the
// next start() or the destructor does not delete the same query again.
void MiraboDetailModel::stop() {
    delete recordQuery_;
    delete relatedQuery_;
    delete orgQuery_;
    recordQuery_ = nullptr;
    relatedQuery_ = nullptr;
    orgQuery_ = nullptr;
}

// Without a readable stored date, `invoiceDay_` keeps its earlier value and only `hasInvoiceDate_`
// is cleared. Read the day together with that flag, as save() and hasChanges() do.
void MiraboDetailModel::populate(const IncomingInvoiceRecord& record) {
    senderCompany_ = q(record.extractedSenderCompany);
    senderEmail_ = q(record.senderEmail);
    amountText_ = record.extractedAmount ? mirabo::formatAmountText(*record.extractedAmount) : QString();
    if (auto day = mirabo::storedInvoiceDay(record.extractedInvoiceDate)) {
        invoiceDay_ = *day;
        hasInvoiceDate_ = true;
    } else {
        hasInvoiceDate_ = false;
    }
}

// Setting the same text sends no signal, so a text field that writes back the value it was just
// given does not start a loop. The two setters below do the same.
void MiraboDetailModel::setSenderCompany(const QString& text) {
    if (text == senderCompany_) return;
    senderCompany_ = text;
    emit changed();
}

void MiraboDetailModel::setSenderEmail(const QString& text) {
    if (text == senderEmail_) return;
    senderEmail_ = text;
    emit changed();
}

void MiraboDetailModel::setAmountText(const QString& text) {
    if (text == amountText_) return;
    amountText_ = text;
    emit changed();
}

// Picking a day also marks the date as present, so confirming today's default on a receipt without
// a date counts as a change.
void MiraboDetailModel::chooseInvoiceDay(const CalendarDay& day) {
    invoiceDay_ = day;
    hasInvoiceDate_ = true;
    emit changed();
}

// Compares the fields with the shown record, formatted the same way populate() does it, so an
// untouched field does not count as changed. The amount is compared as text: the same value typed
// in another notation is a change.
bool MiraboDetailModel::hasChanges() const {
    const auto& s = shown();
    const auto stored = mirabo::storedInvoiceDay(s.extractedInvoiceDate);
    // With a stored date, a cleared or different day differs; without one, having any day differs.
    const bool dateDiffers = stored ? (!hasInvoiceDate_ || invoiceDay_ != *stored) : hasInvoiceDate_;
    if (dateDiffers) return true;
    if (senderCompany_ != q(s.extractedSenderCompany)) return true;
    if (senderEmail_ != q(s.senderEmail)) return true;
    const QString storedAmount = s.extractedAmount ? mirabo::formatAmountText(*s.extractedAmount) : QString();
    return amountText_ != storedAmount;
}

// The total comes from the text being typed and the breakdown from the record, so the rows follow
// each edit before it is saved. An unreadable or zero amount gives none.
std::optional<std::vector<mirabo::VatRow>> MiraboDetailModel::vatRows() const {
    const auto total = mirabo::parseAmountText(amountText_);
    if (!total || *total == 0) return std::nullopt;
    return mirabo::vatRows(shown().extractedVatBreakdown, *total);
}

void MiraboDetailModel::clearActionError() {
    if (!actionError_) return;
    actionError_.reset();
    emit changed();
}

// Returns a reference, so runAction() can test, set and clear the flag through one call. The
// return after the switch serves only a value outside the enum.
bool& MiraboDetailModel::flag(Flag which) {
    switch (which) {
        case Flag::working: return working_;
        case Flag::reextracting: return reextracting_;
        case Flag::creatingReverse: return creatingReverse_;
        case Flag::saving: return saving_;
    }
    return working_;
}

void MiraboDetailModel::requestSync() {
    if (environment_.syncNow) environment_.syncNow();
}

// A message that conflictMessage() finds in the error goes before the action's own fallback.
// `actionError_` is set before either signal, so a receiver of `changed` or `actionFailed` can
// already read it.
void MiraboDetailModel::fail(const std::exception_ptr& error, const QString& fallback) {
    const auto message = conflictMessage(error);
    actionError_ = message ? *message : fallback;
    emit changed();
    emit actionFailed();
}

// `work(client, stop)` on a worker; `then(ok, error)` on the main thread while this model lives.
template <typename Work, typename Then>
void MiraboDetailModel::call(Work work, Then then) {
    // Without the screen the result still lands: a sync, or a notice of the failure.
    runSessionApiCall(environment_.work, work_, this, clientFrom(environment_.client), std::move(work),
                      [then = std::move(then)](std::optional<bool>, std::exception_ptr error) mutable { then(error); },
                      landWithoutScreen(environment_.syncNow, environment_.reportNotice, [](std::exception_ptr error) {
                          // An action's own fallback text lives in `then`, which needs the model,
                          // so a general text is used when the screen is gone.
                          return conflictMessage(error).value_or(kUnseenFailure);
                      }));
}

// The common course of the simple actions. `work` runs on a worker and must not touch the model;
// it gets the receipt's id as an argument. `after` runs on success and on failure, but not when
// the call is turned away because its flag is already set.
void MiraboDetailModel::runAction(Flag which, bool clearsError,
                                  std::function<void(const SyncAPIClient&, SessionWork, const std::string&)> work, QString fallback,
                                  std::function<void()> after) {
    if (flag(which)) return;
    flag(which) = true;
    if (clearsError) actionError_.reset();
    emit changed();
    // Copied on the main thread before the call, so the action stays with this receipt and the
    // worker reads nothing from the model.
    const std::string id = shown().id;
    call([work = std::move(work), id](const SyncAPIClient& client, SessionWork session, std::stop_token) {
             work(client, session, id);
         },
         [this, which, fallback = std::move(fallback), after = std::move(after)](std::exception_ptr error) {
             // Cleared before fail() or `changed`, so that a view reacting to the signal finds the
             // action finished.
             flag(which) = false;
             if (error) fail(error, fallback);
             else {
                 requestSync();
                 emit changed();
             }
             if (after) after();
         });
}

// Does nothing while a save is running or when no field differs. The fields are copied here; text
// typed during the save is not sent with it and still shows up in hasChanges() afterwards.
void MiraboDetailModel::save() {
    if (saving_ || !hasChanges()) return;
    saving_ = true;
    actionError_.reset();
    emit changed();
    const std::string id = shown().id;
    const std::string company = senderCompany_.toStdString();
    const std::string email = senderEmail_.toStdString();
    const auto amount = mirabo::parseAmountText(amountText_);
    // The picked calendar day, in the form of the server's own values.
    const std::optional<std::string> date =
        hasInvoiceDate_ ? std::optional<std::string>(mirabo::invoiceDateWireText(invoiceDay_)) : std::nullopt;
    // `[=]` copies the locals only. Naming a member inside would capture `this` and let the worker
    // reach a model that may be gone.
    call(
        [=](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.inbox().updateIncomingInvoice(session, id, company, email, amount, date, stop);
        },
        [this](std::exception_ptr error) {
            saving_ = false;
            if (error) return fail(error, QStringLiteral("Geen verbinding — bewerken vereist internet."));
            requestSync();
            // Shown until `savedTimer_`, set up in the constructor, runs out and clears it.
            showSaved_ = true;
            savedTimer_->start(kSavedIndicator);
            emit changed();
        });
}

// Has a flag of its own, so it can run beside an archive or categorize call, and it leaves an
// earlier error message standing when it starts.
void MiraboDetailModel::reextract() {
    runAction(
        Flag::reextracting, false,
        [](const SyncAPIClient& client, SessionWork session, const std::string& id) {
            client.inbox().reextractIncomingInvoice(session, id);
        },
        QStringLiteral("Opnieuw uitlezen is niet gelukt. Controleer je verbinding."));
}

// Shares `working_` with the delete, category, type and order confirmation actions: while one of
// them runs, the others are ignored.
void MiraboDetailModel::archive() {
    runAction(
        Flag::working, true, [](const SyncAPIClient& client, SessionWork session, const std::string& id) {
                                 client.inbox().archiveIncomingInvoice(session, id);
                             },
        kOfflineNotice);
}

// Does not go through runAction(), which would clear the flag on success as well. Here `working_`
// is cleared only on failure, so the user can try again; after a deletion it stays set and keeps
// further actions off the receipt.
void MiraboDetailModel::deleteReceipt() {
    if (working_) return;
    working_ = true;
    actionError_.reset();
    emit changed();
    const std::string id = shown().id;
    call([id](const SyncAPIClient& client, SessionWork session,
             std::stop_token stop) { client.inbox().deleteIncomingInvoice(session, id, stop); },
         [this](std::exception_ptr error) {
             if (error) {
                 working_ = false;
                 return fail(error, kOfflineNotice);
             }
             requestSync();
             emit closeRequested();  // stays busy while the screen goes
         });
}

// The lambda holds its own copy of `category`, since the caller's string may be gone by the time
// the worker runs. The type, snooze and link actions copy their arguments for the same reason.
void MiraboDetailModel::categorize(const std::string& category) {
    runAction(
        Flag::working, true,
        [category](const SyncAPIClient& client, SessionWork session, const std::string& id) {
            client.inbox().categorizeIncomingInvoice(session, id, category, std::nullopt);
        },
        kOfflineNotice);
}

void MiraboDetailModel::setInvoiceType(const std::string& invoiceType) {
    runAction(
        Flag::working, true,
        [invoiceType](const SyncAPIClient& client, SessionWork session, const std::string& id) {
            client.inbox().setIncomingInvoiceType(session, id, invoiceType);
        },
        kOfflineNotice);
}

// Dismiss, snooze and link use one API call and differ in its action word: "dismiss" needs nothing
// more, "snooze" carries the preset and "link" the id of the other receipt.
void MiraboDetailModel::dismissOrderConfirmation() {
    runAction(
        Flag::working, true,
        [](const SyncAPIClient& client, SessionWork session, const std::string& id) {
            client.inbox().resolveOrderConfirmation(session, id, "dismiss", std::nullopt, std::nullopt);
        },
        kOfflineNotice);
}

void MiraboDetailModel::snoozeOrderConfirmation(const std::string& preset) {
    runAction(
        Flag::working, true,
        [preset](const SyncAPIClient& client, SessionWork session, const std::string& id) {
            client.inbox().resolveOrderConfirmation(session, id, "snooze", preset, std::nullopt);
        },
        kOfflineNotice);
}

void MiraboDetailModel::linkOrderConfirmation(const std::string& linkedId) {
    // runAction() would return here without calling `after`, and the picker would wait for a
    // `linkPickerFinished` that never comes. While busy, the picker is therefore finished without
    // linking.
    if (working_) {
        emit linkPickerFinished();
        return;
    }
    runAction(
        Flag::working, true,
        [linkedId](const SyncAPIClient& client, SessionWork session, const std::string& id) {
            client.inbox().resolveOrderConfirmation(session, id, "link", std::nullopt, linkedId);
        },
        kOfflineNotice, [this] { emit linkPickerFinished(); });
}

// Reads the receipts of the same sender in the background and then asks for the picker. The
// request also comes when the read fails, with an empty list.
void MiraboDetailModel::loadLinkCandidates() {
    const auto sender = shown().senderEmail;
    if (!sender || sender->empty()) {
        linkCandidates_.clear();
        emit linkPickerRequested();
        return;
    }
    const auto repository = environment_.mirabo ? environment_.mirabo() : std::nullopt;
    // Numbers this request. When called twice in quick succession, only the newest result is used
    // and the older one asks for no second picker.
    const auto generation = candidatesGeneration_.next();
    const std::string shownId = shown().id;
    struct Candidates {
        std::optional<std::vector<IncomingInvoiceRecord>> rows;
        bool failed = false;
    };
    // The current rows once; the observation is not continued.
    runInBackground(
        work_, this,
        [repository](std::stop_token stop) {
            Candidates found;
            try {
                // Takes the same path as a failed read, so a missing database ends in an empty
                // picker.
                if (!repository) throw std::runtime_error("no database");
                auto observation = repository->observeInbox(MiraboRepository::InboxFilter::alle,
                                                            MiraboRepository::CategoryFilter::alle);
                found.rows = observation.next(stop);
            } catch (...) {
                found.failed = true;
            }
            return found;
        },
        [this, generation, shownId, sender = *sender](std::optional<Candidates> found, std::exception_ptr) {
            if (!found || !candidatesGeneration_.isNewest(generation)) return;
            // A failed read clears the list; a read that ended without rows to offer (`rows` is
            // none) keeps the previous candidates.
            if (found->failed) linkCandidates_.clear();
            else if (found->rows) {
                std::vector<IncomingInvoiceRecord> kept;
                for (auto& row : *found->rows)
                    if (mirabo::isLinkCandidate(row, shownId, sender)) kept.push_back(std::move(row));
                linkCandidates_ = std::move(kept);
            }
            emit linkPickerRequested();
        });
}

// Its own flag keeps a second click from creating a second invoice while the first call runs.
void MiraboDetailModel::createReverseBilling() {
    if (creatingReverse_) return;
    creatingReverse_ = true;
    actionError_.reset();
    emit changed();
    const std::string id = shown().id;
    // call() hands only an error to the callback, so the new id travels through this shared
    // string. The worker writes it before the callback runs, and the callback reads it only when
    // there was no error.
    auto invoiceId = std::make_shared<std::string>();
    call([id, invoiceId](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
             *invoiceId = client.inbox().createReverseBillingInvoice(session, id, stop);
         },
         [this, invoiceId](std::exception_ptr error) {
             creatingReverse_ = false;
             if (error) return fail(error, QStringLiteral("Doorbelasting aanmaken is niet gelukt. Controleer je verbinding."));
             // The sync is asked for before the invoice is opened, as the new invoice was made on
             // the server and is not yet among the local records.
             requestSync();
             emit changed();
             emit openInvoiceRequested(QString::fromStdString(*invoiceId));
         });
}

}  // namespace brevanto
