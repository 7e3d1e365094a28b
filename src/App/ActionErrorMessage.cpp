#include "App/ActionErrorMessage.hpp"

#include "APIClient/HTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

std::optional<QString> conflictMessage(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& failure) {
        if (failure.errorCase() == SyncAPIClient::APIError::Case::conflict)
            return QString::fromStdString(failure.message());
    } catch (...) {
    }
    return std::nullopt;
}

QString actionErrorMessage(const std::exception_ptr& error, const ActionErrorTexts& texts) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& failure) {
        using Case = SyncAPIClient::APIError::Case;
        switch (failure.errorCase()) {
            case Case::conflict: return QString::fromStdString(failure.message());
            case Case::rateLimited: return texts.rateLimited.value_or(texts.other);
            case Case::unauthorized: return texts.sessionExpired.value_or(texts.other);
            default: break;
        }
    } catch (...) {
    }
    return texts.other;
}

QString actionErrorMessage(const std::exception_ptr& error, const QString& rateLimitedText) {
    return actionErrorMessage(error, ActionErrorTexts{kGenericActionFailure, rateLimitedText, kSessionExpired});
}

std::string describeServiceFailure(const std::exception_ptr& failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& error) {
        return std::string(error.what()) + " (" + error.detail() + ")";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "onbekende fout";
    }
}

}  // namespace brevanto
