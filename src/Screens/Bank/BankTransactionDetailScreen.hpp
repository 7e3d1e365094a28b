#pragma once
// One bank transaction: its facts, what it is linked to, the missing-invoice
// warning, the server's suggestion with link and unlink, the manual search,
// and categorising with always-ignore. Follows the live row; every change is
// an online call after which the environment synchronises.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "Screens/Bank/BankTransactionDetailModel.hpp"

class QMessageBox;
class QVBoxLayout;

namespace brevanto {

namespace ui {
class BrevantoTextField;
}

class BankTransactionDetailScreen : public QWidget {
    Q_OBJECT
public:
    BankTransactionDetailScreen(BankEnvironment& environment, BankTransactionRecord transaction,
                                TimerFactory timers = qtTimerFactory(), QWidget* parent = nullptr);
    ~BankTransactionDetailScreen() override;

    BankTransactionDetailModel& model() { return *model_; }
    ui::BrevantoTextField* searchField() const { return search_; }
    // The confirmation or error box while one is open.
    QMessageBox* openBox() const { return box_; }

    void confirmMatch();
    void confirmUnmatch();
    void confirmIgnore();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    QWidget* transactionSection();
    QWidget* linkSection();
    QWidget* actionsSection();
    QWidget* resultsView();
    QWidget* categorySection();
    void showBox(QMessageBox* box);
    void showError();
    void close();

    std::unique_ptr<BankTransactionDetailModel> model_;
    BankEnvironment& environment_;
    QVBoxLayout* column_;
    QWidget* facts_ = nullptr;    // everything above the search, rebuilt on change
    QWidget* search_Section_ = nullptr;
    ui::BrevantoTextField* search_;
    QWidget* results_ = nullptr;
    QVBoxLayout* searchColumn_;
    QWidget* category_ = nullptr;
    QPointer<QMessageBox> box_;
};

}  // namespace brevanto
