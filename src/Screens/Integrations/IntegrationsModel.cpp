/*
 * Holds the state behind the integrations page and carries the user's actions to the server. A key
 * or disconnect action clears the old error, sets busy, emits `changed` and passes its request to
 * runChange. The landing half gets a value or an exception: a failure ends in failChange, a
 * success goes through reloadThen, so busy lasts until the status has been read again. The
 * statement import has no reload and frees the page as soon as its answer lands.
 */
#include "Screens/Integrations/IntegrationsModel.hpp"

#include <QMetaObject>
#include <QPointer>
#include <stdexcept>

#include "APIClient/BankAPI.hpp"
#include "APIClient/IntegrationAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/BankModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "Domain/StatementFile.hpp"
#include "Domain/TextTrim.hpp"
#include "Support/CappedFile.hpp"

namespace brevanto {

// The fallback reads `environment_`, since the parameter has been moved from by then;
// `environment_` must stay declared before `timers_`.
IntegrationsModel::IntegrationsModel(IntegrationsEnvironment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      timers_(environment_.timers ? environment_.timers : qtTimerFactory()) {}

IntegrationsModel::~IntegrationsModel() = default;

// Not connected wins over an expired token: connected=false with tokenExpired=true still gives
// "Niet verbonden".
IntegrationsModel::Chip IntegrationsModel::oauthChip(const NativeIntegrationStatus::OAuth& account) {
    if (!account.connected) return {QStringLiteral("Niet verbonden"), ui::SemanticTone::muted};
    if (account.tokenExpired) return {QStringLiteral("Verlopen"), ui::SemanticTone::warn};
    return {QStringLiteral("Verbonden"), ui::SemanticTone::ok};
}

// The error status is tested first, so a link that is connected but in error shows "Fout" and not
// "Verbonden".
IntegrationsModel::Chip IntegrationsModel::bunqChip(const NativeIntegrationStatus::Bunq& bunq) {
    if (bunq.status == "error") return {QStringLiteral("Fout"), ui::SemanticTone::danger};
    if (bunq.connected) return {QStringLiteral("Verbonden"), ui::SemanticTone::ok};
    return {QStringLiteral("Niet verbonden"), ui::SemanticTone::muted};
}

IntegrationsModel::Chip IntegrationsModel::mollieChip(bool configured) {
    return configured ? Chip{QStringLiteral("Geconfigureerd"), ui::SemanticTone::ok}
                      : Chip{QStringLiteral("Niet geconfigureerd"), ui::SemanticTone::muted};
}

bool IntegrationsModel::isBunqKeyComplete(const QString& typed) {
    const std::string text = typed.toStdString();
    // Counts characters of the QString, not UTF-8 bytes. 31 characters and a trailing space are 32
    // as typed but 31 after the trim, so the answer is false.
    return QString::fromStdString(std::string(trimmedSpaces(text))).size() >= qsizetype(kMinBunqKeyLength);
}

// A change runs as the session's work when there is a session: it ends (a
// sync, or a notice of its failure) also after the pane has gone.
template <typename Work, typename Then>
void IntegrationsModel::runChange(Work work, Then then) {
    // `then` needs this model. The landWithoutScreen part gets just the environment's callbacks
    // and a formatter that captures nothing, so it can run once the model is gone.
    runSessionApiCall(environment_.work, work_, this, clientFrom(environment_.client), std::move(work), std::move(then),
                      landWithoutScreen(environment_.syncNow, environment_.reportNotice,
                                        [](std::exception_ptr error) { return integrationActionErrorMessage(error); }));
}

void IntegrationsModel::load() { reloadThen({}); }

void IntegrationsModel::reloadThen(std::function<void()> after) {
    // Reads can overlap, say one from showing the page and one after a sent key. The number taken
    // here lets the older answer be dropped when it lands last, so it can't overwrite the newer
    // status.
    const auto generation = loadGeneration_.next();
    runApiCall(work_, this, clientFrom(environment_.client),
               [](const SyncAPIClient& client, std::stop_token stop) {
                   return client.integrations().fetchIntegrationStatus(stop);
               },
         [this, generation, after](std::optional<NativeIntegrationStatus> status, std::exception_ptr) {
             if (loadGeneration_.isNewest(generation)) {
                 // Set on failure too, so that the loading line goes away.
                 loaded_ = true;
                 if (status) {
                     status_ = std::move(status);
                 } else {
                     // The previous `status_` is kept, so cards already on the page stay beside
                     // the error.
                     errorMessage_ = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");
                 }
                 emit changed();
             }
             // Runs for a failed or outdated read as well: callers clear `busy_` in it, and
             // skipping it would leave the page disabled.
             if (after) after();
         });
}

void IntegrationsModel::openWebPage(const std::string& path) {
    bridgeWorking_ = true;
    emit changed();
    // `done` is handed outside the model and may come back after the model is deleted, hence the
    // guarded pointer.
    QPointer<IntegrationsModel> self(this);
    auto done = [self](bool) {
        if (!self) return;
        self->bridgeWorking_ = false;
        emit self->changed();
    };
    // Without an opener `done` runs at once; otherwise `bridgeWorking_` would stay set and the web
    // buttons disabled.
    if (environment_.openWebSession) environment_.openWebSession(path, done);
    else done(false);
}

void IntegrationsModel::failChange(const std::exception_ptr& error) {
    errorMessage_ = integrationActionErrorMessage(error);
    busy_ = false;
    emit changed();
}

// With one message at 0 s and another at 2 s, the first timer ends at 3 s and clears the second
// message after one second.
void IntegrationsModel::showInfo(const QString& text) {
    infoMessage_ = text;
    // Each confirmation has its own timer; the first to end clears whatever shows.
    startHeldTimer(infoTimers_, timers_, this, kInfoDuration, [this] {
        infoMessage_.reset();
        emit changed();
    });
    emit changed();
}

// Does not check the key's length; the page does so through isBunqKeyComplete before it enables
// the button.
void IntegrationsModel::connectBunq(const QString& typedKey) {
    const std::string typed = typedKey.toStdString();
    const std::string key(trimmedSpaces(typed));
    if (isOffline() || busy_) return;
    errorMessage_.reset();
    busy_ = true;
    emit changed();
    runChange([key](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                  return client.integrations().connectBunq(session, key, stop);
              },
         [this](std::optional<std::string> name, std::exception_ptr error) {
             if (!name) {
                 failChange(error);
                 return;
             }
             // Sent before the reload: the server has accepted the key by now, so the field is
             // emptied even if reading the status fails.
             emit bunqKeySent();
             reloadThen([this, name = *name] {
                 // showInfo emits `changed` while the page is still busy; the second emit, after
                 // the flag is cleared, is what frees it.
                 showInfo(QStringLiteral("Bunq gekoppeld: ") + QString::fromStdString(name) + QLatin1Char('.'));
                 busy_ = false;
                 emit changed();
             });
         });
}

void IntegrationsModel::disconnectBunq() {
    if (busy_) return;
    errorMessage_.reset();
    busy_ = true;
    emit changed();
    runChange(
        [](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.integrations().disconnectBunq(session, stop);
            // The call itself gives no result. Returning a value lets the landing half tell
            // success from failure, where the optional is empty.
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr error) {
            if (!ok) {
                failChange(error);
                return;
            }
            reloadThen([this] {
                busy_ = false;
                emit changed();
            });
        });
}

void IntegrationsModel::saveMollieKey(const QString& typedKey) {
    const std::string typed = typedKey.toStdString();
    const std::string key(trimmedSpaces(typed));
    // The field can be committed with nothing in it, so an empty key is dropped here without a
    // message.
    if (key.empty() || isOffline() || busy_) return;
    errorMessage_.reset();
    busy_ = true;
    emit changed();
    runChange(
        [key](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.integrations().saveIntegrationKey(session, "mollie", key, stop);
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr error) {
            if (!ok) {
                failChange(error);
                return;
            }
            emit mollieKeySent();
            reloadThen([this] {
                showInfo(QStringLiteral("Mollie-sleutel opgeslagen."));
                busy_ = false;
                emit changed();
            });
        });
}

void IntegrationsModel::importStatement(const std::optional<std::filesystem::path>& path) {
    // A cancelled dialog leaves the messages on the page as they were.
    if (!path) return;
    if (isOffline()) {
        errorMessage_ = QStringLiteral("Importeren vereist een internetverbinding.");
        emit changed();
        return;
    }
    errorMessage_.reset();
    busy_ = true;
    emit changed();
    // Name and content type follow from the path alone; the file itself is opened on the worker,
    // so a slow disk doesn't hold up the page.
    const std::string fileName = path->filename().string();
    const std::string contentType(StatementFile::contentType(fileName));
    // Read (size first, regular files only) and send on the worker.
    runChange(
        [file = *path, fileName, contentType](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            const std::string bytes = readCappedRegularFile(file, kMaxStatementBytes);
            return client.bank().importBankStatement(session, bytes, fileName, contentType, stop);
        },
        [this](std::optional<BankImportResult> result, std::exception_ptr error) {
            // Cleared before either branch, because both end in an emit of `changed` that must
            // already show the page as free.
            busy_ = false;
            if (!result) {
                errorMessage_ = integrationActionErrorMessage(error);
                emit changed();
                return;
            }
            // 12 imported and 3 skipped gives "12 geïmporteerd, 3 overgeslagen."; showInfo does
            // the emit.
            showInfo(QString::number(result->imported) + QStringLiteral(" geïmporteerd, ") +
                     QString::number(result->skipped) + QStringLiteral(" overgeslagen."));
        });
}

}  // namespace brevanto
