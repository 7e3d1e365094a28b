/*
 * Holds the values of the contact-person form and turns them into repository calls. loadPerson
 * fills the fields from the stored record; save checks and trims them, then creates a record when
 * person_ is empty or sends just the changed fields when it is not. The work goes to
 * environment_.tasks, and the result handlers reach the form through a QPointer, since it may be
 * gone by then. The two paths meet in person_: a create that yielded a record fills it, which
 * turns the next save into an edit.
 */
#include "Screens/Customers/ContactPersonFormModel.hpp"

#include "Domain/TextTrim.hpp"

namespace brevanto {

namespace {

std::string trimmed(const QString& text) { return trimSpaces(text.toStdString()); }

// A field left empty or holding just spaces becomes none instead of an empty string, so that
// editOf sees it as equal to a stored record without the value.
std::optional<std::string> optionalTrimmed(const QString& text) {
    std::string value = trimmed(text);
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace

ContactPersonFormModel::ContactPersonFormModel(CustomersEnvironment environment, std::string customerId,
                                               std::optional<ContactPersonRecord> person, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      customerId_(std::move(customerId)),
      person_(std::move(person)) {}

QString ContactPersonFormModel::title() const {
    return person_ ? QStringLiteral("Contactpersoon") : QStringLiteral("Nieuwe contactpersoon");
}

// For a new person there is nothing to load and the defaults stay. Absent role flags show as off
// here, while person_ keeps them absent and editOf still tells the two apart.
void ContactPersonFormModel::loadPerson() {
    if (!person_) return;
    name = QString::fromStdString(person_->name);
    email = QString::fromStdString(person_->email.value_or(""));
    phone = QString::fromStdString(person_->phone.value_or(""));
    isPrimary = person_->isPrimary.value_or(false);
    isInvoiceContact = person_->isInvoiceContact.value_or(false);
    avatarUrl_ = person_->avatarUrl;
    emit changed();
}

// An empty address is allowed, and otherwise the one demand is an '@' somewhere in it: "jan@"
// passes, "jan" does not.
bool ContactPersonFormModel::isEmailValid() const {
    const std::string value = trimmed(email);
    return value.empty() || value.find('@') != std::string::npos;
}

bool ContactPersonFormModel::canSave() const { return !trimmed(name).empty() && isEmailValid(); }

// Compares the form's values with the stored record and lists by name the text fields that differ,
// so that the update names no untouched field. A phone that was "123" and is now cleared arrives
// as none: the copy's phone becomes none and changedFields gets "phone". With nothing changed the
// list is empty and save skips the update.
ContactPersonFormModel::Edit ContactPersonFormModel::editOf(const ContactPersonRecord& stored,
                                                            const std::optional<std::string>& name,
                                                            const std::optional<std::string>& email,
                                                            const std::optional<std::string>& phone, bool isPrimary,
                                                            bool isInvoiceContact) {
    Edit edit{stored, {}, false};
    const std::string newName = name.value_or("");
    if (stored.name != newName) {
        edit.copy.name = newName;
        edit.changedFields.emplace_back("name");
    }
    if (stored.email != email) {
        edit.copy.email = email;
        edit.changedFields.emplace_back("email");
    }
    if (stored.phone != phone) {
        edit.copy.phone = phone;
        edit.changedFields.emplace_back("phone");
    }
    // A stored flag that is absent counts as changed whatever the switch says. With both flags
    // absent and both switches off the result is still true, which is how a role step that failed
    // after a create gets done by the next save.
    edit.roleChanged = !stored.isPrimary || *stored.isPrimary != isPrimary || !stored.isInvoiceContact ||
                       *stored.isInvoiceContact != isInvoiceContact;
    // The copy keeps the stored flags: the role is set by assignContactRole,
    // which compares against them.
    return edit;
}

// The shared end of failed steps in save: saving_ has to be cleared, as save returns at once while
// it is set.
void ContactPersonFormModel::failSave() {
    saving_ = false;
    saveError_ = saveFailedText;
    emit changed();
}

void ContactPersonFormModel::save() {
    if (saving_) return;
    // Checked before canSave, which would also refuse a bad address but leaves no text to show.
    if (!isEmailValid()) {
        emailError_ = emailInvalidText;
        emit changed();
        return;
    }
    if (!canSave()) return;
    emailError_.reset();
    saveError_.reset();
    // Set before the work starts, so a second press is ignored until failSave clears it. On
    // success it stays set while finished() closes the form.
    saving_ = true;
    emit changed();
    auto repository = environment_.customers ? environment_.customers() : std::nullopt;
    if (!repository) return failSave();
    // The values are copied here, so typing while the save runs does not change what is stored.
    const std::string newName = trimmed(name);
    const auto newEmail = optionalTrimmed(email);
    const auto newPhone = optionalTrimmed(phone);
    const bool primary = isPrimary;
    const bool invoice = isInvoiceContact;
    QPointer<ContactPersonFormModel> self(this);

    // The outcome of the repository steps: the record as now stored (when a
    // create got that far) and whether every step went through.
    struct Outcome {
        std::optional<ContactPersonRecord> record;
        bool complete = false;
        std::exception_ptr error;
    };

    if (!person_) {
        environment_.tasks->change(
            [repository, customerId = customerId_, newName, newEmail, newPhone, primary, invoice,
             avatar = avatarUrl_](std::stop_token) mutable {
                Outcome outcome;
                try {
                    ContactPersonRecord draft;
                    draft.contactId = customerId;
                    draft.name = newName;
                    draft.email = newEmail;
                    draft.phone = newPhone;
                    draft.isPrimary = primary;
                    draft.isInvoiceContact = invoice;
                    draft.avatarUrl = avatar;
                    // Kept as soon as the create succeeds, before the role step that can still
                    // throw: the record then goes back together with the error.
                    outcome.record = repository->createContactPerson(draft);
                    if (primary || invoice) repository->assignContactRole(*outcome.record, primary, invoice);
                    outcome.complete = true;
                } catch (...) {
                    outcome.error = std::current_exception();
                    // A role that was not assigned counts as not yet set, so the
                    // next save assigns it.
                    if (outcome.record) {
                        outcome.record->isPrimary.reset();
                        outcome.record->isInvoiceContact.reset();
                    }
                }
                return outcome;
            },
            [self, environment = environment_, pending = pendingAvatar_](std::optional<Outcome> outcome,
                                                                     std::exception_ptr) mutable {
                if (!outcome) return;
                // Has to come before the check for completeness: after a failed role step person_
                // must already be set, or the next save would create the person again.
                if (self && outcome->record) self->person_ = outcome->record;  // edit from now on
                if (!outcome->complete) {
                    if (self) self->failSave();
                    return;
                }
                if (!pending) {
                    if (self) emit self->finished();
                    return;
                }
                // The photo waits for this point because the upload needs the id the create
                // returned. It uses the copied environment, so it also goes up when the form has
                // closed.
                const std::string id = outcome->record->id;
                environment.uploadAvatar("contactPerson", id, pending->data, pending->mime,
                                      [self](std::exception_ptr error) {
                                          if (!self) return;
                                          if (error) return self->failSave();
                                          // Dropped only after a successful upload; after a
                                          // failure it stays and the next save, by then an edit,
                                          // sends it again.
                                          self->pendingAvatar_.reset();
                                          emit self->finished();
                                      });
            });
        return;
    }

    const Edit edit = editOf(*person_, newName, newEmail, newPhone, primary, invoice);
    environment_.tasks->change(
        [repository, edit, primary, invoice](std::stop_token) mutable {
            // When a step throws, the later ones are skipped and person_ keeps its old values, so
            // a retry compares against these and sends the same fields again.
            if (!edit.changedFields.empty()) repository->updateContactPerson(edit.copy, edit.changedFields);
            if (edit.roleChanged) repository->assignContactRole(edit.copy, primary, invoice);
            // Read back so that person_ holds the row as stored, including the role flags, which
            // edit.copy still has in their old state.
            return repository->fetchContactPerson(edit.copy.id);
        },
        [self, environment = environment_, pending = pendingAvatar_](
            std::optional<std::optional<ContactPersonRecord>> stored,
                                                                 std::exception_ptr error) mutable {
            if (error) {
                if (self) self->failSave();
                return;
            }
            if (self && stored && *stored) self->person_ = **stored;
            // A photo that a failed save left behind goes up now.
            if (!pending || !self || !self->person_) {
                if (self) emit self->finished();
                return;
            }
            environment.uploadAvatar("contactPerson", self->person_->id, pending->data, pending->mime,
                                  [self](std::exception_ptr failure) {
                                      if (!self) return;
                                      if (failure) return self->failSave();
                                      self->pendingAvatar_.reset();
                                      emit self->finished();
                                  });
        });
}

void ContactPersonFormModel::handleAvatarPick(std::string data, std::string mime) {
    if (!person_) {
        pendingAvatar_ = PendingAvatar{std::move(data), std::move(mime)};
        emit changed();
        return;
    }
    QPointer<ContactPersonFormModel> self(this);
    const std::string id = person_->id;
    auto repository = environment_.customers ? environment_.customers() : std::nullopt;
    environment_.uploadAvatar(
        "contactPerson", id, std::move(data), std::move(mime),
        [self, repository, id](std::exception_ptr error) mutable {
            if (!self) return;
            if (error) {
                self->saveError_ = photoFailedText;
                emit self->photoRejected();
                emit self->changed();
                return;
            }
            if (!repository) return;
            // The upload reports only success or failure, so the row is read again for the photo's
            // new address.
            self->environment_.tasks->run(
                [repository, id](std::stop_token) mutable { return repository->fetchContactPerson(id); },
                [self](std::optional<std::optional<ContactPersonRecord>> row, std::exception_ptr) {
                    if (!self || !row || !*row) return;  // a failed read is ignored
                    self->avatarUrl_ = (*row)->avatarUrl;
                    emit self->changed();
                });
        });
}

void ContactPersonFormModel::deletePerson() {
    if (!person_) return;
    auto repository = environment_.customers ? environment_.customers() : std::nullopt;
    QPointer<ContactPersonFormModel> self(this);
    if (!repository) {
        saveError_ = deleteFailedText;
        emit changed();
        return;
    }
    environment_.tasks->change([repository, person = *person_](std::stop_token) mutable {
        repository->deleteContactPerson(person);
    },
                         [self](std::optional<bool>, std::exception_ptr error) {
                             if (!self) return;
                             if (error) {
                                 self->saveError_ = deleteFailedText;
                                 emit self->changed();
                                 return;
                             }
                             emit self->finished();
                         });
}

}  // namespace brevanto
