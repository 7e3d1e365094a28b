/*
 * Shows customers from a live query and hands the picked one to a callback. Text typed in the
 * search field replaces the query, each result passes through deliver into the row model, and a
 * click or Return ends in pickRow. No query runs before the widget is first shown; started_
 * records that, so a search text set earlier is only stored and the first query uses it. Keyboard
 * focus stays in the search field, whose key presses are filtered here to move the list's current
 * row.
 */
#include "Screens/Common/CustomerPickerPopover.hpp"

#include <algorithm>

#include <QKeyEvent>

#include <QFont>
#include <QPixmap>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include "App/LiveQuery.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/ListRow.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/ItemOpening.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

// The rows copy the customers first, since the vector itself is moved away right after. customers_
// is replaced before setRows, so code that reacts to the model's change already reads the new
// list. Without a selectedId the comparison is false and no row is marked.
void CustomerPickerRows::setCustomers(std::vector<CustomerRecord> customers, std::optional<std::string> selectedId) {
    std::vector<CustomerPickerRow> rows;
    rows.reserve(customers.size());
    for (const auto& customer : customers) rows.push_back({customer, selectedId == customer.id});
    customers_ = std::move(customers);
    setRows(std::move(rows));
}

// A row outside the model gives an empty value, as does a role not handled here. The chosen
// customer is told to a screen reader in words, as in "Jansen, gekozen".
QVariant CustomerPickerRows::data(const QModelIndex& index, int role) const {
    const CustomerPickerRow* row = rowAt(index.row());
    if (!row) return {};
    const CustomerRecord& customer = row->customer;
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(customer.companyName);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(customer.companyName) + (row->chosen ? QStringLiteral(", gekozen") : QString());
    default: return {};
    }
}

CustomerPickerPopover::CustomerPickerPopover(Source customers, OnPick onPick, std::optional<std::string> selectedId,
                                             QWidget* parent)
    : QWidget(parent), source_(std::move(customers)), onPick_(std::move(onPick)), selectedId_(std::move(selectedId)) {
    setFixedSize(340, 420);
    ui::applyBrevantoScreenBackground(this);
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Stretched, ui::layout::StretchBy;
    search_ = new ui::BrevantoTextField(std::nullopt, QString(), QStringLiteral("Zoek klant"), std::nullopt,
                                        std::nullopt, this);
    search_->input()->setAccessibleName(QStringLiteral("Zoek klant"));
    empty_ = new ui::TokenLabel(QStringLiteral("Geen klanten gevonden"), Style::bodySm, Colors::fgMuted, this);
    empty_->setContentsMargins(Spacing::none, Spacing::md, Spacing::none, Spacing::md);
    list_ = new QListView(this);
    rows_ = new CustomerPickerRows(list_);
    list_->setModel(rows_);
    list_->setFrameShape(QFrame::NoFrame);
    // Relies on the delegate giving all rows the same height.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setItemDelegate(new ui::ListRowDelegate(list_));
    ui::applyBrevantoScreenBackground(list_);
    list_->setAccessibleName(QStringLiteral("Klanten"));
    Column{Margins(Spacing::md), Gap(Spacing::sm), search_, empty_, Stretched(list_), StretchBy(0)}.attachTo(this);
    connect(search_, &ui::BrevantoTextField::textChanged, this, &CustomerPickerPopover::setSearch);
    ui::connectItemOpening(list_, this, [this](const QModelIndex& index) { pickRow(index.row()); });
    // The search field keeps the focus while Up and Down walk the list and Return picks.
    search_->input()->installEventFilter(this);
    // An empty delivery sets the first state: the empty text is visible and the list hidden until
    // a query brings customers.
    deliver({});
}

// The query's callback calls deliver on this object, so the query must go while the rows and
// labels it touches still exist.
CustomerPickerPopover::~CustomerPickerPopover() {
    delete query_;
    query_ = nullptr;
}

// Returning true keeps a key from the text field; keys not handled here go on to it, so typing
// still works.
bool CustomerPickerPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched != search_->input() || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int count = rows_->rowCount();
    // -1 stands for no current row. Down then goes to row 0, and so does Up, since max(0, -2) is
    // 0.
    const int current = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
    int next = current;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Down: next = std::min(count - 1, current + 1); break;
    case Qt::Key_Up: next = std::max(0, current - 1); break;
    // A page is 8 rows, held within the list. With 20 rows, no current row leads to row 8, and row
    // 15 leads to row 19.
    case Qt::Key_PageDown: next = std::min(count - 1, std::max(0, current) + 8); break;
    case Qt::Key_PageUp: next = std::max(0, current - 8); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return without a current row picks the first one. On an empty list it picks nothing, but
        // the key is still consumed.
        if (count > 0) pickRow(current >= 0 ? current : 0);
        return true;
    default: return QWidget::eventFilter(watched, event);
    }
    // On an empty list Down computes -1 and Up computes 0, so both the count and the lower bound
    // are checked before an index is made.
    if (count > 0 && next >= 0) {
        list_->setCurrentIndex(rows_->index(next));
        list_->scrollTo(rows_->index(next));
    }
    return true;
}

void CustomerPickerPopover::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown more than once; only the first time starts the query and takes the
    // focus.
    if (started_) return;
    started_ = true;
    restartQuery();
    search_->input()->setFocus(Qt::PopupFocusReason);
}

void CustomerPickerPopover::setSearch(const QString& text) {
    if (text == searchText_) return;
    // Stored before the field is updated: setText emits textChanged, which calls this method
    // again, and the equality check above then ends that second call.
    searchText_ = text;
    if (search_->text() != text) search_->setText(text);
    if (started_) restartQuery();
}

void CustomerPickerPopover::restartQuery() {
    // The old observation stops first, so no list of an older text follows.
    delete query_;
    query_ = nullptr;
    // The repository is asked for anew at each restart. An empty source function counts as no
    // repository.
    const auto repository = source_ ? source_() : std::nullopt;
    const std::string search = searchText_.toStdString();
    // The first lambda refers to the local search text and so must run within this call; the
    // second holds only this, because results can arrive later.
    query_ = startLiveQuery<std::vector<CustomerRecord>>(
        this, repository,
        [&](const CustomerRepository& customers) { return customers.observeCustomers(search, false); },
        [this](std::vector<CustomerRecord> customers) { deliver(std::move(customers)); });
}

// Runs for each result of the live query, so an update also puts the current row back on the
// chosen customer when the list contains it.
void CustomerPickerPopover::deliver(std::vector<CustomerRecord> customers) {
    rows_->setCustomers(std::move(customers), selectedId_);
    // The customer chosen now is marked as the list's selection.
    for (std::size_t i = 0; selectedId_ && i < rows_->customers().size(); ++i) {
        if (rows_->customers()[i].id == *selectedId_) {
            list_->setCurrentIndex(rows_->index(static_cast<int>(i)));
            break;
        }
    }
    const bool none = rows_->customers().empty();
    empty_->setVisible(none);
    list_->setVisible(!none);
}

void CustomerPickerPopover::pickRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_->customers().size())) return;
    // A copy, because the callback may lead to a new list or to the end of this popover while it
    // still uses the record. Nothing here touches the object after the callback.
    const CustomerRecord customer = rows_->customers()[static_cast<std::size_t>(row)];
    if (onPick_) onPick_(customer);
}

}  // namespace brevanto
