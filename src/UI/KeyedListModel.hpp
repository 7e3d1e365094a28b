#pragma once
// The one model of every list of the client: rows known by a key. A new list
// goes in as the changes it makes, never as a reset: rows whose key went are
// removed, rows with a new key inserted, rows that changed place moved (one
// row as a move; more as one layout change that carries the persistent
// indexes along), and a row whose value changed reports dataChanged. So the view's current row, its
// selection and its reading position stay on their rows across a delivery,
// and a one-row edit repaints one row.
//
// `Row` gives `key()` (a value with ==, unique within a list, hashed by
// `Hash`) and `==` (false when the row is to be painted again). A key may view
// into what the row points at, as long as that stays alive while setRows runs.
#include <QAbstractListModel>
#include <QList>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevanto::ui {

template <typename Row, typename Hash = std::hash<std::decay_t<decltype(std::declval<const Row&>().key())>>>
class KeyedListModel : public QAbstractListModel {
public:
    using Key = std::decay_t<decltype(std::declval<const Row&>().key())>;
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    // As QAbstractListModel's, without asking rowCount and columnCount
    // through the model: a view whose rows differ in height makes the index
    // of every row at each layout.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
        if (parent.isValid() || column != 0 || row < 0 || row >= static_cast<int>(rows_.size())) return {};
        return createIndex(row, column);
    }
    const std::vector<Row>& rows() const { return rows_; }
    const Row* rowAt(int row) const {
        if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
        return &rows_[static_cast<std::size_t>(row)];
    }
    // The row of `key`, -1 when it is not listed.
    int rowOfKey(const Key& key) const {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].key() == key) return static_cast<int>(i);
        return -1;
    }
    // While a new list goes in: the view's current row moves with rows
    // removed under it, which is no choice of the user's.
    bool isUpdating() const { return updating_; }

    // Puts `next` in place of the rows, as the changes between the two. The
    // rows replaced come back, for whoever would rather not free a long
    // list's on the main thread.
    std::vector<Row> setRows(std::vector<Row> next) {
        if (rows_.empty() && !next.empty()) {  // the first list: its rows go in as they are
            updating_ = true;
            beginInsertRows({}, 0, static_cast<int>(next.size()) - 1);
            rows_ = std::move(next);
            endInsertRows();
            updating_ = false;
            return {};
        }
        updating_ = true;
        const std::size_t common = std::min(rows_.size(), next.size());
        std::size_t head = 0;
        while (head < common && rows_[head].key() == next[head].key()) ++head;
        if (head != rows_.size() || head != next.size()) {
            std::size_t tail = 0;
            while (tail < common - head &&
                   rows_[rows_.size() - 1 - tail].key() == next[next.size() - 1 - tail].key())
                ++tail;
            reshape(next, head, tail);
            if (rows_.size() != next.size()) {
                // Only a list with a key twice comes here: it starts again.
                beginResetModel();
                std::vector<Row> replaced = std::exchange(rows_, std::move(next));
                endResetModel();
                updating_ = false;
                return replaced;
            }
        }
        // The same keys in the same places now: the rows whose value changed
        // are reported, a run at a time when every role may have changed.
        for (std::size_t at = 0; at < next.size();) {
            if (rows_[at] == next[at]) {
                ++at;
                continue;
            }
            QList<int> roles = rolesChanged(rows_[at], next[at]);
            if (!roles.isEmpty()) {
                rows_[at] = next[at];
                emit dataChanged(index(static_cast<int>(at)), index(static_cast<int>(at)), roles);
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < next.size() && !(rows_[end] == next[end]) && rolesChanged(rows_[end], next[end]).isEmpty()) {
                rows_[end] = next[end];
                ++end;
            }
            emit dataChanged(index(static_cast<int>(at)), index(static_cast<int>(end - 1)));
            at = end;
        }
        std::vector<Row> replaced = std::exchange(rows_, std::move(next));
        updating_ = false;
        return replaced;
    }

    // What a new list changes of the one before, worked out wherever the two
    // are (the job that made the new one): with it setRows compares no row,
    // and the main thread only moves the rows that stay and puts in the new
    // and the changed ones. Made of lists with a key twice it is not valid,
    // and setRows decides as without it.
    struct Plan {
        static constexpr std::size_t none = static_cast<std::size_t>(-1);
        std::vector<std::size_t> from;     // for each place of the new list: its row in the one before, or none
        std::vector<std::size_t> changed;  // places of the new list whose row stays with another value
        std::size_t beforeSize = 0;
        bool valid = false;
    };
    static Plan plan(const std::vector<Row>& before, const std::vector<Row>& next) {
        Plan made;
        made.beforeSize = before.size();
        const Places places(before, 0, before.size());
        if (places.size() != before.size() || Places(next, 0, next.size()).size() != next.size()) return made;
        made.from.resize(next.size());
        for (std::size_t n = 0; n < next.size(); ++n) {
            const std::size_t was = places.find(next[n].key());
            made.from[n] = was;
            if (was != Plan::none && !(before[was] == next[n])) made.changed.push_back(n);
        }
        made.valid = true;
        return made;
    }

    // Puts `next` in place of the rows as `plan` (made of the rows now and
    // `next`) says; without a plan for the rows now, as setRows(next).
    std::vector<Row> setRows(std::vector<Row> next, const Plan& plan) {
        if (!plan.valid || plan.beforeSize != rows_.size() || plan.from.size() != next.size() || rows_.empty())
            return setRows(std::move(next));
        constexpr std::size_t none = Plan::none;
        updating_ = true;
        // Out with the rows no place of `next` comes from.
        std::vector<bool> stays(rows_.size(), false);
        for (const std::size_t was : plan.from)
            if (was != none) stays[was] = true;
        const std::size_t before = rows_.size();
        removeWhere(0, before, [&](std::size_t at) { return !stays[at]; });
        std::vector<std::size_t> now(before, none);  // where each row before stands after the removals
        for (std::size_t at = 0, k = 0; at < before; ++at)
            if (stays[at]) now[at] = k++;
        // In with the new rows: a run at a time where they go while the rows
        // that stay keep their order and the runs are few, else at the end
        // and one layout change to every row's place.
        bool ordered = true;
        std::size_t last = 0;
        for (const std::size_t was : plan.from) {
            if (was == none) continue;
            if (now[was] < last) ordered = false;
            last = now[was];
        }
        const std::size_t newRuns = runsOf(0, next.size(), [&](std::size_t n) { return plan.from[n] == none; });
        if (ordered && newRuns <= kRunsOneByOne) {
            std::size_t at = 0;
            for (std::size_t n = 0; n < next.size();) {
                if (plan.from[n] != none) {
                    ++at;
                    ++n;
                    continue;
                }
                std::size_t end = n;
                while (end < next.size() && plan.from[end] == none) ++end;
                beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + (end - n)) - 1);
                rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                             std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(n)),
                             std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
                endInsertRows();
                at += end - n;
                n = end;
            }
        } else {
            std::vector<std::size_t> order(next.size());  // the row now at each place of `next`
            const std::size_t end = rows_.size();
            std::size_t added = 0;
            for (std::size_t n = 0; n < next.size(); ++n) {
                if (plan.from[n] == none) {
                    order[n] = end + added++;
                } else {
                    order[n] = now[plan.from[n]];
                }
            }
            if (added > 0) {
                beginInsertRows({}, static_cast<int>(end), static_cast<int>(end + added) - 1);
                for (std::size_t n = 0; n < next.size(); ++n)
                    if (plan.from[n] == none) rows_.push_back(std::move(next[n]));
                endInsertRows();
            }
            bool moved = false;
            for (std::size_t n = 0; n < order.size() && !moved; ++n) moved = order[n] != n;
            if (moved) reorder(order);
        }
        // The rows that stay with another value.
        for (const std::size_t n : plan.changed) {
            const QList<int> roles = rolesChanged(rows_[n], next[n]);
            rows_[n] = std::move(next[n]);
            emit dataChanged(index(static_cast<int>(n)), index(static_cast<int>(n)), roles);
        }
        updating_ = false;
        return next;  // what of it did not go in
    }

    // The row at `row` takes `value`, which keeps its key (a list that knows
    // what changed puts in only that); reported when the value differs.
    void updateRow(int row, Row value) {
        Row& held = rows_.at(static_cast<std::size_t>(row));
        if (held == value) {
            held = std::move(value);
            return;
        }
        const QList<int> roles = rolesChanged(held, value);
        held = std::move(value);
        emit dataChanged(index(row), index(row), roles);
    }

    // Every row is to be painted again (what all rows show changed: a day, a picture).
    void rowsLookChanged() {
        if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
    }

protected:
    // The roles that differ between two values of a row; empty for "any
    // role", after which a view whose rows differ in height measures the row
    // again. A list whose rows keep their height when only their texts
    // change names the roles, so that an edit only repaints.
    virtual QList<int> rolesChanged(const Row& before, const Row& after) const {
        (void)before;
        (void)after;
        return {};
    }

private:
    // Brings rows_ to the keys of `next` in their order; the first `head` and
    // the last `tail` rows have them already.
    void reshape(const std::vector<Row>& next, std::size_t head, std::size_t tail) {
        const std::size_t nextEnd = next.size() - tail;
        const std::size_t oldEnd = rows_.size() - tail;
        if (nextEnd == head) {  // only rows that went
            beginRemoveRows({}, static_cast<int>(head), static_cast<int>(oldEnd - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(head),
                        rows_.begin() + static_cast<std::ptrdiff_t>(oldEnd));
            endRemoveRows();
            return;
        }
        if (oldEnd == head) {  // only new rows (the first list among them)
            beginInsertRows({}, static_cast<int>(head), static_cast<int>(nextEnd - 1));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(head),
                         next.begin() + static_cast<std::ptrdiff_t>(head),
                         next.begin() + static_cast<std::ptrdiff_t>(nextEnd));
            endInsertRows();
            return;
        }
        // One row that changed place (an edit that takes an invoice to
        // another section): the rows between shift by one, which comparing
        // the keys in order tells without hashing them all.
        if (nextEnd == oldEnd && moveOne(next, head, oldEnd)) return;
        const Places wanted(next, head, nextEnd);

        // Out with the rows whose key went, a run at a time from the end;
        // in many places (a page of a pull landing all over a long list), as
        // one layout change that takes them to the end and one removal there:
        // every run is a shift of the whole list and a report to the view and
        // to an accessibility client, which then asks after every row again.
        const std::size_t from = rows_.size() - tail;
        std::vector<bool> gone(from - head);
        for (std::size_t at = head; at < from; ++at) gone[at - head] = !wanted.count(rows_[at].key());
        removeWhere(head, from, [&](std::size_t at) { return bool(gone[at - head]); });

        // The rows that stay, in the new order: one layout change when any moved.
        const std::size_t stayEnd = rows_.size() - tail;
        // New keys in many places: one insert at the end, and one layout
        // change that takes every row to its place in `next`.
        std::vector<bool> listed(nextEnd - head, false);
        for (std::size_t at = head; at < stayEnd; ++at) listed[wanted.at(rows_[at].key()) - head] = true;
        if (wanted.size() == listed.size() &&  // a key twice goes in the old way, to the reset below
            runsOf(0, listed.size(), [&](std::size_t n) { return !listed[n]; }) > kRunsOneByOne) {
            const std::size_t end = rows_.size();
            std::size_t added = 0;
            for (bool present : listed) added += present ? 0 : 1;
            beginInsertRows({}, static_cast<int>(end), static_cast<int>(end + added) - 1);
            for (std::size_t n = 0; n < listed.size(); ++n)
                if (!listed[n]) rows_.push_back(next[head + n]);
            endInsertRows();
            std::vector<std::size_t> order(next.size());  // the row now at each place of `next`
            for (std::size_t at = 0; at < head; ++at) order[at] = at;
            for (std::size_t at = head; at < stayEnd; ++at) order[wanted.at(rows_[at].key())] = at;
            for (std::size_t k = 0; k < tail; ++k) order[nextEnd + k] = stayEnd + k;
            for (std::size_t at = end; at < rows_.size(); ++at) order[wanted.at(rows_[at].key())] = at;
            reorder(order);
            return;
        }
        std::vector<std::pair<std::size_t, std::size_t>> order;  // (place in next, row now)
        order.reserve(stayEnd - head);
        bool ordered = true;
        for (std::size_t at = head; at < stayEnd; ++at) {
            order.emplace_back(wanted.at(rows_[at].key()), at);
            if (order.size() > 1 && order[order.size() - 2].first > order.back().first) ordered = false;
        }
        if (!ordered) {
            std::sort(order.begin(), order.end());
            std::vector<std::size_t> rowAt(rows_.size());  // the row now at each place
            for (std::size_t at = 0; at < rows_.size(); ++at) rowAt[at] = at;
            for (std::size_t k = 0; k < order.size(); ++k) rowAt[head + k] = order[k].second;
            reorder(rowAt);
        }

        // In with the new keys, a run at a time where they stand in `next`.
        std::size_t at = head;
        for (std::size_t n = head; n < nextEnd;) {
            const bool present = at < rows_.size() - tail;
            if (present && rows_[at].key() == next[n].key()) {
                ++at;
                ++n;
                continue;
            }
            std::size_t end = n;
            while (end < nextEnd && !(present && rows_[at].key() == next[end].key())) ++end;
            beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + (end - n) - 1));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), next.begin() + static_cast<std::ptrdiff_t>(n),
                         next.begin() + static_cast<std::ptrdiff_t>(end));
            endInsertRows();
            at += end - n;
            n = end;
        }
    }

    // Where each key of next[from, to) stands: a table of places, open
    // addressed (the rows of a long list are many, and a map would allocate
    // for each); the first place of a key that is there twice.
    class Places {
    public:
        static constexpr std::size_t none = static_cast<std::size_t>(-1);
        Places(const std::vector<Row>& next, std::size_t from, std::size_t to) : next_(next) {
            std::size_t room = 16;
            while (room < 2 * (to - from)) room *= 2;
            slots_.assign(room, none);
            for (std::size_t n = from; n < to; ++n) {
                const Key key = next[n].key();
                std::size_t at = Hash{}(key) & (room - 1);
                while (slots_[at] != none && !(next_[slots_[at]].key() == key)) at = (at + 1) & (room - 1);
                if (slots_[at] != none) continue;
                slots_[at] = n;
                ++size_;
            }
        }
        std::size_t find(const Key& key) const {
            std::size_t at = Hash{}(key) & (slots_.size() - 1);
            while (slots_[at] != none) {
                if (next_[slots_[at]].key() == key) return slots_[at];
                at = (at + 1) & (slots_.size() - 1);
            }
            return none;
        }
        bool count(const Key& key) const { return find(key) != none; }
        std::size_t at(const Key& key) const { return find(key); }
        // The keys held, each once.
        std::size_t size() const { return size_; }

    private:
        const std::vector<Row>& next_;
        std::vector<std::size_t> slots_;
        std::size_t size_ = 0;
    };

    // More runs than this of rows that go, or of rows that come, go as one
    // removal or insert and one layout change.
    static constexpr std::size_t kRunsOneByOne = 8;

    // The runs of places in [from, to) at which `in` holds.
    template <typename In>
    static std::size_t runsOf(std::size_t from, std::size_t to, In in) {
        std::size_t runs = 0;
        bool inRun = false;
        for (std::size_t at = from; at < to; ++at) {
            const bool now = in(at);
            if (now && !inRun) ++runs;
            inRun = now;
        }
        return runs;
    }

    // Removes the rows in [from, to) at which `goes` holds: a run at a time
    // from the end, or, in more runs than kRunsOneByOne, as one layout change
    // that takes them to the end and one removal there.
    template <typename Goes>
    void removeWhere(std::size_t from, std::size_t to, Goes goes) {
        const std::size_t runs = runsOf(from, to, goes);
        if (runs > kRunsOneByOne) {
            std::vector<std::size_t> order;  // the rows that stay, then those that go, by where they are now
            order.reserve(rows_.size());
            for (std::size_t at = 0; at < rows_.size(); ++at)
                if (at < from || at >= to || !goes(at)) order.push_back(at);
            const std::size_t staying = order.size();
            for (std::size_t at = from; at < to; ++at)
                if (goes(at)) order.push_back(at);
            reorder(order);
            beginRemoveRows({}, static_cast<int>(staying), static_cast<int>(rows_.size()) - 1);
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(staying), rows_.end());
            endRemoveRows();
            return;
        }
        for (std::size_t at = to; runs > 0 && at > from;) {
            if (!goes(at - 1)) {
                --at;
                continue;
            }
            std::size_t first = at - 1;
            while (first > from && goes(first - 1)) --first;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(at - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                        rows_.begin() + static_cast<std::ptrdiff_t>(at));
            endRemoveRows();
            at = first;
        }
    }

    // One layout change: the row now at order[k] goes to place k (order
    // names every row once); the view's persistent indexes go with the rows.
    void reorder(const std::vector<std::size_t>& order) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> placeOf(rows_.size());
        std::vector<Row> moved;
        moved.reserve(rows_.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            placeOf[order[k]] = static_cast<int>(k);
            moved.push_back(std::move(rows_[order[k]]));
        }
        rows_ = std::move(moved);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from)
            to.append(index.row() >= 0 && index.row() < static_cast<int>(placeOf.size())
                          ? this->index(placeOf[static_cast<std::size_t>(index.row())])
                          : QModelIndex());
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Moves one row when the keys of rows_ and `next` in [head, end) differ
    // only by it having gone from one end of the range to the other.
    bool moveOne(const std::vector<Row>& next, std::size_t head, std::size_t end) {
        if (end - head < 2) return false;
        const auto at = [](std::size_t n) { return static_cast<std::ptrdiff_t>(n); };
        if (rows_[head].key() == next[end - 1].key()) {  // down
            for (std::size_t k = head + 1; k < end; ++k)
                if (!(rows_[k].key() == next[k - 1].key())) return false;
            beginMoveRows({}, static_cast<int>(head), static_cast<int>(head), {}, static_cast<int>(end));
            std::rotate(rows_.begin() + at(head), rows_.begin() + at(head + 1), rows_.begin() + at(end));
            endMoveRows();
            return true;
        }
        if (rows_[end - 1].key() == next[head].key()) {  // up
            for (std::size_t k = head; k + 1 < end; ++k)
                if (!(rows_[k].key() == next[k + 1].key())) return false;
            beginMoveRows({}, static_cast<int>(end - 1), static_cast<int>(end - 1), {}, static_cast<int>(head));
            std::rotate(rows_.begin() + at(head), rows_.begin() + at(end - 1), rows_.begin() + at(end));
            endMoveRows();
            return true;
        }
        return false;
    }

    std::vector<Row> rows_;
    bool updating_ = false;
};

}  // namespace brevanto::ui
