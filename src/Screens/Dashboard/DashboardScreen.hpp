#pragma once
// The home screen of the main window ("Dashboard"): the briefing, the offline
// note, the financial status tiles, the loading line, the six-month revenue
// chart and what needs attention, in one scrolling column. It shows the
// server's figures while they are current and the local ones otherwise, and
// its rows lead to the invoice, the invoice list, the bank transactions and
// the inbox behind them. "Vernieuwen" (F5, Ctrl+R) runs one sync pass; the
// figures reload whenever a pass ends.
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "Screens/Dashboard/DashboardScreenModel.hpp"

class QAbstractButton;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace brevanto {

struct ScreenContext;
struct DashboardTileParts;
struct DashboardAttentionParts;
class ScreenRegistry;

namespace ui {
class AreaLineChart;
class EmptyState;
class InlineStatusBar;
class SectionSlot;
class TokenLabel;
}  // namespace ui

// How the dashboard builds the screens of other areas that its rows open; the
// program fills them in. Opening a missing one throws UnregisteredRoute.
struct DashboardDestinations {
    std::function<QWidget*(InvoiceSegment)> invoiceList;
    std::function<QWidget*(BankRepository::TransactionFilter)> bank;
    std::function<QWidget*(MiraboRepository::InboxFilter)> inbox;
};

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Dashboard");
    // Below this width the tiles stand two by two, else four in a row.
    static constexpr int compactWidth = 640;
    // The loading line shows once a load of the server's figures has taken
    // this long: a quick reload (after each sync pass) neither flashes it
    // nor moves the chart and the rows below it down and back up.
    static constexpr std::chrono::milliseconds loadingLineDelay{400};

    // Starts the live summary and the loads once shown. `timers` makes the
    // start's window and the loading line's delay (tests fire them by hand).
    DashboardScreen(const DashboardEnvironment& environment, DashboardDestinations destinations = {},
                    QWidget* parent = nullptr, TimerFactory timers = qtTimerFactory());
    ~DashboardScreen() override;

    DashboardScreenModel& model() { return *model_; }

    // The sections; a section that is not shown is hidden.
    QWidget* briefingCard() const { return briefing_; }
    QWidget* offlineNote() const { return offline_; }
    QWidget* financialStatusSection() const;
    QWidget* loadingLine() const { return loading_; }
    QWidget* revenueChartSection() const { return chart_; }
    QWidget* attentionSection() const;
    QAbstractButton* refreshButton() const { return refresh_; }
    ui::InlineStatusBar* statusBar() const { return statusBar_; }
    QScrollArea* scrollArea() const { return scroll_; }
    int tileColumns() const { return columns_; }

    // Opens what a row or tile leads to, on the navigation stack.
    void open(const DashboardScreenModel::Destination& destination);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshView();
    void makeBriefing();
    void refreshBriefing();
    void rebuildTiles();
    void placeTiles();
    void makeChart();
    void refreshChart();
    void rebuildAttention();
    QWidget* buildAttention();
    QWidget* buildTiles(const std::vector<DashboardScreenModel::FinanceTile>& tiles);
    void openDraft(const InvoiceRoute& route);

    DashboardEnvironment environment_;
    DashboardDestinations destinations_;
    std::unique_ptr<DashboardScreenModel> model_;
    QScrollArea* scroll_;
    QAbstractButton* refresh_;
    QWidget* refreshIcon_;
    QWidget* refreshSpinner_;
    QWidget* briefing_;
    QWidget* briefingHeader_;
    ui::TokenLabel* kicker_;
    ui::TokenLabel* greeting_;
    ui::TokenLabel* briefingNote_;
    QWidget* firstInvoiceBox_;
    ui::EmptyState* firstInvoice_;
    QWidget* insight_;
    ui::TokenLabel* insightText_;
    ui::TokenLabel* explanation_;
    QWidget* offline_;
    QWidget* offlineText_;
    ui::SectionSlot* tiles_;
    QGridLayout* tileGrid_ = nullptr;
    std::vector<QWidget*> tileViews_;
    std::vector<DashboardTileParts> tileParts_;
    std::vector<DashboardAttentionParts> attentionParts_;
    QWidget* loading_;
    std::unique_ptr<SingleShotTimer> loadingDelay_;
    QWidget* chart_;
    QWidget* notEnoughHistory_;
    QWidget* chartCard_;
    ui::TokenLabel* average_;
    ui::AreaLineChart* revenueChart_;
    ui::SectionSlot* attention_;
    ui::InlineStatusBar* statusBar_;
    QPointer<QObject> draftStack_;
    // What each section was last built from: a section is built again only
    // when that changes, so focus and presses survive unrelated updates.
    struct BriefingInputs {
        std::optional<NativeDashboardBriefing> briefing;
        std::optional<QString> offlineNote;
        bool expanded = false;
        bool creatingDraft = false;
        bool operator==(const BriefingInputs&) const = default;
    };
    std::optional<BriefingInputs> builtBriefing_;
    std::optional<std::pair<bool, std::vector<DashboardScreenModel::SixMonthPoint>>> builtChart_;
    int columns_ = 4;
    bool started_ = false;
};

// The screen for the sidebar's "Dashboard", on the environment.
QWidget* makeDashboardScreen(ScreenContext& context, QWidget* parent);
QWidget* makeDashboardScreen(ScreenContext& context, DashboardDestinations destinations, QWidget* parent);
// Registers the dashboard for the sidebar with the destinations registered so
// far (the invoice list on a segment, the bank transactions, the inbox); call
// it after those.
void registerDashboard(ScreenRegistry& registry);

}  // namespace brevanto
