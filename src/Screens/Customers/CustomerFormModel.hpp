#pragma once
// The customer form's state: a text buffer per row, the organisation settings
// for the labels of the default options, the load of the customer to edit
// and the save (an update of the changed fields, or a create). The form
// closes when `finished` is emitted.
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "App/TypedFields.hpp"
#include "Screens/Customers/CustomersEnvironment.hpp"

namespace brevanto {

// The typed texts of the form, one per row of customerFormRows().
struct CustomerFormBuffers {
    QString companyName, street, houseNumber, postcode, city, billingEmail, kvkNumber, vatNumber;
    QString vatRateOverride, paymentTermsOverride, idealEnabled, portalLinkEnabled;

    static CustomerFormBuffers from(const CustomerRecord& record);
    bool operator==(const CustomerFormBuffers&) const = default;
};

struct FormOption {
    QString value;
    QString label;
    bool operator==(const FormOption&) const = default;
};

class CustomerFormModel;

enum class CustomerFormGroup { company, address, registrations, invoicing };

// One row of the customer form: the record field it edits (by key, which is
// also its changed-field name), its label and group, and its buffer. A text
// row has a placeholder; a picker row has its options. The buffer's text
// reads as the field's type: text as typed (empty = absent), a whole number,
// or "true" / "false".
struct CustomerFormRow {
    std::string_view key;
    QString label;
    CustomerFormGroup group;
    QString CustomerFormBuffers::*buffer;
    QString placeholder{};
    std::vector<FormOption> (CustomerFormModel::*options)() const = nullptr;
};

// The form's rows in its fixed order: the order of the changed names of a
// save, and within each group the order on screen.
const std::vector<CustomerFormRow>& customerFormRows();

class CustomerFormModel final : public QObject {
    Q_OBJECT
public:
    using OnCreated = std::function<void(const CustomerRecord&)>;

    static inline const QString loadFailedText = QStringLiteral("Klantgegevens laden is niet gelukt. Probeer het opnieuw.");
    static inline const QString notFoundText = QStringLiteral("Dit contact is niet (meer) gevonden.");
    static inline const QString updateFailedText = QStringLiteral("Opslaan is niet gelukt. Probeer het opnieuw.");
    static inline const QString createFailedText = QStringLiteral("Aanmaken is niet gelukt. Probeer het opnieuw.");

    CustomerFormModel(CustomersEnvironment environment, std::optional<std::string> customerId, OnCreated onCreated = {},
                      QObject* parent = nullptr);

    // Loads the customer (when editing) and follows the organisation settings.
    void start();

    const std::optional<std::string>& customerId() const { return customerId_; }
    QString title() const;
    const CustomerFormBuffers& buffers() const { return buffers_; }
    void setBuffers(CustomerFormBuffers buffers);
    const std::optional<OrgSettingsRecord>& orgSettings() const { return orgSettings_; }
    bool isLoaded() const { return original_.has_value(); }
    bool isSaving() const { return saving_; }
    bool loadFailed() const { return loadFailed_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // A company name other than spaces and tabs, and nothing failed to load.
    bool canSave() const;
    void save();

    std::vector<FormOption> vatRateOptions() const;
    std::vector<FormOption> paymentTermsOptions() const;
    std::vector<FormOption> idealOptions() const;
    std::vector<FormOption> portalOptions() const;

    // The copy of `original` with the buffers' values and the changed names,
    // in the form's fixed order.
    static std::pair<CustomerRecord, std::vector<std::string>> applyBuffers(const CustomerRecord& original,
                                                                            const CustomerFormBuffers& buffers);
    // The fields of a new customer: the buffers' values, in the Netherlands.
    static CustomerRecord newCustomer(std::string organizationId, const CustomerFormBuffers& buffers);
    static std::optional<std::string> optionalText(const QString& buffer);
    static std::optional<std::int64_t> daysOf(const QString& buffer);
    static std::optional<bool> flagOf(const QString& buffer);

signals:
    void changed();
    // The form is done (saved, or nothing to save): close it.
    void finished();

private:
    CustomersEnvironment environment_;
    std::optional<std::string> customerId_;
    OnCreated onCreated_;
    // The customer as stored, the bases of the fields typed in among it.
    void arrived(const CustomerRecord& stored);

    CustomerFormBuffers buffers_;
    // The customer as the form shows it when no key is typed.
    std::optional<CustomerRecord> original_;
    // Which fields are typed in, and what each one's typing is made over.
    TypedFields<CustomerRecord> typed_;
    std::optional<OrgSettingsRecord> orgSettings_;
    bool saving_ = false;
    bool loadFailed_ = false;
    std::optional<QString> errorMessage_;
};

}  // namespace brevanto
