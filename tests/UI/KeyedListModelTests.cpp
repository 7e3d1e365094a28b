// The keyed list model: a new list goes in as inserts, removals, moves and
// changed rows, never as a reset, and the view's current row and selection
// stay on their keys.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSet>
#include <QSignalSpy>
#include <string>
#include <vector>

#include "UI/KeyedListModel.hpp"

namespace brevanto::ui {
namespace {

struct KeyedRow {
    std::string id;
    std::string text;
    const std::string& key() const { return id; }
    bool operator==(const KeyedRow&) const = default;
};

class KeyedRows final : public KeyedListModel<KeyedRow> {
public:
    using KeyedListModel::KeyedListModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const KeyedRow* row = rowAt(index.row());
        if (!row || role != Qt::DisplayRole) return {};
        return QString::fromStdString(row->id + ":" + row->text);
    }
};

// "a b:2 c" is the rows a, b (text "2") and c (text "1").
std::vector<KeyedRow> rowsOf(const std::string& text) {
    std::vector<KeyedRow> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        if (!word.empty()) {
            const std::size_t colon = word.find(':');
            rows.push_back(colon == std::string::npos ? KeyedRow{word, "1"}
                                                      : KeyedRow{word.substr(0, colon), word.substr(colon + 1)});
        }
        at = end + 1;
    }
    return rows;
}

QStringList shown(const QAbstractItemModel& model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, 0).data().toString();
    return texts;
}

// A list has one column and no children: only its rows have an index.
TEST(KeyedListModelTest, OnlyTheRowsOfItsOneColumnHaveAnIndex) {
    KeyedRows rows;
    rows.setRows(rowsOf("a b"));
    const QModelIndex first = rows.index(0, 0);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(rows.index(1).data().toString(), QStringLiteral("b:1"));
    const struct {
        int row;
        int column;
        QModelIndex parent;
    } outside[] = {{-1, 0, {}}, {2, 0, {}}, {0, 1, {}}, {0, -1, {}}, {0, 0, first}};
    for (const auto& c : outside)
        EXPECT_FALSE(rows.index(c.row, c.column, c.parent).isValid()) << c.row << "," << c.column;
}

// Rows that come and go in many places of a long list (a page of a pull
// landing all over it) go as one insert or removal and the layout change
// that puts the rows in their places, not as a shift of the whole list per
// run: the view, and an accessibility client that asks after every row on
// each report, hear of such a list once.
std::string pageLandedAllOver(bool landed) {
    const auto name = [](int n) { return "r" + std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n); };
    std::string rows;
    for (int n = 0; n < 400; ++n) {
        if (!landed && n % 2 == 0) rows += name(n) + " ";
        if (landed && n % 40 != 10 && (n % 2 == 0 || n % 6 == 1)) rows += name(n) + (n == 200 ? ":2 " : " ");
    }
    return rows;  // landed: 67 runs come, 10 go, one row changes
}

TEST(KeyedListModelTest, ANewListGoesInAsItsChangesAndTheCurrentRowStays) {
    const std::string before = pageLandedAllOver(false), after = pageLandedAllOver(true);
    const struct {
        const char* what;
        std::string before;
        std::string after;
        const char* current;   // the view's current row, kept when listed after
        const char* changed;   // the keys reported as changed, in any order
        bool moves;            // a move or a layout change (what stays changed its order)
        int inserts = -1;      // the inserts and removals reported, where it matters
        int removals = -1;
    } cases[] = {
        {"rows land in many places", before, after, "r300", "r200", true, 1, 1},
        {"and go again", after, before, "r300", "r200", true, 1, 1},
        {"inserts, removals and a change", "a b c d e", "x a c:2 d y e", "d", "c", false},
        {"a change only", "a b c", "a b:2 c", "c", "b", false},
        {"a row moves up", "a b c d", "c a b d", "a", "", true},
        {"a row moves down, its value changed", "a b c d e", "a c d b:2 e", "b", "b", true},
        {"a row moves to the end", "a b c", "b c a", "c", "", true},
        {"two rows swap", "a b c d", "a c b d", "b", "", true},
        {"the order turns round", "a b c d e", "e d c b a", "b", "", true},
        {"a move, an insert and a removal", "a b c d", "d:2 x a c", "c", "d", true},
        {"every row new", "a b", "x y", "", "", false},
        {"the first list", "", "a b c", "", "", false},
        {"everything goes", "a b c", "", "", "", false},
        {"nothing changes", "a b c", "a b c", "b", "", false},
    };
    for (const auto& c : cases) {
        // As the rows are compared here, and with the plan a job made of both lists.
        for (const bool planned : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (planned ? ", planned" : ""));
            KeyedRows rows;
            QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
            QListView view;
            view.setModel(&rows);
            view.setSelectionMode(QAbstractItemView::SingleSelection);
            rows.setRows(rowsOf(c.before));
            const std::string current = c.current;
            if (!current.empty()) view.setCurrentIndex(rows.index(rows.rowOfKey(current)));
            QSignalSpy resets(&rows, &QAbstractItemModel::modelAboutToBeReset);
            QSignalSpy layouts(&rows, &QAbstractItemModel::layoutAboutToBeChanged);
            QSignalSpy moved(&rows, &QAbstractItemModel::rowsAboutToBeMoved);
            QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
            QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
            QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);

            if (planned) {
                rows.setRows(rowsOf(c.after), KeyedRows::plan(rowsOf(c.before), rowsOf(c.after)));
            } else {
                rows.setRows(rowsOf(c.after));
            }

            KeyedRows expected;
            expected.setRows(rowsOf(c.after));
            EXPECT_EQ(shown(rows), shown(expected));
            EXPECT_EQ(resets.count(), 0);
            EXPECT_EQ(layouts.count() + moved.count() > 0, c.moves);
            if (c.inserts >= 0) EXPECT_EQ(inserted.count(), c.inserts);
            if (c.removals >= 0) EXPECT_EQ(removed.count(), c.removals);
            if (!current.empty()) {
                const int row = rows.rowOfKey(current);
                ASSERT_GE(row, 0);
                EXPECT_EQ(view.currentIndex(), rows.index(row));
                EXPECT_EQ(view.selectionModel()->selectedIndexes(), QModelIndexList{rows.index(row)});
            }
            QSet<QString> changed;
            for (const auto& arguments : changes) {
                const int from = arguments.at(0).value<QModelIndex>().row();
                const int to = arguments.at(1).value<QModelIndex>().row();
                for (int row = from; row <= to; ++row)
                    changed << QString::fromStdString(rows.rows()[std::size_t(row)].id);
            }
            QSet<QString> wanted;
            for (const KeyedRow& row : rowsOf(c.changed)) wanted << QString::fromStdString(row.id);
            EXPECT_EQ(changed, wanted);
        }
    }
}

// One row that changes place in a long list (an invoice put in another
// quarter) goes in as one move of that row, not as a new order of the whole
// list: the view keeps every other row where it was, and the keyboard's row too.
TEST(KeyedListModelTest, OneRowThatChangesPlaceInALongListIsOneMove) {
    std::string before;
    for (int n = 0; n < 2000; ++n) before += "r" + std::to_string(n) + " ";
    std::string after;
    for (int n = 1; n < 2000; ++n) {
        after += "r" + std::to_string(n) + " ";
        if (n == 1500) after += "r0:2 ";
    }
    KeyedRows rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QListView view;
    view.setModel(&rows);
    rows.setRows(rowsOf(before));
    view.setCurrentIndex(rows.index(rows.rowOfKey("r700")));
    QSignalSpy layouts(&rows, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
    rows.setRows(rowsOf(after));
    EXPECT_EQ(layouts.count(), 0);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.front().at(1).toInt(), 0);  // the row that went
    EXPECT_EQ(rows.rowOfKey("r0"), 1500);
    EXPECT_EQ(rows.rows()[1500].text, "2");
    EXPECT_EQ(view.currentIndex(), rows.index(rows.rowOfKey("r700")));
    // And back up again.
    rows.setRows(rowsOf(before));
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(rows.rowOfKey("r0"), 0);
}

// A list with a key twice cannot be told apart row by row: whichever way it
// goes in (a reset when it must), it shows what it was given.
TEST(KeyedListModelTest, AListWithAKeyTwiceShowsWhatItWasGiven) {
    KeyedRows rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setRows(rowsOf("a b c"));
    rows.setRows(rowsOf("a b c:2 b"));
    EXPECT_EQ(shown(rows), (QStringList{"a:1", "b:1", "c:2", "b:1"}));
    rows.setRows(rowsOf("b a"));
    EXPECT_EQ(shown(rows), (QStringList{"b:1", "a:1"}));
}

}  // namespace
}  // namespace brevanto::ui
