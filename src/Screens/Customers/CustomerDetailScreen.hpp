#pragma once
// One customer: header with logo picker, name and archived badge; the
// action and sync alerts; company data, address and invoicing defaults;
// the contact persons (click to edit, context menu or Delete key to remove
// after a confirmation); the outgoing invoices, opened in their own window,
// with "Nieuwe factuur"; and the incoming invoices. The customer's load
// state is shown by a RecordLoadStateView.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Screens/Customers/CustomerDetailModel.hpp"

class QScrollArea;
class QVBoxLayout;

namespace brevanto {

namespace ui {
class AvatarPicker;
class RecordLoadStateView;
class SectionSlot;
}  // namespace ui

// The row of one contact person: avatar, name, contact line and role badges.
class ContactPersonRow final : public QWidget {
    Q_OBJECT
public:
    ContactPersonRow(const ContactPersonRecord& person, const CustomersEnvironment& environment,
                     QWidget* parent = nullptr);
};

class CustomerDetailScreen final : public QWidget {
    Q_OBJECT
public:
    CustomerDetailScreen(CustomersEnvironment environment, std::string customerId, bool showsNavigationTitle,
                         QWidget* parent = nullptr);
    CustomerDetailModel& model() { return *model_; }
    ui::RecordLoadStateView* stateView() const { return stateView_; }
    ui::AvatarPicker* logoPicker() const { return picker_; }
    // Asks to delete a contact person (the confirmation opens).
    void askToDelete(const ContactPersonRecord& person);
    // The sheets and the confirmation this screen opened and that are still open.
    QList<QWidget*> openSheets() const;

    QSize sizeHint() const override { return {640, 720}; }

private:
    void showState();
    QWidget* makeContent(const CustomerRecord& record);
    void rebuildSections();
    void editCustomer();
    void editPerson(const std::optional<ContactPersonRecord>& person);

    CustomerDetailModel* model_;
    bool showsTitle_;
    ui::RecordLoadStateView* stateView_;
    QPointer<QWidget> content_;
    QPointer<ui::AvatarPicker> picker_;
    QPointer<QWidget> header_;
    QPointer<QWidget> sections_;
    QPointer<QScrollArea> scroll_;
    QVBoxLayout* sectionsLayout_ = nullptr;
    // The page's sections in their order; each keeps its widgets while what it
    // shows stays the same.
    std::vector<ui::SectionSlot*> sectionSlots_;
    QPointer<QWidget> nameLabel_;
    QPointer<QWidget> archivedBadge_;
    bool rebuildQueued_ = false;
    // Closed when the customer is no longer there (deleted, or gone in a pull).
    QList<QPointer<QWidget>> sheets_;
};

}  // namespace brevanto
