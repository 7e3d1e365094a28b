#pragma once
// The contact-person form's state: name, e-mail, phone, the two role
// switches, the photo, and the save, photo upload and delete. Each of them
// runs to its end when the form closes early. Once a new person has been
// created the form edits that record, so a retry after a failed role or
// photo step never creates a second person.
#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Screens/Customers/CustomersEnvironment.hpp"

namespace brevanto {

class ContactPersonFormModel final : public QObject {
    Q_OBJECT
public:
    static inline const QString emailInvalidText = QStringLiteral("Vul een geldig e-mailadres in.");
    static inline const QString saveFailedText =
        QStringLiteral("Opslaan mislukt. Controleer je verbinding en probeer opnieuw.");
    static inline const QString photoFailedText = QStringLiteral("Foto uploaden mislukt. Probeer het opnieuw.");
    static inline const QString deleteFailedText =
        QStringLiteral("Verwijderen is niet gelukt. Controleer je verbinding en probeer het opnieuw.");

    struct PendingAvatar {
        std::string data;
        std::string mime;
    };

    ContactPersonFormModel(CustomersEnvironment environment, std::string customerId,
                           std::optional<ContactPersonRecord> person, QObject* parent = nullptr);

    // Fills the fields from the person being edited.
    void loadPerson();

    QString title() const;
    const std::optional<ContactPersonRecord>& person() const { return person_; }
    bool isEditing() const { return person_.has_value(); }

    QString name, email, phone;
    bool isPrimary = false;
    bool isInvoiceContact = false;
    const std::optional<std::string>& avatarUrl() const { return avatarUrl_; }
    const std::optional<QString>& emailError() const { return emailError_; }
    const std::optional<QString>& saveError() const { return saveError_; }
    bool isSaving() const { return saving_; }
    const std::optional<PendingAvatar>& pendingAvatar() const { return pendingAvatar_; }

    bool isEmailValid() const;
    bool canSave() const;
    void save();
    // A picture from the picker: uploaded at once for a stored person, kept
    // for a new one until it has been created.
    void handleAvatarPick(std::string data, std::string mime);
    void deletePerson();

    // The edit of a stored person: the copy for the update (the stored role
    // flags kept, the role is set apart), the changed text fields and whether
    // the role changed.
    struct Edit {
        ContactPersonRecord copy;
        std::vector<std::string> changedFields;
        bool roleChanged = false;
    };
    static Edit editOf(const ContactPersonRecord& stored, const std::optional<std::string>& name,
                       const std::optional<std::string>& email, const std::optional<std::string>& phone,
                       bool isPrimary, bool isInvoiceContact);

signals:
    void changed();
    // Done (saved or deleted): close the form.
    void finished();
    // The picker's preview must go: the picture it shows was not saved.
    void photoRejected();

private:
    void failSave();
    void uploadPendingAvatar(const std::string& personId);

    CustomersEnvironment environment_;
    std::string customerId_;
    std::optional<ContactPersonRecord> person_;
    std::optional<std::string> avatarUrl_;
    std::optional<QString> emailError_;
    std::optional<QString> saveError_;
    bool saving_ = false;
    std::optional<PendingAvatar> pendingAvatar_;
};

}  // namespace brevanto
