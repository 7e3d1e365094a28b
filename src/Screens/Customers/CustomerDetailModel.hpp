#pragma once
// The state of one customer's detail: the record as loaded (followed live,
// with a sync asked for and a 10-second wait before a missing customer is
// reported as not found), its contact persons, linked invoices, the
// organisation settings and e-mail templates, and the screen's actions
// (a new draft, deleting a contact person, a new logo) with their failure
// text.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Screens/Customers/CustomersEnvironment.hpp"
#include "UI/RecordLoadState.hpp"

namespace brevanto {

class CustomerDetailModel final : public QObject {
    Q_OBJECT
public:
    using LoadState = ui::RecordLoadState<CustomerRecord>;
    static constexpr std::chrono::milliseconds kSyncWait{10'000};

    static inline const QString loadFailedText =
        QStringLiteral("Het contact kon niet worden geladen. Controleer je verbinding en probeer het opnieuw.");
    static inline const QString logoFailedText =
        QStringLiteral("Logo uploaden mislukt. Controleer je verbinding en probeer opnieuw.");
    static inline const QString draftFailedText = QStringLiteral(
        "Nieuwe conceptfactuur aanmaken is niet gelukt. Controleer je verbinding en probeer het opnieuw.");
    static inline const QString deleteFailedText = QStringLiteral(
        "Contactpersoon verwijderen is niet gelukt. Controleer je verbinding en probeer het opnieuw.");

    CustomerDetailModel(CustomersEnvironment environment, std::string customerId, QObject* parent = nullptr);
    ~CustomerDetailModel() override;

    // Starts the observations and the sync wait.
    void start();
    // "Opnieuw proberen": loading again, a new observation and a new wait.
    void retry();

    const std::string& customerId() const { return customerId_; }
    const LoadState& loadState() const { return loadState_; }
    int loadAttempt() const { return loadAttempt_; }
    const std::vector<ContactPersonRecord>& contactPersons() const { return contactPersons_; }
    const LinkedInvoices& invoices() const { return invoices_; }
    const std::optional<OrgSettingsRecord>& orgSettings() const { return orgSettings_; }
    const std::vector<EmailTemplateRecord>& emailTemplates() const { return emailTemplates_; }
    const std::optional<QString>& actionError() const { return actionError_; }
    bool isCreatingDraft() const { return creatingDraft_; }
    // Today's date in Amsterdam, "yyyy-MM-dd".
    std::string today() const;

    // Creates a local draft for the customer and opens it in its own window;
    // presses while one is being created are ignored.
    void createDraft();
    void deleteContactPerson(const ContactPersonRecord& person);
    void uploadLogo(std::string data, std::string mimeType);

    const CustomersEnvironment& environment() const { return environment_; }

signals:
    void stateChanged();    // loadState
    void contentChanged();  // anything shown inside the found content
    void actionErrorChanged();
    // The logo upload failed: the picked picture is not the customer's.
    void logoRejected();

private:
    void watchCustomer();
    void watchLinked();
    void waitForSync();
    void setLoadState(LoadState state);
    void setActionError(std::optional<QString> text);

    CustomersEnvironment environment_;
    std::string customerId_;
    LoadState loadState_ = LoadState::loading();
    int loadAttempt_ = 0;
    std::vector<ContactPersonRecord> contactPersons_;
    LinkedInvoices invoices_;
    std::optional<OrgSettingsRecord> orgSettings_;
    std::vector<EmailTemplateRecord> emailTemplates_;
    std::optional<QString> actionError_;
    bool creatingDraft_ = false;
    QPointer<QObject> customerQuery_;
    QPointer<QObject> contactsQuery_;
    QPointer<QObject> invoicesQuery_;
    std::unique_ptr<SingleShotTimer> syncWait_;
    bool started_ = false;
};

}  // namespace brevanto
