// How fast the invoice screens answer, each beside a bare floor measured in
// the same run. The screens are the registered ones (makeInvoiceListScreen,
// makeInvoiceDetailWindow; the list at 10,000 and 100,000 invoices is the
// same list screen over a database of its own) on an environment over a real
// database file filled
// as the other benchmarks fill it: 50,000 pulled changes, so 10,000 invoices
// among their customers, lines and bank transactions (issue dates spread over
// this year), one invoice template, the organisation's settings and two drafts
// of 20 and 200 lines.
//
//   ScreenResponse_InvoiceListDeliveryToPaint/<invoices>
//                                              the list screen over a database
//                                              of 10,000 or 100,000 invoices:
//                                              from its first delivery until
//                                              the list is painted
//   ScreenResponse_BareListDeliveryToPaint/<invoices>
//                                              floor: a QListView with uniform
//                                              row heights over a
//                                              QStringListModel given the same
//                                              titles, until painted
//   ScreenResponse_InvoiceListEditToPaint/<invoices>
//                                              one invoice in view changes its
//                                              total: from the write until the
//                                              list is painted with it
//   ScreenResponse_BareListEditToPaint/<invoices>
//                                              floor: the write and the read of
//                                              the changed row on bare
//                                              connections, its text set in
//                                              the bare list, until painted
//   ScreenResponse_InvoiceListMoveToPaint/<invoices>
//                                              one invoice in view gets an issue
//                                              date in another quarter: from the
//                                              write until the list is painted
//                                              with it in its new section
//   ScreenResponse_BareListMoveToPaint/<invoices>
//                                              floor: the write and the read on
//                                              bare connections, the row moved
//                                              as far in the bare list, until
//                                              painted
//   ScreenResponse_InvoiceListDeleteToPaint/<invoices>
//                                              one invoice in view deleted: from
//                                              the write until the list is
//                                              painted without it
//   ScreenResponse_BareListDeleteToPaint/<invoices>
//                                              floor: the write on a bare
//                                              connection, the row removed from
//                                              the bare list, until painted
//   ScreenResponse_InvoiceListScroll           top to bottom a page at a time
//   ScreenResponse_BareListScroll              (the worst frame in worst_frame_ms)
//   ScreenResponse_TypeInLine/<lines>          one character typed in the first
//                                              line's description on the canvas
//                                              (and "Opslaan"): until the
//                                              canvas has drawn its page again
//   ScreenResponse_OpenInvoiceWindow/<lines>   the invoice window opened: until
//                                              its first page is drawn
//   ScreenResponse_LayoutAndDrawPage/<lines>   baseline of both: layoutDocument
//                                              and drawing the first page at
//                                              the canvas's scale
// The ...NoDebounce variants build the same window with the canvas's layout
// debounce at zero: what the screens cost beside the wait that gathers a
// burst of changes into one layout.
// Runs on the offscreen platform, so that no display is needed.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>

#include "APIClient/TokenStore.hpp"
#include "App/AppEnvironment.hpp"
#include "App/AppLocations.hpp"
#include "App/BackgroundServices.hpp"
#include "App/InvoicePreviewBuilder.hpp"
#include "App/LayoutTemplateChoice.hpp"
#include "App/OrgFontSync.hpp"
#include "BenchSupport.hpp"
#include "ScreenBenchMain.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Bank/BankScreen.hpp"
#include "UI/BrevantoButton.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "Screens/Invoices/InvoiceSettingsSidebar.hpp"
#include "Screens/Invoices/InvoiceSidebarHost.hpp"
#include "Screens/Invoices/LineItemsEditOverlay.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "UI/BrevantoFonts.hpp"
#include "UI/Theme.hpp"
#include "UI/SettingsFieldRow.hpp"
#include <QPlainTextEdit>
#include "support/StandInServer.hpp"
#include "Screens/KeepingNavigator.hpp"
#include "support/PrivateHome.hpp"

namespace brevanto::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kInvoices = 10'000;
constexpr QSize kListSize{1000, 760};

// Processes events, sleeping while there are none, until `condition` holds.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;  // wakes the loop to look at the clock
    tick.start(20);
    while (!condition()) {
        if (elapsed.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Counts the paint events of one widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintCount() override {
        if (widget_) widget_->removeEventFilter(this);
    }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count_;
        return false;
    }

private:
    QPointer<QWidget> widget_;
    int count_ = 0;
};

// The time (ms on `clock`) of a widget's first paint from now on at which
// `ready` holds (any paint when not given); -1 until then.
class FirstPaintAt : public QObject {
public:
    FirstPaintAt(QWidget* widget, const QElapsedTimer& clock, std::function<bool()> ready = {})
        : widget_(widget), clock_(clock), ready_(std::move(ready)) {
        widget->installEventFilter(this);
    }
    ~FirstPaintAt() override {
        if (widget_) widget_->removeEventFilter(this);
    }
    double ms() const { return ms_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && ms_ < 0 && (!ready_ || ready_()))
            ms_ = double(clock_.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    QPointer<QWidget> widget_;
    const QElapsedTimer& clock_;
    std::function<bool()> ready_;
    double ms_ = -1;
};

// When the list's first delivery arrived (ms on `clock`): the start of the
// queued call (results reach the main thread as queued calls to the
// application) in which the model's items came.
class DeliveryWatch : public QObject {
public:
    DeliveryWatch(InvoiceListModel& model, const QElapsedTimer& clock) : clock_(clock) {
        qApp->installEventFilter(this);
        connect(&model, &InvoiceListModel::itemsChanged, this, [this] {
            if (ms_ < 0) ms_ = callAt_;
        });
    }
    ~DeliveryWatch() override { qApp->removeEventFilter(this); }
    bool delivered() const { return ms_ >= 0; }
    double ms() const { return ms_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::MetaCall && object == qApp) callAt_ = double(clock_.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    const QElapsedTimer& clock_;
    double callAt_ = 0;
    double ms_ = -1;
};

std::string draftId(int lines) { return "bench-draft-" + std::to_string(lines); }

// The database file as the client keeps it, filled before the environment opens it.
void fillBooks(const AppLocations& locations) {
    makePrivateFolder(locations.applicationSupport);
    AppDatabase database = AppDatabase::openOnDisk(locations.databasePath);
    {
        DatabaseSyncStore store(database);
        const auto changes = pulledChanges(kInvoices * 5);  // 4 of every 20 are invoices
        for (std::size_t at = 0; at < changes.size(); at += 500)
            store.applyPulledChanges({changes.begin() + at, changes.begin() + std::min(changes.size(), at + 500)},
                                     "seed");
    }
    const std::string year = std::to_string(int(amsterdamDay(SystemClock::shared().now()).year()));
    database.write([&](DatabaseConnection& db) {
        // The bank list of 3,000 transactions.
        db.execute("DELETE FROM bank_transaction WHERE rowid NOT IN (SELECT rowid FROM bank_transaction "
                   "ORDER BY rowid LIMIT 3000)");
        // The pulled invoices share one issue date: spread them over this
        // year's quarters, so that the list shows its sections.
        db.execute("UPDATE draft_invoice SET issue_date = printf('%s-%02d-%02d', ?, 1 + rowid % 12, 1 + rowid % 28), "
                   "due_date = printf('%s-%02d-28', ?, 1 + rowid % 12)",
                   {year, year});
        db.execute("INSERT INTO invoice_template (id, org_id, name, config, default_for, language, created_at, "
                   "updated_at) VALUES ('tpl-bench', 'org-bench', 'Klassiek', ?, 'factuur', 'nl', 'x', 'x')",
                   {std::string(defaultLayoutJSON)});
        db.execute("INSERT INTO org_settings (id, organization_id, org_name, vat_number, kvk_number, address_street, "
                   "address_city, address_postal, org_email, default_language) VALUES ('os-bench', 'org-bench', "
                   "'Studio Bench', 'NL001234567B01', '12345678', 'Keizersgracht 1', 'Amsterdam', '1015 AA', "
                   "'factuur@studio.example', 'nl')");
        for (const int lines : {20, 200}) {
            DraftInvoiceRecord invoice;
            invoice.id = draftId(lines);
            invoice.organizationId = "org-bench";
            invoice.customerId = "cus-0";
            invoice.status = "draft";
            invoice.localDraftNumber = "C-" + std::to_string(lines);
            invoice.issueDate = year + "-12-01";
            invoice.dueDate = year + "-12-31";
            invoice.projectDescription = "Ontwerp en bouw van de nieuwe website";
            invoice.vatTreatment = "nl_21";
            invoice.templateId = "tpl-bench";
            invoice.createdAt = invoice.updatedAt = year + "-12-01T09:00:00.000Z";
            invoice.revision = 1;
            invoice.syncState = "synced";
            invoice.save(db);
            for (int i = 0; i < lines; ++i) {
                InvoiceLineRecord line;
                line.id = invoice.id + "-line-" + std::to_string(i);
                line.invoiceId = invoice.id;
                line.sortOrder = i;
                line.description = "Werkzaamheden week " + std::to_string(i % 52 + 1) + ": ontwerp, overleg en oplevering";
                line.lineMode = "hours_rate";
                line.quantityHundredths = 800 + 25 * (i % 8);
                line.unitPriceCents = 9500;
                line.lineTotalCents = *line.quantityHundredths * 95;
                line.createdAt = line.updatedAt = invoice.createdAt;
                line.revision = 1;
                line.syncState = "synced";
                line.save(db);
            }
        }
    });
}

// The environment of a client that has synced these books once (nobody
// signed in now: nothing leaves the machine but the organisation's font
// listing, which the stand-in answers on loopback).
struct Client {
    testing::StandInServer server;
    BenchFolder folder;
    AppLocations locations = AppLocations::under(folder.file("data"));
    std::shared_ptr<BackgroundServices> services;
    std::unique_ptr<AppEnvironment> environment;
    testing::KeepingNavigator navigator;
    std::unique_ptr<ScreenContext> context;

    Client() {
        fillBooks(locations);
        services = std::make_shared<BackgroundServices>();
        AppEnvironment::Dependencies dependencies;
        dependencies.locations = locations;
        dependencies.tokenStore = std::make_shared<InMemoryTokenStore>();
        dependencies.openURL = [](const std::string&) { return false; };
        dependencies.hooks = services;
        environment = std::make_unique<AppEnvironment>(server.baseURL(), std::move(dependencies));
        services->attach(*environment);
        context = std::make_unique<ScreenContext>(ScreenContext{*environment, *services, navigator});
    }
};

// Made on first use; main() ends it while the application still runs.
std::unique_ptr<Client>& clientSlot() {
    static std::unique_ptr<Client> made;
    return made;
}

Client& client() {
    auto& slot = clientSlot();
    if (!slot) slot = std::make_unique<Client>();
    return *slot;
}

// MARK: - The invoice list

std::unique_ptr<InvoiceListScreen> openList() {
    auto* screen = static_cast<InvoiceListScreen*>(makeInvoiceListScreen(*client().context, nullptr));
    screen->resize(kListSize);
    return std::unique_ptr<InvoiceListScreen>(screen);
}

// Opens the list and waits for its rows to be painted; the time from the
// delivery to the first paint after it, or a negative time when the list did
// not come.
double deliverAndPaint(InvoiceListScreen& screen) {
    QElapsedTimer clock;
    clock.start();
    DeliveryWatch delivery(screen.model(), clock);
    FirstPaintAt painted(screen.listView()->viewport(), clock, [&] { return delivery.delivered(); });
    screen.show();
    if (!waitUntil([&] { return painted.ms() >= 0; }, 120s)) return -1;
    return (painted.ms() - delivery.ms()) / 1000;
}

QStringList titlesOf(const std::vector<InvoiceListItem>& items) {
    QStringList titles;
    titles.reserve(qsizetype(items.size()));
    for (const auto& item : items) titles << InvoiceListModel::rowTitle(item);
    return titles;
}

QStringList listedTitles() {
    return titlesOf(client().environment->database()->read([](DatabaseConnection& db) {
        return InvoiceRepository::fetchInvoiceList(db, InvoiceSegment::alle, "",
                                                   int(amsterdamDay(SystemClock::shared().now()).year()),
                                                   amsterdamDayString(SystemClock::shared().now()));
    }));
}

// The floor of every list figure: a QListView whose rows are all as high
// (uniform item sizes: nothing is measured row by row) over the same titles.
struct BareList {
    QListView view;
    QStringListModel model;
    BareList() {
        view.setModel(&model);
        view.resize(kListSize);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setUniformItemSizes(true);
    }
};

// Hands the titles over as a queued call (as a delivery arrives) and waits
// for the paint; the time from the call to the first paint after it.
double bareDeliverAndPaint(BareList& list, const QStringList& titles) {
    QElapsedTimer clock;
    clock.start();
    double since = -1;
    FirstPaintAt painted(list.view.viewport(), clock, [&] { return since >= 0; });
    QMetaObject::invokeMethod(
        &list.model,
        [&] {
            since = double(clock.nsecsElapsed()) / 1e6;
            list.model.setStringList(titles);
        },
        Qt::QueuedConnection);
    if (!waitUntil([&] { return painted.ms() >= 0; }, 120s)) return -1;
    return (painted.ms() - since) / 1000;
}

// The invoice list with 10,000 and 100,000 invoices: the list screen on a
// database of its own, the issue dates spread over this year's quarters (so
// that the list shows its sections under its year filter).
struct ListBooks {
    InvoiceBooks& books;
    AppDatabase database;
    explicit ListBooks(std::int64_t invoices)
        : books(invoiceBooks(invoices)), database(AppDatabase::openOnDisk(books.path)) {
        const std::string year = std::to_string(int(amsterdamDay(SystemClock::shared().now()).year()));
        database.write([&](DatabaseConnection& db) {
            db.execute("UPDATE draft_invoice SET issue_date = printf('%s-%02d-%02d', ?, 1 + rowid % 12, "
                       "1 + rowid % 28), due_date = printf('%s-%02d-28', ?, 1 + rowid % 12)",
                       {year, year});
        });
    }
    std::vector<InvoiceListItem> listed() {
        return database.read([](DatabaseConnection& db) {
            return InvoiceRepository::fetchInvoiceList(db, InvoiceSegment::alle, "",
                                                       int(amsterdamDay(SystemClock::shared().now()).year()),
                                                       amsterdamDayString(SystemClock::shared().now()));
        });
    }
};

ListBooks& listBooks(std::int64_t invoices) {
    static std::map<std::int64_t, std::unique_ptr<ListBooks>> made;
    auto& entry = made[invoices];
    if (!entry) entry = std::make_unique<ListBooks>(invoices);
    return *entry;
}

// The list screen as makeInvoiceListScreen builds it, over `books`.
std::unique_ptr<InvoiceListScreen> openList(ListBooks& books) {
    InvoicesEnvironment sources;
    AppDatabase* database = &books.database;
    sources.invoices = [database]() -> std::optional<InvoiceRepository> { return InvoiceRepository(*database); };
    auto screen = std::make_unique<InvoiceListScreen>(std::move(sources), SystemClock::shared(), InvoiceSegment::alle,
                                                      false, [](const InvoiceRoute&) {});
    screen->resize(kListSize);
    return screen;
}

void ScreenResponse_InvoiceListDeliveryToPaint(benchmark::State& state) {
    ListBooks& books = listBooks(state.range(0));
    int rows = 0;
    for (auto _ : state) {
        auto screen = openList(books);
        const double seconds = deliverAndPaint(*screen);
        if (seconds < 0) {
            state.SkipWithError("the list was not painted");
            return;
        }
        state.SetIterationTime(seconds);
        state.PauseTiming();
        rows = screen->rows()->rowCount();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void ScreenResponse_BareListDeliveryToPaint(benchmark::State& state) {
    const QStringList titles = titlesOf(listBooks(state.range(0)).listed());
    for (auto _ : state) {
        BareList list;
        list.view.show();
        waitUntil([&] { return list.view.isVisible(); });
        QCoreApplication::processEvents();
        const double seconds = bareDeliverAndPaint(list, titles);
        if (seconds < 0) {
            state.SkipWithError("the bare list was not painted");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["rows"] = double(titles.size());
}

// The rows of a shown list's first screenful (its invoices, not headers).
std::vector<int> rowsInView(const QListView& view, const std::function<bool(int)>& isInvoice) {
    std::vector<int> rows;
    for (int row = 0; row < view.model()->rowCount() && rows.size() < 8; ++row) {
        const QRect rect = view.visualRect(view.model()->index(row, 0));
        if (rect.top() > view.viewport()->height()) break;
        if (isInvoice(row) && rect.bottom() < view.viewport()->height()) rows.push_back(row);
    }
    return rows;
}

// One invoice of the first screenful changes its total (the list shows it):
// from the write to the list painted with the new amount.
void ScreenResponse_InvoiceListEditToPaint(benchmark::State& state) {
    ListBooks& books = listBooks(state.range(0));
    auto screen = openList(books);
    if (deliverAndPaint(*screen) < 0) {
        state.SkipWithError("the list was not painted");
        return;
    }
    auto* rows = screen->rows();
    std::vector<std::string> ids;
    const auto isInvoice = [&](int row) {
        return rows->index(row).data(InvoiceListRows::KindRole).toString() == QLatin1String("row");
    };
    for (const int row : rowsInView(*screen->listView(), isInvoice))
        ids.push_back(rows->index(row).data(InvoiceListRows::IdRole).toString().toStdString());
    if (ids.empty()) {
        state.SkipWithError("no invoice in view");
        return;
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        const std::string id = ids[std::size_t(n) % ids.size()];
        const std::int64_t cents = 100'000'000 + ++n;
        QElapsedTimer clock;
        clock.start();
        FirstPaintAt painted(screen->listView()->viewport(), clock, [&] {
            const int row = rows->rowOf(id);
            return row >= 0 && rows->index(row).data(InvoiceListRows::AmountRole).toLongLong() == cents;
        });
        books.database.write([&](DatabaseConnection& db) {
            db.execute("UPDATE draft_invoice SET total_cents = ? WHERE id = ?", {cents, id});
        });
        if (!waitUntil([&] { return painted.ms() >= 0; }, 30s)) {
            state.SkipWithError("the edit was not painted");
            return;
        }
        state.SetIterationTime(painted.ms() / 1000);
    }
    state.counters["rows"] = rows->rowCount();
}

// The floor: the same write on a bare connection, the changed row read on
// another, and its new text set in the bare list, until painted.
void ScreenResponse_BareListEditToPaint(benchmark::State& state) {
    ListBooks& books = listBooks(state.range(0));
    const auto items = books.listed();
    BareList list;
    list.view.show();
    if (bareDeliverAndPaint(list, titlesOf(items)) < 0) {
        state.SkipWithError("the bare list was not painted");
        return;
    }
    const std::vector<int> shown = rowsInView(list.view, [](int) { return true; });
    BareConnection writer(books.books.path);
    BareConnection reader(books.books.path);
    sqlite3_stmt* update = writer.prepare("UPDATE draft_invoice SET total_cents = ? WHERE id = ?");
    sqlite3_stmt* query = reader.prepare(
        "SELECT d.id, d.invoice_number, d.local_draft_number, d.status, d.issue_date, d.due_date, d.total_cents, "
        "d.sync_state, c.company_name FROM draft_invoice d LEFT JOIN customer c ON c.id = d.customer_id "
        "WHERE d.deleted_at IS NULL AND d.id = ?");
    std::int64_t n = 0;
    for (auto _ : state) {
        const int row = shown[std::size_t(n) % shown.size()];
        const std::string& id = items[std::size_t(row)].id;
        const std::int64_t cents = 200'000'000 + ++n;
        const QString text = QString::number(cents);
        QElapsedTimer clock;
        clock.start();
        FirstPaintAt painted(list.view.viewport(), clock,
                             [&] { return list.model.index(row).data().toString() == text; });
        writer.execute("BEGIN IMMEDIATE");
        bind(update, 1, DatabaseValue(cents));
        bind(update, 2, DatabaseValue(id));
        writer.step(update);
        writer.execute("COMMIT");
        reader.execute("BEGIN");
        bind(query, 1, DatabaseValue(id));
        QString read;
        while (sqlite3_step(query) == SQLITE_ROW) read = QString::number(sqlite3_column_int64(query, 6));
        sqlite3_reset(query);
        reader.execute("COMMIT");
        list.model.setData(list.model.index(row), read);
        if (!waitUntil([&] { return painted.ms() >= 0; }, 30s)) {
            state.SkipWithError("the bare edit was not painted");
            return;
        }
        state.SetIterationTime(painted.ms() / 1000);
    }
    sqlite3_finalize(update);
    sqlite3_finalize(query);
}

// The first invoice of a shown list's first screenful, and its model row.
std::optional<std::pair<int, std::string>> firstInvoiceInView(InvoiceListScreen& screen) {
    auto* rows = screen.rows();
    const auto isInvoice = [&](int row) {
        return rows->index(row).data(InvoiceListRows::KindRole).toString() == QLatin1String("row");
    };
    const auto shown = rowsInView(*screen.listView(), isInvoice);
    if (shown.empty()) return std::nullopt;
    return std::pair{shown.front(), rows->index(shown.front()).data(InvoiceListRows::IdRole).toString().toStdString()};
}

// One invoice in view changes so that its row leaves its place (`change`
// writes it and tells when the list shows it), each round the first invoice
// then in view (the one before has left it): from the write until the list
// is painted with the change. The row is followed by a persistent index, so
// that telling whether a paint shows it costs nothing of the timed window.
struct RowChange {
    // Writes the change of the invoice `id` at `row`; returns whether the
    // entry `now` (the row's entry after the change, null once it went)
    // shows it.
    std::function<std::function<bool(const InvoiceListEntry* now)>(DatabaseConnection& db, const std::string& id,
                                                                   const InvoiceListEntry& was)>
        write;
    std::function<void(AppDatabase&)> restore;  // after the rounds, so that the books stay as the others expect
};

void invoiceListChangeToPaint(benchmark::State& state, const RowChange& change) {
    ListBooks& books = listBooks(state.range(0));
    auto screen = openList(books);
    if (deliverAndPaint(*screen) < 0) {
        state.SkipWithError("the list was not painted");
        return;
    }
    auto* rows = screen->rows();
    std::vector<double> times;
    for (auto _ : state) {
        const auto picked = firstInvoiceInView(*screen);
        if (!picked) {
            state.SkipWithError("no invoice in view");
            return;
        }
        const QPersistentModelIndex followed(rows->index(picked->first));
        const InvoiceListEntry was = *rows->entry(picked->first);
        std::function<bool(const InvoiceListEntry*)> shows;
        QElapsedTimer clock;
        clock.start();
        FirstPaintAt painted(screen->listView()->viewport(), clock, [&] {
            return shows && shows(followed.isValid() ? rows->entry(followed.row()) : nullptr);
        });
        books.database.write([&](DatabaseConnection& db) { shows = change.write(db, picked->second, was); });
        if (!waitUntil([&] { return painted.ms() >= 0; }, 30s)) {
            state.SkipWithError("the change was not painted");
            return;
        }
        times.push_back(painted.ms());
        state.SetIterationTime(painted.ms() / 1000);
    }
    state.counters["rows"] = rows->rowCount();
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["worst_ms"] = times.back();
    }
    screen.reset();
    if (change.restore) change.restore(books.database);
}

// One invoice in view moves to another quarter of the year (its issue date
// changes): painted once it shows in its new section.
void ScreenResponse_InvoiceListMoveToPaint(benchmark::State& state) {
    const std::string year = std::to_string(int(amsterdamDay(SystemClock::shared().now()).year()));
    RowChange move;
    move.write = [&](DatabaseConnection& db, const std::string& id, const InvoiceListEntry& was) {
        const int to = was.quarter == 1 ? 4 : 1;
        db.execute("UPDATE draft_invoice SET issue_date = ? WHERE id = ?", {year + (to == 1 ? "-01-15" : "-11-15"), id});
        return std::function<bool(const InvoiceListEntry*)>(
            [to](const InvoiceListEntry* now) { return now != nullptr && now->quarter == to; });
    };
    invoiceListChangeToPaint(state, move);
}

// One invoice in view deleted: painted once it is gone.
void ScreenResponse_InvoiceListDeleteToPaint(benchmark::State& state) {
    auto deleted = std::make_shared<std::vector<std::string>>();
    RowChange remove;
    remove.write = [deleted](DatabaseConnection& db, const std::string& id, const InvoiceListEntry&) {
        db.execute("UPDATE draft_invoice SET deleted_at = '2026-01-01T00:00:00Z' WHERE id = ?", {id});
        deleted->push_back(id);
        return std::function<bool(const InvoiceListEntry*)>([](const InvoiceListEntry* now) { return now == nullptr; });
    };
    remove.restore = [deleted](AppDatabase& database) {
        database.write([&](DatabaseConnection& db) {
            for (const std::string& id : *deleted)
                db.execute("UPDATE draft_invoice SET deleted_at = NULL WHERE id = ?", {id});
        });
    };
    invoiceListChangeToPaint(state, remove);
}

// The floors of both: the write (and for the move the read of the row) on
// bare connections, and the bare list's row moved as far as the invoice's
// section is away, or removed, until painted.
void bareListChangeToPaint(benchmark::State& state, bool move) {
    ListBooks& books = listBooks(state.range(0));
    const auto items = books.listed();
    BareList list;
    list.view.show();
    if (bareDeliverAndPaint(list, titlesOf(items)) < 0) {
        state.SkipWithError("the bare list was not painted");
        return;
    }
    BareConnection writer(books.books.path);
    BareConnection reader(books.books.path);
    sqlite3_stmt* update = writer.prepare(move ? "UPDATE draft_invoice SET issue_date = issue_date WHERE id = ?"
                                               : "UPDATE draft_invoice SET deleted_at = deleted_at WHERE id = ?");
    sqlite3_stmt* query = reader.prepare(
        "SELECT d.id, d.invoice_number, d.local_draft_number, d.status, d.issue_date, d.due_date, d.total_cents, "
        "d.sync_state, c.company_name FROM draft_invoice d LEFT JOIN customer c ON c.id = d.customer_id "
        "WHERE d.deleted_at IS NULL AND d.id = ?");
    const int count = list.model.rowCount();
    const int distance = std::max(1, count / 2);  // another quarter: about half the year's list away
    double worst = 0;
    for (auto _ : state) {
        const std::string& id = items[0].id;
        const QString first = list.model.index(0).data().toString();
        QElapsedTimer clock;
        clock.start();
        FirstPaintAt painted(list.view.viewport(), clock,
                             [&] { return list.model.index(0).data().toString() != first; });
        writer.execute("BEGIN IMMEDIATE");
        bind(update, 1, DatabaseValue(id));
        writer.step(update);
        writer.execute("COMMIT");
        if (move) {
            reader.execute("BEGIN");
            bind(query, 1, DatabaseValue(id));
            while (sqlite3_step(query) == SQLITE_ROW) {
            }
            sqlite3_reset(query);
            reader.execute("COMMIT");
            list.model.moveRows({}, 0, 1, {}, distance);
        } else {
            list.model.removeRows(0, 1);
        }
        if (!waitUntil([&] { return painted.ms() >= 0; }, 30s)) {
            state.SkipWithError("the bare change was not painted");
            return;
        }
        worst = std::max(worst, painted.ms());
        state.SetIterationTime(painted.ms() / 1000);
    }
    state.counters["worst_ms"] = worst;
    sqlite3_finalize(update);
    sqlite3_finalize(query);
}

void ScreenResponse_BareListMoveToPaint(benchmark::State& state) { bareListChangeToPaint(state, true); }
void ScreenResponse_BareListDeleteToPaint(benchmark::State& state) { bareListChangeToPaint(state, false); }

// Scrolls `view` from top to bottom a page at a time, each step until its
// viewport has been painted; counters: frames, the mean and the worst frame.
void scrollTopToBottom(benchmark::State& state, QAbstractItemView& view) {
    PaintCount painted(view.viewport());
    QScrollBar* bar = view.verticalScrollBar();
    double worst = 0;
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        if (bar->value() != 0) {
            const int before = painted.count();
            bar->setValue(0);
            waitUntil([&] { return painted.count() > before; });
        }
        double pass = 0;
        while (bar->value() < bar->maximum()) {
            const int before = painted.count();
            QElapsedTimer frame;
            frame.start();
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            if (!waitUntil([&] { return painted.count() > before; }, 5s)) {
                state.SkipWithError("a scroll step was not painted");
                return;
            }
            const double ms = double(frame.nsecsElapsed()) / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            pass += ms;
            ++frames;
        }
        state.SetIterationTime(pass / 1000.0);
    }
    state.counters["frames"] = frames;
    state.counters["worst_frame_ms"] = worst;
    state.counters["mean_frame_ms"] = frames ? total / frames : 0;
}

void ScreenResponse_InvoiceListScroll(benchmark::State& state) {
    auto screen = openList();
    if (deliverAndPaint(*screen) < 0) {
        state.SkipWithError("the list was not painted");
        return;
    }
    scrollTopToBottom(state, *screen->listView());
}

void ScreenResponse_BareListScroll(benchmark::State& state) {
    BareList list;
    list.view.show();
    if (bareDeliverAndPaint(list, listedTitles()) < 0) {
        state.SkipWithError("the bare list was not painted");
        return;
    }
    scrollTopToBottom(state, list.view);
}

// MARK: - The bank list

void ScreenResponse_BankListScroll(benchmark::State& state) {
    std::unique_ptr<QWidget> widget(makeBankScreen(*client().context, nullptr));
    auto* screen = qobject_cast<BankScreen*>(widget.get());
    if (!screen) {
        state.SkipWithError("no bank screen");
        return;
    }
    widget->resize(kListSize);
    PaintCount painted(screen->list()->viewport());
    widget->show();
    if (!waitUntil([&] {
            return screen->shownPage() == QLatin1String("lijst") && screen->list()->model() &&
                   screen->list()->model()->rowCount() > 0 && painted.count() > 0;
        }, 60s)) {
        state.SkipWithError("the bank list was not painted");
        return;
    }
    // The list shows a page at a time: "more" until all 3,000 are listed.
    for (int pages = 0; pages < 30 && screen->moreButton()->isVisible(); ++pages) {
        const int rows = screen->list()->model()->rowCount();
        screen->moreButton()->click();
        if (!waitUntil([&] { return screen->list()->model()->rowCount() > rows; }, 30s)) break;
    }
    scrollTopToBottom(state, *screen->list());
    state.counters["rows"] = screen->list()->model()->rowCount();
}

// MARK: - The invoice window

// The registered window, or the same window whose canvas lays out without
// its debounce.
std::unique_ptr<InvoiceDetailWindow> makeWindow(const std::string& invoiceId, bool withDebounce) {
    ScreenContext& context = *client().context;
    if (withDebounce)
        return std::unique_ptr<InvoiceDetailWindow>(
            static_cast<InvoiceDetailWindow*>(makeInvoiceDetailWindow(context, invoiceId, nullptr)));
    // makeInvoiceCanvasEditor's canvas but for its timings.
    InvoiceDetailWindow::Options options;
    options.makeCanvas = [&context, invoiceId](QWidget* parent) -> QWidget* {
        InvoicesEnvironment environment = InvoicesEnvironment::fromContext(context);
        InvoiceEditorTimings timings;
        timings.layoutDebounce = 0ms;
        auto* model = new InvoiceEditorModel(invoiceId, environment, timings);
        auto* screen = new InvoiceCanvasScreen(*model, std::move(environment), timings, qtTimerFactory(), {}, parent);
        model->setParent(screen);
        model->start();
        return screen;
    };
    auto window =
        std::make_unique<InvoiceDetailWindow>(InvoicesEnvironment::fromContext(context), invoiceId, std::move(options));
    hostInvoiceSidebars(*window, context);
    return window;
}

InvoicePreviewCanvas* canvasOf(QWidget& window) { return window.findChild<InvoicePreviewCanvas*>(); }

// Opens the window and waits until its first page is drawn; the time taken,
// negative when no page came.
double openAndDraw(std::unique_ptr<InvoiceDetailWindow>& window, const std::string& invoiceId, bool withDebounce) {
    QElapsedTimer since;
    since.start();
    window = makeWindow(invoiceId, withDebounce);
    window->show();
    InvoicePreviewCanvas* canvas = canvasOf(*window);
    if (!canvas || !waitUntil([&] { return canvas->drawCount() > 0; })) return -1;
    return double(since.nsecsElapsed()) / 1e9;
}

void openInvoiceWindow(benchmark::State& state, bool withDebounce) {
    client();
    const std::string id = draftId(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        std::unique_ptr<InvoiceDetailWindow> window;
        const double seconds = openAndDraw(window, id, withDebounce);
        if (seconds < 0) {
            state.SkipWithError("the invoice window drew no page");
            return;
        }
        state.SetIterationTime(seconds);
        state.PauseTiming();
        pages = canvasOf(*window)->pageCount();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
}

void ScreenResponse_OpenInvoiceWindow(benchmark::State& state) { openInvoiceWindow(state, true); }
void ScreenResponse_OpenInvoiceWindowNoDebounce(benchmark::State& state) { openInvoiceWindow(state, false); }

// Opens the editor form of the draft's first line on the canvas; its
// description field, or null.
QWidget* openFirstLineForm(InvoiceDetailWindow& window, int lines) {
    const std::string id = draftId(lines) + "-line-0";
    LineItemsEditOverlay* overlay = nullptr;
    if (!waitUntil([&] {
            overlay = window.findChild<LineItemsEditOverlay*>();
            return overlay && overlay->rowArea(id);
        }, 10s))
        return nullptr;
    if (!overlay->form()) emit overlay->rowArea(id)->clicked();
    if (!waitUntil([&] { return overlay->form() != nullptr; }, 10s)) return nullptr;
    ui::SettingsFieldRow* description = overlay->form()->descriptionRow();
    if (description->lineEdit() != nullptr) return description->lineEdit();
    return description->textEdit();
}

void typeInLine(benchmark::State& state, bool withDebounce) {
    client();
    const int lines = int(state.range(0));
    std::unique_ptr<InvoiceDetailWindow> window;
    if (openAndDraw(window, draftId(lines), withDebounce) < 0) {
        state.SkipWithError("the invoice window drew no page");
        return;
    }
    InvoicePreviewCanvas* canvas = canvasOf(*window);
    bool add = true;
    double glyphWorst = 0, glyphTotal = 0;
    int glyphs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QWidget* field = openFirstLineForm(*window, lines);
        if (!field) {
            state.SkipWithError("no line editor on the canvas");
            return;
        }
        QPointer<LineEditorForm> form = window->findChild<LineItemsEditOverlay*>()->form();
        QPointer<QWidget> typed = field;
        state.ResumeTiming();
        QTest::keyClick(field, Qt::Key_End);
        QCoreApplication::processEvents();
        const int before = canvas->drawCount();
        QElapsedTimer since;
        since.start();
        // The glyph: the field's first paint after the key (a text box paints
        // in its viewport).
        auto* scrolled = qobject_cast<QAbstractScrollArea*>(field);
        FirstPaintAt glyph(scrolled != nullptr ? scrolled->viewport() : field, since);
        // One character; once it shows, "Opslaan", which stores the line and
        // closes the form.
        if (add) QTest::keyClick(field, Qt::Key_X);
        else QTest::keyClick(field, Qt::Key_Backspace);
        waitUntil([&] { return glyph.ms() >= 0; }, 1s);
        if (!form) { std::fprintf(stderr, "FORM GONE typed=%d\n", typed ? 1 : 0); state.SkipWithError("form gone"); return; }
        form->save();
        if (!waitUntil([&] { return canvas->drawCount() > before; })) {
            state.SkipWithError("the canvas was not drawn again");
            return;
        }
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        if (glyph.ms() >= 0) {
            glyphWorst = std::max(glyphWorst, glyph.ms());
            glyphTotal += glyph.ms();
            ++glyphs;
        }
        add = !add;
    }
    state.counters["pages"] = canvas->pageCount();
    state.counters["glyph_worst_ms"] = glyphWorst;
    state.counters["glyph_mean_ms"] = glyphs ? glyphTotal / glyphs : 0;
}

// The glyph's floor: a bare line edit, a key, its next paint.
void ScreenResponse_BareLineEditGlyph(benchmark::State& state) {
    QLineEdit field;
    field.resize(400, 32);
    field.show();
    waitUntil([&] { return field.isVisible(); });
    QTest::qWait(50);
    double worst = 0, total = 0;
    int glyphs = 0;
    bool add = true;
    for (auto _ : state) {
        PaintCount painted(&field);
        QElapsedTimer since;
        since.start();
        QTest::keyClick(&field, add ? Qt::Key_X : Qt::Key_Backspace);
        if (!waitUntil([&] { return painted.count() > 0; }, 5s)) {
            state.SkipWithError("the field was not painted");
            return;
        }
        const double ms = double(since.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        worst = std::max(worst, ms);
        total += ms;
        ++glyphs;
        add = !add;
    }
    state.counters["glyph_worst_ms"] = worst;
    state.counters["glyph_mean_ms"] = glyphs ? total / glyphs : 0;
}

void ScreenResponse_TypeInLine(benchmark::State& state) { typeInLine(state, true); }
void ScreenResponse_TypeInLineNoDebounce(benchmark::State& state) { typeInLine(state, false); }

// The document the canvas lays out for a draft, as its pipeline builds it,
// and the scale its first page is drawn at in the window.
struct PageFloorInput {
    InvoiceDocument document;
    double scale = 0;
};

std::optional<PageFloorInput> pageFloorInput(const std::string& invoiceId) {
    const auto& database = *client().environment->database();
    const auto detail = database.read(
        [&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, invoiceId); });
    const auto templates = database.read([](DatabaseConnection& db) {
        return db.fetchRecords<InvoiceTemplateRecord>("SELECT * FROM invoice_template ORDER BY name");
    });
    const auto org = database.read(
        [](DatabaseConnection& db) { return db.fetchRecord<OrgSettingsRecord>("SELECT * FROM org_settings LIMIT 1"); });
    if (!detail) return std::nullopt;
    auto document = InvoicePreviewBuilder::buildInvoiceDocument(
        *detail, pickInvoiceTemplate(detail->invoice, detail->customer, templates, org), org);
    if (!document) return std::nullopt;
    std::unique_ptr<InvoiceDetailWindow> window;
    if (openAndDraw(window, invoiceId, true) < 0) return std::nullopt;
    const CanvasPageView* page = canvasOf(*window)->pageView(0);
    return PageFloorInput{std::move(*document), page ? page->scale() : 0};
}

void ScreenResponse_LayoutAndDrawPage(benchmark::State& state) {
    client();
    const auto input = pageFloorInput(draftId(int(state.range(0))));
    if (!input || input->scale <= 0) {
        state.SkipWithError("no page to draw");
        return;
    }
    const DocumentImageMap none;
    std::size_t pages = 0;
    for (auto _ : state) {
        const LaidOutDocument laidOut = layoutDocument(input->document);
        QImage image = renderPageImage(laidOut.pages.at(0), none, input->scale, laidOut.pageBackgroundColor, 1);
        benchmark::DoNotOptimize(image);
        pages = laidOut.pages.size();
    }
    state.counters["pages"] = double(pages);
    state.counters["scale"] = input->scale;
}

// The list at 10,000 and 100,000 invoices, each figure after its floor.
BENCHMARK(ScreenResponse_BareListDeliveryToPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(ScreenResponse_InvoiceListDeliveryToPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(ScreenResponse_BareListEditToPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(ScreenResponse_InvoiceListEditToPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(ScreenResponse_BareListMoveToPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(ScreenResponse_InvoiceListMoveToPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(ScreenResponse_BareListDeleteToPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(ScreenResponse_InvoiceListDeleteToPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(ScreenResponse_BareListScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(ScreenResponse_InvoiceListScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(ScreenResponse_BankListScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(ScreenResponse_BareLineEditGlyph)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(ScreenResponse_LayoutAndDrawPage)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScreenResponse_TypeInLine)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(ScreenResponse_TypeInLineNoDebounce)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(ScreenResponse_OpenInvoiceWindow)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(ScreenResponse_OpenInvoiceWindowNoDebounce)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
}  // namespace brevanto::bench

int main(int argc, char** argv) {
    return brevanto::bench::runScreenBenchmarks(argc, argv, false, [] { brevanto::bench::clientSlot().reset(); });
}
