#pragma once
// The bank accounts' texts, and the state of editing one account: its name
// and whether it is a business or a private account. Saving is an online
// call; the change comes back with the synchronisation that follows.
#include <QObject>
#include <QString>
#include <optional>

#include "App/BackgroundWork.hpp"
#include "Persistence/BankRecords.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankRows.hpp"

namespace brevanto {


namespace BankAccountTexts {
// The name, else the IBAN, else "Onbekende rekening".
QString listTitle(const BankAccountRecord& account);
// The name, else the IBAN, else "Rekening".
QString editTitle(const BankAccountRecord& account);
BankRowBadge typeBadge(const BankAccountRecord& account);
BankRowBadge sourceBadge(const BankAccountRecord& account);
}  // namespace BankAccountTexts

class BankAccountEditModel : public QObject {
    Q_OBJECT
public:
    static inline const QString saveFailedText = QStringLiteral("Opslaan is niet gelukt. Controleer je verbinding.");

    BankAccountEditModel(const BankEnvironment& environment, BankAccountRecord account, QObject* parent = nullptr);
    ~BankAccountEditModel() override;

    const BankAccountRecord& account() const { return account_; }
    const QString& name() const { return name_; }
    const QString& type() const { return type_; }
    bool isSaving() const { return isSaving_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isOffline() const;

    // A changed type, or a changed name that is not empty: an emptied name is
    // never sent, so it changes nothing.
    bool hasChanges() const;
    bool canSave() const { return hasChanges() && !isOffline() && !isSaving_; }

    void setName(const QString& name);
    void setType(const QString& type);
    void save();

signals:
    void changed();
    // Saved: the screen goes back to the list.
    void saved();

private:
    BankEnvironment environment_;
    const BankAccountRecord account_;
    QString name_;
    QString type_;
    bool isSaving_ = false;
    std::optional<QString> errorMessage_;
    BackgroundWork work_;  // last
};

}  // namespace brevanto
