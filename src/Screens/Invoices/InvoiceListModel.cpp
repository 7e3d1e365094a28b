#include "Screens/Invoices/InvoiceListModel.hpp"

#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "Screens/Invoices/DeleteDraftDialog.hpp"

#include <QPointer>
#include <utility>
#include <QMetaObject>
#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <map>

#include "APIClient/TokenStore.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "Domain/InvoiceStatus.hpp"
#include "Domain/RawValue.hpp"
#include "Support/Calendar.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/QtText.hpp"
#include "UI/SyncChip.hpp"

namespace brevanto {

namespace {


std::optional<int> decimal(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// The draft's creation: the organisation of the stored token pair, or nothing.
struct CreatedDraft {
    std::optional<std::string> id;  // absent: no organisation to create it for
};

}  // namespace

std::string InvoiceQuarterGroup::id() const { return std::to_string(year) + "-Q" + std::to_string(quarter); }

std::optional<std::vector<std::size_t>> InvoiceListLayout::placesChangedInPlace(
    const SharedList<InvoiceListItem>& before, const SharedList<InvoiceListItem>& now, int currentYear) {
    if (before.size() != now.size()) return std::nullopt;
    const auto& was = before.elements();
    const auto& is = now.elements();
    std::vector<std::size_t> changed;
    for (std::size_t at = 0; at < is.size(); ++at) {
        if (was[at] == is[at]) continue;
        if (changed.size() == kFewRows) return std::nullopt;
        if (was[at]->id != is[at]->id || !(InvoiceListModel::quarterKey(was[at]->issueDate, currentYear) ==
                                           InvoiceListModel::quarterKey(is[at]->issueDate, currentYear)))
            return std::nullopt;
        changed.push_back(at);
    }
    return changed;
}

InvoiceListLayout::Fact InvoiceListLayout::factOf(const InvoiceListItem& item, int currentYear) {
    const auto key = InvoiceListModel::quarterKey(item.issueDate, currentYear);
    return {key.year, key.quarter,
            ui::SyncStateIcon::glyphFor(q(item.syncState)) != ui::SyncStateIcon::Glyph::none, item.totalCents};
}

InvoiceListLayout InvoiceListLayout::make(std::shared_ptr<const SharedList<InvoiceListItem>> items, int currentYear,
                                          const InvoiceListLayout* before) {
    InvoiceListLayout layout;
    if (!items) items = std::make_shared<const SharedList<InvoiceListItem>>();
    layout.currentYear = currentYear;
    // What each invoice's entry is made of, read once per invoice: from the
    // layout before for the rows it shares (the same objects, so the same
    // facts), from the row itself for the rest. The rows live apart on the
    // heap: at 100,000 invoices reading each is most of making the entries.
    // The sections are made as quarterSections makes them, in the order the
    // quarters first appear, then sorted newest first.
    struct Section {
        InvoiceQuarterGroup::Key key;
        std::size_t count = 0;
        std::int64_t totalCents = 0;
        std::size_t header = 0;  // the entry of its header
        std::size_t next = 0;    // the entry its next row goes in
    };
    // A list holds a few sync states among many rows: each is looked up once.
    std::vector<std::pair<std::string, bool>> glyphs;
    const auto showsGlyph = [&glyphs](const std::string& syncState) {
        for (const auto& [state, glyph] : glyphs)
            if (state == syncState) return glyph;
        const bool glyph = ui::SyncStateIcon::glyphFor(q(syncState)) != ui::SyncStateIcon::Glyph::none;
        glyphs.emplace_back(syncState, glyph);
        return glyph;
    };
    const auto factOf = [&](const InvoiceListItem& item) {
        const auto key = InvoiceListModel::quarterKey(item.issueDate, currentYear);
        return Fact{key.year, key.quarter, showsGlyph(item.syncState), item.totalCents};
    };
    const auto& elements = items->elements();
    const std::size_t size = elements.size();
    std::vector<Fact>& facts = layout.facts;
    facts.resize(size);
    const bool reuse = before && before->items && before->currentYear == currentYear &&
                       before->facts.size() == before->items->size();
    // The rows a few dozen places on are asked for while this one is read.
    constexpr std::size_t kAhead = 48;
    const auto prefetch = [&](std::size_t at) {
        if (at + kAhead >= size) return;
        const InvoiceListItem* ahead = elements[at + kAhead].get();
        __builtin_prefetch(&ahead->issueDate);
        __builtin_prefetch(&ahead->totalCents);
        __builtin_prefetch(reinterpret_cast<const char*>(&ahead->syncState) + sizeof(std::string) - 1);
    };
    if (!reuse) {
        for (std::size_t at = 0; at < size; ++at) {
            prefetch(at);
            facts[at] = factOf(*elements[at]);
        }
    } else {
        // The two lists side by side: `shift` is how far the old row of a
        // place lies from it. Rows taken out move it on, rows put in back; a
        // few in a run are looked for within a window.
        constexpr std::ptrdiff_t kWindow = 8;
        const auto& old = before->items->elements();
        const auto oldSize = static_cast<std::ptrdiff_t>(old.size());
        std::ptrdiff_t shift = 0;
        for (std::size_t at = 0; at < size; ++at) {
            const InvoiceListItem* row = elements[at].get();
            const std::ptrdiff_t was = static_cast<std::ptrdiff_t>(at) + shift;
            std::ptrdiff_t found = -1;
            for (std::ptrdiff_t k = 0; k <= kWindow && was + k < oldSize; ++k) {
                if (was + k >= 0 && old[static_cast<std::size_t>(was + k)].get() == row) {
                    found = was + k;
                    break;
                }
            }
            if (found >= 0) {
                shift = found - static_cast<std::ptrdiff_t>(at);
                facts[at] = before->facts[static_cast<std::size_t>(found)];
                continue;
            }
            facts[at] = factOf(*row);
            // Put in before the old row `was`: the rows after take it up.
            if (was >= 0 && was < oldSize) {
                for (std::ptrdiff_t k = 1; k <= kWindow && at + static_cast<std::size_t>(k) < size; ++k) {
                    if (old[static_cast<std::size_t>(was)].get() == elements[at + static_cast<std::size_t>(k)].get()) {
                        --shift;
                        break;
                    }
                }
            }
        }
    }
    constexpr std::uint32_t kGlyph = 0x8000'0000u;
    std::vector<Section> sections;
    std::vector<std::uint32_t> placed(size);  // each invoice's section, and kGlyph when its sync state shows one
    std::size_t last = 0;
    for (std::size_t at = 0; at < size; ++at) {
        const Fact& fact = facts[at];
        const InvoiceQuarterGroup::Key key{fact.year, fact.quarter};
        // The list comes sorted by date, so the quarter is mostly the one before.
        if (sections.empty() || !(sections[last].key == key)) {
            last = 0;
            while (last < sections.size() && !(sections[last].key == key)) ++last;
            if (last == sections.size()) sections.push_back({key});
        }
        Section& section = sections[last];
        ++section.count;
        section.totalCents = saturatingAdd(section.totalCents, fact.totalCents);
        placed[at] = static_cast<std::uint32_t>(last) | (fact.glyph ? kGlyph : 0u);
    }
    std::vector<std::size_t> order(sections.size());
    for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = sections[a].key;
        const auto& y = sections[b].key;
        if (x.year != y.year) return x.year > y.year;
        return x.quarter > y.quarter;
    });
    // Each section's header, then its rows in list order.
    std::vector<InvoiceListEntry>& entries = layout.entries;
    entries.resize(size + sections.size());
    std::size_t start = 0;
    for (std::size_t g = 0; g < order.size(); ++g) {
        Section& section = sections[order[g]];
        entries[start] = {true, section.key.year, section.key.quarter, section.count, section.totalCents, nullptr,
                          g == 0, false};
        section.header = start;
        section.next = start + 1;
        start += section.count + 1;
    }
    layout.entryOfItem.assign(size, -1);
    for (std::size_t at = 0; at < size; ++at) {
        Section& section = sections[placed[at] & ~kGlyph];
        const std::size_t place = section.next++;
        layout.entryOfItem[at] = static_cast<int>(place);
        entries[place] = {false,
                          section.key.year,
                          section.key.quarter,
                          0,
                          0,
                          elements[at].get(),
                          place == section.header + 1,
                          place == section.header + section.count,
                          (placed[at] & kGlyph) != 0};
    }
    layout.items = std::move(items);
    return layout;
}

InvoiceListModel::InvoiceListModel(InvoicesEnvironment environment, const Clock& clock, InvoiceSegment segment,
                                   QObject* parent)
    : QObject(parent), environment_(std::move(environment)), clock_(clock), segment_(segment), year_(currentYear()) {}

InvoiceListModel::~InvoiceListModel() {
    delete query_;
    query_ = nullptr;
}

// Runs `work()` on a worker and `then(result, error)` on the main thread
// while this model lives. A local write (a deletion) runs to its end either
// way; its push follows from the outbox.
template <typename Work, typename Then>
void InvoiceListModel::run(Work work, Then then) {
    runInBackground(work_, this, [work = std::move(work)](std::stop_token) mutable { return work(); },
                    std::move(then));
}

int InvoiceListModel::currentYear() const { return static_cast<int>(amsterdamDay(clock_.now()).year()); }

std::string InvoiceListModel::today() const { return amsterdamDayString(clock_.now()); }

std::string InvoiceListModel::listTaskKey() const {
    return std::string(raw(segment_)) + "|" + search_.toStdString() + "|" + std::to_string(year_);
}

std::vector<int> InvoiceListModel::yearOptions() const {
    const int year = currentYear();
    std::vector<int> options{year, year - 1, year - 2, year - 3};
    if (year_ != everyYear && year_ < year - 3) options.push_back(year_);
    return options;
}


void InvoiceListModel::start() {
    started_ = true;
    restartQuery();
}

void InvoiceListModel::restartQuery() {
    if (!started_) return;
    // The old query stops here; the rows it delivered stay until the new one delivers.
    delete query_;
    query_ = nullptr;
    const auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    const InvoiceSegment segment = segment_;
    const std::string search = search_.toStdString();
    const int year = year_;
    // The entries are made on the fetch's job; after a write that put new
    // rows in the places of a few, the screen puts those in place itself.
    const int currentYear = this->currentYear();
    // The last list delivered and the facts of its invoices (its entries
    // went to the screen), kept for the next delivery's entries.
    auto made = std::make_shared<InvoiceListLayout>();
    query_ = startPreparedLiveQuery<SharedList<InvoiceListItem>, InvoiceListDelivery>(
        this, repository,
        [&](const InvoiceRepository& invoices) {
            return invoices.observeInvoiceList(segment, search,
                                               year == everyYear ? std::nullopt : std::optional<int>(year));
        },
        // The fetches of one query run one at a time: `made` is only ever
        // touched by the job of the moment.
        std::function<InvoiceListDelivery(SharedList<InvoiceListItem>)>(
            [made, currentYear](SharedList<InvoiceListItem> fetched) {
                InvoiceListDelivery delivery;
                delivery.items = std::make_shared<const SharedList<InvoiceListItem>>(std::move(fetched));
                const auto inPlace = made->items ? InvoiceListLayout::placesChangedInPlace(*made->items, *delivery.items,
                                                                                           currentYear)
                                                 : std::nullopt;
                if (inPlace && made->facts.size() == delivery.items->size()) {
                    for (const std::size_t at : *inPlace)
                        made->facts[at] = InvoiceListLayout::factOf((*delivery.items)[at], currentYear);
                } else {
                    auto layout = std::make_shared<InvoiceListLayout>(
                        InvoiceListLayout::make(delivery.items, currentYear, made.get()));
                    made->facts = std::move(layout->facts);
                    layout->facts.clear();
                    made->currentYear = currentYear;
                    if (!inPlace) delivery.layout = std::move(layout);
                }
                made->items = delivery.items;
                return delivery;
            }),
        std::function<void(InvoiceListDelivery)>([this](InvoiceListDelivery delivery) {
            auto before = std::exchange(items_, std::move(delivery.items));
            layout_ = std::move(delivery.layout);
            if (items_->empty()) {
                askLatestYear();
            } else {
                latestYear_.reset();
            }
            emit itemsChanged();
            emit changed();
            // The list before is let go on a job, once whoever showed it has
            // taken the new one: its 100,000 rows are not freed on the
            // interface thread, nor on the next delivery's way.
            if (before && !before->empty())
                work_.start([before = std::move(before)](std::stop_token) mutable { before.reset(); });
        }));
}

void InvoiceListModel::askLatestYear() {
    const auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    if (!repository || year_ == everyYear || !search_.isEmpty()) {
        latestYear_.reset();
        return;
    }
    const std::string key = listTaskKey();
    run([repository, segment = segment_] { return repository->latestInvoiceYear(segment); },
        [this, key](std::optional<std::optional<int>> result, std::exception_ptr error) {
            // A list asked for meanwhile has its own answer coming.
            if (error || !result || key != listTaskKey() || !items_->empty()) return;
            const std::optional<int> year = *result;
            if (year == latestYear_) return;
            latestYear_ = year;
            emit changed();
        });
}

void InvoiceListModel::setSegment(InvoiceSegment segment) {
    if (segment == segment_) return;
    segment_ = segment;
    restartQuery();
    emit changed();
}

void InvoiceListModel::setYear(int year) {
    if (year == year_) return;
    year_ = year;
    restartQuery();
    emit changed();
}

void InvoiceListModel::setSearch(const QString& search) {
    if (search == search_) return;
    search_ = search;
    restartQuery();
    emit changed();
}

void InvoiceListModel::setStatus(ui::InlineStatusBar::State state) {
    statusBalk_ = std::move(state);
    emit changed();
}

void InvoiceListModel::dismissStatus() { setStatus(ui::InlineStatusBar::State::idle()); }

// MARK: - New draft

void InvoiceListModel::createNewDraft() {
    auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    const auto tokens = environment_.tokenStore ? environment_.tokenStore() : nullptr;
    run(
        [repository, tokens]() mutable -> CreatedDraft {
            if (!repository) throw std::runtime_error("no database");
            const auto pair = tokens ? tokens->load() : std::nullopt;
            const auto organizationId = pair ? pair->organizationId() : std::nullopt;
            // A draft without an organisation could never be sent to the server.
            if (!organizationId || organizationId->empty()) return {};
            return {repository->createDraft(*organizationId, std::nullopt).id};
        },
        [this](std::optional<CreatedDraft> created, std::exception_ptr error) {
            if (!created || !created->id) {
                setStatus(ui::InlineStatusBar::State::failure(localSaveFailureText(newDraftFailedText, error)));
                return;
            }
            newDraft_ = InvoiceRoute{*created->id};
            emit changed();
            emit draftCreated(*newDraft_);
        });
}

void InvoiceListModel::clearNewDraft() {
    if (!newDraft_) return;
    newDraft_.reset();
    emit changed();
}

// MARK: - Deleting a draft

void InvoiceListModel::requestDelete(const InvoiceListItem& item) {
    pendingDelete_ = item;
    emit changed();
    emit deleteRequested();
}

void InvoiceListModel::cancelDelete() {
    if (!pendingDelete_) return;
    pendingDelete_.reset();
    emit changed();
}

void InvoiceListModel::confirmDelete() {
    if (!pendingDelete_) return;
    const InvoiceListItem item = *pendingDelete_;
    pendingDelete_.reset();
    emit changed();
    const QString name = statusName(item);
    auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    run(
        [repository, id = item.id]() mutable {
            if (!repository) throw std::runtime_error("no database");
            return repository->deleteDraftIfStillDraft(id);
        },
        [this, name](std::optional<InvoiceRepository::DraftDeletion> outcome, std::exception_ptr error) {
            using Outcome = InvoiceRepository::DraftDeletion;
            if (!outcome || *outcome == Outcome::notADraft) {
                setStatus(ui::InlineStatusBar::State::failure(localSaveFailureText(deleteFailedText(name), error)));
            } else if (*outcome == Outcome::notFound) {
                setStatus(ui::InlineStatusBar::State::failure(notFoundText(name)));
            } else {
                setStatus(ui::InlineStatusBar::State::success(deletedText(name)));
            }
        });
}

// MARK: - Refresh

void InvoiceListModel::refresh() {
    if (refreshing_ || !environment_.refreshPass) return;
    refreshing_ = true;
    emit changed();
    environment_.refreshPass([self = QPointer<InvoiceListModel>(this)] {
        if (!self) return;
        self->refreshing_ = false;
        emit self->changed();
    });
}

// MARK: - Rules

InvoiceQuarterGroup::Key InvoiceListModel::quarterKey(std::string_view issueDate, int currentYear) {
    const std::string_view head = issueDate.substr(0, std::min<std::size_t>(10, issueDate.size()));
    // The stored form "YYYY-MM-DD" is read at once; any other goes piece by piece below.
    const auto digit = [&](std::size_t at) { return head[at] >= '0' && head[at] <= '9' ? head[at] - '0' : -1; };
    if (head.size() == 10 && head[4] == '-' && head[7] == '-') {
        const int y[4] = {digit(0), digit(1), digit(2), digit(3)};
        const int m[2] = {digit(5), digit(6)};
        if (std::min({y[0], y[1], y[2], y[3], m[0], m[1], digit(8), digit(9)}) >= 0) {
            const int month = m[0] * 10 + m[1];
            if (month < 1 || month > 12) return {currentYear, 1};
            return {((y[0] * 10 + y[1]) * 10 + y[2]) * 10 + y[3], (month - 1) / 3 + 1};
        }
    }
    // The non-empty pieces between dashes (a list asks for each row: no allocation).
    std::array<std::string_view, 3> pieces;
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= head.size()) {
        const std::size_t dash = head.find('-', start);
        const std::size_t end = dash == std::string_view::npos ? head.size() : dash;
        if (end > start) {
            if (count < pieces.size()) pieces[count] = head.substr(start, end - start);
            ++count;
        }
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (count == 3) {
        const auto year = decimal(pieces[0]);
        const auto month = decimal(pieces[1]);
        if (year && month && *month >= 1 && *month <= 12) return {*year, (*month - 1) / 3 + 1};
    }
    return {currentYear, 1};
}

std::vector<InvoiceQuarterGroup> InvoiceListModel::quarterGroups(const std::vector<InvoiceListItem>& items,
                                                                 int currentYear) {
    std::vector<InvoiceQuarterGroup> groups;
    for (const QuarterSection& section : quarterSections(items, currentYear)) {
        InvoiceQuarterGroup group{section.key.year, section.key.quarter, {}, section.totalCents};
        group.items.reserve(section.places.size());
        for (const std::size_t at : section.places) group.items.push_back(items[at]);
        groups.push_back(std::move(group));
    }
    return groups;
}

QString InvoiceListModel::countText(std::size_t count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("factuur") : QStringLiteral("facturen"));
}

QString InvoiceListModel::rowTitle(const InvoiceListItem& item) {
    return item.customerName ? q(*item.customerName) : QStringLiteral("Zonder klant");
}

QString InvoiceListModel::rowSubtitle(const InvoiceListItem& item) {
    const QString number =
        item.invoiceNumber ? q(*item.invoiceNumber) : item.localDraftNumber ? q(*item.localDraftNumber) : QStringLiteral("DRAFT");
    return number + QStringLiteral(" \u00B7 ") + ui::BrevantoFormat::displayDate(item.issueDate);
}

bool InvoiceListModel::offersDelete(const InvoiceListItem& item) {
    const auto status = fromRaw<InvoiceStatus>(item.status);
    return status && isPreFinalize(*status);
}

QString InvoiceListModel::dialogName(const InvoiceListItem& item) {
    return deleteDraftDialogLabel(item.invoiceNumber, item.localDraftNumber);
}

QString InvoiceListModel::statusName(const InvoiceListItem& item) {
    if (item.invoiceNumber) return q(*item.invoiceNumber);
    if (item.localDraftNumber) return q(*item.localDraftNumber);
    return QStringLiteral("Factuur");
}

QString InvoiceListModel::deleteMessage(const InvoiceListItem& item) {
    return deleteDraftDialogMessage(dialogName(item));
}

QString InvoiceListModel::deleteFailedText(const QString& name) {
    return QStringLiteral("Verwijderen van ") + name + QStringLiteral(" is niet gelukt. Probeer het opnieuw.");
}

QString InvoiceListModel::notFoundText(const QString& name) { return name + QStringLiteral(" kon niet gevonden worden."); }

QString InvoiceListModel::deletedText(const QString& name) { return name + QStringLiteral(" is verwijderd."); }

QString InvoiceListModel::emptyTitle(InvoiceSegment segment) {
    switch (segment) {
    case InvoiceSegment::alle: return QStringLiteral("Nog geen facturen");
    case InvoiceSegment::concept_: return QStringLiteral("Geen concepten");
    case InvoiceSegment::verzonden: return QStringLiteral("Geen verzonden facturen");
    case InvoiceSegment::betaald: return QStringLiteral("Geen betaalde facturen");
    case InvoiceSegment::achterstallig: return QStringLiteral("Niets achterstallig");
    }
    return {};
}

QString InvoiceListModel::emptyTitle(InvoiceSegment segment, int year) {
    const QString in = QStringLiteral(" in ") + QString::number(year);
    switch (segment) {
    case InvoiceSegment::alle: return QStringLiteral("Geen facturen") + in;
    case InvoiceSegment::concept_: return QStringLiteral("Geen concepten") + in;
    case InvoiceSegment::verzonden: return QStringLiteral("Geen verzonden facturen") + in;
    case InvoiceSegment::betaald: return QStringLiteral("Geen betaalde facturen") + in;
    case InvoiceSegment::achterstallig: return QStringLiteral("Niets achterstallig") + in;
    }
    return {};
}

QString InvoiceListModel::searchEmptyMessage(const QString& search) {
    return QStringLiteral("Geen facturen voor \"") + search + QStringLiteral("\".");
}

QString InvoiceListModel::segmentLabel(InvoiceSegment segment) {
    const std::string_view text = title(segment);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace brevanto
