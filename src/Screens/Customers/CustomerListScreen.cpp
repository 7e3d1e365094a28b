/*
 * Draws the customer list and builds the two places that show it: a column with a selection and a
 * screen whose rows open a customer. Both wrap the same pane, which owns the list model, a rows
 * model that takes the prepared rows and a delegate that measures and paints them. Search text
 * goes to the list model, and its change signal comes back first to the rows model, then to the
 * pane, which restores the current row and picks list or empty state. The list model holds the
 * selection; the view mirrors it.
 */
#include "Screens/Customers/CustomerListScreen.hpp"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "Screens/Customers/CustomerSheets.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/Avatar.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/ItemOpening.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoToggle.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/SyncChip.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

constexpr int kCardInset = 8;
constexpr int kRowPaddingX = 12;
// Used by both sizeHint and paint, so the measured height and the drawn content change together.
constexpr int kRowPaddingY = 11;
constexpr int kCardRadius = 12;
// Larger than the card's radius, so a little of the surface shows at the rounded corners of a
// selected first or last row.
constexpr int kSelectedRadius = 16;

QFont styleFont(Style style) { return BrevantoTokens::Typography::font(style); }

// A rectangle with the top and the bottom corners rounded on their own.
QPainterPath unevenRect(const QRectF& r, qreal top, qreal bottom) {
    // Runs clockwise from the top edge. Each arc starts where the line before it ended and sweeps
    // -90 degrees, since Qt counts angles counterclockwise. A radius of 0 skips the arc and leaves
    // a square corner: 12 and 0 give the first row of a card that continues below.
    QPainterPath path;
    path.moveTo(r.left() + top, r.top());
    path.lineTo(r.right() - top, r.top());
    if (top > 0) path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0) path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(r.left(), r.top() + top);
    if (top > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

QLineEdit* plainSearchField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(QStringLiteral("Zoek op naam of persoon"));
    field->setAccessibleName(QStringLiteral("Zoeken"));
    // SearchFieldFrame paints the border around the field, and the column adds a clear button of
    // its own, so both built-in ones are off.
    field->setFrame(false);
    field->setFont(styleFont(Style::bodyMd));
    field->setClearButtonEnabled(false);
    return field;
}

}  // namespace

PlainButton* tokenIconButton(BrevantoIcon icon, int size, const ColorToken& color, const QString& tip, QWidget* parent,
                             TokenIconView** view) {
    auto* button = new PlainButton(0, parent);
    auto* iconView = new TokenIconView(icon, size, color, button);
    button->add(iconView);
    button->setToolTip(ui::plainToolTip(tip));
    // The button shows no text, so the words of the tip also serve as its name for a screen
    // reader.
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    // The icon view has the button as its parent: a pointer handed out here is good only as long
    // as the button lives.
    if (view) *view = iconView;
    return button;
}

namespace {

// The field of a search bar: icon, text field and (while there is text) a clear button,
// on the surface with a 1-point border.
class SearchFieldFrame final : public QWidget {
public:
    explicit SearchFieldFrame(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Colors::border.color(), 1));
        p.setBrush(Colors::bgSurface.color());
        // Half a point inwards on each side, so the 1-point line, which is drawn centred on its
        // path, falls wholly inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

}  // namespace

// MARK: Rows

CustomerRowsModel::CustomerRowsModel(CustomerListModel& list, int avatarSize, QObject* parent)
    : KeyedListModel(parent), list_(list), avatarSize_(avatarSize) {
    connect(&list_, &CustomerListModel::listChanged, this, &CustomerRowsModel::rebuild);
    // Takes a delivery that may have arrived before the connection was made.
    rebuild();
}

// The rows that stay keep their place in the view: only the rows that went
// are removed, the new ones inserted and a renamed customer moved, so the
// view's current row, its selection and its scroll position stay. The rows
// come made from the delivery's job; a selection that moved only repaints.
void CustomerRowsModel::rebuild() {
    // Holds nothing when the signal came from a moved selection after the rows were taken; the
    // shown rows then stay.
    auto rows = list_.takeRows();
    if (!rows) return;
    // With the plan of the job that made them, against the rows shown now
    // (none when a delivery between went unseen: then they are compared here).
    const bool planned = rows->base != 0 && rows->base == shownGeneration_;
    // Kept for the next delivery. With 4 shown, a delivery made over 4 uses its plan. One made
    // over 5 does not, because its plan would refer to rows that were not shown here.
    shownGeneration_ = rows->generation;
    // The rows replaced go on a job: a long list's are not freed on the main thread.
    auto replaced = std::make_shared<std::vector<Row>>(planned ? setRows(std::move(rows->rows), rows->plan)
                                                               : setRows(std::move(rows->rows)));
    if (!replaced->empty()) release_.start([replaced](std::stop_token) mutable { replaced.reset(); });
}

Qt::ItemFlags CustomerRowsModel::flags(const QModelIndex& index) const {
    const Row* row = rowAt(index.row());
    // Without flags a header cannot be selected, and keyboard movement skips it.
    if (!row || row->header) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

std::optional<QString> CustomerRowsModel::avatarAddress(const CustomerRecord& customer) const {
    const auto& environment = list_.environment();
    // Both the function and its answer can be missing; either way the row is left with its
    // initials.
    if (!environment.avatarURL) return std::nullopt;
    const auto address = environment.avatarURL(customer.avatarUrl);
    if (!address) return std::nullopt;
    return QString::fromStdString(*address);
}

// Answers at once from the pictures already loaded. Otherwise it starts a fetch and returns null
// for now, and the arrival makes the rows repaint and ask again. The pointer leads into
// `pictures_`, so use it before anything is inserted there.
const QImage* CustomerRowsModel::picture(const CustomerRecord& customer) const {
    const auto address = avatarAddress(customer);
    if (!address) return nullptr;
    if (auto found = pictures_.find(*address); found != pictures_.end()) return &found.value();
    const auto& fetch = list_.environment().avatarFetch;
    if (fetch && !requested_.contains(*address)) {
        // Marked before the fetch goes out and not taken back on failure. However often a row is
        // painted, its address is fetched once per model, and a picture that fails to load or
        // decode leaves the initials.
        requested_.insert(*address);
        // The answer may come after the model is gone; the guarded pointer is null then and the
        // callback returns.
        QPointer<const CustomerRowsModel> self(this);
        const QString key = *address;
        fetch(QUrl(key), const_cast<CustomerRowsModel*>(this), [self, key](std::optional<QByteArray> bytes) {
            if (!self || !bytes) return;  // the initials stay
            const QImage image = QImage::fromData(*bytes);
            if (image.isNull()) return;
            auto* model = const_cast<CustomerRowsModel*>(self.data());
            model->pictures_.insert(key, image);
            model->rowsLookChanged();
        });
    }
    return nullptr;
}

QVariant CustomerRowsModel::data(const QModelIndex& index, int role) const {
    const Row* row = rowAt(index.row());
    if (!row) return {};
    switch (role) {
        case Qt::DisplayRole: return row->header ? row->letter : QString::fromStdString(row->customer().companyName);
        case Qt::AccessibleTextRole:
            // The row's sync mark (waiting, conflict) is heard as it is seen.
            return row->header ? row->letter
                               : SyncStateIcon::markedName(QString::fromStdString(row->customer().companyName),
                                                           QString::fromStdString(row->customer().syncState));
        case kindRole: return row->header;
        case idRole: return QString::fromStdString(row->customer().id);
        case letterRole: return row->letter;
        // An invalid QVariant keeps a missing subtitle apart from an empty one.
        case subtitleRole: return row->subtitle ? QVariant(*row->subtitle) : QVariant();
        case firstRole: return row->first;
        case lastRole: return row->last;
        // Asked of the list model and not of the view, so painting follows the true selection even
        // before the view's current row has been moved. An absent selection equals no id.
        case selectedRole: return !row->header && list_.selected() == row->customer().id;
        default: return {};
    }
}

// MARK: Delegate

QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CustomerRowsModel*>(index.model());
    const auto* row = model ? model->rowAt(index.row()) : nullptr;
    const int width = option.rect.width();
    if (!row) return {width, 0};
    // Asked of every row at each layout of the view: the fonts' heights once.
    if (!heights_) {
        heights_ = {QFontMetrics(styleFont(Style::fieldLabel)).height(), QFontMetrics(styleFont(Style::bodyMd)).height(),
                    QFontMetrics(styleFont(Style::bodySm)).height()};
    }
    // The 8 or 12 above and the 4 below are the margins that paint takes off the header's
    // rectangle; change them in both places.
    if (row->header) return {width, (row->first ? 8 : 12) + heights_->header + 4};
    // With an avatar of 26, a name height of 20 and a subtitle height of 16, the text needs 20 + 1
    // + 16 = 37 and the row 22 + 37 + 1 = 60. The last row of a section is 59, as it has no
    // divider.
    const int text = heights_->name + (row->subtitle ? 1 + heights_->subtitle : 0);
    return {width, 2 * kRowPaddingY + std::max(model->avatarSize(), text) + (row->last ? 0 : 1)};
}

void CustomerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CustomerRowsModel*>(index.model());
    const auto* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row) return;
    // The view may paint many rows with one painter, so font, pen and render hint are restored on
    // both ways out, header and customer.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row->header) {
        painter->setFont(styleFont(Style::fieldLabel));
        painter->setPen(Colors::fg.color());
        const QRect text = option.rect.adjusted(kCardInset + kRowPaddingX, row->first ? 8 : 12, -kRowPaddingX, -4);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row->letter);
        painter->restore();
        return;
    }
    const bool selected = index.data(CustomerRowsModel::selectedRole).toBool();
    const QRectF card = QRectF(option.rect).adjusted(kCardInset, 0, -kCardInset, 0);
    // Each row paints its own slice of the section's card. Middle rows get square corners so that
    // the slices join, and a section with one customer is rounded at both ends.
    painter->fillPath(unevenRect(card, row->first ? kCardRadius : 0, row->last ? kCardRadius : 0),
                      Colors::bgSurface.color());
    if (selected) {
        painter->fillPath(unevenRect(card, row->first ? kSelectedRadius : 0, row->last ? kSelectedRadius : 0),
                          Colors::accent.color());
    } else if (!row->last) {
        // Lies in the extra point that sizeHint adds to every row but the last. On a selected row
        // the accent colour covers that point instead.
        painter->fillRect(QRectF(card.left() + kRowPaddingX, card.bottom() - 1, card.width() - 2 * kRowPaddingX, 1),
                          Colors::border.color());
    }
    // The divider's point is left out, so avatar and text have the same space above and below in
    // the last row as in the others.
    const QRect content = card.toRect().adjusted(kRowPaddingX, kRowPaddingY, -kRowPaddingX,
                                                 -kRowPaddingY - (row->last ? 0 : 1));
    const int size = model->avatarSize();
    const CustomerRecord& c = row->customer();
    // The avatar: initials, with the fetched picture over them.
    const QRect avatarRect(content.left(), content.center().y() - size / 2, size, size);
    const std::optional<QString> email =
        c.billingEmail ? std::optional<QString>(QString::fromStdString(*c.billingEmail)) : std::nullopt;
    // Names all that varies in the drawn initials: name, email, size and selection. The separators
    // keep neighbouring texts apart, so name AB with email C does not share an entry with name A
    // and email BC.
    const QString key = QStringLiteral("%1\x1F%2\x1F%3\x1F%4")
                            .arg(QString::fromStdString(c.companyName), email.value_or(QString()))
                            .arg(size)
                            .arg(selected ? 1 : 0);
    auto cached = initials_.find(key);
    if (cached == initials_.end()) {
        // Building and rendering a widget at each paint would be costly while scrolling, so the
        // result is kept under its key.
        Avatar avatar(QString::fromStdString(c.companyName), email, QUrl(), size, std::nullopt, selected);
        avatar.resize(size, size);
        // Twice the pixels at a ratio of 2: a size of 26 gives 52 by 52 pixels that still draw as
        // 26 points.
        QPixmap pixmap(size * 2, size * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        // Passing only DrawChildren leaves out the window background, so whatever the avatar does
        // not cover stays transparent.
        avatar.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
        cached = initials_.insert(key, pixmap);
    }
    painter->drawPixmap(avatarRect.topLeft(), cached.value());
    // This call is also what starts the fetch, so a picture is requested only once its row is
    // painted.
    if (const QImage* picture = model->picture(c)) {
        QPainterPath circle;
        circle.addEllipse(QRectF(avatarRect));
        painter->save();
        painter->setClipPath(circle);
        // Scaled to cover the square and centred, with the excess cut off by the circle. A picture
        // of 100 by 50 at size 26 becomes 52 by 26 and sticks out 13 on the left and on the right.
        const QSizeF scaled = QSizeF(picture->size()).scaled(QSizeF(size, size), Qt::KeepAspectRatioByExpanding);
        painter->drawImage(QRectF(QPointF(avatarRect.center()) - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                           *picture);
        painter->restore();
    }
    // Trailing: chevron, and the archived badge before it.
    int right = content.right();
    const QColor chevron = selected ? Colors::accentInk.color() : Colors::fgSubtle.color();
    // `right` is the last column inside the content, as QRect counts it, hence the + 1. With right
    // at 299 the icon fills 287 to 299, and the step below leaves 278, a gap of 8.
    painter->drawPixmap(QPoint(right - 13 + 1, content.center().y() - 6),
                        brevantoIconPixmap(BrevantoIcon::chevronRight, 13, chevron, painter->device()->devicePixelRatioF()));
    right -= 13 + 8;
    if (c.archived) {
        const QString label = QStringLiteral("Gearchiveerd");
        const QSize badge = StatusBadge::sizeFor(label);
        StatusBadge::paint(*painter, QPoint(right - badge.width() + 1, content.center().y() - badge.height() / 2), label,
                           SemanticTone::muted);
        // Moves the edge only for an archived customer; other rows keep this room for their text.
        right -= badge.width() + 4;
    }
    // Text: the name with its sync glyph, then the subtitle.
    const int textLeft = avatarRect.right() + 1 + 8;
    const QFont nameFont = styleFont(Style::bodyMd);
    const QFont subFont = styleFont(Style::bodySm);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subMetrics(subFont);
    const int textHeight = nameMetrics.height() + (row->subtitle ? 1 + subMetrics.height() : 0);
    // Centres the block of name and optional subtitle. Its height is summed as in sizeHint, so
    // text taller than the avatar still fits the row.
    int y = content.center().y() - textHeight / 2;
    const auto glyph = SyncStateIcon::glyphFor(QString::fromStdString(c.syncState));
    const int glyphRoom = glyph == SyncStateIcon::Glyph::none ? 0 : SyncStateIcon::size + 4;
    // The glyph's room is taken off before the name is shortened, so a long name cannot push the
    // sync mark out. The floor of 0 covers a very narrow view.
    const int nameRoom = std::max(0, right - 4 - textLeft - glyphRoom);
    const QString name = nameMetrics.elidedText(QString::fromStdString(c.companyName), Qt::ElideRight, nameRoom);
    painter->setFont(nameFont);
    painter->setPen(selected ? Colors::accentInk.color() : Colors::fg.color());
    painter->drawText(QRect(textLeft, y, nameRoom, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (glyphRoom > 0) {
        // Measured on the shortened text, so the glyph follows the visible name and does not stand
        // at the right edge.
        const int x = textLeft + nameMetrics.horizontalAdvance(name) + 4;
        SyncStateIcon::paint(*painter, QPoint(x, y + (nameMetrics.height() - SyncStateIcon::size) / 2), glyph);
    }
    if (row->subtitle) {
        y += nameMetrics.height() + 1;
        QColor color = selected ? Colors::accentInk.color() : Colors::fgMuted.color();
        if (selected) color.setAlphaF(0.75);
        painter->setFont(subFont);
        painter->setPen(color);
        // There is no glyph on this line, so the subtitle may run on beneath the one beside the
        // name.
        const int room = std::max(0, right - 4 - textLeft);
        painter->drawText(QRect(textLeft, y, room, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          subMetrics.elidedText(*row->subtitle, Qt::ElideRight, room));
    }
    painter->restore();
}

// MARK: Pane

CustomerListPane::CustomerListPane(CustomersEnvironment environment, CustomerListModel::Selection mode, int avatarSize,
                                   QWidget* parent)
    : QWidget(parent), environment_(environment), model_(new CustomerListModel(std::move(environment), mode, this)) {
    // The pane keeps its own copy of the environment for newCustomer, as the argument itself was
    // moved into the model.
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    view_ = new QListView(this);
    // Must be made before refresh is connected below. Qt calls slots in the order they were
    // connected, so at each listChanged the rows are already up to date when syncSelection looks
    // for the selected one.
    rows_ = new CustomerRowsModel(*model_, avatarSize, view_);
    view_->setModel(rows_);
    view_->setItemDelegate(new CustomerRowDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    // Headers and rows with or without a subtitle differ in height, so the view has to ask for
    // each size.
    view_->setUniformItemSizes(false);
    view_->setSelectionMode(mode == CustomerListModel::Selection::none ? QAbstractItemView::NoSelection
                                                                     : QAbstractItemView::SingleSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setAccessibleName(QStringLiteral("Contacten"));
    view_->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::sm);
    applyBrevantoScreenBackground(view_);
    stack_->addWidget(view_);

    // Opening a row navigates in the mode without a selection and selects in the others. The
    // handler below may report the same row too, which does no harm because select ignores the id
    // that is already selected.
    ui::connectItemOpening(view_, this, [this](const QModelIndex& index) {
        const auto* row = rows_->rowAt(index.row());
        if (!row || row->header) return;
        if (model_->selectionMode() == CustomerListModel::Selection::none) {
            emit opened(row->customer());
        } else {
            model_->select(row->customer().id);
        }
    });
    // Lets the selection follow the current row, for instance when the arrow keys move it. Moves
    // caused by syncSelection or by rows being inserted and removed are skipped; otherwise a
    // current row the view picked in passing would replace the user's selection.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (updatingSelection_ || rows_->isUpdating() || model_->selectionMode() == CustomerListModel::Selection::none)
            return;
        const auto* row = rows_->rowAt(index.row());
        if (row && !row->header) model_->select(row->customer().id);
    });
    connect(model_, &CustomerListModel::listChanged, this, &CustomerListPane::refresh);
    // Started after the connections, so the first delivery reaches both the rows and the pane. The
    // refresh after it sets up the page shown until then.
    model_->start();
    refresh();
}

void CustomerListPane::syncSelection() {
    if (model_->selectionMode() == CustomerListModel::Selection::none) return;
    // Spans both branches, because clearing changes the current row as well and would otherwise
    // reach the handler in the constructor.
    updatingSelection_ = true;
    // A negative row stands for no selection and for a selected customer that has no row, such as
    // one just created. Only the view is cleared then; the model keeps its id.
    const int row = model_->selected() ? rows_->rowOf(*model_->selected()) : -1;
    if (row >= 0) {
        view_->selectionModel()->setCurrentIndex(rows_->index(row), QItemSelectionModel::ClearAndSelect);
    } else {
        view_->selectionModel()->clear();
    }
    updatingSelection_ = false;
}

void CustomerListPane::refresh() {
    syncSelection();
    // A moved selection brings no new rows, and the selected look is read from the list model, so
    // the repaint has to be asked for here.
    view_->viewport()->update();
    const bool empty = model_->customers().empty();
    if (!empty) {
        stack_->setCurrentWidget(view_);
        return;
    }
    const bool searching = model_->isSearching();
    // While searching, the empty state is made anew at each refresh because its text quotes the
    // search. Without a search the one already made is reused.
    if (!empty_ || emptyForSearch_ != searching || searching) {
        // Deleting null does nothing, and a deleted widget leaves the stacked layout by itself.
        delete empty_;
        if (searching) {
            empty_ = new EmptyState(QStringLiteral("Geen contacten gevonden"), BrevantoIcon::contacten,
                                    QStringLiteral("Geen contacten voor \"%1\".").arg(model_->search()), std::nullopt,
                                    this);
        } else {
            empty_ = new EmptyState(QStringLiteral("Nog geen contacten"), BrevantoIcon::contacten,
                                    QStringLiteral("Voeg je eerste contact toe \u2014 dat kan ook offline."),
                                    QStringLiteral("Nieuw contact"), this);
            // Only the state without a search has the button for a new contact, so only this one
            // is connected.
            connect(empty_, &EmptyState::actionTriggered, this, &CustomerListPane::newCustomer);
        }
        applyBrevantoScreenBackground(empty_);
        emptyForSearch_ = searching;
        stack_->addWidget(empty_);
    }
    stack_->setCurrentWidget(empty_);
}

void CustomerListPane::newCustomer() {
    CustomerFormModel::OnCreated onCreated;
    // Where rows only navigate there is no selection to set, and the callback stays empty.
    if (model_->selectionMode() != CustomerListModel::Selection::none) {
        // The callback runs later, once the customer is created; the guarded pointer makes it do
        // nothing if the model is gone by then.
        QPointer<CustomerListModel> model(model_);
        onCreated = [model](const CustomerRecord& created) {
            if (model) model->select(created.id);
        };
    }
    CustomerEditDialog::present(this, environment_, std::nullopt, std::move(onCreated));
}

// MARK: Column

ContactsListColumn::ContactsListColumn(CustomersEnvironment environment, std::optional<std::string> selected,
                                       std::function<void(std::optional<std::string>)> onSelect, QWidget* parent)
    : QWidget(parent) {
    setMinimumWidth(280);
    setMaximumWidth(420);
    applyBrevantoScreenBackground(this);
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch,
        ui::layout::Stretched;

    auto* bar = new QWidget(this);
    auto* title = new TokenLabel(QStringLiteral("Contacten"), Style::cardTitle, Colors::fg, bar);
    searchButton_ = tokenIconButton(BrevantoIcon::search, 18, Colors::fg, QStringLiteral("Zoeken"), bar, &searchIcon_);
    auto* add = tokenIconButton(BrevantoIcon::plus, 18, Colors::fg, QStringLiteral("Nieuw contact"), bar, nullptr);
    Row{Margins(Spacing::lg, Spacing::smd, Spacing::smd, Spacing::xsm), Gap(Spacing::sm), title, Stretch,
        searchButton_, add}
        .attachTo(bar);

    searchBar_ = new QWidget(this);
    auto* frame = new SearchFieldFrame(searchBar_);
    auto* searchIcon = new TokenIconView(BrevantoIcon::search, 15, Colors::fgMuted, frame);
    searchField_ = plainSearchField(frame);
    clear_ = tokenIconButton(BrevantoIcon::xCircle, 15, Colors::fgSubtle, QStringLiteral("Zoekopdracht wissen"), frame,
                             nullptr);
    clear_->hide();
    Row{Margins(Spacing::sm), Gap(Spacing::sm), searchIcon, Stretched(searchField_), clear_}.attachTo(frame);
    Row{Margins(Spacing::listRowH, Spacing::xs), frame}.attachTo(searchBar_);
    searchBar_->hide();

    // Must be copied before the next statement moves the environment into the pane.
    const std::function<void()> refresh = environment.refresh;
    pane_ = new CustomerListPane(std::move(environment), CustomerListModel::Selection::keepListed, 26, this);
    // "Vernieuwen" (the window's item, F5, Ctrl+R): one sync pass.
    connect(ui::addRefreshAction(this), &QAction::triggered, this, [refresh] {
        // The environment may come without this function, and calling an empty std::function
        // throws.
        if (refresh) refresh();
    });
    // The shell's choice stands before the first list arrives, so that list
    // keeps it (while it is listed) instead of choosing its first customer.
    if (selected) pane_->model().select(std::move(selected));
    Column{bar, searchBar_, Stretched(pane_)}.attachTo(this);

    connect(searchButton_, &QAbstractButton::clicked, this, &ContactsListColumn::toggleSearch);
    connect(add, &QAbstractButton::clicked, pane_, &CustomerListPane::newCustomer);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        pane_->model().setSearch(text);  // as typed, untrimmed
    });
    // Clearing fires textChanged, so the handler above also hides this button and resets the
    // model's search.
    connect(clear_, &QAbstractButton::clicked, searchField_, &QLineEdit::clear);
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        // Find on an open bar must not close it, so only a hidden bar is toggled; otherwise just
        // the focus moves to the field.
        if (!searchBar_->isVisible()) toggleSearch();
        searchField_->setFocus();
    });
    addAction(find);
    // Connected after the initial choice was set, so that choice is not reported back to the
    // caller. Later changes are, including those the model makes itself when the selected customer
    // leaves the list.
    if (onSelect) {
        connect(&pane_->model(), &CustomerListModel::selectionChanged, this,
                [onSelect](const std::optional<std::string>& id) { onSelect(id); });
    }
}

void ContactsListColumn::toggleSearch() {
    const bool show = !searchBar_->isVisible();
    searchBar_->setVisible(show);
    searchIcon_->setColor(show ? Colors::accent : Colors::fg);
    if (show) {
        searchField_->setFocus();
    } else {
        searchField_->clear();  // hiding the bar lists everyone again
    }
}

// MARK: Screen

CustomerListScreen::CustomerListScreen(CustomersEnvironment environment,
                                       std::function<void(const CustomerRecord&)> open,
                                       std::function<void()> refresh, QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("Contacten"));
    applyBrevantoScreenBackground(this);
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretched;
    auto* bar = new QWidget(this);
    auto* title = new TokenLabel(QStringLiteral("Contacten"), Style::title, Colors::fg, bar);
    auto* frame = new SearchFieldFrame(bar);
    searchField_ = plainSearchField(frame);
    Row{Margins(Spacing::sm, Spacing::xs), searchField_}.attachTo(frame);
    // Starts off, like the model's own flag, which hears of this toggle only when it changes.
    archived_ = new BrevantoToggle(QStringLiteral("Toon gearchiveerd"), false, std::nullopt, bar);
    auto* create = new ToolbarCreateButton(QStringLiteral("Nieuw contact"), bar);
    Row{Margins(Spacing::lg, Spacing::smd, Spacing::md, Spacing::sm), Gap(Spacing::md), title, Stretched(frame),
        archived_, create}
        .attachTo(bar);
    // In this mode an opened row comes out as the pane's `opened` signal, which is connected below
    // only if there is a function to call.
    pane_ = new CustomerListPane(std::move(environment), CustomerListModel::Selection::none, 32, this);
    Column{bar, Stretched(pane_)}.attachTo(this);

    // Each change of the text replaces the query, while the old list stays on screen until the new
    // one delivers.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) { pane_->model().setSearch(text); });
    connect(archived_, &BrevantoToggle::changed, this, [this](bool on) { pane_->model().setIncludeArchived(on); });
    connect(create, &QAbstractButton::clicked, pane_, &CustomerListPane::newCustomer);
    if (open) connect(pane_, &CustomerListPane::opened, this, [open](const CustomerRecord& c) { open(c); });
    // "Vernieuwen": one sync pass; only while the list has rows.
    auto* renew = ui::addRefreshAction(this);
    connect(renew, &QAction::triggered, this, [this, refresh] {
        // Tested at the moment of the trigger, as the list fills and empties after this is built.
        if (refresh && !pane_->model().customers().empty()) refresh();
    });
    // The same action belongs to the screen and to the list view, so the view's context menu can
    // offer it too.
    pane_->listView()->addAction(renew);
    ui::offerActionsAsContextMenu(pane_->listView());
}

}  // namespace brevanto
