/*
 * Turns a caught exception, passed as an exception_ptr, into text for the user or for a
 * description of a failed service. Most of the functions rethrow the error locally to choose by
 * its type, and fall back to a general answer for types they do not know.
 */
#include "App/ActionErrorMessage.hpp"

#include "APIClient/HTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Persistence/StorageFailure.hpp"

namespace brevanto {

std::optional<QString> conflictMessage(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& failure) {
        if (failure.errorCase() == SyncAPIClient::APIError::Case::conflict)
            return QString::fromStdString(failure.message());
    } catch (...) {
    }
    // Reached for a null error, another API error case and a foreign exception alike.
    return std::nullopt;
}

QString localSaveFailureText(const QString& generic, const std::exception_ptr& error) {
    const auto cause = localWriteFailureCause(error);
    if (!cause) return generic;
    // What failed is the text before its last sentence (a name in it may hold
    // a full stop of its own); a text of one sentence loses only its stop.
    const auto lastSentence = generic.lastIndexOf(QStringLiteral(". "));
    // "Opslaan mislukt. Probeer het opnieuw." is cut to "Opslaan mislukt", and the cause follows
    // after a colon. With a single sentence the next line removes the stop instead.
    QString failed = lastSentence >= 0 ? generic.left(lastSentence) : generic;
    if (failed.endsWith(QLatin1Char('.'))) failed.chop(1);
    return failed + QStringLiteral(": ") + QString::fromStdString(*cause);
}

QString actionErrorMessage(const std::exception_ptr& error, const ActionErrorTexts& texts) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& failure) {
        using Case = SyncAPIClient::APIError::Case;
        switch (failure.errorCase()) {
            case Case::conflict: return QString::fromStdString(failure.message());
            // A text the caller left unset falls back to texts.other.
            case Case::rateLimited: return texts.rateLimited.value_or(texts.other);
            case Case::unauthorized: return texts.sessionExpired.value_or(texts.other);
            default: break;
        }
    } catch (...) {
    }
    return texts.other;
}

QString actionErrorMessage(const std::exception_ptr& error, const QString& rateLimitedText) {
    // The texts fill ActionErrorTexts by position, so reordering its members would swap messages.
    return actionErrorMessage(error, ActionErrorTexts{kGenericActionFailure, rateLimitedText, kSessionExpired});
}

std::string describeServiceFailure(const std::exception_ptr& failure) {
    // Rethrowing a null exception_ptr is undefined, so it is answered first, with an empty text.
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& error) {
        // This handler stands before the general one so that the detail is added in brackets.
        return std::string(error.what()) + " (" + error.detail() + ")";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "onbekende fout";
    }
}

}  // namespace brevanto
