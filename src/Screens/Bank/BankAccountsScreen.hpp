/*
 * Declares the list widget and the form it opens, each with its own copy of the BankEnvironment.
 * The list holds the rows last delivered and the query that replaces them; the form owns a model
 * with a separate copy of one account, so the two share no record. A change reaches the list
 * through the database, not from the form.
 */
#pragma once
// The bank accounts ("Rekeningen") as they stand in the local database, and
// the editing of one account's name and type. Accounts arrive through
// synchronisation; they are never created or deleted here.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "Persistence/BankRecords.hpp"
#include "Screens/Bank/BankAccountEditModel.hpp"
#include "Screens/Bank/BankEnvironment.hpp"

class QAction;
class QStackedWidget;
class QVBoxLayout;

namespace brevanto {

class Navigator;
// Declared only, so code that deletes a LiveQuery belongs in the source file.
template <typename T>
class LiveQuery;

namespace ui {
class BrevantoButton;
class BrevantoListCard;
class BrevantoSegmentedControl;
class SettingsFieldRow;
}  // namespace ui

// Observes the accounts only between being shown and being hidden; outside that time accounts()
// returns the rows of the last delivery.
class BankAccountsScreen : public QWidget {
    Q_OBJECT
public:
    BankAccountsScreen(const BankEnvironment& environment, Navigator& navigator, QWidget* parent = nullptr);
    ~BankAccountsScreen() override;

    const std::vector<BankAccountRecord>& accounts() const { return accounts_; }
    QAction* refreshAction() const { return refresh_; }
    bool isRefreshing() const { return refreshing_; }
    bool showsEmptyState() const;
    void openAccount(std::size_t index);
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The one place that replaces accounts_, so page, action and card change together with it.
    void showAccounts(std::vector<BankAccountRecord> accounts);

    BankEnvironment environment_;
    // Held by reference: the navigator must outlive this screen.
    Navigator& navigator_;
    std::vector<BankAccountRecord> accounts_;
    QStackedWidget* pages_;
    QWidget* empty_;
    QWidget* listPage_;
    QVBoxLayout* listColumn_;
    ui::BrevantoListCard* card_ = nullptr;
    QAction* refresh_;
    // True from the request until its callback, and blocks a second pass.
    bool refreshing_ = false;
    // Owned; null while no query runs.
    LiveQuery<std::vector<BankAccountRecord>>* observation_ = nullptr;
};

// A view on its model: the accessors give out the model and the controls, which the screen keeps
// owning.
class BankAccountEditScreen : public QWidget {
    Q_OBJECT
public:
    BankAccountEditScreen(const BankEnvironment& environment, BankAccountRecord account, QWidget* parent = nullptr);
    ~BankAccountEditScreen() override;

    BankAccountEditModel& model() { return *model_; }
    ui::BrevantoButton* saveButton() const { return save_; }
    ui::SettingsFieldRow* nameField() const { return name_; }
    ui::BrevantoSegmentedControl* typeControl() const { return type_; }

private:
    void refresh();

    std::unique_ptr<BankAccountEditModel> model_;
    BankEnvironment environment_;
    QWidget* form_;
    QWidget* offlineAlert_;
    QVBoxLayout* column_;
    QWidget* errorAlert_ = nullptr;
    // The message errorAlert_ was built for; refresh compares it with the model's to see whether
    // the alert must change.
    std::optional<QString> shownError_;
    ui::SettingsFieldRow* name_;
    ui::BrevantoSegmentedControl* type_;
    QWidget* privateNote_;
    ui::BrevantoButton* save_;
    QWidget* spinner_;
};

}  // namespace brevanto
