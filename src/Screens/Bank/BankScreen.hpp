#pragma once
// The bank area of the main window ("Bank"): the organisation's bank
// transactions from the local database, newest first, 200 at a time, with the
// actions menu (statement import, bank sync, accounts, ignore rules, filter)
// and the status bar of the last sync or import. A row opens the
// transaction's detail on the navigation stack that holds the screen.
#include <QWidget>
#include <memory>

#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankScreenModel.hpp"

class QAction;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace brevanto {

class Navigator;
struct ScreenContext;
class BankTransactionListModel;

namespace ui {
class BrevantoButton;
class FileDialogs;
class InlineStatusBar;
class TokenLabel;
}  // namespace ui

class BankScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Bank");

    BankScreen(const BankEnvironment& environment, BankScreenModel::Filter filter, Navigator& navigator,
               ui::FileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~BankScreen() override;

    BankScreenModel& model() { return *model_; }
    QToolButton* actionsButton() const { return actions_; }
    QMenu* actionsMenu() const { return menu_; }
    // The menu entry with that text, or none.
    QAction* menuAction(const QString& text) const;
    QAction* refreshAction() const { return refresh_; }
    QListView* list() const { return list_; }
    ui::BrevantoButton* moreButton() const { return more_; }
    ui::InlineStatusBar* statusBar() const { return status_; }
    // The shown page: "leeg", "laden" or "lijst".
    QString shownPage() const;

    // Opens the detail of the row at `index` of the shown list.
    void openTransaction(int index);
    void openAccounts();
    void openRules();
    void pickStatements();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshView();
    void refreshMenu();
    void setAlert(QVBoxLayout* into, QWidget*& slot, const std::optional<QString>& text, int index);

    std::unique_ptr<BankScreenModel> model_;
    BankEnvironment environment_;
    Navigator& navigator_;
    ui::FileDialogs& fileDialogs_;
    QToolButton* actions_;
    QMenu* menu_;
    QAction* import_;
    QAction* sync_;
    QAction* filterAll_;
    QAction* filterUnknown_;
    QAction* refresh_;
    QStackedWidget* pages_;
    QWidget* emptyPage_;
    QVBoxLayout* emptyColumn_;
    QWidget* emptyAlert_ = nullptr;
    QWidget* loadingPage_;
    QWidget* listPage_;
    QListView* list_;
    BankTransactionListModel* rows_;
    QWidget* moreRow_;
    ui::BrevantoButton* more_;
    QWidget* moreSpinner_;
    ui::TokenLabel* count_;
    QVBoxLayout* footer_;
    QWidget* footerAlert_ = nullptr;
    ui::InlineStatusBar* status_;
    std::optional<QString> shownEmptyAlert_;
    std::optional<QString> shownFooterAlert_;
};

// The screen for the sidebar's "Bank", on the environment of the program.
QWidget* makeBankScreen(ScreenContext& context, QWidget* parent);
// The transactions with `filter` (the dashboard's open transactions: `onbekend`).
QWidget* makeBankScreen(ScreenContext& context, BankScreenModel::Filter filter, QWidget* parent);

}  // namespace brevanto
