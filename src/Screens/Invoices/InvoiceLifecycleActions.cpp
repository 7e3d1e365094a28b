/*
 * Carries a confirmed reopen or cancel from the typed texts to the server and back. Each confirm
 * method checks its texts and passes trimmed copies to submit, which runs the request in the
 * background and handles the answer. running_ is set from the start of submit until that answer,
 * and blocks a second request meanwhile. Listeners learn of each step through changed, and of a
 * success through succeeded as well.
 */
#include "Screens/Invoices/InvoiceLifecycleActions.hpp"

#include <QTextBoundaryFinder>

#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"

namespace brevanto {

InvoiceLifecycleActions::InvoiceLifecycleActions(ClientSource client, std::function<void()> syncNow,
                                                 std::string invoiceId, QObject* parent)
    : QObject(parent), client_(std::move(client)), syncNow_(std::move(syncNow)), invoiceId_(std::move(invoiceId)) {}

InvoiceLifecycleActions::~InvoiceLifecycleActions() = default;

// Steps from one grapheme boundary to the next until -1: "abc" stops at 1, 2 and 3 and gives 3,
// while an "e" followed by a combining accent counts once although it is two QChars.
int InvoiceLifecycleActions::perceivedLength(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

std::optional<QString> InvoiceLifecycleActions::reopenCheck(const QString& reason) {
    // Spaces around the text do not count towards the ten: "  te laat  " has 7 characters and is
    // refused.
    if (perceivedLength(reason.trimmed()) < 10) return reopenReasonTooShort;
    return std::nullopt;
}

std::optional<QString> InvoiceLifecycleActions::cancelCheck(const QString& reason, const QString& confirm) {
    // The reason first: with both wrong only its message shows.
    if (perceivedLength(reason.trimmed()) < 10) return cancelReasonTooShort;
    // The comparison ignores outer spaces but not case: " ANNULEER " passes, "annuleer" does not.
    if (!cancelConfirmMatches(confirm)) return confirmMismatch;
    return std::nullopt;
}

QString InvoiceLifecycleActions::errorText(Action action, const std::exception_ptr& error) {
    // A message found for a conflict wins; otherwise the general text of the action is used.
    return conflictMessage(error).value_or(action == Action::reopen ? reopenFailed : cancelFailed);
}

void InvoiceLifecycleActions::confirmReopen() {
    if (running_) return;
    if (const auto problem = reopenCheck(reopenReason)) {
        actionError_ = problem;
        emit changed();
        return;
    }
    submit(Action::reopen, reopenReason.trimmed().toStdString(), {});
}

void InvoiceLifecycleActions::confirmCancel() {
    if (running_) return;
    if (const auto problem = cancelCheck(cancelReason, cancelConfirm)) {
        actionError_ = problem;
        emit changed();
        return;
    }
    submit(Action::cancel, cancelReason.trimmed().toStdString(), cancelConfirm.trimmed().toStdString());
}

void InvoiceLifecycleActions::submit(Action action, std::string reason, std::string confirm) {
    // Set before the signal, so that a slot reading isRunning already sees true. An earlier error
    // stays in actionError_ until the answer replaces or clears it.
    running_ = action;
    emit changed();
    // The job holds its own copies of the id and texts, because on the session's work it can
    // outlive this object.
    runSessionApiCall(
        sessionWork_, work_, this, client_ ? client_() : nullptr,
        [action, id = invoiceId_, reason = std::move(reason), confirm = std::move(confirm)](
            const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            // The answer is not read: the changed invoice comes with the next sync.
            if (action == Action::reopen) (void)client.invoiceActions().reopenInvoice(session, id, reason, stop);
            else (void)client.invoiceActions().cancelInvoice(session, id, reason, confirm, stop);
            // Only marks that the call returned without throwing; the handler below treats a
            // missing value as a failure.
            return true;
        },
        [this, action](std::optional<bool> done, std::exception_ptr error) {
            running_.reset();
            // A failure leaves the typed texts in place for another try.
            if (error || !done) {
                actionError_ = errorText(action, error);
                emit changed();
                return;
            }
            if (syncNow_) syncNow_();
            actionError_.reset();
            // Only the texts of the finished action are cleared; a reason typed for the other one
            // stays.
            if (action == Action::reopen) {
                reopenReason.clear();
            } else {
                cancelReason.clear();
                cancelConfirm.clear();
            }
            emit changed();
            emit succeeded(action);
        },
        landWithoutScreen(syncNow_, notice_, [action](const std::exception_ptr& error) { return errorText(action, error); }));
}

}  // namespace brevanto
