#pragma once
// The editor of one recurring invoice schedule: type, customer and billing
// rhythm, workdays or fixed lines, description templates, sending and yearly
// indexation, and (for a stored hourly schedule) its days off. The form lives
// in a ScheduleEditor; the sections are rebuilt from it when its shape
// changes, and the writes run on a worker.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Screens/Schedules/ScheduleEditor.hpp"
#include "Screens/Schedules/SchedulesEnvironment.hpp"
#include "Support/Clock.hpp"
#include "UI/SettingsFieldRow.hpp"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QVBoxLayout;

namespace brevanto {

template <typename T>
class LiveQuery;

namespace ui {
class BrevantoButton;
class SectionSlot;
class TokenLabel;
}  // namespace ui

class ScheduleEditorScreen : public QWidget {
    Q_OBJECT
public:
    // `environment` must hold the schedules.
    ScheduleEditorScreen(SchedulesEnvironment environment, std::optional<InvoiceScheduleRecord> existing,
                         QWidget* parent = nullptr);
    ~ScheduleEditorScreen() override;

    ScheduleEditor& editor() { return editor_; }
    bool isSaving() const { return saving_; }
    const std::vector<CustomerRecord>& customers() const { return customers_; }

    // The toolbar's "Aanmaken"/"Opslaan": checks and writes on a worker.
    // With `keepLocal` the user's values win a field changed elsewhere meanwhile.
    void save(bool keepLocal = false);
    // "Schema verwijderen": the confirmation, then the delete on a worker.
    void requestDelete();
    void performDelete();
    QMessageBox* deleteConfirmation() const { return confirm_; }

    // The customer popup under the "Contact" row.
    void openCustomerPicker();
    QFrame* customerPicker() const { return picker_; }
    void pickCustomer(const CustomerRecord& customer);

    // Gives the sections the form: a section whose shape changed (another
    // type, a picked value it shows, rows added or removed) is drawn again,
    // keeping the focus on the control of the same name; the others stay.
    void rebuild();

    // The form differs from what was opened or last stored.
    bool hasUnsavedChanges() const;
    // "‹ Terug" with unsaved changes: the question whether to drop them.
    void requestLeave(std::function<void()> leave);
    QMessageBox* leaveConfirmation() const { return leaveConfirm_; }
    // The rate row (for its error line).
    ui::SettingsFieldRow* rateRow() const { return rateRow_; }

signals:
    // A save or delete ended (for tests and the toolbar).
    void writeFinished(bool stored);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void addSection(const QString& title, const std::vector<QWidget*>& parts);
    QWidget* typeSection();
    QWidget* settingsSection();
    QWidget* workdaysSection();
    QWidget* linesSection();
    QWidget* descriptionSection(bool lineTemplate);
    QWidget* sendingSection();
    QWidget* indexationSection();
    QWidget* helpText(const QString& text);
    QWidget* preview(bool lineTemplate);
    void showFormValues();
    // The picked customer's name, when the form's customer is another than `customerBefore`.
    void showCustomerName(const std::string& customerBefore);
    void refreshLive();
    void finishWrite(bool stored, const std::optional<std::string>& error);
    void loadServerVersion();
    void dismiss();

    SchedulesEnvironment environment_;
    std::optional<InvoiceScheduleRecord> existing_;
    ScheduleEditor editor_;
    bool saving_ = false;
    std::vector<CustomerRecord> customers_;
    QVBoxLayout* form_;
    // The sections top to bottom; the days off between the days (or lines) and the texts.
    ui::SectionSlot* errorSlot_;
    ui::SectionSlot* typeSlot_;
    ui::SectionSlot* settingsSlot_;
    ui::SectionSlot* daysSlot_;
    QWidget* daysOffHolder_;
    ui::SectionSlot* invoiceTextSlot_;
    ui::SectionSlot* lineTextSlot_;
    ui::SectionSlot* sendingSlot_;
    ui::SectionSlot* indexationSlot_;
    ui::SectionSlot* deleteSlot_;
    ui::BrevantoButton* saveButton_;
    QLabel* progress_;
    QPointer<QFrame> picker_;  // deletes itself when closed (an outside click closes it)
    QPointer<QMessageBox> confirm_;
    QPointer<QMessageBox> leaveConfirm_;
    // The way out the open question asks for: the one asked for last.
    std::function<void()> pendingLeave_;
    ScheduleEditorForm savedForm_;
    QPointer<ui::SettingsFieldRow> rateRow_;
    // Texts that follow typing without a rebuild.
    QPointer<ui::TokenLabel> invoicePreview_;
    QPointer<ui::TokenLabel> linePreview_;
    QPointer<QWidget> invoicePreviewBox_;
    QPointer<QWidget> linePreviewBox_;
    QPointer<QLabel> weeklyTotal_;
    QPointer<ui::TokenLabel> linesTotal_;
    // Made once per editor: it keeps its own state and loads once, whatever
    // the form rebuilds around it.
    QPointer<QWidget> daysOff_;
    std::optional<QString> dateFormat_;  // the organisation's date notation
    LiveQuery<std::vector<CustomerRecord>>* customerQuery_ = nullptr;
    LiveQuery<std::optional<OrgSettingsRecord>>* orgQuery_ = nullptr;
    LiveQuery<std::optional<InvoiceScheduleRecord>>* recordQuery_ = nullptr;
    BackgroundWork work_;  // last
};

}  // namespace brevanto
