#pragma once
// The sentence a settings page shows for a failed server action: the
// server's own text for a conflict, the expired-session text, the page's
// rate-limit text, else the generic text. Never fails.
#include <QString>
#include <exception>

namespace brevanto {

inline const QString kGenericActionFailure = QStringLiteral("De actie kon niet worden uitgevoerd. Controleer je verbinding.");
inline const QString kRateLimitedRetry = QStringLiteral("Te veel verzoeken achter elkaar. Wacht even en probeer opnieuw.");

// The pages differ only in what they say about rate limiting.
QString actionErrorMessage(const std::exception_ptr& error, const QString& rateLimitedText);
// The integrations pages' texts.
inline QString integrationActionErrorMessage(const std::exception_ptr& error) {
    return actionErrorMessage(error, kRateLimitedRetry);
}

}  // namespace brevanto
