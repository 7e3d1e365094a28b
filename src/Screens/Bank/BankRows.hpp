#pragma once
// What one bank transaction row shows, and the painted delegate of the
// transaction list (one QListView row per transaction, so a long list stays
// light).
#include <QStyledItemDelegate>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/BankRecords.hpp"
#include "UI/AmountText.hpp"
#include "UI/KeyedListModel.hpp"
#include "UI/SemanticTone.hpp"

namespace brevanto {

struct BankRowBadge {
    QString label;
    ui::SemanticTone tone;
    bool operator==(const BankRowBadge&) const = default;
};

struct BankTransactionRowContent {
    std::string id;  // the transaction's
    QString title;
    std::optional<QString> subtitle;
    std::int64_t amountCents = 0;
    bool incoming = false;
    BankRowBadge badge;

    // Counterparty, else description, else "Onbekende partij"; the short
    // date of a full ISO moment; "factuur", "bon" or "onbekend".
    static BankTransactionRowContent of(const BankTransactionRecord& record);
    ui::AmountText::Tone amountTone() const { return incoming ? ui::AmountText::Tone::positive : ui::AmountText::Tone::neutral; }
    ui::AmountText::Sign amountSign() const { return incoming ? ui::AmountText::Sign::positive : ui::AmountText::Sign::negative; }
    const std::string& key() const { return id; }
    bool operator==(const BankTransactionRowContent&) const = default;
};

// The link badge of a transaction (the invoice wins over the receipt).
BankRowBadge bankLinkBadge(const BankTransactionRecord& record);

class BankTransactionListModel final : public ui::KeyedListModel<BankTransactionRowContent> {
    Q_OBJECT
public:
    static constexpr int RecordIndexRole = Qt::UserRole + 1;
    using KeyedListModel::KeyedListModel;
    // The rows of `rows` in their order, as the changes they make (a reload
    // keeps the keyboard's row and the reading position).
    void setTransactions(const std::vector<BankTransactionRecord>& rows);
    const BankTransactionRowContent& content(int row) const { return rows().at(static_cast<std::size_t>(row)); }
    QVariant data(const QModelIndex& index, int role) const override;
};

class BankTransactionDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace brevanto
