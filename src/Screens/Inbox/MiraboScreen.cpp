/*
 * Shows the incoming invoices as a filterable list with import, file drop and cloud sync around
 * it. The screen model holds the items, filters and status; the widgets pass the user's actions to
 * it, and its signals bring the screen back in line with it. Rows are painted straight from the
 * list model's records, with the amount, badges and arrow measured by the same code for painting
 * and for the size hint. Nothing is loaded during construction: the model is started when the
 * screen is first shown. The filters move between two toolbar lines as the width changes.
 */
#include "Screens/Inbox/MiraboScreen.hpp"

#include <algorithm>

#include <QAbstractListModel>
#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Domain/RawValue.hpp"
#include "Screens/Inbox/MiraboDetailScreen.hpp"
#include "Screens/Inbox/MiraboPresentation.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/AmountText.hpp"
#include "UI/ItemOpening.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/DropboxMigrationBanner.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/KeyedListModel.hpp"
#include "UI/ListRow.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/Theme.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

// One row of the list: an incoming invoice, known by its id.
struct MiraboListRow {
    IncomingInvoiceRecord record;
    // The id tells the list model which row is which across updates, while the comparison below
    // covers the whole record, so an edited invoice is the same row with new content.
    const std::string& key() const { return record.id; }
    bool operator==(const MiraboListRow&) const = default;
};

// The rows of the list, painted by MiraboRowDelegate.
class MiraboListModel : public ui::KeyedListModel<MiraboListRow> {
public:
    using KeyedListModel::KeyedListModel;
    // The records in their order, as the changes they make; `now` dates the rows.
    void setRecords(const std::vector<IncomingInvoiceRecord>& records, TimePoint now) {
        std::vector<MiraboListRow> rows;
        rows.reserve(records.size());
        for (const auto& record : records) rows.push_back({record});
        // A row's subtitle depends on the time as well as on its record: at midnight "14:05" has
        // to become a date although the record is unchanged. Row comparison cannot see that, so a
        // new time also reports the look of the rows as changed. The time is stored before
        // setRows, so that whatever reads the rows during the update already gets the new one.
        const bool later = now != now_;
        now_ = now;
        setRows(std::move(rows));
        if (later) rowsLookChanged();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const MiraboListRow* row = rowAt(index.row());
        if (!index.isValid() || !row) return {};
        const auto& record = row->record;
        if (role == Qt::DisplayRole) return mirabo::rowTitle(record);
        if (role == Qt::AccessibleTextRole) return accessibleText(record);
        return {};
    }
    // What the row shows, as the bank's rows say it: the sender, the amount, the category and the status.
    static QString accessibleText(const IncomingInvoiceRecord& record) {
        // The amount and category are left out when absent, so no empty part is read aloud; a
        // record with neither gives just the title and the status, as in "Onbekende afzender,
        // nieuw".
        QStringList parts{mirabo::rowTitle(record)};
        if (record.extractedAmount) parts << ui::AmountText::text(*record.extractedAmount, ui::AmountText::Sign::none);
        if (record.category) parts << mirabo::categoryBadge(*record.category).label;
        parts << mirabo::statusBadge(record.status).label;
        return parts.join(QStringLiteral(", "));
    }
    // Unlike data(), this does not check the row, so callers must pass one that exists. A row of
    // -1 would turn into a huge unsigned position.
    const IncomingInvoiceRecord& record(int row) const { return rows()[std::size_t(row)].record; }
    TimePoint now() const { return now_; }

private:
    TimePoint now_{};
};

namespace {

constexpr int kChevron = 14;

// The right-hand part of a row, measured before anything is drawn. paint() and sizeHint() both
// take it from trailingOf, so the room reserved and the room used stay equal.
struct Trailing {
    std::optional<QString> amount;
    int amountWidth = 0;
    std::optional<mirabo::BadgeLook> category;
    mirabo::BadgeLook status;
    int width() const {
        // Each piece brings one gap after it, and the arrow closes the row without one. With an
        // amount of 50, a category badge of 60 and a status badge of 40, the width is 50 + 60 + 40
        // + 3 gaps + 14, or 164 plus the gaps. A piece added in paint() has to be added here too.
        int w = amount ? amountWidth + Spacing::xs : 0;
        if (category) w += ui::StatusBadge::sizeFor(category->label).width() + Spacing::xs;
        return w + ui::StatusBadge::sizeFor(status.label).width() + Spacing::xs + kChevron;
    }
};

Trailing trailingOf(const IncomingInvoiceRecord& record) {
    Trailing trailing;
    if (record.extractedAmount) {
        trailing.amount = ui::AmountText::text(*record.extractedAmount, ui::AmountText::Sign::none);
        // Measured in the font paint() sets for the amount; with another font there, the text
        // could be cut off or stand away from the badges.
        trailing.amountWidth =
            QFontMetrics(ui::BrevantoTokens::Typography::font(Style::monoSm)).horizontalAdvance(*trailing.amount);
    }
    if (record.category) trailing.category = mirabo::categoryBadge(*record.category);
    trailing.status = mirabo::statusBadge(record.status);
    return trailing;
}

// Paints a row from the model's record instead of asking data() for each role. The index's row is
// used directly as a row of model_, so the view must show that very model, with no sorting or
// filtering proxy between them. The model is not owned.
class MiraboRowDelegate : public QStyledItemDelegate {
public:
    explicit MiraboRowDelegate(MiraboListModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& record = model_->record(index.row());
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        // Font and pen change several times below; save and restore keep those changes from
        // reaching the next row, which is drawn with the same painter.
        painter->save();
        painter->fillRect(option.rect, (hovered ? Colors::accentSoft : Colors::bgSurface).color());
        // The line belongs to the top of the lower row, so the first row has none and no line
        // trails after the last.
        if (index.row() > 0) {
            painter->setPen(Colors::border.color());
            painter->drawLine(option.rect.left() + Spacing::md, option.rect.top(), option.rect.right() - Spacing::md,
                              option.rect.top());
        }
        const QRect content = option.rect.adjusted(Spacing::md, Spacing::sm, -Spacing::md, -Spacing::sm);
        const Trailing trailing = trailingOf(record);
        const int trailingWidth = trailing.width();
        ui::ListRowText text{mirabo::rowTitle(record), mirabo::rowSubtitle(record, model_->now()), std::nullopt, false};
        // The text gets what the trailing part leaves, less a gap of 12. In a very narrow list
        // that difference goes negative, and the clamp turns it into an empty width.
        text.paint(*painter, QRect(content.left(), content.top(), std::max(0, content.width() - trailingWidth - 12),
                                   content.height()));
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. With content from
        // 10, 100 wide, and a trailing part of 40, right() is 109 and x starts at 70, so the arrow
        // ends exactly at the content's edge.
        int x = content.right() + 1 - trailingWidth;
        if (trailing.amount) {
            painter->setFont(ui::BrevantoTokens::Typography::font(Style::monoSm));
            painter->setPen(
                ui::AmountText::colorToken(*record.extractedAmount, ui::AmountText::Tone::automatic).color());
            painter->drawText(QRect(x, content.top(), trailing.amountWidth, content.height()),
                              Qt::AlignRight | Qt::AlignVCenter, *trailing.amount);
            x += trailing.amountWidth + Spacing::xs;
        }
        // Draws at x and moves x on, which it captures by reference, so the calls must follow the
        // order on screen: amount, category, status, arrow. QRect::center() rounds down for even
        // heights, which the + 1 makes up for: in a content height of 40 the centre is 19, and a
        // badge 22 high starts at 19 + 1 - 11 = 9, leaving 9 above and below.
        auto badge = [&](const mirabo::BadgeLook& look) {
            const QSize size = ui::StatusBadge::sizeFor(look.label);
            ui::StatusBadge::paint(*painter, QPoint(x, content.center().y() + 1 - size.height() / 2), look.label,
                                   look.tone);
            x += size.width() + Spacing::xs;
        };
        if (trailing.category) badge(*trailing.category);
        badge(trailing.status);
        const QPixmap chevron = ui::brevantoIcon(ui::BrevantoIcon::chevronRight, Colors::fgSubtle.color())
                                    .pixmap(kChevron, kChevron);
        painter->drawPixmap(x, content.center().y() - kChevron / 2 + 1, chevron);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const auto& record = model_->record(index.row());
        ui::ListRowText text{mirabo::rowTitle(record), mirabo::rowSubtitle(record, model_->now()), std::nullopt, false};
        const Trailing trailing = trailingOf(record);
        // Adds up the same margins and the same gap of 12 that paint() takes off, so at this width
        // the text gets its ideal width. A change to one side needs the same change to the other.
        // The minimum of 22 keeps room for the trailing part beside a low text.
        return {text.idealWidth() + trailing.width() + 2 * Spacing::md + 12,
                std::max(text.height(), 22) + 2 * Spacing::sm};
    }

private:
    MiraboListModel* model_;
};

// The list: a drop target for local files.
class MiraboDropList : public QListView {
public:
    std::function<void(std::vector<std::filesystem::path>)> onDrop;
    using QListView::QListView;

protected:
    // One local file is enough to accept the drag; dropEvent then leaves out the rest. A drag with
    // one web link and one file is accepted and delivers one path.
    static bool hasLocalFiles(const QMimeData* mime) {
        if (!mime || !mime->hasUrls()) return false;
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) return true;
        return false;
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
        else event->ignore();
    }
    // Needed next to dragEnterEvent: QListView's own move handling goes by what the item model can
    // take, and could refuse a file that was accepted on entry.
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
        else event->ignore();
    }
    // Does not pass the event on to QListView, which would offer the data to the item model as
    // rows to insert. The files go only to onDrop, and new rows arrive later through the screen
    // model.
    void dropEvent(QDropEvent* event) override {
        std::vector<std::filesystem::path> paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
        event->acceptProposedAction();
        if (onDrop) onDrop(std::move(paths));
    }
};

ui::PlainButton* toolbarButton(ui::BrevantoIcon icon, const QString& title, const QString& help, QWidget* parent) {
    auto* button = new ui::PlainButton(Spacing::xsm, parent);
    button->add(new ui::TokenIconView(icon, 16, Colors::fg));
    auto* label = new ui::TokenLabel(title, Style::labelMd, Colors::fg);
    button->add(label);
    // The visible title sits in a child label, so the button itself needs the name for screen
    // readers.
    button->setAccessibleName(title);
    button->setToolTip(ui::plainToolTip(help));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

ui::InlineStatusBar::State barState(const CloudFolderSync::Bar& bar) {
    using Case = CloudFolderSync::Bar::Case;
    using State = ui::InlineStatusBar::State;
    switch (bar.kind) {
        case Case::loading: return State::loading(bar.message);
        case Case::success: return State::success(bar.message);
        case Case::failure: return State::failure(bar.message);
        case Case::warning: return State::warning(bar.message);
        case Case::idle: break;
    }
    // Idle and any value outside the listed cases end here, so the bar shows nothing rather than
    // an old message.
    return State::idle();
}

}  // namespace

MiraboScreen::MiraboScreen(MiraboScreenModel* model, ui::FileDialogs& dialogs, OpenDetail openDetail, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs), openDetail_(std::move(openDetail)) {
    // The screen takes over the model: as its QObject child it is deleted together with the
    // screen, so the caller must not delete it or share it with a second screen.
    model_->setParent(this);
    setAccessibleName(QStringLiteral("Mirabo"));
    setWindowTitle(QStringLiteral("Mirabo"));
    ui::applyBrevantoWindowBackground(this);

    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;

    // Toolbar: title, status tabs, category menu, sync and import.
    auto* toolbar = new QWidget(this);
    auto* title = new ui::TokenLabel(QStringLiteral("Mirabo"), Style::title, Colors::fg, toolbar);
    std::vector<ui::BrevantoSegment> segments;
    // The enum's integer value travels as the segment's QVariant and is cast back in the
    // selectionChanged handler below, so both sides must keep using the same conversion. fromUtf8
    // gets only a pointer, which means the titles must be zero-terminated.
    for (const auto& entry : RawValues<MiraboRepository::InboxFilter>::cases)
        segments.push_back({QString::fromUtf8(MiraboRepository::title(entry.value).data()),
                            QVariant(static_cast<int>(entry.value)), false});
    tabs_ = new ui::BrevantoSegmentedControl(std::move(segments), QVariant(static_cast<int>(model_->filter())),
                                             ui::BrevantoSegmentedControlStyle::chrome, toolbar);
    tabs_->setAccessibleName(QStringLiteral("Status"));
    tabs_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    category_ = new QToolButton(toolbar);
    category_->setText(QStringLiteral("Categorie"));
    // The icon is drawn in the foreground colour of the moment and does not follow the theme by
    // itself, so it is made again each time the appearance changes.
    auto paintCategoryIcon = [this] {
        category_->setIcon(ui::brevantoIcon(ui::BrevantoIcon::listFilter, Colors::fg.color()));
    };
    paintCategoryIcon();
    connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, category_, paintCategoryIcon);
    category_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    category_->setPopupMode(QToolButton::InstantPopup);
    category_->setToolTip(QStringLiteral("Filter op categorie"));
    category_->setAccessibleName(QStringLiteral("Categorie"));
    category_->setAutoRaise(true);
    categoryMenu_ = new QMenu(QStringLiteral("Categorie"), category_);
    // A QActionGroup is exclusive by default: checking one category clears the previous one, which
    // gives the menu its single choice.
    auto* group = new QActionGroup(categoryMenu_);
    for (const auto& entry : RawValues<MiraboRepository::CategoryFilter>::cases) {
        QAction* action = categoryMenu_->addAction(QString::fromUtf8(MiraboRepository::title(entry.value).data()));
        action->setCheckable(true);
        action->setChecked(entry.value == model_->categoryFilter());
        action->setData(static_cast<int>(entry.value));
        group->addAction(action);
        const auto value = entry.value;
        // triggered comes from the user's choice and not from setChecked, so the filterChanged
        // handler can tick the actions without calling back into the model.
        connect(action, &QAction::triggered, this, [this, value] { model_->setCategoryFilter(value); });
    }
    category_->setMenu(categoryMenu_);

    sync_ = toolbarButton(ui::BrevantoIcon::cloud, QStringLiteral("Nu synchroniseren"),
                          QStringLiteral("Synchroniseer facturen en bonnen naar de gekoppelde cloudopslag"), toolbar);
    import_ = toolbarButton(ui::BrevantoIcon::download, QStringLiteral("Bon importeren"),
                            QStringLiteral("Importeer een PDF of afbeelding als bon"), toolbar);
    // The line is kept in toolbarLine_ because placeFilters later takes the tabs and the menu out
    // of it and puts them back behind the title.
    Row{Bind(&toolbarLine_), Margins(Spacing::md, Spacing::md, Spacing::md, Spacing::sm), Gap(Spacing::md), title,
        tabs_, category_, Stretch, sync_, import_}
        .attachTo(toolbar);
    // Narrow windows: the filters move to a line of their own under the title.
    filters_ = new QWidget(this);
    // Starts without widgets; placeFilters fills this line when the window is too narrow.
    Row{Margins(Spacing::md, Spacing::none, Spacing::md, Spacing::xs), Gap(Spacing::md)}.attachTo(filters_);

    // The Dropbox banner, while the folder is linked but copies nothing.
    auto* bannerBox = new QWidget(this);
    banner_ = new ui::DropboxMigrationBanner(bannerBox);
    Column{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none), Gap(Spacing::sm), banner_}.attachTo(bannerBox);
    bannerBox->hide();

    // The list, or the empty state.
    stack_ = new QStackedWidget(this);
    empty_ = new ui::EmptyState(QStringLiteral("Geen inkomende facturen"), ui::BrevantoIcon::mirabo,
                                QStringLiteral("Scan een bon of stuur er één door."), std::nullopt, stack_);
    auto* listBox = new QWidget(stack_);
    auto* dropList = new MiraboDropList(listBox);
    list_ = dropList;
    rows_ = new MiraboListModel(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new MiraboRowDelegate(rows_, list_));
    list_->setFrameShape(QFrame::NoFrame);
    // Row heights are measured from each row's own text, so the view must not take the first row's
    // size for all.
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setAcceptDrops(true);
    list_->viewport()->setAcceptDrops(true);
    // Dropped files go to the import whatever row they land on, so an insertion mark between rows
    // would promise a position that has no meaning.
    list_->setDropIndicatorShown(false);
    list_->setDragDropMode(QAbstractItemView::DropOnly);
    list_->setAccessibleName(QStringLiteral("Inkomende facturen"));
    list_->setStyleSheet(QString());
    dropList->onDrop = [this](std::vector<std::filesystem::path> paths) { model_->handleDrop(paths); };
    Column{Margins(Spacing::md, Spacing::sm), Gap(Spacing::sm),
           ui::brevantoCard(list_, Spacing::none, ui::BrevantoTokens::Radius::lg)}
        .attachTo(listBox);
    // The order is fixed: showsList and refreshItems count on page 0 being the empty state and
    // page 1 the list.
    stack_->addWidget(empty_);
    stack_->addWidget(listBox);

    bar_ = new ui::InlineStatusBar(this);
    bar_->setDismissible(true);
    Column{toolbar, filters_, bannerBox, Stretched(stack_), bar_}.attachTo(this);

    connect(tabs_, &ui::BrevantoSegmentedControl::selectionChanged, this, [this](const QVariant& value) {
        model_->setFilter(static_cast<MiraboRepository::InboxFilter>(value.toInt()));
    });
    connect(model_, &MiraboScreenModel::itemsChanged, this, &MiraboScreen::refreshItems);
    connect(model_, &MiraboScreenModel::statusChanged, this, &MiraboScreen::refreshStatus);
    // The model decides which filters are active and the controls are set from it, so a filter
    // changed elsewhere than in these controls shows here as well.
    connect(model_, &MiraboScreenModel::filterChanged, this, [this] {
        tabs_->setSelection(QVariant(static_cast<int>(model_->filter())));
        for (QAction* action : categoryMenu_->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(model_->categoryFilter()));
    });
    connect(bar_, &ui::InlineStatusBar::dismissRequested, model_, &MiraboScreenModel::dismissStatusBar);
    connect(import_, &QAbstractButton::clicked, this, &MiraboScreen::importFiles);
    connect(sync_, &QAbstractButton::clicked, model_, [this] { model_->cloud().syncNow(); });
    connect(banner_, &ui::DropboxMigrationBanner::enableRequested, this, [this] { model_->cloud().enableAutoUpload(); });
    connect(banner_, &ui::DropboxMigrationBanner::disconnectRequested, this, &MiraboScreen::confirmDisconnect);
    // Opening is left to the function given at construction, which may be empty; the list then
    // shows its rows without opening them.
    ui::connectItemOpening(list_, this, [this](const QModelIndex& index) {
        if (index.isValid() && openDetail_) openDetail_(this, rows_->record(index.row()));
    });

    // "Vernieuwen": the refresh the list offers.
    connect(ui::addRefreshAction(this), &QAction::triggered, model_, &MiraboScreenModel::refresh);

    // The signals only report later changes, so the state the model already has is shown once
    // here. This also picks the right page and sets the banner before the first show.
    refreshItems();
    refreshStatus();
}

MiraboScreen::~MiraboScreen() = default;

bool MiraboScreen::showsList() const { return stack_->currentIndex() == 1; }

void MiraboScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFilters();
}

// The decision uses size hints, not present positions, so moving the filters does not change its
// outcome and they cannot jump back and forth. With hints of 300, 110, 160 and 140, the line needs
// 90 + 710 = 800 plus seven times the medium spacing; below that width the filters go down.
void MiraboScreen::placeFilters() {
    // One line when everything fits, else the tabs and the menu go below.
    // The title line itself: once the filters moved below, their parent is the lower line.
    QHBoxLayout* top = toolbarLine_;
    auto* below = static_cast<QHBoxLayout*>(filters_->layout());
    namespace Spacing = ui::BrevantoTokens::Spacing;
    // The line's margins, room for the title, the four controls and the gaps between the five.
    const int needed = Spacing::md + 90 + tabs_->sizeHint().width() + category_->sizeHint().width() +
                       sync_->sizeHint().width() + import_->sizeHint().width() + 5 * Spacing::md + Spacing::md;
    const bool narrow = width() < needed;
    // Resizing calls this often, and the layouts are only touched when the answer changes.
    // filtersPlaced_ lets the first call through even if the answer equals the initial value of
    // filtersBelow_.
    if (narrow == filtersBelow_ && filtersPlaced_) return;
    filtersPlaced_ = true;
    filtersBelow_ = narrow;
    // Both widgets are taken out of both lines, as removing one from a line it is not in does
    // nothing. What then remains in the lower line is the stretch of an earlier narrow layout;
    // takeAt hands it over, so it must be deleted, or another stretch would be added at every
    // narrowing.
    top->removeWidget(tabs_);
    top->removeWidget(category_);
    below->removeWidget(tabs_);
    below->removeWidget(category_);
    while (below->count() > 0) delete below->takeAt(0);
    if (narrow) {
        ui::layout::Row{tabs_, category_, ui::layout::Stretch}.appendTo(below);
    } else {
        // Position 1 is right behind the title and before the stretch, which restores the original
        // order. The minimum keeps the position valid for an empty line.
        const int at = std::min(1, top->count());
        top->insertWidget(at, tabs_);
        top->insertWidget(at + 1, category_);
    }
    filters_->setVisible(narrow);
}

void MiraboScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The top-level window is looked up on showing, since the screen may have been placed in
    // another one after construction. The filter moves along with it, so activating a former
    // window no longer counts.
    if (QWidget* top = window(); top && top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    // Showing the screen again, for instance after hiding it, must not start the model a second
    // time.
    if (!started_) {
        started_ = true;
        model_->start();
        model_->cloud().loadStatus();
    }
}

bool MiraboScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowActivate) model_->cloud().windowActivated();
    // The activation is only observed: the base class answers false, so the window still receives
    // its event.
    return QWidget::eventFilter(watched, event);
}

void MiraboScreen::refreshItems() {
    rows_->setRecords(model_->items(), model_->now());
    stack_->setCurrentIndex(model_->items().empty() ? 0 : 1);
}

void MiraboScreen::refreshStatus() {
    bar_->setState(barState(model_->statusBar()));
    import_->setEnabled(!model_->isUploading());
    const auto& cloud = model_->cloud();
    sync_->setEnabled(!cloud.isSyncing());
    // The whole box is shown or hidden, not just the banner, because its margins would otherwise
    // leave an empty strip above the list.
    banner_->parentWidget()->setVisible(cloud.showsMigrationBanner());
    banner_->setBusy(cloud.isEnabling(), cloud.isDisconnecting());
}

void MiraboScreen::importFiles() {
    // The button is disabled during an upload as well; this check also covers a call that does not
    // come from a click.
    if (model_->isUploading()) return;
    dialogs_.openFiles(this, QStringLiteral("Bon importeren"), mirabo::importContentTypes(),
                       [this](const QStringList& chosen) {
                           std::vector<std::filesystem::path> paths;
                           for (const QString& path : chosen) paths.emplace_back(path.toStdString());
                           model_->handleImportResult(paths);
                       });
}

void MiraboScreen::confirmDisconnect() {
    // The question can still be open when the screen goes, and the model goes with it. The
    // QPointer is null by then, so a late answer does nothing.
    QPointer<MiraboScreenModel> model(model_);
    ui::askDestructive(this,
                       {QStringLiteral("Dropbox ontkoppelen?"), QString(),
                        QStringLiteral("Facturen en bonnen worden dan niet meer naar je Dropbox gekopieerd."),
                        QStringLiteral("Ontkoppelen")},
                       [model] {
                           if (model) model->cloud().disconnect();
                       });
}

QWidget* makeMiraboScreen(ScreenContext& context, MiraboRepository::InboxFilter filter, QWidget* parent) {
    InboxEnvironment environment = InboxEnvironment::fromContext(context);
    // Uploads and cloud must be filled in before the next lines: openDetail captures the
    // environment by copy, and a field set later would not reach the detail screens opened from
    // it.
    environment.uploads = MiraboUploadRun::of(context);
    environment.cloud = sessionCloudFolder(context);
    auto* model = new MiraboScreenModel(environment, filter);
    auto openDetail = [environment](QWidget* from, const IncomingInvoiceRecord& record) {
        // The record is handed over as the list held it at opening. Without any sender the title
        // here is "Inkomende factuur", where the row says "Onbekende afzender".
        environment.navigator->push(from, makeIncomingInvoiceDetailScreen(environment, record, nullptr),
                                    mirabo::senderTitle(record, QStringLiteral("Inkomende factuur")).toStdString());
    };
    return new MiraboScreen(model, ui::FileDialogs::system(), openDetail, parent);
}

}  // namespace brevanto
