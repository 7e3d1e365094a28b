#pragma once
// One bank transaction: its facts, what it is linked to, the missing-invoice
// warning, the server's suggestion with link and unlink, the manual search,
// and categorising with always-ignore. Follows the live row; every change is
// an online call after which the environment synchronises.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankTransactionDetailModel.hpp"

class QMessageBox;

namespace brevanto {

namespace ui {
class BrevantoAlert;
class BrevantoTextField;
class SectionSlot;
}  // namespace ui

class BankTransactionDetailScreen : public QWidget {
    Q_OBJECT
public:
    BankTransactionDetailScreen(const BankEnvironment& environment, BankTransactionRecord transaction,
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
    // Gives the sections the record, the suggestion and the search as they are now.
    void showRecord();
    QWidget* transactionSection();
    QWidget* linkSection();
    QWidget* actionsSection();
    QWidget* resultsView();
    QWidget* categorySection();
    void showBox(QMessageBox* box);
    // Keeps `box` as the one shown, closing the one before.
    void holdBox(QMessageBox* box);
    void showError();
    void close();

    std::unique_ptr<BankTransactionDetailModel> model_;
    BankEnvironment environment_;
    // Each section keeps its widgets until what it shows changes shape.
    ui::SectionSlot* transaction_;
    ui::SectionSlot* link_;
    ui::BrevantoAlert* warning_;
    ui::SectionSlot* actions_;
    QWidget* search_Section_;
    ui::BrevantoTextField* search_;
    ui::SectionSlot* results_;
    ui::SectionSlot* category_;
    QPointer<QMessageBox> box_;
};

}  // namespace brevanto
