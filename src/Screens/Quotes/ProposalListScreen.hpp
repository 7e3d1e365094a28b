#pragma once
// "Offertes": the organisation's quotes from the local database, by segment,
// with "Nieuwe offerte" (blank or from a template), a menu of actions on every
// row (also its context menu) and "Vernieuwen" (F5, Ctrl+R). Opening a row,
// or a quote just created or duplicated, pushes its detail.
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "App/SingleShotTimer.hpp"
#include "Screens/Quotes/ProposalListModel.hpp"

class QMenu;
class QStackedWidget;
class QToolButton;

namespace brevanto {

class ProposalListRow;
struct ScreenContext;

namespace ui {
class BrevantoButton;
class BrevantoListCard;
class BrevantoSegmentedControl;
class InlineStatusBar;
}  // namespace ui

class ProposalListScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Offertes");
    // Pushes a quote's detail onto the stack that holds the list.
    using OpenDetail = std::function<void(QWidget* from, const std::string& proposalId, const QString& title)>;

    ProposalListScreen(QuotesEnvironment environment, OpenDetail openDetail, QWidget* parent = nullptr);
    ~ProposalListScreen() override;

    ProposalListModel& model() { return *model_; }
    ui::BrevantoSegmentedControl* segments() const { return segments_; }
    ui::BrevantoButton* newButton() const { return new_; }
    ui::InlineStatusBar* statusBar() const { return statusBar_; }
    // The titles of the rows shown, in order; empty while the empty state shows.
    QStringList shownTitles() const;
    // The empty state's title, when it shows.
    QString emptyTitle() const { return emptyTitle_; }
    QMessageBox* deleteConfirmation() const { return deleteConfirmation_; }
    // The row actions of one record, as the row menu and context menu offer them.
    QMenu* makeRowMenu(const ProposalRecord& record, QWidget* parent);
    // The menu "Nieuwe offerte" opens when there are templates.
    QMenu* newMenu() const { return newMenu_; }
    void openRow(const ProposalRecord& record);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    void rebuildNewMenu();
    void openDeleteConfirmation();
    ProposalListRow* makeRow(const ProposalRecord& record);

    std::unique_ptr<ProposalListModel> model_;
    OpenDetail openDetail_;
    ui::BrevantoSegmentedControl* segments_;
    ui::BrevantoButton* new_;
    QMenu* newMenu_ = nullptr;
    QStackedWidget* pages_;
    ui::BrevantoListCard* list_;
    QWidget* emptyHolder_;
    QWidget* empty_ = nullptr;
    QString emptyTitle_;
    ui::InlineStatusBar* statusBar_;
    QPointer<QMessageBox> deleteConfirmation_;
    std::vector<QString> shownTitles_;
};

// The screen for the sidebar's "Offertes", pushing details through the navigator.
QWidget* makeProposalListScreen(ScreenContext& context, QWidget* parent);

}  // namespace brevanto
