/*
 * Loads a customer into text buffers, tracks which fields the user typed in, and writes the result
 * back as a new record or as an edit of named fields. The table from customerFormRows drives all
 * of it: each row ties a record key to a buffer, and loading, change tracking and saving walk the
 * same rows. start() fetches the customer and then follows it live; arrived() refreshes the
 * untyped buffers; setBuffers() takes the user's input; save() converts the buffers back. Results
 * come back through callbacks that hold a QPointer, because the form may be gone by then.
 */
#include "Screens/Customers/CustomerFormModel.hpp"

#include "App/ActionErrorMessage.hpp"

#include <stdexcept>
#include <type_traits>

#include "App/LiveQuery.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Common/RecordFields.hpp"
#include "Screens/Customers/CustomerPresentation.hpp"

namespace brevanto {

namespace {

// A missing text and a stored empty text both show as an empty buffer.
QString textOf(const std::optional<std::string>& value) { return value ? QString::fromStdString(*value) : QString(); }

// Three states become three texts: no value is empty, otherwise "true" or "false". flagOf reads
// them back, and the option lists use the same spellings.
QString flagText(const std::optional<bool>& flag) {
    if (!flag) return {};
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Texts are equal when their composed forms are.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // No value and an empty text count as different here, so setting one over the other is a
    // change.
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    // An é stored as one code point equals an e followed by a combining accent, so a different
    // encoding of the same letters is not recorded as an edit.
    return QString::fromStdString(*a).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(*b).normalized(QString::NormalizationForm_C);
}

// The record field of `key` handed to `use` (as a const or mutable
// reference, as `record` is); false when the record has no such field.
template <typename Record, typename Use>
bool withField(Record& record, std::string_view key, Use&& use) {
    bool found = false;
    // Every field of the record is visited and keys are compared at run time, so `use` must
    // compile for every field type, not just for the one that matches. Callers whose body fits
    // some types only guard it with `if constexpr`.
    const auto visit = [&](const auto& f) {
        if (f.key != key) return;
        found = true;
        use(record.*(f.member));
    };
    std::apply([&](const auto&... f) { (visit(f), ...); }, CustomerRecord::recordFields());
    return found;
}

// The field types a buffer can hold.
template <typename M>
constexpr bool kFormFieldType =
    std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>> ||
    std::is_same_v<M, std::optional<std::int64_t>> || std::is_same_v<M, std::optional<bool>>;

// One overload for each type in kFormFieldType. A type added there needs an overload here and a
// way back in takeBuffer.
QString bufferText(const std::string& value) { return QString::fromStdString(value); }
QString bufferText(const std::optional<std::string>& value) { return textOf(value); }
QString bufferText(const std::optional<std::int64_t>& value) { return value ? QString::number(*value) : QString(); }
QString bufferText(const std::optional<bool>& value) { return flagText(value); }

// Sets `field` to the buffer's value; false when that is the value it has.
bool takeBuffer(std::string& field, const QString& buffer) {
    // A plain text field has no "no value" state, so an emptied buffer is stored as an empty text.
    std::string value = buffer.toStdString();
    if (sameText(field, value)) return false;
    field = std::move(value);
    return true;
}
bool takeBuffer(std::optional<std::string>& field, const QString& buffer) {
    // An empty buffer clears the field to no value instead of storing an empty text.
    auto value = CustomerFormModel::optionalText(buffer);
    if (sameText(field, value)) return false;
    field = std::move(value);
    return true;
}
// Handles flags and whole numbers; optional texts go to the non-template overload above, which
// wins when both match. An empty buffer gives no value: a field holding 30 with buffer "30" is
// unchanged, while an empty buffer clears it and returns true.
template <typename T>
bool takeBuffer(std::optional<T>& field, const QString& buffer) {
    std::optional<T> value;
    if constexpr (std::is_same_v<T, bool>) value = CustomerFormModel::flagOf(buffer);
    else value = CustomerFormModel::daysOf(buffer);
    if (value == field) return false;
    field = value;
    return true;
}

}  // namespace

const std::vector<CustomerFormRow>& customerFormRows() {
    using G = CustomerFormGroup;
    using B = CustomerFormBuffers;
    using M = CustomerFormModel;
    // Built once, on the first call, so the labels stay as they were then. If the check below
    // throws, the static stays uninitialised and the next call builds the table again.
    static const std::vector<CustomerFormRow> rows = [] {
        // Labelled as the record's description names the fields.
        const auto label = [](std::string_view key) { return fieldLabel(SyncEntityType::customer, key); };
        std::vector<CustomerFormRow> table{
            {"companyName", label("companyName"), G::company, &B::companyName, QStringLiteral("Naam")},
            {"street", label("street"), G::address, &B::street},
            {"houseNumber", label("houseNumber"), G::address, &B::houseNumber},
            {"postcode", label("postcode"), G::address, &B::postcode},
            {"city", label("city"), G::address, &B::city},
            {"billingEmail", label("billingEmail"), G::company, &B::billingEmail, QStringLiteral("facturen@bedrijf.nl")},
            {"kvkNumber", label("kvkNumber"), G::registrations, &B::kvkNumber},
            {"vatNumber", label("vatNumber"), G::registrations, &B::vatNumber},
            {"vatRateOverride", label("vatRateOverride"), G::invoicing, &B::vatRateOverride, {}, &M::vatRateOptions},
            {"paymentTermsOverride", label("paymentTermsOverride"), G::invoicing, &B::paymentTermsOverride, {},
             &M::paymentTermsOptions},
            {"idealEnabled", label("idealEnabled"), G::invoicing, &B::idealEnabled, {}, &M::idealOptions},
            {"portalLinkEnabled", label("portalLinkEnabled"), G::invoicing, &B::portalLinkEnabled, {},
             &M::portalOptions},
        };
        // A row whose key names no field, or a field the buffers cannot hold,
        // is a mistake in this table: fail at once rather than show a blank.
        CustomerRecord probe;
        for (const auto& row : table) {
            bool fits = false;
            // The probe's values do not matter, just its field types. `found` catches a key that
            // matches no field, `fits` a field whose type has no buffer conversion.
            const bool found = withField(probe, row.key, [&](const auto& field) {
                fits = kFormFieldType<std::remove_cvref_t<decltype(field)>>;
            });
            if (!found || !fits) throw std::logic_error("customer form row " + std::string(row.key));
        }
        return table;
    }();
    return rows;
}

// Goes through the table, so a buffer without a row keeps its default value.
CustomerFormBuffers CustomerFormBuffers::from(const CustomerRecord& r) {
    CustomerFormBuffers b;
    for (const auto& row : customerFormRows()) {
        withField(r, row.key, [&](const auto& field) {
            // The guard is needed for compilation: the lambda is instantiated for each field of
            // the record, including types that bufferText has no overload for.
            if constexpr (kFormFieldType<std::remove_cvref_t<decltype(field)>>) b.*row.buffer = bufferText(field);
        });
    }
    return b;
}

CustomerFormModel::CustomerFormModel(CustomersEnvironment environment, std::optional<std::string> customerId,
                                     OnCreated onCreated, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      customerId_(std::move(customerId)),
      onCreated_(std::move(onCreated)) {}

QString CustomerFormModel::title() const {
    return customerId_ ? QStringLiteral("Klant bewerken") : QStringLiteral("Nieuwe klant");
}

void CustomerFormModel::start() {
    // The organisation's settings feed the "standaard" labels of the option lists, for new and
    // existing customers alike. Until they arrive, or without a source for them, the VAT and
    // payment term lists fall back to 21 and 30.
    if (environment_.org) {
        startLiveQuery<std::optional<OrgSettingsRecord>>(
            this, environment_.org(), [](const OrgRepository& repo) { return repo.observeOrgSettings(); },
            [this](std::optional<OrgSettingsRecord> settings) {
                orgSettings_ = std::move(settings);
                emit changed();
            });
    }
    // A new customer has nothing to load, and a customer already loaded is not fetched again.
    if (!customerId_ || original_) return;
    const auto repository = environment_.customers ? environment_.customers() : std::nullopt;
    if (!repository) {
        loadFailed_ = true;
        errorMessage_ = loadFailedText;
        emit changed();
        return;
    }
    QPointer<CustomerFormModel> self(this);
    // The outer optional is empty when the task gave no result, the inner one when there is no
    // such customer; the two lead to different messages.
    environment_.tasks->run([repository, id = *customerId_](std::stop_token) { return repository->fetchCustomer(id); },
                         [self](std::optional<std::optional<CustomerRecord>> row, std::exception_ptr error) {
                             if (!self) return;
                             if (error || !row) {
                                 self->loadFailed_ = true;
                                 self->errorMessage_ = loadFailedText;
                             } else if (!*row) {
                                 self->loadFailed_ = true;
                                 self->errorMessage_ = notFoundText;
                             } else {
                                 self->arrived(**row);
                             }
                             emit self->changed();
                         });
    // A field the user has not typed in follows the customer as it changes.
    startLiveQuery<std::optional<CustomerRecord>>(
        this, repository, [id = *customerId_](const CustomerRepository& repo) { return repo.observeCustomer(id); },
        [self](std::optional<CustomerRecord> row) {
            // Rows are ignored until the fetch above has set original_, so the first fill comes
            // from the fetch. A deleted or missing row is ignored as well, which leaves the form
            // with its last values.
            if (!self || !row || !self->original_ || row->deletedAt) return;
            self->arrived(*row);
            emit self->changed();
        });
}

// Runs for the first load and for each later change. If the user typed a city and the stored
// street then changes, the street buffer follows and the city keeps the user's text. It writes
// buffers_ directly, not through setBuffers, which would mark loaded values as typed.
void CustomerFormModel::arrived(const CustomerRecord& stored) {
    std::vector<std::string> keys;
    for (const auto& row : customerFormRows()) keys.emplace_back(row.key);
    original_ = typed_.arrived(stored, stored, keys);
    const CustomerFormBuffers values = CustomerFormBuffers::from(stored);
    for (const auto& row : customerFormRows())
        if (!typed_.isTyped(std::string(row.key))) buffers_.*row.buffer = values.*row.buffer;
}

void CustomerFormModel::setBuffers(CustomerFormBuffers buffers) {
    // Equal buffers end here, so a view that hands back what it was just shown marks nothing and
    // triggers no further signal.
    if (buffers == buffers_) return;
    // Must run before buffers_ is replaced, since a field counts as typed when its new text
    // differs from the old.
    for (const auto& row : customerFormRows())
        if (buffers.*row.buffer != buffers_.*row.buffer) typed_.typed(std::string(row.key));
    buffers_ = std::move(buffers);
    emit changed();
}

// The company name is the one required field, and a name of nothing but whitespace does not count.
// A failed load blocks saving altogether.
bool CustomerFormModel::canSave() const {
    return !loadFailed_ && !isBlank(buffers_.companyName.toStdString());
}

std::optional<std::string> CustomerFormModel::optionalText(const QString& buffer) {
    if (buffer.isEmpty()) return std::nullopt;
    return buffer.toStdString();
}

std::optional<std::int64_t> CustomerFormModel::daysOf(const QString& buffer) {
    if (buffer.isEmpty()) return std::nullopt;
    return customers::parseWholeNumber(buffer.toStdString());
}

std::optional<bool> CustomerFormModel::flagOf(const QString& buffer) {
    if (buffer.isEmpty()) return std::nullopt;
    // Any other non-empty text reads as false.
    return buffer == QStringLiteral("true");
}

// Returns the edited copy with the keys that really changed, in table order. With a stored term of
// 30, buffer "30" adds no key, while "60" sets 60 and adds "paymentTermsOverride". Fields without
// a row pass through from `original` untouched.
std::pair<CustomerRecord, std::vector<std::string>> CustomerFormModel::applyBuffers(const CustomerRecord& original,
                                                                                    const CustomerFormBuffers& b) {
    CustomerRecord copy = original;
    std::vector<std::string> changed;
    for (const auto& row : customerFormRows()) {
        withField(copy, row.key, [&](auto& field) {
            if constexpr (kFormFieldType<std::remove_cvref_t<decltype(field)>>) {
                if (takeBuffer(field, b.*row.buffer)) changed.emplace_back(row.key);
            }
        });
    }
    return {std::move(copy), std::move(changed)};
}

CustomerRecord CustomerFormModel::newCustomer(std::string organizationId, const CustomerFormBuffers& b) {
    CustomerRecord draft;
    draft.organizationId = std::move(organizationId);
    // No form row covers the country, so it has to be set here. The list of changed keys is
    // dropped, as a new record is written whole.
    draft.country = "NL";
    return applyBuffers(draft, b).first;
}

void CustomerFormModel::save() {
    // saving_ stays set until the task's callback or a failure clears it, so a second press while
    // a save is running does nothing.
    if (saving_ || !canSave()) return;
    saving_ = true;
    errorMessage_.reset();
    emit changed();
    auto repository = environment_.customers ? environment_.customers() : std::nullopt;
    QPointer<CustomerFormModel> self(this);
    // Checks self on its own, so callbacks may call it before their own check. It clears saving_,
    // which lets the user try again.
    const auto fail = [self](const QString& text) {
        if (!self) return;
        self->errorMessage_ = text;
        self->saving_ = false;
        emit self->changed();
    };
    if (original_) {
        // Each field from its base: a field not typed in shows that, and is not written.
        const CustomerRecord started = typed_.base().value_or(*original_);
        auto [copy, names] = applyBuffers(started, buffers_);
        // Comes before the repository check: with nothing to write, the form finishes even when no
        // repository is available.
        if (names.empty()) {
            emit finished();
            saving_ = false;
            return;
        }
        if (!repository) return fail(updateFailedText);
        // What the form opened with: a field the user changed that was changed
        // elsewhere meanwhile is not written over; their value is kept with the
        // customer, whose page shows the conflict and the choice.
        environment_.tasks->change(
            [repository, started, copy = std::move(copy), names = std::move(names)](std::stop_token) mutable {
                // A customer gone meanwhile fails the save, as before.
                if (repository->writeCustomerEdit(started, copy, names).kind == FieldEditOutcome::Kind::gone)
                    throw RecordGoneError("customer", copy.id);
            },
            [self, fail](std::optional<bool>, std::exception_ptr error) {
                if (error) return fail(localSaveFailureText(updateFailedText, error));
                if (!self) return;
                emit self->finished();
                self->saving_ = false;
                emit self->changed();
            });
        return;
    }
    if (!repository) return fail(createFailedText);
    // The work gets copies of the environment and the buffers instead of `this`, so it does not
    // depend on the form staying alive, and later typing does not alter what is saved.
    environment_.tasks->change(
        [repository, environment = environment_, buffers = buffers_](std::stop_token) mutable {
            return repository->createCustomer(newCustomer(environment.organizationId(), buffers));
        },
        [self, fail, onCreated = onCreated_](std::optional<CustomerRecord> created, std::exception_ptr error) {
            if (error || !created) return fail(localSaveFailureText(createFailedText, error));
            // The caller hears of the new customer even when the form has gone.
            if (onCreated) onCreated(*created);
            if (!self) return;
            emit self->finished();
            self->saving_ = false;
            emit self->changed();
        });
}

// The empty value means no override, so the organisation's rate applies and is named in the label,
// such as "Org standaard (21%)". The other values must be spelled as bufferText writes the number:
// a stored 9 gives "9", which matches its option.
std::vector<FormOption> CustomerFormModel::vatRateOptions() const {
    const std::int64_t standard = orgSettings_ && orgSettings_->vatRateDefault ? *orgSettings_->vatRateDefault : 21;
    return {{QString(), QStringLiteral("Org standaard (%1%)").arg(standard)},
            {QStringLiteral("21"), QStringLiteral("21%")},
            {QStringLiteral("9"), QStringLiteral("9%")},
            {QStringLiteral("0"), QStringLiteral("0% (vrijgesteld)")}};
}

std::vector<FormOption> CustomerFormModel::paymentTermsOptions() const {
    const std::int64_t standard = orgSettings_ && orgSettings_->paymentTermsDays ? *orgSettings_->paymentTermsDays : 30;
    std::vector<FormOption> options{{QString(), QStringLiteral("Org standaard (%1 dagen)").arg(standard)}};
    // The value is the bare number that daysOf parses back; the word "dagen" belongs to the label
    // alone.
    for (int days : {14, 30, 60, 90}) options.push_back({QString::number(days), QStringLiteral("%1 dagen").arg(days)});
    return options;
}

std::vector<FormOption> CustomerFormModel::idealOptions() const {
    // Settings that have not arrived are passed on as an empty optional, so the helper decides
    // what to show then. The empty option leaves the customer without a value of its own, which is
    // distinct from an explicit "Uit".
    const bool on = customers::organisationIdealDefault(orgSettings_);
    return {{QString(), QStringLiteral("Standaard (org: %1)").arg(on ? QStringLiteral("Aan") : QStringLiteral("Uit"))},
            {QStringLiteral("true"), QStringLiteral("Aan")},
            {QStringLiteral("false"), QStringLiteral("Uit")}};
}

std::vector<FormOption> CustomerFormModel::portalOptions() const {
    const bool on = customers::organisationPortalDefault(orgSettings_);
    return {{QString(), QStringLiteral("Standaard (org: %1)").arg(on ? QStringLiteral("Aan") : QStringLiteral("Uit"))},
            {QStringLiteral("true"), QStringLiteral("Aan")},
            {QStringLiteral("false"), QStringLiteral("Uit")}};
}

}  // namespace brevanto
