#pragma once
// The sheet that creates an organisation variable, or changes or deletes one.
// Every write is one server call; afterwards the sheet asks for a sync and
// closes, on success and failure alike, and a failure text goes back to the
// pane through `onError`. The call outlives the sheet: it is the window's.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/OrgRecords.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"

class QAbstractButton;
class QMessageBox;

namespace brevanto {

namespace ui {
class ActivitySpinner;
class BrevantoButton;
class SettingsFieldRow;
class SettingsSelectRow;
class TokenLabel;
}  // namespace ui

// Edit a variable, or create one.
struct VariableSheetMode {
    std::optional<OrgVariableRecord> record;  // none: create
    bool isCreate() const { return !record.has_value(); }
    // "create", or the record's id.
    std::string identity() const { return record ? record->id : std::string("create"); }
};

struct VariableDraft {
    std::string key;
    std::string label;
    std::string kind = "text";
    std::string description;

    static VariableDraft from(const VariableSheetMode& mode);
    // The name (and, to create, the key) is not blank and no call runs.
    bool canSave(bool create, bool isSaving) const;
    // "Gebruik de sleutel als {{ <key as typed, or "sleutel"> }} in je templates."
    QString hint() const;
    // The key as sent: trimmed and lower-cased (Unicode, no locale).
    std::string keyToSend() const;
    std::optional<std::string> descriptionToSend() const;
};

class VariableEditSheet final : public QDialog {
    Q_OBJECT
public:
    using Kinds = std::vector<std::pair<std::string, QString>>;
    static const Kinds& kindOptions();
    static inline const QString kDeleteFailed = QStringLiteral("Verwijderen is niet gelukt. Controleer je verbinding.");

    VariableEditSheet(SettingsEnvironment& environment, VariableSheetMode mode,
                      std::function<void(const QString&)> onError, QWidget* parent = nullptr);

    const VariableSheetMode& mode() const { return mode_; }
    const VariableDraft& draft() const { return draft_; }
    bool isSaving() const { return saving_; }
    ui::SettingsFieldRow* keyField() const { return key_; }
    ui::SettingsFieldRow* nameField() const { return name_; }
    ui::SettingsFieldRow* descriptionField() const { return description_; }
    ui::SettingsSelectRow* kindPicker() const { return kind_; }
    QAbstractButton* saveButton() const;
    QAbstractButton* cancelButton() const;
    QAbstractButton* deleteButton() const;
    QString hintText() const;
    QMessageBox* deleteConfirmation() const { return confirm_; }

    void save();
    void deleteVariable();

public slots:
    // Closing is refused while a call runs.
    void reject() override;

private:
    void refresh();
    void finish(const std::exception_ptr& error, const QString& fallback);
    void askDelete();

    SettingsEnvironment& environment_;
    VariableSheetMode mode_;
    std::function<void(const QString&)> onError_;
    VariableDraft draft_;
    bool saving_ = false;
    QWidget* content_;
    ui::SettingsFieldRow* key_ = nullptr;
    ui::SettingsFieldRow* name_;
    ui::SettingsSelectRow* kind_ = nullptr;
    ui::SettingsFieldRow* description_;
    ui::TokenLabel* hint_;
    ui::BrevantoButton* save_;
    ui::BrevantoButton* cancel_;
    ui::BrevantoButton* delete_ = nullptr;
    ui::ActivitySpinner* spinner_;
    QPointer<QMessageBox> confirm_;
};

}  // namespace brevanto
