/*
 * Shows the bank transactions in a paged list, with a menu for import, sync, refresh, filter and
 * the related screens. User actions go to the model, and its changed() leads to refreshView(),
 * which sets the page, rows, footer, error texts and status bar from the model's state.
 * refreshMenu() is the smaller part for the menu alone; it also runs on a sync status change and
 * after a filter choice. Transactions, accounts and rules open as new screens through the
 * navigator. Loading starts when the screen is shown, not when it is built.
 */
#include "Screens/Bank/BankScreen.hpp"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankRows.hpp"
#include "Screens/Bank/BankScreens.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ItemOpening.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

// Builds all three pages and the menu once; later updates only switch, fill or hide them. The
// final refreshView() uses the menu, the pages, the list and the status bar, so it has to stay
// after all of them.
BankScreen::BankScreen(const BankEnvironment& environment, BankScreenModel::Filter filter, Navigator& navigator,
                       ui::FileDialogs& fileDialogs, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<BankScreenModel>(environment, filter)),
      environment_(environment),
      navigator_(navigator),
      fileDialogs_(fileDialogs) {
    using ui::layout::Aligned, ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins,
        ui::layout::Row, ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    setWindowTitle(title);
    setObjectName(QStringLiteral("bankScreen"));
    ui::applyBrevantoScreenBackground(this);

    // Title row with the actions menu at the primary-action position.
    auto* header = new QWidget(this);
    actions_ = new QToolButton(header);
    actions_->setText(QStringLiteral("Acties"));
    actions_->setIcon(ui::brevantoIcon(ui::BrevantoIcon::ellipsis));
    actions_->setIconSize(QSize(16, 16));
    actions_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actions_->setToolTip(QStringLiteral("Acties en filter"));
    actions_->setAccessibleName(QStringLiteral("Acties"));
    // A click opens the menu at once; the button has no action of its own.
    actions_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(actions_);
    // Made for the screen and added to the menu below as the same QAction, so a single
    // setEnabled() or trigger connection covers both.
    refresh_ = ui::addRefreshAction(this);
    refresh_->setIcon(ui::BrevantoMenuLabel::menuImage(ui::BrevantoIcon::refresh));
    connect(refresh_, &QAction::triggered, this, [this] { model_->refresh(); });
    import_ = ui::BrevantoMenuLabel::action(QStringLiteral("Importeer afschrift"), ui::BrevantoIcon::download, menu_);
    sync_ = ui::BrevantoMenuLabel::action(QStringLiteral("Synchroniseer"), ui::BrevantoIcon::refresh, menu_);
    menu_->addAction(import_);
    menu_->addAction(sync_);
    menu_->addAction(refresh_);
    ui::BrevantoMenuLabel::addSection(menu_, QStringLiteral("Beheer"));
    QAction* accounts = ui::BrevantoMenuLabel::action(QStringLiteral("Rekeningen"), ui::BrevantoIcon::bank, menu_);
    QAction* rules = ui::BrevantoMenuLabel::action(QStringLiteral("Negeerregels"), ui::BrevantoIcon::listFilter, menu_);
    menu_->addAction(accounts);
    menu_->addAction(rules);
    ui::BrevantoMenuLabel::addSection(menu_, QStringLiteral("Filter"));
    filterAll_ = menu_->addAction(QStringLiteral("Alle"));
    filterUnknown_ = menu_->addAction(QStringLiteral("Onbekend"));
    // The two entries are not in an action group, so Qt does not make them exclusive;
    // refreshMenu() sets both check marks from the model's filter.
    for (QAction* entry : {filterAll_, filterUnknown_}) entry->setCheckable(true);
    actions_->setMenu(menu_);
    Row{Margins(Spacing::md, Spacing::smd, Spacing::md, Spacing::xsm), Gap(Spacing::sm),
        new ui::TokenLabel(title, Style::title, Colors::fg, header), Stretch, actions_}
        .attachTo(header);

    connect(import_, &QAction::triggered, this, &BankScreen::pickStatements);
    connect(sync_, &QAction::triggered, this, [this] { model_->syncBank(); });
    connect(accounts, &QAction::triggered, this, &BankScreen::openAccounts);
    connect(rules, &QAction::triggered, this, &BankScreen::openRules);
    // Qt flips a checkable entry on a click, so choosing "Alle" while it is checked would remove
    // its mark. Calling refreshMenu() here restores it even if the model reports no change for an
    // equal filter.
    connect(filterAll_, &QAction::triggered, this, [this] {
        model_->setFilter(BankScreenModel::Filter::alle);
        refreshMenu();
    });
    connect(filterUnknown_, &QAction::triggered, this, [this] {
        model_->setFilter(BankScreenModel::Filter::onbekend);
        refreshMenu();
    });

    pages_ = new QStackedWidget(this);
    // Empty: the message, and a failed read's text under it.
    emptyPage_ = new QWidget(pages_);
    // The layout is kept in emptyColumn_ because refreshView() inserts an error text at a fixed
    // position. Changing the items before that position means changing the index there as well.
    Column{Bind(&emptyColumn_), Margins(Spacing::xl), Gap(Spacing::sm), Stretch,
           new ui::EmptyState(QStringLiteral("Geen transacties"), ui::BrevantoIcon::bank,
                              QStringLiteral("Verbind je Bunq-rekening, synchroniseer of importeer een bankafschrift."),
                              std::nullopt, emptyPage_),
           Stretch}
        .attachTo(emptyPage_);
    pages_->addWidget(emptyPage_);

    loadingPage_ = new QWidget(pages_);
    Column{Margins(Spacing::nestedInset), Stretch, Aligned(new ui::ActivitySpinner(24, loadingPage_), Qt::AlignCenter),
           Stretch}
        .attachTo(loadingPage_);
    pages_->addWidget(loadingPage_);

    listPage_ = new QWidget(pages_);
    list_ = new QListView(listPage_);
    list_->setAccessibleName(QStringLiteral("Transacties"));
    list_->setFrameShape(QFrame::NoFrame);
    // Rows differ in height (a row without a date has no subtitle line): each
    // is measured, or every row would take the first row's height.
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A bar that is always present keeps the width of the rows the same whether or not they fill
    // the page.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // setModel() and setItemDelegate() do not take ownership, so the list is given as parent to
    // both objects and deletes them with itself.
    rows_ = new BankTransactionListModel(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new BankTransactionDelegate(list_));
    {
        // The palette is a copy, so it must be set back after the change. Base is the role an item
        // view paints its background with.
        QPalette palette = list_->palette();
        palette.setColor(QPalette::Base, Colors::bgSurface.color());
        list_->setPalette(palette);
    }
    // The row number serves as an index into the model's transactions, because refreshView() fills
    // the rows from that same vector.
    ui::connectItemOpening(list_, this, [this](const QModelIndex& index) { openTransaction(index.row()); });

    auto* footer = new QWidget(listPage_);
    // Button and spinner share one row, so hiding the row when there is nothing more to load hides
    // them both.
    moreRow_ = new QWidget(footer);
    more_ = new ui::BrevantoButton(QStringLiteral("Meer laden"), ui::ButtonTreatment::secondary, moreRow_);
    moreSpinner_ = new ui::ActivitySpinner(16, moreRow_);
    Row{Gap(Spacing::sm), Stretch, more_, moreSpinner_, Stretch}.attachTo(moreRow_);
    connect(more_, &QAbstractButton::clicked, this, [this] { model_->loadMore(); });
    count_ = new ui::TokenLabel(QString(), Style::caption, Colors::fgMuted, footer);
    count_->setAlignment(Qt::AlignCenter);
    // Keeps the footer's layout in footer_, where a failed read's text is added below the count.
    Column{Bind(&footer_), Margins(Spacing::none, Spacing::sm), Gap(Spacing::xs), moreRow_, count_}.attachTo(footer);
    Column{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none), Gap(Spacing::sm), Stretched(list_), footer}
        .attachTo(listPage_);
    pages_->addWidget(listPage_);

    status_ = new ui::InlineStatusBar(this);
    status_->setDismissible(true);
    // The bar does not close itself here: the model drops the status, and the next refreshView()
    // sets the bar from statusBarState().
    connect(status_, &ui::InlineStatusBar::dismissRequested, this, [this] { model_->dismissStatus(); });
    Column{Margins(Spacing::none, Spacing::none, Spacing::none, Spacing::sm), header, Stretched(pages_),
           Row{Margins(Spacing::md, Spacing::none), status_}}
        .attachTo(this);

    connect(model_.get(), &BankScreenModel::changed, this, &BankScreen::refreshView);
    // Going offline or online affects which menu entries are enabled, so the rows and pages are
    // left alone.
    environment_.onSyncStatusChanged(this, [this](const SyncDisplayStatus&, const SyncDisplayStatus&) { refreshMenu(); });
    refreshView();
}

BankScreen::~BankScreen() = default;

void BankScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Window system events, such as restoring a minimised window, are left out. A show from within
    // the application, for example on returning to this screen, asks the model again.
    if (!event->spontaneous()) model_->loadFirstPage();
}

// Entries made by BrevantoMenuLabel may carry the text in its literal menu form, while the filter
// entries are added with plain text, so both forms are compared. The first match wins; nullptr
// means there is none.
QAction* BankScreen::menuAction(const QString& text) const {
    for (QAction* action : menu_->actions())
        if (action->text() == text || action->text() == ui::BrevantoMenuLabel::literalMenuText(text)) return action;
    return nullptr;
}

// A name for the visible page; whatever is not the empty or the loading page counts as the list.
QString BankScreen::shownPage() const {
    if (pages_->currentWidget() == emptyPage_) return QStringLiteral("leeg");
    if (pages_->currentWidget() == loadingPage_) return QStringLiteral("laden");
    return QStringLiteral("lijst");
}

// Replaces the alert in `slot`, which is a reference so that the caller's member follows: it is
// null after a removal and points to the new widget after an insertion. Without a text the old
// alert is only taken away. Callers compare the texts first, because each call with a text builds
// a new widget.
void BankScreen::setAlert(QVBoxLayout* into, QWidget*& slot, const std::optional<QString>& text, int index) {
    if (slot) {
        slot->deleteLater();
        // The deletion waits for the event loop, so the old alert is hidden at once to keep it
        // from showing beside the new one.
        slot->hide();
        slot = nullptr;
    }
    if (!text) return;
    slot = ui::BrevantoAlert::line(ui::SemanticTone::danger, *text);
    // The alert is made without a parent; inserting it in the layout gives it one, and with that
    // an owner.
    into->insertWidget(index, slot);
}

// Import and sync need a connection and must not already be running. A refresh is held back only
// by another refresh, so it stays available offline.
void BankScreen::refreshMenu() {
    const bool offline = model_->isOffline();
    import_->setEnabled(!model_->isImporting() && !offline);
    sync_->setEnabled(!model_->isSyncing() && !offline);
    refresh_->setEnabled(!model_->isRefreshing());
    filterAll_->setChecked(model_->filter() == BankScreenModel::Filter::alle);
    filterUnknown_->setChecked(model_->filter() == BankScreenModel::Filter::onbekend);
}

void BankScreen::refreshView() {
    refreshMenu();
    const auto& transactions = model_->transactions();
    if (transactions.empty()) {
        // Without rows, the spinner shows during loading and the empty page otherwise, also after
        // a failed read. Once there are rows the list stays in view while loading, and the spinner
        // in the footer shows the progress.
        pages_->setCurrentWidget(model_->isLoading() ? loadingPage_ : emptyPage_);
    } else {
        pages_->setCurrentWidget(listPage_);
    }
    {
        // Keep the reading position across reloads.
        const int scroll = list_->verticalScrollBar()->value();
        // The position is read before the rows are replaced and written back afterwards. The
        // scroll bar limits it to its range, so a much shorter list ends at its last position.
        rows_->setTransactions(transactions);
        list_->verticalScrollBar()->setValue(scroll);
    }
    moreRow_->setVisible(model_->hasMore());
    // Button and spinner take turns, so a second page cannot be asked for with the button while
    // one is loading.
    more_->setVisible(!model_->isLoading());
    moreSpinner_->setVisible(model_->isLoading());
    const auto footerText = model_->footerText();
    count_->setVisible(footerText.has_value());
    count_->setText(footerText.value_or(QString()));
    // A failed read shows its text whether rows are shown or not.
    const std::optional<QString> listAlert = transactions.empty() ? std::nullopt : model_->loadError();
    // At most one of the two texts is set: with no rows the error belongs to the empty page, with
    // rows to the footer. When the first rows arrive, emptyAlert becomes empty and the block below
    // removes the old text.
    const std::optional<QString> emptyAlert = transactions.empty() ? model_->loadError() : std::nullopt;
    if (listAlert != shownFooterAlert_) {
        // The index is read before the old alert is removed, but it still points to the end of the
        // footer, so the new text comes last.
        setAlert(footer_, footerAlert_, listAlert, footer_->count());
        shownFooterAlert_ = listAlert;
    }
    if (emptyAlert != shownEmptyAlert_) {
        // Position 0 is the stretch and 1 the message, so 2 puts the text directly under the
        // message and above the closing stretch.
        setAlert(emptyColumn_, emptyAlert_, emptyAlert, 2);
        shownEmptyAlert_ = emptyAlert;
    }
    status_->setState(model_->statusBarState());
}

void BankScreen::openTransaction(int index) {
    const auto& transactions = model_->transactions();
    // The negative test comes first, because -1 cast to size_t would be a huge number; after it
    // the cast is exact.
    if (index < 0 || static_cast<std::size_t>(index) >= transactions.size()) return;
    // A copy, so the record stays valid even if the model replaces its list while the new screen
    // is being opened.
    const BankTransactionRecord record = transactions[static_cast<std::size_t>(index)];
    navigator_.push(this, makeBankTransactionDetailScreen(environment_, record),
                    bankTransactionDetailTitle(record).toStdString());
}

void BankScreen::openAccounts() {
    navigator_.push(this, makeBankAccountsScreen(environment_, navigator_), "Rekeningen");
}

// Unlike the accounts screen, the rules screen opens no further screens and gets no navigator.
void BankScreen::openRules() { navigator_.push(this, makeBankRulesScreen(environment_), "Negeerregels"); }

void BankScreen::pickStatements() {
    // Repeats the menu entry's condition for calls that do not come from the menu, so no file
    // dialog opens while offline or during an import.
    if (!import_->isEnabled()) return;
    // Both cases of each extension are listed because file name patterns can be case-sensitive,
    // depending on the platform.
    const QStringList filters{QStringLiteral("Bankafschriften (*.sta *.STA *.mt940 *.MT940 *.csv *.CSV *.pdf *.PDF "
                                             "*.txt *.TXT)"),
                              ui::allFilesFilter()};
    fileDialogs_.openFiles(this, QStringLiteral("Importeer afschrift"), filters,
                           [this](const QStringList& paths) { model_->handleImportResult(paths); });
}

// Without a filter the screen starts with all transactions.
QWidget* makeBankScreen(ScreenContext& context, QWidget* parent) {
    return makeBankScreen(context, BankScreenModel::Filter::alle, parent);
}

// Takes what the screen needs from the context: the bank environment and the navigator. The file
// dialogs are the system's own; passing them in keeps the screen independent of how files are
// chosen.
QWidget* makeBankScreen(ScreenContext& context, BankScreenModel::Filter filter, QWidget* parent) {
    return new BankScreen(BankEnvironment::fromContext(context), filter, context.navigator, ui::FileDialogs::system(),
                          parent);
}

}  // namespace brevanto
