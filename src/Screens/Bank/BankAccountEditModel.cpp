/*
 * Gives bank accounts their titles and badges, and backs the editing of one account's name and
 * type. The model keeps the record it was given next to a draft of both values; the setters change
 * only the draft, and the difference between the two decides whether there is anything to save. A
 * save sends the draft through the bank API as background work, then either asks for a sync and
 * emits saved() or keeps an error text.
 */
#include "Screens/Bank/BankAccountEditModel.hpp"

#include <QMetaObject>
#include <QPointer>

#include "APIClient/BankAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "App/ActionErrorMessage.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundCall.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "UI/QtText.hpp"

namespace brevanto {

namespace {
}  // namespace

namespace BankAccountTexts {

QString listTitle(const BankAccountRecord& account) {
    if (account.name) return q(account.name);
    if (account.iban) return q(account.iban);
    return QStringLiteral("Onbekende rekening");
}

QString editTitle(const BankAccountRecord& account) {
    if (account.name) return q(account.name);
    if (account.iban) return q(account.iban);
    return QStringLiteral("Rekening");
}

BankRowBadge typeBadge(const BankAccountRecord& account) {
    // Without a type the badge says so; a type other than "zakelijk" falls through to "privé".
    if (!account.type) return {QStringLiteral("niet ingesteld"), ui::SemanticTone::muted};
    if (*account.type == "zakelijk") return {QStringLiteral("zakelijk"), ui::SemanticTone::info};
    return {QStringLiteral("privé"), ui::SemanticTone::warn};
}

BankRowBadge sourceBadge(const BankAccountRecord& account) {
    // An account without a source also counts as "import".
    return {account.source && *account.source == "bunq" ? QStringLiteral("bunq") : QStringLiteral("import"),
            ui::SemanticTone::muted};
}

}  // namespace BankAccountTexts

BankAccountEditModel::BankAccountEditModel(const BankEnvironment& environment, BankAccountRecord account, QObject* parent)
    : QObject(parent),
      environment_(environment),
      account_(std::move(account)),
      name_(q(account_.name)),
      type_(q(account_.type)) {}

BankAccountEditModel::~BankAccountEditModel() = default;

bool BankAccountEditModel::isOffline() const { return environment_.isOffline(); }

bool BankAccountEditModel::hasChanges() const {
    // An emptied name is no change: clearing "Spaar" alone leaves nothing to save, while "Spaar"
    // to "Vakantie" does.
    const bool nameChanged = name_ != q(account_.name) && !name_.isEmpty();
    return nameChanged || type_ != q(account_.type);
}

void BankAccountEditModel::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit changed();
}

void BankAccountEditModel::setType(const QString& type) {
    if (type == type_) return;
    type_ = type;
    emit changed();
}

void BankAccountEditModel::save() {
    // isSaving_ holds off a second save until the completion below clears it.
    if (!hasChanges() || isSaving_) return;
    isSaving_ = true;
    errorMessage_.reset();
    emit changed();
    auto client = environment_.client();
    // The worker gets copies, so edits made while the call runs don't alter what is sent.
    const std::string id = account_.id;
    // An emptied name gets this far only together with a changed type, and then goes out as
    // nullopt.
    const auto name = name_.isEmpty() ? std::nullopt : std::optional<std::string>(name_.toStdString());
    const auto type = type_.isEmpty() ? std::nullopt : std::optional<std::string>(type_.toStdString());
    const auto failureText = [](const std::exception_ptr& error) {
        return conflictMessage(error).value_or(saveFailedText);
    };
    // On the session's workers: leaving the screen neither cancels nor loses the save.
    BackgroundWork* session = environment_.work;
    runSessionApiCall(
        session, work_, this, std::move(client),
        [id, name, type](const SyncAPIClient& c, SessionWork session, std::stop_token stop) {
            c.bank().updateBankAccount(session, id, name, type, stop);
        },
        [this, failureText](std::optional<bool> done, std::exception_ptr error) {
            if (!done) {
                errorMessage_ = failureText(error);
            } else {
                environment_.requestSync();
                emit saved();
            }
            // Cleared after success and failure alike, or save() would refuse every later attempt.
            isSaving_ = false;
            emit changed();
        },
        bankChangeLanding(environment_, failureText));
}

}  // namespace brevanto
