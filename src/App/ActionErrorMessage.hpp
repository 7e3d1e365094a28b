#pragma once
// The sentence a settings page shows for a failed server action: the
// server's own text for a conflict, the expired-session text, the page's
// rate-limit text, else the generic text. Never fails.
#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace brevanto {

inline const QString kGenericActionFailure = QStringLiteral("De actie kon niet worden uitgevoerd. Controleer je verbinding.");
inline const QString kRateLimitedRetry = QStringLiteral("Te veel verzoeken achter elkaar. Wacht even en probeer opnieuw.");

// The server's own text when the failure is a refusal with one (APIError
// conflict), else nothing: screens that word every other failure themselves.
std::optional<QString> conflictMessage(const std::exception_ptr& error);

inline const QString kSessionExpired = QStringLiteral("Je sessie is verlopen. Log opnieuw in.");

// A page's own sentences; the server's text of a refusal always goes first.
struct ActionErrorTexts {
    QString other;                          // every failure without a sentence of its own
    std::optional<QString> rateLimited;     // none: `other`
    std::optional<QString> sessionExpired;  // none: `other`
};
QString actionErrorMessage(const std::exception_ptr& error, const ActionErrorTexts& texts);

// The generic text, the expired-session text and the page's rate-limit text.
QString actionErrorMessage(const std::exception_ptr& error, const QString& rateLimitedText);
// The integrations pages' texts.
inline QString integrationActionErrorMessage(const std::exception_ptr& error) {
    return actionErrorMessage(error, kRateLimitedRetry);
}

// The text of a write to the local database that failed: `generic` ("Opslaan
// is niet gelukt. Probeer het opnieuw.") with its last sentence, the advice,
// replaced by the cause when the disk or the data gave one ("Opslaan is niet
// gelukt: de schijf is vol. Maak ruimte vrij …"); else `generic` as it is.
QString localSaveFailureText(const QString& generic, const std::exception_ptr& error);

// The failure's description for the console lines (what it says, the
// transport's detail); empty for no failure.
std::string describeServiceFailure(const std::exception_ptr& failure);

}  // namespace brevanto
