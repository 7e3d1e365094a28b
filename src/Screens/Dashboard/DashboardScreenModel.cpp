/*
 * Gathers the dashboard's figures from the local database and the server and turns them into
 * attention rows, tiles, chart points and Dutch texts. start() opens the live local summary and
 * three background loads; their results are stored on the main thread and reported through
 * announce(), which stays silent until the start has ended. After that, the end of a sync pass
 * sets off a chain of reloads, and a change of repositories restarts the live summary. Derived
 * values are not cached: each call computes them from the stored state, largely through static
 * rules that take their input as parameters.
 */
#include "Screens/Dashboard/DashboardScreenModel.hpp"

#include <QPointer>
#include <QMetaObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include "App/ActionErrorMessage.hpp"
#include "APIClient/DashboardAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "App/LiveQuery.hpp"
#include "Persistence/DashboardChartsRepository.hpp"
#include "Persistence/DashboardRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Sync/SyncEngine.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/QtText.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Format = ui::BrevantoFormat;

namespace {


// A number as "%.1f" or "%.0f" would write it in the "C" locale, whatever the
// process locale is; for a value too large for fixed notation, the shortest
// text that reads back as it.
std::string fixedText(double value, int decimals) {
    // The largest finite double has 309 digits before the point, so with a sign, a point and one
    // decimal it still fits.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc{}) {
        auto [shortEnd, shortError] = std::to_chars(buffer, buffer + sizeof buffer, value);
        if (shortError != std::errc{}) return "?";
        end = shortEnd;
    }
    // std::to_chars writes no terminating zero, so the text must be built from the two pointers.
    return std::string(buffer, end);
}

// With a fraction: one decimal and a decimal comma; without: the whole number.
std::string magnitudeText(double magnitude) {
    // The test is on the exact value, not the rounded one: 12 gives "12" and 12.5 gives "12,5",
    // but 12.04 is not whole and gives "12,0".
    const bool whole = magnitude == std::trunc(magnitude);
    std::string text = fixedText(magnitude, whole ? 0 : 1);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Indexed by month minus one; parseMonthKey lets only 1 to 12 through, which keeps the index
// within the table.
constexpr std::string_view fullMonthNames[] = {"januari", "februari", "maart",     "april",   "mei",      "juni",
                                               "juli",    "augustus", "september", "oktober", "november", "december"};

}  // namespace

// MARK: Values

std::string DashboardScreenModel::AttentionRow::id() const {
    // attentionRows() can add several overdue invoices but at most one row of each other kind, so
    // only the first needs the invoice id to stay distinct.
    switch (kind) {
    case Case::overdueInvoice:
        return "overdue-" + invoice.invoiceId;
    case Case::overdueMore:
        return "overdue-more";
    case Case::bank:
        return "bank";
    case Case::mirabo:
        return "mirabo";
    case Case::missing:
        return "missing";
    }
    return {};
}

// The overdue rows lead to one invoice or to the overdue segment, the other kinds to a filtered
// screen. Rows about missing invoices share the unfiltered inbox with the mirabo rows.
DashboardScreenModel::Destination DashboardScreenModel::AttentionRow::destination() const {
    switch (kind) {
    case Case::overdueInvoice:
        return InvoiceRoute{invoice.invoiceId};
    case Case::overdueMore:
        return InvoiceSegment::achterstallig;
    case Case::bank:
        return DashboardDeepLink::bank(BankRepository::TransactionFilter::onbekend);
    case Case::mirabo:
    case Case::missing:
        return DashboardDeepLink::mirabo(MiraboRepository::InboxFilter::alle);
    }
    return InvoiceSegment::alle;
}

// MARK: Life

DashboardScreenModel::DashboardScreenModel(const DashboardEnvironment& environment, QObject* parent,
                                           TimerFactory timers)
    : QObject(parent), environment_(environment), shownStatus_(environment.syncStatus()), timers_(std::move(timers)) {
    // The end of a sync pass reloads; offline and back redraws the figures.
    environment_.onSyncStatusChanged(this, [this] {
        // The old status is kept before shownStatus_ is overwritten, because syncStatusChanged()
        // has to see the transition. A notification that leaves the status equal neither reloads
        // nor announces.
        const SyncDisplayStatus previous = shownStatus_;
        shownStatus_ = environment_.syncStatus();
        if (previous == shownStatus_) return;
        syncStatusChanged(previous, shownStatus_);
        announce();
    });
    // A new database (another organisation, a reset) gets a new live summary.
    environment_.onRepositoriesChanged(this, [this] {
        // Before start() there is no live summary to replace; start() itself asks the environment
        // for the database of that moment.
        if (liveSummary_) startLiveSummary();
    });
}

// The live query goes first, in the destructor's body, while summary_ and the other members that
// its callback writes still exist.
DashboardScreenModel::~DashboardScreenModel() {
    delete liveSummary_;
    liveSummary_ = nullptr;
}

// Asks the environment each time instead of returning shownStatus_, which only serves to detect
// changes.
SyncDisplayStatus DashboardScreenModel::syncStatus() const { return environment_.syncStatus(); }

// Runs `work(stop)` on a worker and `then(result, error)` back on the main
// thread; a cancelled job (the model is going) reports nothing.
template <typename Work, typename Then>
void DashboardScreenModel::run(Work work, Then then) {
    // The work passed in by this class captures what it needs by value and never `this`, so a
    // worker does not touch the model's members; only `then`, on the main thread, does. Keep to
    // that when adding a loader.
    runInBackground(work_, this, std::move(work), std::move(then));
}

void DashboardScreenModel::start() {
    // Must be set before the loads begin: loadRemoteSummary() announces its loading state at once,
    // and that would show the screen half filled.
    starting_ = true;
    summaryDelivered_ = false;
    // The first delivery of the live summary plus the three loads below. The count is set before
    // any of them starts, so that no answer can come in before it.
    startLoadsWaiting_ = 4;
    startWindow_ = timers_(this);
    // If an answer stays out, the window ends the start with whatever has arrived by then.
    startWindow_->onTimeout = [this] { endStart(); };
    startWindow_->start(firstLoadWindow);
    startLiveSummary();
    loadLocalRevenue([this] { startLoadAnswered(); });
    loadRemoteSummary([this] { startLoadAnswered(); });
    loadBriefing([this] { startLoadAnswered(); });
}

// Holds back only the signal: the state itself has already changed, and the one signal from
// endStart() covers all that was gathered.
void DashboardScreenModel::announce() {
    if (!starting_) emit changed();
}

// Counts 4, 3, 2, 1, 0 and ends the start at zero. An answer after the window has passed is no
// longer counted; by then its loader's own announce() emits directly.
void DashboardScreenModel::startLoadAnswered() {
    if (starting_ && --startLoadsWaiting_ <= 0) endStart();
}

// Reached from the last answer or from the timer, whichever is first; the second one finds
// starting_ false and returns. The flag drops before the signal, so listeners already see
// isStarting() as false.
void DashboardScreenModel::endStart() {
    if (!starting_) return;
    starting_ = false;
    if (startWindow_) startWindow_->stop();
    emit changed();
}

void DashboardScreenModel::startLiveSummary() {
    // The query on the previous database ends before the new one starts, so that two queries do
    // not both write summary_.
    delete liveSummary_;
    // The repository is asked for here, at each start of the query, which is how a restart comes
    // to observe the new database.
    liveSummary_ = startLiveQuery<DashboardSummary>(
        this, environment_.dashboard(), [](const DashboardRepository& repository) { return repository.observeSummary(); },
        [this](DashboardSummary value) {
            // std::exchange hands back the old flag, so `first` is true once per start(). The
            // first delivery counts as an answer even when it equals the default summary, as it
            // may with an empty database; otherwise the start would wait for the whole window. A
            // restart on another database leaves the flag set and is not counted again.
            const bool first = !std::exchange(summaryDelivered_, true);
            if (value != summary_) {
                summary_ = std::move(value);
                announce();
            }
            if (first) startLoadAnswered();
        });
}

void DashboardScreenModel::loadRemoteSummary(std::function<void()> done) {
    // The number is taken before the work is queued, so the order of the calls decides which reply
    // is newest, not the order in which replies arrive.
    const std::uint64_t sequence = summarySequence_.next();
    const std::shared_ptr<const SyncAPIClient> client = environment_.client();
    isLoading_ = true;
    announce();
    run(
        [client](std::stop_token stop) {
            // Throwing inside the work sends a missing client down the same path as a failed
            // fetch: an empty result, the failure flag set and `done` still called.
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            return client->dashboard().fetchDashboardSummary(selectedPeriod, stop);
        },
        [this, sequence, done = std::move(done)](std::optional<NativeDashboardSummary> result, std::exception_ptr) {
            // An outdated reply leaves the loading flag alone too. With runs 1 and 2 under way, a
            // reply to run 1 changes nothing, and isLoading_ stays true until run 2 answers.
            if (summarySequence_.isNewest(sequence)) {
                if (result) {
                    remoteSummary_ = std::move(*result);
                    // Lets usesRemoteSummary() return to the server's figures after an earlier
                    // failure.
                    aandachtOphalenMislukt_ = false;
                } else {
                    // The last server figures stay; only the failure shows.
                    aandachtOphalenMislukt_ = true;
                }
                isLoading_ = false;
                announce();
            }
            // Called after success, failure and an outdated reply alike; the count of the start
            // and the reload chain both depend on it.
            if (done) done();
        });
}

void DashboardScreenModel::loadBriefing(std::function<void()> done) {
    const std::uint64_t sequence = briefingSequence_.next();
    const std::shared_ptr<const SyncAPIClient> client = environment_.client();
    run(
        [client](std::stop_token stop) {
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            return client->dashboard().fetchDashboardBriefing(stop);
        },
        [this, sequence, done = std::move(done)](std::optional<NativeDashboardBriefing> result, std::exception_ptr) {
            // A failure keeps the last briefing and the moment it was fetched.
            if (briefingSequence_.isNewest(sequence) && result) {
                briefing_ = std::move(*result);
                // The moment belongs to the briefing stored just above and is what
                // briefingOfflineNote() prints. Since it moves with each fetch, the change is
                // announced even when the briefing's text is the same.
                briefingFetchedAt_ = environment_.clock->now();
                announce();
            }
            if (done) done();
        });
}

void DashboardScreenModel::loadLocalRevenue(std::function<void()> done) {
    const std::uint64_t sequence = revenueSequence_.next();
    const auto charts = environment_.dashboardCharts();
    run(
        [charts](std::stop_token) {
            // Becomes an empty result, so without a database the last known revenue stays as it
            // is.
            if (!charts) throw std::runtime_error("no database");
            return charts->fetchMonthlyRevenue(ChartPeriod::laatsteZesMaanden);
        },
        [this, sequence, done = std::move(done)](std::optional<std::vector<MonthlyPoint>> result, std::exception_ptr) {
            // Unlike the server loaders, this one compares first: after a sync pass that left the
            // revenue unchanged, nothing is announced for it.
            if (revenueSequence_.isNewest(sequence) && result && *result != localRevenue_) {
                localRevenue_ = std::move(*result);
                announce();
            }
            if (done) done();
        });
}

void DashboardScreenModel::syncStatusChanged(const SyncDisplayStatus& previous, const SyncDisplayStatus&) {
    // Only leaving the syncing state counts as the end of a pass; going offline or coming back
    // from it without a pass loads nothing here.
    if (previous.kind() != SyncDisplayStatus::Case::syncing) return;
    // Each load starts from the `done` of the one before. As `done` also runs after a failure, an
    // unreachable server does not keep the local revenue from reloading.
    loadRemoteSummary([this] { loadLocalRevenue([this] { loadBriefing(); }); });
}

void DashboardScreenModel::createDraft() {
    // The flag is set and tested on the main thread and cleared on both outcomes below, so a
    // second press cannot create a second draft, and a failure allows a new attempt.
    if (creatingDraft_) return;
    creatingDraft_ = true;
    announce();
    auto invoices = environment_.invoices();
    run(
        [invoices, storedOrganizationId = environment_.storedOrganizationId](std::stop_token) mutable {
            if (!invoices) throw std::runtime_error("no database");
            // Looked up on the worker, just before the draft is made. Without a lookup function or
            // a stored value the draft gets an empty organisation id.
            const std::string organizationId =
                storedOrganizationId ? storedOrganizationId().value_or("") : std::string();
            return invoices->createDraft(organizationId, std::nullopt).id;
        },
        [this](std::optional<std::string> id, std::exception_ptr error) {
            creatingDraft_ = false;
            if (!id) {
                statusBalk_ = ui::InlineStatusBar::State::failure(localSaveFailureText(draftFailedText, error));
                announce();
                return;
            }
            // Stored and announced before draftCreated goes out, so a receiver of that signal
            // already finds the route in newDraft() and the creating flag cleared.
            newDraft_ = InvoiceRoute{*id};
            announce();
            emit draftCreated(*newDraft_);
        });
}

void DashboardScreenModel::clearNewDraft() {
    if (!newDraft_) return;
    newDraft_.reset();
    announce();
}

void DashboardScreenModel::refresh(std::function<void()> done) {
    // Without a pass function or an engine there is nothing to run, and a refresh already under
    // way is not joined. In each case `done` is called at once, so it does not prove that a pass
    // has ended.
    if (refreshing_ || !environment_.refreshPass || !environment_.syncEngine || !environment_.syncEngine()) {
        if (done) done();
        return;
    }
    refreshing_ = true;
    announce();
    // The pass can outlive the model. The QPointer turns null when the model is destroyed, so the
    // flag is then left alone while `done` still runs.
    environment_.refreshPass([self = QPointer<DashboardScreenModel>(this), done = std::move(done)] {
        if (self) {
            self->refreshing_ = false;
            self->announce();
        }
        if (done) done();
    });
}

void DashboardScreenModel::toggleAiDisclosure() {
    aiDisclosureExpanded_ = !aiDisclosureExpanded_;
    announce();
}

void DashboardScreenModel::dismissStatus() {
    // Dismissing a bar that is already idle sends no changed signal.
    if (statusBalk_ == ui::InlineStatusBar::State::idle()) return;
    statusBalk_ = ui::InlineStatusBar::State::idle();
    announce();
}

// MARK: Derived values

std::vector<DashboardScreenModel::FinanceTile> DashboardScreenModel::financeTiles() const {
    // The whole server summary goes in next to the choice between local and server, because the
    // last two tiles and the spark line read it whatever that choice is.
    return financeTiles(summary_, remoteSummary_, usesRemoteSummary(), briefing_, revenueSparkValues());
}

std::optional<QString> DashboardScreenModel::offlineNote() const {
    if (!isOffline()) return std::nullopt;
    // Without a readable sync time there is no note at all, even when offline, since the sentence
    // is about that time.
    const auto time = lastSyncTimeText(summary_);
    if (!time) return std::nullopt;
    return QStringLiteral("Laatst bekende stand van ") + *time + QStringLiteral(" — je bent offline.");
}

std::optional<QString> DashboardScreenModel::briefingOfflineNote() const {
    // Uses the time of the last briefing fetch, not of the last sync; the two notes can show
    // different times.
    if (!isOffline() || !briefingFetchedAt_) return std::nullopt;
    return QStringLiteral("Laatst opgehaald van ") + Format::shortTime(*briefingFetchedAt_) +
           QStringLiteral(" — je bent offline.");
}

// MARK: Rules

bool DashboardScreenModel::usesRemoteSummary(const std::optional<NativeDashboardSummary>& remote,
                                             const SyncDisplayStatus& status, bool lastFetchFailed) {
    // Three conditions must hold together: figures exist, the last fetch succeeded and the app is
    // not offline. A running sync does not switch the tiles to the local figures.
    return remote.has_value() && !lastFetchFailed && status.kind() != SyncDisplayStatus::Case::offline;
}

std::vector<DashboardScreenModel::AttentionRow> DashboardScreenModel::attentionRows(
    const std::optional<NativeDashboardBriefing>& briefing, const std::optional<NativeDashboardSummary>& remote) {
    std::vector<AttentionRow> rows;
    // An absent list and an empty one both give no overdue rows, and then no "more" row either,
    // whatever overdueCount says.
    if (briefing && briefing->overdueInvoices && !briefing->overdueInvoices->empty()) {
        for (const NativeOverdueInvoice& invoice : *briefing->overdueInvoices)
            rows.push_back({AttentionRow::Case::overdueInvoice, invoice, 0});
        const auto listed = static_cast<std::int64_t>(briefing->overdueInvoices->size());
        // Without a total the listed rows count as all. With 3 invoices listed and a total of 8, a
        // fourth row follows that carries 8, the full total, not the 5 left out.
        const std::int64_t total = briefing->overdueCount.value_or(listed);
        if (listed < total) rows.push_back({AttentionRow::Case::overdueMore, {}, total});
    }
    if (remote) {
        // An absent count and a count of zero both leave the row out.
        auto add = [&rows](AttentionRow::Case kind, const std::optional<std::int64_t>& count) {
            if (count && *count >= 1) rows.push_back({kind, {}, *count});
        };
        add(AttentionRow::Case::bank, remote->unmatchedTransactionCount);
        add(AttentionRow::Case::mirabo, remote->miraboNewCount);
        add(AttentionRow::Case::missing, remote->missingInvoiceCount);
    }
    return rows;
}

std::vector<double> DashboardScreenModel::revenueSparkValues(const std::optional<NativeDashboardSummary>& remote,
                                                             const std::vector<MonthlyPoint>& local) {
    std::vector<double> values;
    // The server's months replace the local ones as soon as there is one; unlike sixMonthPoints(),
    // nothing is merged or cut to six here.
    if (remote && remote->revenueByMonth && !remote->revenueByMonth->empty()) {
        for (const auto& month : *remote->revenueByMonth) values.push_back(static_cast<double>(month.totalCents));
        return values;
    }
    for (const auto& point : local) values.push_back(static_cast<double>(point.cents));
    return values;
}

std::vector<DashboardScreenModel::SixMonthPoint> DashboardScreenModel::sixMonthPoints(
    const std::optional<NativeDashboardSummary>& remote, const std::vector<MonthlyPoint>& local) {
    std::vector<SixMonthPoint> points;
    const bool fromServer = remote && remote->revenueByMonth && !remote->revenueByMonth->empty();
    // The server's months when they cover the six; a shorter summary (a
    // quarter) lays its months over the local six, so the chart still shows
    // the six months its title promises.
    if (fromServer && (remote->revenueByMonth->size() >= 6 || local.empty())) {
        // Keeps the last six: of 8 months the loop starts at index 2. With no local months a
        // shorter series is shown as it is, so three server months give three points.
        const auto& months = *remote->revenueByMonth;
        const std::size_t from = months.size() > 6 ? months.size() - 6 : 0;
        for (std::size_t i = from; i < months.size(); ++i)
            points.push_back({months[i].month, monthLabel(months[i].month), months[i].totalCents});
        return points;
    }
    const std::size_t from = local.size() > 6 ? local.size() - 6 : 0;
    for (std::size_t i = from; i < local.size(); ++i) points.push_back({local[i].monthKey, local[i].label, local[i].cents});
    if (!fromServer) return points;
    // Lays the server's amounts over the local points. Local January to June with server May to
    // July: May and June take the server's cents, and July is added as a seventh point.
    for (const auto& month : *remote->revenueByMonth) {
        const auto same = std::find_if(points.begin(), points.end(),
                                       [&](const SixMonthPoint& point) { return point.id == month.month; });
        if (same != points.end()) {
            // Only the amount is replaced; the point keeps its place and its local label.
            same->cents = month.totalCents;
        } else if (points.empty() || month.month > points.back().id) {
            // "yyyy-MM" keys sort as text in calendar order, so a later month may go at the end.
            // An unknown month that is not later than the last point is skipped, as adding it here
            // would break the order.
            points.push_back({month.month, monthLabel(month.month), month.totalCents});
        }
    }
    // Cuts from the front, so the newest months remain: in the example above January drops out and
    // February to July are left.
    if (points.size() > 6) points.erase(points.begin(), points.end() - 6);
    return points;
}

std::vector<DashboardScreenModel::FinanceTile> DashboardScreenModel::financeTiles(
    const DashboardSummary& local, const std::optional<NativeDashboardSummary>& remote, bool useRemote,
    const std::optional<NativeDashboardBriefing>& briefing, const std::vector<double>& spark) {
    // Decides for revenue, outstanding and overdue together, so that one set of tiles does not mix
    // local and server values for them.
    const bool fromServer = useRemote && remote;
    const std::int64_t revenue = fromServer ? remote->revenueThisMonthCents : local.revenueThisMonthCents;
    const std::int64_t outstanding = fromServer ? remote->outstandingCents : local.outstandingCents;
    const std::int64_t outstandingCount = fromServer ? remote->outstandingCount : local.outstandingCount;
    const std::int64_t overdue = fromServer ? remote->overdueCents : local.overdueCents;
    const std::int64_t overdueCount = fromServer ? remote->overdueCount : local.overdueCount;
    const QString dash = QStringLiteral("\u2014");

    // The position is fixed: revenue, outstanding, free to spend, margin. A tile without a figure
    // still takes its place and shows a dash.
    std::vector<FinanceTile> tiles(4);

    FinanceTile& revenueTile = tiles[0];
    revenueTile.title = QStringLiteral("Omzet deze maand");
    revenueTile.value = Format::euroCompact(revenue);
    // The change comes from the briefing, so it can stand beside a local revenue figure. A change
    // of exactly zero counts as good, in line with the upward arrow of monthDeltaText().
    if (briefing && briefing->revenueDeltaPercent) {
        revenueTile.deltaLine = monthDeltaText(briefing->revenueDeltaPercent);
        revenueTile.deltaColor = *briefing->revenueDeltaPercent < 0 ? &Colors::dangerFg : &Colors::okFg;
    }
    if (spark.size() >= 2) revenueTile.spark = spark;
    revenueTile.detail.reset();

    FinanceTile& openTile = tiles[1];
    openTile.title = QStringLiteral("Openstaand");
    openTile.value = Format::euroCompact(outstanding);
    // Overdue invoices take precedence over the plain count: with 5 outstanding of which 2 are
    // overdue, the line speaks of the 2 and turns to the danger colour.
    if (overdueCount > 0) {
        openTile.detail = QString::number(overdueCount) + QStringLiteral(" achterstallig — waarvan ") +
                          Format::euro(overdue) + QStringLiteral(" te laat");
        openTile.detailColor = &Colors::dangerFg;
    } else if (outstandingCount >= 1) {
        openTile.detail = QString::number(outstandingCount) +
                          (outstandingCount == 1 ? QStringLiteral(" factuur") : QStringLiteral(" facturen"));
    } else {
        openTile.detail = QStringLiteral("Geen openstaand");
    }
    openTile.link = InvoiceSegment::verzonden;

    FinanceTile& freeTile = tiles[2];
    freeTile.title = QStringLiteral("Vrij te besteden");
    // Not tied to useRemote: there is no local counterpart, so the last fetched amount stays
    // visible offline or after a failed fetch. Both the availability flag and the amount are
    // required.
    if (remote && remote->vrijTeBestedenBeschikbaar == true && remote->vrijTeBestedenCents) {
        freeTile.value = Format::euroCompact(*remote->vrijTeBestedenCents);
        freeTile.detail = vrijTeBestedenBreakdown(remote->vrijTeBestedenOpbouw);
    } else {
        freeTile.value = dash;
        freeTile.detail = QStringLiteral("Koppel je bank voor dit cijfer");
    }

    FinanceTile& marginTile = tiles[3];
    marginTile.title = QStringLiteral("Winstmarge");
    // The percentage and the profit appear together or not at all, because the detail line
    // explains the value above it.
    if (remote && remote->margePercent && remote->winstDezeMaandCents) {
        marginTile.value = Format::percentage(*remote->margePercent);
        marginTile.detail = Format::euroCompact(*remote->winstDezeMaandCents) + QStringLiteral(" winst deze maand");
    } else {
        marginTile.value = dash;
        // Only this reason from the server blames the missing revenue; any other reason, or no
        // server summary, asks for the bank link.
        marginTile.detail = remote && remote->margeReden == "geen-omzet" ? QStringLiteral("Nog geen omzet deze maand")
                                                                         : QStringLiteral("Koppel je bank voor je kosten");
    }
    return tiles;
}

bool DashboardScreenModel::showsBriefing(const std::optional<NativeDashboardBriefing>& briefing) {
    // An insight that is present but empty counts as none.
    return briefing && briefing->enabled && briefing->insight && !briefing->insight->empty();
}

bool DashboardScreenModel::showsFinancialSections(const std::optional<NativeDashboardBriefing>& briefing) {
    // Hides the sections only when a briefing states that there is no invoice; before the first
    // briefing arrives they are shown.
    return !(briefing && briefing->hasAnyInvoice == false);
}

std::optional<QString> DashboardScreenModel::monthDeltaText(std::optional<double> percent) {
    if (!percent || !std::isfinite(*percent)) return std::nullopt;
    // The arrow carries the sign, so the number is written without one: -12.5 gives "▼ 12,5% vs
    // vorige maand", and 0 gives "▲ 0% vs vorige maand".
    const std::string text = std::string(*percent >= 0 ? "\u25B2 " : "\u25BC ") + magnitudeText(std::fabs(*percent)) +
                             "% vs vorige maand";
    return QString::fromStdString(text);
}

QString DashboardScreenModel::euroAxisLabel(double euros) {
    if (!std::isfinite(euros) || euros == 0) return QStringLiteral("€ 0");
    // Only amounts from 1000 upward are shortened: 1500 becomes "€ 1,5k", while -2500 falls
    // through and is written out as "€ -2500".
    if (euros >= 1000) return QString::fromStdString("€ " + magnitudeText(euros / 1000) + "k");
    // Cents are cut off, not rounded: 999.9 gives "€ 999". An amount such as -0.5 truncates to
    // negative zero, which would print as "-0", hence the plain 0.0 in its place.
    return QString::fromStdString("€ " + fixedText(std::trunc(euros) == 0 ? 0.0 : std::trunc(euros), 0));
}

std::int64_t DashboardScreenModel::averageCents(const std::vector<SixMonthPoint>& points) {
    if (points.empty()) return 0;
    // Quotients and remainders apart, so large amounts cannot overflow the sum.
    const auto n = static_cast<std::int64_t>(points.size());
    std::int64_t quotient = 0;
    std::int64_t remainder = 0;
    for (const auto& point : points) {
        // For 10 and -1 the quotients add up to 5 and the remainders to -1.
        quotient += point.cents / n;
        remainder += point.cents % n;
    }
    std::int64_t average = quotient + remainder / n;
    const std::int64_t rest = remainder % n;
    // The whole sum's quotient truncates toward zero: mend the sign of the rest.
    if (average > 0 && rest < 0) --average;
    // Quotient and rest can differ in sign when amounts of both signs are mixed. For 10 and -1 the
    // line above turns 5 with rest -1 into 4, which is 9 / 2 truncated; for -10 and 1 this line
    // turns -5 into -4.
    if (average < 0 && rest > 0) ++average;
    return average;
}

std::optional<unsigned> DashboardScreenModel::parseMonthKey(std::string_view key) {
    // The length is checked first, so the fixed positions read below all exist.
    if (key.size() != 7 || key[4] != '-') return std::nullopt;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u})
        if (key[i] < '0' || key[i] > '9') return std::nullopt;
    // The year's digits are checked but not returned: "2025-03" gives 3, "2025-13" gives none.
    const unsigned month = static_cast<unsigned>((key[5] - '0') * 10 + (key[6] - '0'));
    if (month < 1 || month > 12) return std::nullopt;
    return month;
}

std::string DashboardScreenModel::monthLabel(std::string_view key) {
    const auto month = parseMonthKey(key);
    return month ? DashboardChartsRepository::monthLabel(*month) : std::string(key);
}

QString DashboardScreenModel::revenuePointAccessibilityLabel(std::string_view id, std::int64_t cents) {
    const QString amount = Format::euro(cents);
    const auto month = parseMonthKey(id);
    if (!month) return amount;
    // The full month name is used here, not the short axis label, and the year is left out.
    return q(fullMonthNames[*month - 1]) + QStringLiteral(": ") + amount;
}

QString DashboardScreenModel::overdueDaysText(std::int64_t days) {
    // Only exactly 1 takes the singular; 0 reads "0 dagen te laat".
    return QString::number(days) + (days == 1 ? QStringLiteral(" dag") : QStringLiteral(" dagen")) +
           QStringLiteral(" te laat");
}

QString DashboardScreenModel::overdueSubtitle(const NativeOverdueInvoice& invoice) {
    const QString number = invoice.invoiceNumber ? QString::fromStdString(*invoice.invoiceNumber) : QStringLiteral("—");
    return number + QStringLiteral(" · ") + overdueDaysText(invoice.daysOverdue);
}

QString DashboardScreenModel::vrijTeBestedenBreakdown(const std::optional<NativeVrijTeBestedenOpbouw>& opbouw) {
    // The sentence is built in DashboardTexts; handing in the formatter makes its amounts look
    // like the tile's own value.
    return QString::fromStdString(DashboardTexts::vrijTeBestedenExplanation(
        opbouw, [](std::int64_t cents) { return Format::euroCompact(cents).toStdString(); }));
}

std::optional<QString> DashboardScreenModel::lastSyncTimeText(const DashboardSummary& summary) {
    if (!summary.lastSuccessfulSyncAt) return std::nullopt;
    // A stored text that does not parse as a date is treated like no sync at all, which also
    // removes the offline note.
    const auto moment = Format::parseWireDate(*summary.lastSuccessfulSyncAt);
    if (!moment) return std::nullopt;
    return Format::shortTime(*moment);
}

}  // namespace brevanto
