#pragma once
// The edit overlays of the invoice header on the canvas: the document details
// (number, issue date, due date, reference) and the customer. They keep only
// small view state and report every edit through a callback; the canvas
// turns each into a local save with an undo snapshot. When the canvas
// refills an open overlay from the reloaded draft, the dates follow the
// draft while a reference being typed stays as typed.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "Persistence/CustomerRecords.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Screens/Common/CustomerPickerPopover.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

namespace ui {
class BrevantoAdaptivePresentation;
class BrevantoDateField;
class BrevantoTextField;
class PlainButton;
class TokenLabel;
}  // namespace ui

class MetaBlockEditOverlay : public QWidget {
    Q_OBJECT
public:
    using OnDate = std::function<void(TimePoint)>;
    using OnReference = std::function<void(std::optional<QString>)>;

    MetaBlockEditOverlay(DraftInvoiceRecord invoice, std::optional<OrgSettingsRecord> org, const QString& reference,
                         OnDate onIssueDate, OnDate onDueDate, OnReference onReference,
                         const Clock& clock, QWidget* parent = nullptr);

    // The reloaded draft: number and dates follow it, the typed reference stays.
    void refill(DraftInvoiceRecord invoice, std::optional<OrgSettingsRecord> org);
    // The reference as stored, shown while no key is typed in it (the page
    // decides that); it is no edit of the user's.
    void followReference(const QString& reference);

    // The start of a stored "yyyy-MM-dd" day (first ten characters) in Amsterdam.
    static std::optional<TimePoint> readDay(const std::optional<std::string>& text);
    // The stored issue day, or `now` when it cannot be read.
    static TimePoint displayedIssueDate(const DraftInvoiceRecord& invoice, TimePoint now);
    // The stored due day; otherwise the issue day plus the term (the draft's
    // override, else the organisation's, else 30) in Amsterdam calendar days.
    static TimePoint displayedDueDate(const DraftInvoiceRecord& invoice, const std::optional<OrgSettingsRecord>& org,
                                      TimePoint now);
    // The number, or "Nummer volgt bij verzenden" without one.
    static QString numberText(const DraftInvoiceRecord& invoice);

    const QString& reference() const { return reference_; }
    ui::TokenLabel* numberLabel() const { return number_; }
    ui::BrevantoDateField* issueDateField() const { return issueDate_; }
    ui::BrevantoDateField* dueDateField() const { return dueDate_; }
    ui::BrevantoTextField* referenceField() const { return referenceField_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showInvoice();

    DraftInvoiceRecord invoice_;
    std::optional<OrgSettingsRecord> org_;
    OnDate onIssueDate_;
    OnDate onDueDate_;
    OnReference onReference_;
    const Clock& clock_;
    QString reference_;
    ui::TokenLabel* number_;
    ui::BrevantoDateField* issueDate_ = nullptr;
    ui::BrevantoDateField* dueDate_ = nullptr;
    ui::BrevantoTextField* referenceField_;
    std::optional<QString> shownFormat_;
};

class CustomerBlockEditOverlay : public QWidget {
    Q_OBJECT
public:
    using OnPick = std::function<void(const CustomerRecord&)>;

    CustomerBlockEditOverlay(std::optional<CustomerRecord> customer, CustomerPickerPopover::Source customers,
                             OnPick onPick, QWidget* parent = nullptr);
    ~CustomerBlockEditOverlay() override;

    void refill(std::optional<CustomerRecord> customer);
    // The customer's name, or "Klik om een klant te selecteren".
    QString labelText() const;
    ui::PlainButton* button() const { return button_; }
    ui::TokenLabel* label() const { return label_; }
    bool isPickerShown() const;
    void setPickerShown(bool shown);
    // The picker of the open popover, if any.
    CustomerPickerPopover* picker() const { return picker_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showCustomer();

    std::optional<CustomerRecord> customer_;
    CustomerPickerPopover::Source customers_;
    OnPick onPick_;
    ui::PlainButton* button_;
    ui::TokenLabel* label_;
    ui::BrevantoAdaptivePresentation* presentation_;
    QPointer<CustomerPickerPopover> picker_;
};

}  // namespace brevanto
