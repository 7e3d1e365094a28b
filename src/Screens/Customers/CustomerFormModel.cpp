#include "Screens/Customers/CustomerFormModel.hpp"

#include "App/LiveQuery.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Customers/CustomerPresentation.hpp"

namespace brevanto {

namespace {

QString textOf(const std::optional<std::string>& value) { return value ? QString::fromStdString(*value) : QString(); }

QString flagText(const std::optional<bool>& flag) {
    if (!flag) return {};
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Texts are equal when their composed forms are.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return QString::fromStdString(*a).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(*b).normalized(QString::NormalizationForm_C);
}

}  // namespace

CustomerFormBuffers CustomerFormBuffers::from(const CustomerRecord& r) {
    CustomerFormBuffers b;
    b.companyName = QString::fromStdString(r.companyName);
    b.street = textOf(r.street);
    b.houseNumber = textOf(r.houseNumber);
    b.postcode = textOf(r.postcode);
    b.city = textOf(r.city);
    b.billingEmail = textOf(r.billingEmail);
    b.kvkNumber = textOf(r.kvkNumber);
    b.vatNumber = textOf(r.vatNumber);
    b.vatRateOverride = textOf(r.vatRateOverride);
    b.paymentTermsOverride = r.paymentTermsOverride ? QString::number(*r.paymentTermsOverride) : QString();
    b.idealEnabled = flagText(r.idealEnabled);
    b.portalLinkEnabled = flagText(r.portalLinkEnabled);
    return b;
}

CustomerFormModel::CustomerFormModel(CustomerServices services, std::optional<std::string> customerId,
                                     OnCreated onCreated, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      customerId_(std::move(customerId)),
      onCreated_(std::move(onCreated)) {}

QString CustomerFormModel::title() const {
    return customerId_ ? QStringLiteral("Klant bewerken") : QStringLiteral("Nieuwe klant");
}

void CustomerFormModel::start() {
    if (services_.org) {
        startLiveQuery<std::optional<OrgSettingsRecord>>(
            this, services_.org(), [](const OrgRepository& repo) { return repo.observeOrgSettings(); },
            [this](std::optional<OrgSettingsRecord> settings) {
                orgSettings_ = std::move(settings);
                emit changed();
            });
    }
    if (!customerId_ || original_) return;
    const auto repository = services_.customers ? services_.customers() : std::nullopt;
    if (!repository) {
        loadFailed_ = true;
        errorMessage_ = loadFailedText;
        emit changed();
        return;
    }
    QPointer<CustomerFormModel> self(this);
    services_.tasks->run([repository, id = *customerId_](std::stop_token) { return repository->fetchCustomer(id); },
                         [self](std::optional<std::optional<CustomerRecord>> row, std::exception_ptr error) {
                             if (!self) return;
                             if (error || !row) {
                                 self->loadFailed_ = true;
                                 self->errorMessage_ = loadFailedText;
                             } else if (!*row) {
                                 self->loadFailed_ = true;
                                 self->errorMessage_ = notFoundText;
                             } else {
                                 self->original_ = **row;
                                 self->buffers_ = CustomerFormBuffers::from(**row);
                             }
                             emit self->changed();
                         });
}

void CustomerFormModel::setBuffers(CustomerFormBuffers buffers) {
    if (buffers == buffers_) return;
    buffers_ = std::move(buffers);
    emit changed();
}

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
    return buffer == QStringLiteral("true");
}

std::pair<CustomerRecord, std::vector<std::string>> CustomerFormModel::applyBuffers(const CustomerRecord& original,
                                                                                    const CustomerFormBuffers& b) {
    CustomerRecord copy = original;
    std::vector<std::string> changed;
    const auto text = [&](const char* name, std::optional<std::string> CustomerRecord::*field,
                          std::optional<std::string> value) {
        if (!sameText(copy.*field, value)) {
            copy.*field = std::move(value);
            changed.emplace_back(name);
        }
    };
    if (!sameText(copy.companyName, b.companyName.toStdString())) {
        copy.companyName = b.companyName.toStdString();
        changed.emplace_back("companyName");
    }
    text("street", &CustomerRecord::street, optionalText(b.street));
    text("houseNumber", &CustomerRecord::houseNumber, optionalText(b.houseNumber));
    text("postcode", &CustomerRecord::postcode, optionalText(b.postcode));
    text("city", &CustomerRecord::city, optionalText(b.city));
    text("billingEmail", &CustomerRecord::billingEmail, optionalText(b.billingEmail));
    text("kvkNumber", &CustomerRecord::kvkNumber, optionalText(b.kvkNumber));
    text("vatNumber", &CustomerRecord::vatNumber, optionalText(b.vatNumber));
    text("vatRateOverride", &CustomerRecord::vatRateOverride, optionalText(b.vatRateOverride));
    if (const auto days = daysOf(b.paymentTermsOverride); days != copy.paymentTermsOverride) {
        copy.paymentTermsOverride = days;
        changed.emplace_back("paymentTermsOverride");
    }
    if (const auto flag = flagOf(b.idealEnabled); flag != copy.idealEnabled) {
        copy.idealEnabled = flag;
        changed.emplace_back("idealEnabled");
    }
    if (const auto flag = flagOf(b.portalLinkEnabled); flag != copy.portalLinkEnabled) {
        copy.portalLinkEnabled = flag;
        changed.emplace_back("portalLinkEnabled");
    }
    return {std::move(copy), std::move(changed)};
}

CustomerRepository::NewCustomer CustomerFormModel::newCustomer(std::string organizationId,
                                                              const CustomerFormBuffers& b) {
    CustomerRepository::NewCustomer c;
    c.organizationId = std::move(organizationId);
    c.companyName = b.companyName.toStdString();
    c.vatNumber = optionalText(b.vatNumber);
    c.kvkNumber = optionalText(b.kvkNumber);
    c.street = optionalText(b.street);
    c.houseNumber = optionalText(b.houseNumber);
    c.postcode = optionalText(b.postcode);
    c.city = optionalText(b.city);
    c.country = "NL";
    c.billingEmail = optionalText(b.billingEmail);
    c.vatRateOverride = optionalText(b.vatRateOverride);
    c.paymentTermsOverride = daysOf(b.paymentTermsOverride);
    c.idealEnabled = flagOf(b.idealEnabled);
    c.portalLinkEnabled = flagOf(b.portalLinkEnabled);
    return c;
}

void CustomerFormModel::save() {
    if (saving_ || !canSave()) return;
    saving_ = true;
    errorMessage_.reset();
    emit changed();
    auto repository = services_.customers ? services_.customers() : std::nullopt;
    QPointer<CustomerFormModel> self(this);
    const auto fail = [self](const QString& text) {
        if (!self) return;
        self->errorMessage_ = text;
        self->saving_ = false;
        emit self->changed();
    };
    if (original_) {
        auto [copy, names] = applyBuffers(*original_, buffers_);
        if (names.empty()) {
            emit finished();
            saving_ = false;
            return;
        }
        if (!repository) return fail(updateFailedText);
        services_.tasks->run(
            [repository, copy = std::move(copy), names = std::move(names)](std::stop_token) mutable {
                repository->updateCustomer(copy, names);
            },
            [self, fail](std::optional<bool>, std::exception_ptr error) {
                if (error) return fail(updateFailedText);
                if (!self) return;
                emit self->finished();
                self->saving_ = false;
                emit self->changed();
            });
        return;
    }
    if (!repository) return fail(createFailedText);
    services_.tasks->run(
        [repository, services = services_, buffers = buffers_](std::stop_token) mutable {
            return repository->createCustomer(newCustomer(services.organizationId(), buffers));
        },
        [self, fail, onCreated = onCreated_](std::optional<CustomerRecord> created, std::exception_ptr error) {
            if (error || !created) return fail(createFailedText);
            // The caller hears of the new customer even when the form has gone.
            if (onCreated) onCreated(*created);
            if (!self) return;
            emit self->finished();
            self->saving_ = false;
            emit self->changed();
        });
}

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
    for (int days : {14, 30, 60, 90}) options.push_back({QString::number(days), QStringLiteral("%1 dagen").arg(days)});
    return options;
}

std::vector<FormOption> CustomerFormModel::idealOptions() const {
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
