#pragma once
// Reopening and cancelling an issued invoice: the texts typed in the two
// confirmations, their checks, the server call and the message the status
// panel shows afterwards. The status panel owns one; its confirmations bind
// to the texts here, so closing a confirmation never loses what was typed.
// One action runs at a time: while a request runs both actions are refused
// and `isRunning` lets the panel disable its buttons.
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/BackgroundWork.hpp"

namespace brevanto {

class SyncAPIClient;

class InvoiceLifecycleActions final : public QObject {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;
    enum class Action { reopen, cancel };

    static inline const QString confirmWord = QStringLiteral("ANNULEER");
    static inline const QString reopenReasonTooShort =
        QStringLiteral("Reden voor heropenen moet minimaal 10 tekens bevatten.");
    static inline const QString cancelReasonTooShort =
        QStringLiteral("Reden voor annulering moet minimaal 10 tekens bevatten.");
    static inline const QString confirmMismatch =
        QStringLiteral("Type exact ANNULEER om de annulering te bevestigen.");
    static inline const QString reopenFailed =
        QStringLiteral("Heropenen is niet gelukt. Controleer je verbinding en probeer het opnieuw.");
    static inline const QString cancelFailed =
        QStringLiteral("Annuleren is niet gelukt. Controleer je verbinding en probeer het opnieuw.");

    InvoiceLifecycleActions(ClientSource client, std::function<void()> syncNow, std::string invoiceId,
                            QObject* parent = nullptr);
    ~InvoiceLifecycleActions() override;

    QString reopenReason;
    QString cancelReason;
    QString cancelConfirm;

    const std::optional<QString>& actionError() const { return actionError_; }
    bool isRunning() const { return running_.has_value(); }

    // Check the typed texts and start the server call; return at once. A
    // failed check sets the error and keeps the texts. Refused while an
    // action runs.
    void confirmReopen();
    void confirmCancel();
    // Runs the calls on the session's `work`, so that they finish after the
    // panel has gone (a sync, or `notice` with the failure). Unset: the
    // object's own workers.
    void runAsSessionWork(BackgroundWork* work, std::function<void(const QString&)> notice) {
        sessionWork_ = work;
        notice_ = std::move(notice);
    }

    // Characters as a reader counts them (grapheme clusters).
    static int perceivedLength(const QString& text);
    static QString trimmed(const QString& text) { return text.trimmed(); }
    static bool cancelConfirmMatches(const QString& typed) { return typed.trimmed() == confirmWord; }
    // The check of a confirmation: the error text, or none when it may go.
    static std::optional<QString> reopenCheck(const QString& reason);
    static std::optional<QString> cancelCheck(const QString& reason, const QString& confirm);
    static QString errorText(Action action, const std::exception_ptr& error);

signals:
    void changed();
    // After the server took the action (sync has been asked for): the panel
    // reloads its timeline.
    void succeeded(Action action);

private:
    void submit(Action action, std::string reason, std::string confirm);

    ClientSource client_;
    std::function<void()> syncNow_;
    std::string invoiceId_;
    std::optional<QString> actionError_;
    std::optional<Action> running_;
    BackgroundWork* sessionWork_ = nullptr;
    std::function<void(const QString&)> notice_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
