#pragma once
// The sentence a settings page shows for a failed server action: the
// server's own text for a conflict, the expired-session text, the page's
// rate-limit text, else the generic text. Never fails.
#include <QString>
#include <exception>
#include <optional>

namespace brevanto {

inline const QString kGenericActionFailure = QStringLiteral("De actie kon niet worden uitgevoerd. Controleer je verbinding.");
inline const QString kRateLimitedRetry = QStringLiteral("Te veel verzoeken achter elkaar. Wacht even en probeer opnieuw.");

// The server's own text when the failure is a refusal with one (APIError
// conflict), else nothing: screens that word every other failure themselves.
std::optional<QString> conflictMessage(const std::exception_ptr& error);

// The pages differ only in what they say about rate limiting.
QString actionErrorMessage(const std::exception_ptr& error, const QString& rateLimitedText);
// The integrations pages' texts.
inline QString integrationActionErrorMessage(const std::exception_ptr& error) {
    return actionErrorMessage(error, kRateLimitedRetry);
}

}  // namespace brevanto
