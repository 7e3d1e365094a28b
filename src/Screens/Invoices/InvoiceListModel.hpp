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
    const std::optional<InvoiceRoute>& newDraft() const { return newDraft_; }
    const std::optional<InvoiceListItem>& pendingDelete() const { return pendingDelete_; }
    const ui::InlineStatusBar::State& statusBalk() const { return statusBalk_; }
    bool isRefreshing() const { return refreshing_; }
    // segment|search|year, the key on which the live list restarts.
    std::string listTaskKey() const;
    // The year filter's "every year": no filter on the issue date.
    static constexpr int everyYear = 0;
    // This year and the three before it, newest first.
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

    InvoicesEnvironment environment_;
    const Clock& clock_;
    InvoiceSegment segment_;
    int year_;
    QString search_;
    std::shared_ptr<const SharedList<InvoiceListItem>> items_ = std::make_shared<const SharedList<InvoiceListItem>>();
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
