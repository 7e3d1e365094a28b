#pragma once
// The state of the dashboard and its rules: the live local summary, the
// server's summary and briefing, the local six-month revenue, the attention
// rows, the tiles' figures and texts, the new draft and the refresh.
//
// Loads run on workers and come back queued to the main thread. Each loader
// numbers its runs and applies only the newest one, so an older reply that
// arrives late never overwrites a newer one. A failed server fetch keeps the
// last server values and only marks the failure: the figures that only the
// server computes stay with the last successful fetch, also offline.
//
// The loads of the start (the live summary's first delivery, the local
// revenue, the server's summary and briefing) answer within a moment of each
// other; they are announced as one change, when the last is in or when
// `firstLoadWindow` has passed, so that the dashboard appears once, filled
// in, instead of filling in bit by bit and moving its sections down.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "APIClient/BriefingModels.hpp"
#include "APIClient/DashboardModels.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "Persistence/BankRepository.hpp"
#include "Persistence/ChartSeries.hpp"
#include "Persistence/DashboardSummary.hpp"
#include "Persistence/InvoiceListItem.hpp"
#include "Persistence/MiraboRepository.hpp"
#include "Screens/Dashboard/DashboardEnvironment.hpp"
#include "Screens/Navigation/NavigationRoutes.hpp"
#include "Support/Clock.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/InlineStatusBar.hpp"

namespace brevanto {


class DashboardScreenModel : public QObject {
    Q_OBJECT
public:
    // Opens the bank transactions or the inbox with a filter.
    struct DashboardDeepLink {
        enum class Case { bank, mirabo };
        Case kind = Case::bank;
        BankRepository::TransactionFilter bankFilter = BankRepository::TransactionFilter::alle;
        MiraboRepository::InboxFilter inboxFilter = MiraboRepository::InboxFilter::alle;

        static DashboardDeepLink bank(BankRepository::TransactionFilter filter) { return {Case::bank, filter, {}}; }
        static DashboardDeepLink mirabo(MiraboRepository::InboxFilter filter) { return {Case::mirabo, {}, filter}; }
        bool operator==(const DashboardDeepLink& other) const {
            return kind == other.kind &&
                   (kind == Case::bank ? bankFilter == other.bankFilter : inboxFilter == other.inboxFilter);
        }
    };

    // Where a row of the attention list leads.
    using Destination = std::variant<InvoiceRoute, InvoiceSegment, DashboardDeepLink>;

    struct AttentionRow {
        enum class Case { overdueInvoice, overdueMore, bank, mirabo, missing };
        Case kind = Case::overdueMore;
        NativeOverdueInvoice invoice;  // overdueInvoice only
        std::int64_t count = 0;        // the other cases

        // "overdue-<invoiceId>", "overdue-more", "bank", "mirabo", "missing".
        std::string id() const;
        Destination destination() const;
        bool operator==(const AttentionRow&) const = default;
    };

    struct SixMonthPoint {
        std::string id;     // "yyyy-MM"
        std::string label;  // on the axis
        std::int64_t cents = 0;
        bool operator==(const SixMonthPoint&) const = default;
    };

    // What one financial status tile shows.
    struct FinanceTile {
        QString title;
        QString value;
        std::optional<QString> deltaLine;  // the revenue tile's change against last month
        const ui::ColorToken* deltaColor = nullptr;
        std::optional<std::vector<double>> spark;  // the revenue tile, two values or more
        std::optional<QString> detail;
        const ui::ColorToken* detailColor = &ui::BrevantoTokens::Colors::fgSubtle;
        std::optional<InvoiceSegment> link;  // the tile opens the invoice list
        bool operator==(const FinanceTile&) const = default;
    };

    static constexpr NativeDashboardPeriod selectedPeriod = NativeDashboardPeriod::kwartaal;
    static constexpr std::chrono::milliseconds firstLoadWindow{1000};
    static constexpr int financeTileHeight = 132;
    static inline const QString draftFailedText =
        QStringLiteral("Nieuwe factuur aanmaken is niet gelukt. Probeer het opnieuw.");

    // `timers` makes the start's window (tests fire it by hand).
    explicit DashboardScreenModel(const DashboardEnvironment& environment, QObject* parent = nullptr,
                                  TimerFactory timers = qtTimerFactory());
    ~DashboardScreenModel() override;

    // MARK: State
    const DashboardSummary& summary() const { return summary_; }
    const std::optional<NativeDashboardSummary>& remoteSummary() const { return remoteSummary_; }
    const std::optional<NativeDashboardBriefing>& briefing() const { return briefing_; }
    const std::optional<TimePoint>& briefingFetchedAt() const { return briefingFetchedAt_; }
    bool aiDisclosureExpanded() const { return aiDisclosureExpanded_; }
    const std::optional<InvoiceRoute>& newDraft() const { return newDraft_; }
    const ui::InlineStatusBar::State& statusBalk() const { return statusBalk_; }
    const std::vector<MonthlyPoint>& localRevenue() const { return localRevenue_; }
    bool isLoading() const { return isLoading_; }
    // From start() until the start's loads are announced (see above).
    bool isStarting() const { return starting_; }
    bool aandachtOphalenMislukt() const { return aandachtOphalenMislukt_; }
    bool isCreatingDraft() const { return creatingDraft_; }
    bool isRefreshing() const { return refreshing_; }
    SyncDisplayStatus syncStatus() const;
    bool isOffline() const { return syncStatus().kind() == SyncDisplayStatus::Case::offline; }

    // MARK: Loaders and actions
    // Starts the live summary and the three loads, as when the screen appears.
    void start();
    // Each calls `done` on the main thread once its newest result is in (or
    // was dropped for a newer run).
    void loadRemoteSummary(std::function<void()> done = {});
    void loadBriefing(std::function<void()> done = {});
    void loadLocalRevenue(std::function<void()> done = {});
    // After a change of the displayed sync status: when a pass has just ended
    // (the old status was syncing), reloads summary, revenue and briefing one
    // after the other.
    void syncStatusChanged(const SyncDisplayStatus& previous, const SyncDisplayStatus& current);
    // Creates a local draft and announces it with draftCreated; presses while
    // one is being created are ignored.
    void createDraft();
    // The editor of the new draft was left.
    void clearNewDraft();
    // Runs one manual sync pass and waits for it; the reload follows the status.
    void refresh(std::function<void()> done = {});
    void toggleAiDisclosure();
    void dismissStatus();

    // MARK: Derived values
    bool usesRemoteSummary() const { return usesRemoteSummary(remoteSummary_, syncStatus(), aandachtOphalenMislukt_); }
    std::vector<AttentionRow> attentionRows() const { return attentionRows(briefing_, remoteSummary_); }
    std::vector<double> revenueSparkValues() const { return revenueSparkValues(remoteSummary_, localRevenue_); }
    std::vector<SixMonthPoint> sixMonthPoints() const { return sixMonthPoints(remoteSummary_, localRevenue_); }
    std::vector<FinanceTile> financeTiles() const;
    // The briefing section shows only for an enabled briefing with an insight.
    bool showsBriefing() const { return showsBriefing(briefing_); }
    // The tiles and the chart give way to the first-invoice invitation.
    bool showsFinancialSections() const { return showsFinancialSections(briefing_); }
    std::optional<QString> offlineNote() const;
    std::optional<QString> briefingOfflineNote() const;

    // MARK: Rules
    static bool usesRemoteSummary(const std::optional<NativeDashboardSummary>& remote, const SyncDisplayStatus& status,
                                  bool lastFetchFailed);
    static std::vector<AttentionRow> attentionRows(const std::optional<NativeDashboardBriefing>& briefing,
                                                   const std::optional<NativeDashboardSummary>& remote);
    static std::vector<double> revenueSparkValues(const std::optional<NativeDashboardSummary>& remote,
                                                  const std::vector<MonthlyPoint>& local);
    static std::vector<SixMonthPoint> sixMonthPoints(const std::optional<NativeDashboardSummary>& remote,
                                                     const std::vector<MonthlyPoint>& local);
    static std::vector<FinanceTile> financeTiles(const DashboardSummary& local,
                                                 const std::optional<NativeDashboardSummary>& remote, bool useRemote,
                                                 const std::optional<NativeDashboardBriefing>& briefing,
                                                 const std::vector<double>& spark);
    static bool showsBriefing(const std::optional<NativeDashboardBriefing>& briefing);
    static bool showsFinancialSections(const std::optional<NativeDashboardBriefing>& briefing);
    // "▲ 12,5% vs vorige maand"; none without a value or for a value that is
    // not finite. Written the same whatever the process locale.
    static std::optional<QString> monthDeltaText(std::optional<double> percent);
    // "€ 0", "€ 999", "€ 1k", "€ 1,5k", "€ -250".
    static QString euroAxisLabel(double euros);
    // The mean of the points' cents, truncated toward zero; 0 without points.
    static std::int64_t averageCents(const std::vector<SixMonthPoint>& points);
    // The month of "yyyy-MM" (1 to 12), or none.
    static std::optional<unsigned> parseMonthKey(std::string_view key);
    // "jan" ... "dec" for a month key; the key itself when it is none.
    static std::string monthLabel(std::string_view key);
    // "maart: € 1.234,00", or the amount alone for a key that is no month.
    static QString revenuePointAccessibilityLabel(std::string_view id, std::int64_t cents);
    // "1 dag te laat", "12 dagen te laat".
    static QString overdueDaysText(std::int64_t days);
    // "F-2025-0012 · 3 dagen te laat", "— · 1 dag te laat".
    static QString overdueSubtitle(const NativeOverdueInvoice& invoice);
    // The vrij-te-besteden detail: "€ 1.000 saldo − € 200 btw − € 100 ib".
    static QString vrijTeBestedenBreakdown(const std::optional<NativeVrijTeBestedenOpbouw>& opbouw);
    // "HH:mm" of the last successful sync, when it reads as a moment.
    static std::optional<QString> lastSyncTimeText(const DashboardSummary& summary);

signals:
    // Any part of the state changed.
    void changed();
    // A new draft exists and its editor is to open.
    void draftCreated(const InvoiceRoute& route);

private:
    template <typename Work, typename Then>
    void run(Work work, Then then);
    void startLiveSummary();
    // Emits changed, unless the start's loads are still being gathered.
    void announce();
    // One of the start's loads has answered; the last one ends the start.
    void startLoadAnswered();
    void endStart();

    DashboardEnvironment environment_;
    DashboardSummary summary_;
    std::optional<NativeDashboardSummary> remoteSummary_;
    std::optional<NativeDashboardBriefing> briefing_;
    std::optional<TimePoint> briefingFetchedAt_;
    bool aiDisclosureExpanded_ = false;
    std::optional<InvoiceRoute> newDraft_;
    ui::InlineStatusBar::State statusBalk_;
    std::vector<MonthlyPoint> localRevenue_;
    bool isLoading_ = false;
    bool aandachtOphalenMislukt_ = false;
    bool creatingDraft_ = false;
    bool refreshing_ = false;
    LatestOnly summarySequence_;
    LatestOnly briefingSequence_;
    LatestOnly revenueSequence_;
    SyncDisplayStatus shownStatus_;  // the status the last change left
    QObject* liveSummary_ = nullptr;
    bool starting_ = false;
    bool summaryDelivered_ = false;
    int startLoadsWaiting_ = 0;
    TimerFactory timers_;
    std::unique_ptr<SingleShotTimer> startWindow_;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

}  // namespace brevanto
