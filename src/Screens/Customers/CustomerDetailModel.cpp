/*
 * Follows one customer live and keeps what its screen shows. start() sets up the observations;
 * their callbacks store the new values and emit stateChanged or contentChanged. customerId_ is
 * shared by the observations and the actions and can change along the way, after which watchLinked
 * starts again on the new id. A customer that is not there yet stays loading until a row arrives
 * or the timer of waitForSync runs out. The actions hand their work to the environment and report
 * a failure through setActionError.
 */
#include "Screens/Customers/CustomerDetailModel.hpp"

#include "App/ActionErrorMessage.hpp"
#include "App/LiveQuery.hpp"
#include "Support/Calendar.hpp"

namespace brevanto {

CustomerDetailModel::CustomerDetailModel(CustomersEnvironment environment, std::string customerId, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), customerId_(std::move(customerId)) {}

CustomerDetailModel::~CustomerDetailModel() = default;

// Counts the day in Amsterdam, not in UTC: 31 December 23:30 UTC is already 1 January there. A
// clock is required; Q_ASSERT checks for it in debug builds.
std::string CustomerDetailModel::today() const {
    Q_ASSERT(environment_.clock != nullptr);
    return amsterdamDayString(environment_.clock->now());
}

void CustomerDetailModel::start() {
    if (started_) return;
    started_ = true;
    watchCustomer();
    waitForSync();
    watchLinked();
    // Without an organisation source the customer still loads; the settings stay none and the
    // templates empty.
    if (!environment_.org) return;
    const auto org = environment_.org();
    startLiveQuery<std::optional<OrgSettingsRecord>>(
        this, org, [](const OrgRepository& repo) { return repo.observeOrgSettings(); },
        [this](std::optional<OrgSettingsRecord> settings) {
            orgSettings_ = std::move(settings);
            emit contentChanged();
        });
    startLiveQuery<std::vector<EmailTemplateRecord>>(
        this, org, [](const OrgRepository& repo) { return repo.observeEmailTemplates(); },
        [this](std::vector<EmailTemplateRecord> templates) {
            emailTemplates_ = std::move(templates);
            emit contentChanged();
        });
}

// The customer's contacts and invoices; started again when the page follows
// the customer to the id it was made again under.
void CustomerDetailModel::watchLinked() {
    // The old observations go first, or rows of the former id could still come in after the new
    // ones. On the first run both pointers are null and the deletes do nothing.
    delete contactsQuery_.data();
    delete invoicesQuery_.data();
    if (!environment_.customers) return;
    const std::string id = customerId_;
    contactsQuery_ = startLiveQuery<std::vector<ContactPersonRecord>>(
        this, environment_.customers(), [id](const CustomerRepository& repo) { return repo.observeContactPersons(id); },
        [this](std::vector<ContactPersonRecord> persons) {
            // Rows marked as deleted can still be in the observation and must not show in the
            // list.
            std::erase_if(persons, [](const ContactPersonRecord& p) { return p.deletedAt.has_value(); });
            contactPersons_ = std::move(persons);
            emit contentChanged();
        });
    invoicesQuery_ = startLiveQuery<LinkedInvoices>(
        this, environment_.customers(), [id](const CustomerRepository& repo) { return repo.observeLinkedInvoices(id); },
        [this](LinkedInvoices invoices) {
            invoices_ = std::move(invoices);
            emit contentChanged();
        });
}

// Follows the row; restarted by a retry, so that a retry after a failed
// observation can still find the customer. A customer kept after it was
// deleted elsewhere comes under the id it was made again under: the page
// is that customer's from then on.
void CustomerDetailModel::watchCustomer() {
    delete customerQuery_.data();
    if (!environment_.customers) return;
    const std::string id = customerId_;
    const auto repository = environment_.customers();
    if (!repository) return;
    try {
        customerQuery_ = new LiveQuery<std::optional<CustomerRecord>>(
            this, repository->observeCustomer(id),
            [this](std::optional<CustomerRecord> row) {
                if (row && !row->deletedAt) {
                    // Compared before the row is moved into the state below. Only the linked
                    // observations are replaced, so the one this callback belongs to stays alive.
                    if (row->id != customerId_) {
                        customerId_ = row->id;
                        watchLinked();
                    }
                    setLoadState(LoadState::found(std::move(*row)));
                } else if (loadState_.kind() == LoadState::Case::found) {
                    // Only a customer that was shown becomes not found here. A missing row while
                    // loading leaves the state alone, because the sync may still bring it.
                    setLoadState(LoadState::notFound());
                }
            },
            [this] { setLoadState(LoadState::failed(loadFailedText.toStdString())); });
    } catch (...) {
        // An observation that cannot be set up ends in the same state as one that fails later.
        setLoadState(LoadState::failed(loadFailedText.toStdString()));
    }
}

// Asks for a sync while the customer is still loading and reports it as not
// found when it is still loading after the wait. A wait that is replaced (a
// retry) or ends with the screen just stops: it changes nothing.
void CustomerDetailModel::waitForSync() {
    syncWait_.reset();
    if (loadState_.kind() != LoadState::Case::loading) return;
    if (environment_.syncNow) environment_.syncNow();
    if (!environment_.timers) return;
    syncWait_ = environment_.timers(this);
    syncWait_->onTimeout = [this] {
        // Checked again on timeout: a customer found after 3 of the 10 seconds must not be
        // replaced by not found.
        if (loadState_.kind() == LoadState::Case::loading) setLoadState(LoadState::notFound());
    };
    syncWait_->start(kSyncWait);
}

void CustomerDetailModel::retry() {
    // Loading has to come first: waitForSync returns at once in any other state, so after a not
    // found there would be no new sync and no new wait.
    setLoadState(LoadState::loading());
    ++loadAttempt_;
    watchCustomer();
    waitForSync();
}

// The single place that changes loadState_. An equal state gives no stateChanged, though an equal
// found state still emits contentChanged so that the content is drawn again.
void CustomerDetailModel::setLoadState(LoadState state) {
    if (state == loadState_) {
        if (state.kind() == LoadState::Case::found) emit contentChanged();
        return;
    }
    loadState_ = std::move(state);
    emit stateChanged();
}

void CustomerDetailModel::setActionError(std::optional<QString> text) {
    if (text == actionError_) return;
    actionError_ = std::move(text);
    emit actionErrorChanged();
}

void CustomerDetailModel::createDraft() {
    if (creatingDraft_) return;
    creatingDraft_ = true;
    setActionError(std::nullopt);
    auto invoices = environment_.invoices ? environment_.invoices() : std::nullopt;
    QPointer<CustomerDetailModel> self(this);
    if (!invoices) {
        creatingDraft_ = false;
        setActionError(draftFailedText);
        return;
    }
    environment_.tasks->change(
        [invoices, environment = environment_, id = customerId_](std::stop_token) mutable {
            return invoices->createDraft(environment.organizationId(), id).id;
        },
        [self, open = environment_.openInvoiceWindow](std::optional<std::string> draftId, std::exception_ptr error) {
            // Runs before the check of self: the draft exists by then and opens in its own window
            // even when this detail is gone.
            if (!error && draftId && open) open(*draftId);
            if (!self) return;
            self->creatingDraft_ = false;
            if (error || !draftId) self->setActionError(localSaveFailureText(draftFailedText, error));
        });
}

// Success needs no handling here: the contacts observation delivers the list without the person.
void CustomerDetailModel::deleteContactPerson(const ContactPersonRecord& person) {
    auto repository = environment_.customers ? environment_.customers() : std::nullopt;
    QPointer<CustomerDetailModel> self(this);
    if (!repository) return setActionError(deleteFailedText);
    environment_.tasks->change([repository, person](std::stop_token) mutable { repository->deleteContactPerson(person); },
                         [self](std::optional<bool>, std::exception_ptr error) {
                             if (self && error) self->setActionError(localSaveFailureText(deleteFailedText, error));
                         });
}

void CustomerDetailModel::uploadLogo(std::string data, std::string mimeType) {
    setActionError(std::nullopt);
    QPointer<CustomerDetailModel> self(this);
    if (!environment_.uploadAvatar) {
        setActionError(logoFailedText);
        emit logoRejected();
        return;
    }
    // "contact" stands for the customer here; the form of a contact person uploads under
    // "contactPerson".
    environment_.uploadAvatar("contact", customerId_, std::move(data), std::move(mimeType),
                           [self](std::exception_ptr error) {
                               if (!self || !error) return;
                               self->setActionError(logoFailedText);
                               emit self->logoRejected();
                           });
}

}  // namespace brevanto
