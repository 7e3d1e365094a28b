#pragma once
// The state of the invoice list: the segment, year and search filters, the
// live list they select, its quarter sections, and the two local-first
// actions (a new draft, deleting a draft after confirmation) with their
// outcome in the inline status bar. Every database step runs on a worker;
// results come back on the main thread, and a late result of a replaced
// query or action is dropped.
#include <QObject>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Persistence/InvoiceListItem.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "Screens/Navigation/NavigationRoutes.hpp"
#include "Support/Checked.hpp"
#include "Support/Clock.hpp"
#include "Support/SharedList.hpp"
#include "UI/InlineStatusBar.hpp"

namespace brevanto {

class TokenStore;

// One section of the list: the invoices of one calendar quarter.
struct InvoiceQuarterGroup {
    struct Key {
        int year = 0;
        int quarter = 1;
        bool operator==(const Key&) const = default;
    };
    int year = 0;
    int quarter = 1;
    std::vector<InvoiceListItem> items;
    std::int64_t totalCents = 0;

    // "2025-Q1"
    std::string id() const;
    bool operator==(const InvoiceQuarterGroup&) const = default;
};

// One entry of the list: a quarter's section header or an invoice's row.
struct InvoiceListEntry {
    bool header = false;
    int year = 0;
    int quarter = 1;
    std::size_t count = 0;         // a header's: the section's invoices
    std::int64_t totalCents = 0;   // a header's: their total
    const InvoiceListItem* row = nullptr;  // a row's invoice, in the list the rows hold (shared, so it stays put)
    bool first = false;  // first entry of its section
    bool last = false;   // last row of its section
    bool syncGlyph = false;  // a row's: its sync state shows a glyph (read once, as the row goes in)

    const InvoiceListItem& item() const { return *row; }
    InvoiceQuarterGroup::Key section() const { return {year, quarter}; }
    // A header by its quarter, a row by its invoice's id. A row's key holds
    // the invoice itself: an invoice no write touched is the same object in
    // two deliveries, told without reading it (at 100,000 invoices reading
    // each row's id is most of comparing two lists).
    struct Key {
        int quarter = 0;  // year * 10 + quarter for a header, 0 for a row
        const InvoiceListItem* row = nullptr;
        std::string_view id;  // without a row: the id looked for
        std::string_view idOf() const { return row ? std::string_view(row->id) : id; }
        bool operator==(const Key& other) const {
            return quarter == other.quarter && ((row != nullptr && row == other.row) || idOf() == other.idOf());
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<std::string_view>{}(key.idOf()) ^ std::hash<int>{}(key.quarter);
        }
    };
    Key key() const { return header ? Key{year * 10 + quarter, nullptr, {}} : Key{0, row, {}}; }
    bool operator==(const InvoiceListEntry& other) const {
        return header == other.header && year == other.year && quarter == other.quarter && count == other.count &&
               totalCents == other.totalCents && first == other.first && last == other.last &&
               syncGlyph == other.syncGlyph &&
               (row == other.row || (row && other.row && *row == *other.row));
    }
};

// The entries of one delivered list, made on the worker that read its rows,
// so that the screen takes them as they are. Handed over once: after that
// only the main thread holds it.
struct InvoiceListLayout {
    std::shared_ptr<const SharedList<InvoiceListItem>> items;  // the rows the entries point into
    int currentYear = 0;                                      // the year the quarters were made for
    std::vector<InvoiceListEntry> entries;
    std::vector<int> entryOfItem;  // the entry row of each invoice of items

    // Past this many rows a write changed, the list shown takes new entries
    // (up to it, it puts the new rows in place).
    static constexpr std::size_t kFewRows = 64;

    // The places where `now` holds a new row in the place of one of `before`
    // (rows shared between the two are unchanged), when there are at most
    // kFewRows and each is the same invoice in the same quarter; else none.
    static std::optional<std::vector<std::size_t>> placesChangedInPlace(const SharedList<InvoiceListItem>& before,
                                                                        const SharedList<InvoiceListItem>& now,
                                                                        int currentYear);

    // What an invoice's entry is made of.
    struct Fact {
        int year = 0;
        int quarter = 1;
        bool glyph = false;
        std::int64_t totalCents = 0;
        bool operator==(const Fact&) const = default;
    };
    std::vector<Fact> facts;  // of each invoice of items
    static Fact factOf(const InvoiceListItem& item, int currentYear);

    // The quarter sections of `items` (newest first, in the order the
    // quarters first appear among equals), each header followed by its rows.
    // The rows `items` shares with `before` (a layout for this year, with
    // its facts) are not read again.
    static InvoiceListLayout make(std::shared_ptr<const SharedList<InvoiceListItem>> items, int currentYear,
                                  const InvoiceListLayout* before = nullptr);
};

// A delivery of the list: its rows, and the entries made of them while the
// worker had them (none after a write that changed only a few rows: those
// are put in place where they are shown).
struct InvoiceListDelivery {
    std::shared_ptr<const SharedList<InvoiceListItem>> items;
    std::shared_ptr<InvoiceListLayout> layout;
};

class InvoiceListModel : public QObject {
    Q_OBJECT
public:
    static inline const QString newDraftFailedText =
        QStringLiteral("Nieuwe factuur aanmaken is niet gelukt. Probeer het opnieuw.");

    // Uses the environment's invoices, tokenStore and manualSync.
    InvoiceListModel(InvoicesEnvironment environment, const Clock& clock, InvoiceSegment segment,
                     QObject* parent = nullptr);
    ~InvoiceListModel() override;

    InvoiceSegment segment() const { return segment_; }
    int year() const { return year_; }
    const QString& search() const { return search_; }
    const SharedList<InvoiceListItem>& items() const { return *items_; }
    // The list as delivered, shared with whoever shows it (its rows too).
    const std::shared_ptr<const SharedList<InvoiceListItem>>& sharedItems() const { return items_; }
    // The entries the worker made of the last delivered list, once: whoever
    // shows the list takes them (null when none were made, or taken).
    std::shared_ptr<InvoiceListLayout> takeLayout() { return std::exchange(layout_, nullptr); }
    const std::optional<InvoiceRoute>& newDraft() const { return newDraft_; }
    const std::optional<InvoiceListItem>& pendingDelete() const { return pendingDelete_; }
    const ui::InlineStatusBar::State& statusBalk() const { return statusBalk_; }
    bool isRefreshing() const { return refreshing_; }
    // While the year shown holds none of the segment's invoices: the newest
    // year that does (none when the segment has no invoice in any year).
    std::optional<int> latestYearWithInvoices() const { return latestYear_; }
    // segment|search|year, the key on which the live list restarts.
    std::string listTaskKey() const;
    // The year filter's "every year": no filter on the issue date.
    static constexpr int everyYear = 0;
    // This year and the three before it, newest first (and the year shown,
    // when it is older).
    std::vector<int> yearOptions() const;
    int currentYear() const;
    // Today as the status badges compare due dates with it.
    std::string today() const;

    // Starts the live list (again, after the database was replaced).
    void start();
    void setSegment(InvoiceSegment segment);
    void setYear(int year);
    void setSearch(const QString& search);

    void createNewDraft();
    void clearNewDraft();
    void requestDelete(const InvoiceListItem& item);
    void confirmDelete();
    void cancelDelete();
    void dismissStatus();
    // A manual sync pass; the list changes only through the live query.
    void refresh();

    // --- Rules of the list, on values ---------------------------------------
    static InvoiceQuarterGroup::Key quarterKey(std::string_view issueDate, int currentYear);
    // The quarters of `items` (a vector or a shared list of them), newest
    // first: the places of each quarter's invoices in `items`, in order, and
    // their total (saturating). An unreadable date counts in the first quarter
    // of `currentYear`.
    struct QuarterSection {
        InvoiceQuarterGroup::Key key;
        std::vector<std::size_t> places;
        std::int64_t totalCents = 0;
    };
    template <typename Items>
    static std::vector<QuarterSection> quarterSections(const Items& items, int currentYear);
    static std::vector<InvoiceQuarterGroup> quarterGroups(const std::vector<InvoiceListItem>& items, int currentYear);
    // "1 factuur", "2 facturen"
    static QString countText(std::size_t count);
    static QString rowTitle(const InvoiceListItem& item);
    // number · date
    static QString rowSubtitle(const InvoiceListItem& item);
    static bool offersDelete(const InvoiceListItem& item);
    // In the confirmation: number, draft number or "dit concept".
    static QString dialogName(const InvoiceListItem& item);
    // In the status texts: number, draft number or "Factuur".
    static QString statusName(const InvoiceListItem& item);
    static QString deleteMessage(const InvoiceListItem& item);
    static QString deleteFailedText(const QString& name);
    static QString notFoundText(const QString& name);
    static QString deletedText(const QString& name);
    static QString emptyTitle(InvoiceSegment segment);
    // "Geen facturen in 2027": the segment's empty title for one year.
    static QString emptyTitle(InvoiceSegment segment, int year);
    static QString searchEmptyMessage(const QString& search);
    static QString segmentLabel(InvoiceSegment segment);

signals:
    // Any part of the state changed.
    void changed();
    // A new list arrived (items, and so the sections, changed).
    void itemsChanged();
    // The delete confirmation is to open (pendingDelete holds the item).
    void deleteRequested();
    // A new draft is to open in the editor.
    void draftCreated(const brevanto::InvoiceRoute& route);

private:
    template <typename Work, typename Then>
    void run(Work work, Then then);
    void restartQuery();
    void setStatus(ui::InlineStatusBar::State state);
    // Asks which year holds the segment's newest invoices, after an empty delivery.
    void askLatestYear();

    InvoicesEnvironment environment_;
    const Clock& clock_;
    InvoiceSegment segment_;
    int year_;
    QString search_;
    std::optional<int> latestYear_;
    std::shared_ptr<const SharedList<InvoiceListItem>> items_ = std::make_shared<const SharedList<InvoiceListItem>>();
    std::shared_ptr<InvoiceListLayout> layout_;
    std::optional<InvoiceRoute> newDraft_;
    std::optional<InvoiceListItem> pendingDelete_;
    ui::InlineStatusBar::State statusBalk_;
    bool refreshing_ = false;
    bool started_ = false;
    QObject* query_ = nullptr;  // the running live query, a child
    BackgroundWork work_;       // last: its jobs are cancelled before the rest goes
};

template <typename Items>
std::vector<InvoiceListModel::QuarterSection> InvoiceListModel::quarterSections(const Items& items, int currentYear) {
    std::vector<QuarterSection> sections;
    std::size_t last = 0;
    for (std::size_t at = 0; at < items.size(); ++at) {
        const auto& item = items[at];
        const auto key = quarterKey(item.issueDate, currentYear);
        // The list comes sorted by date, so the quarter is mostly the one before.
        if (sections.empty() || !(sections[last].key == key)) {
            last = 0;
            while (last < sections.size() && !(sections[last].key == key)) ++last;
            if (last == sections.size()) sections.push_back({key, {}, 0});
        }
        sections[last].places.push_back(at);
        sections[last].totalCents = saturatingAdd(sections[last].totalCents, item.totalCents);
    }
    std::stable_sort(sections.begin(), sections.end(), [](const QuarterSection& a, const QuarterSection& b) {
        if (a.key.year != b.key.year) return a.key.year > b.key.year;
        return a.key.quarter > b.key.quarter;
    });
    return sections;
}

}  // namespace brevanto
