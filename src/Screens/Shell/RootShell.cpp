/*
 * Builds the signed-in layout, a sidebar list beside a detail column, and swaps the detail when
 * the selection changes. A click or select() alters the list's selection; its signal handler
 * updates selection_ and calls showDetail, which replaces the old content with a navigation stack
 * or, for contacts, a split of list and detail. Within that split the list reports the chosen id,
 * which is kept in selectedContactId_, and showContactDetail fills the right half. The unread
 * count reaches the Mirabo row separately, through a live query and setBadge.
 */
#include "Screens/Shell/RootShell.hpp"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SyncChip.hpp"
#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "Screens/Shell/ShellLook.hpp"

namespace brevanto::shell {
namespace {
// Holds a row's SidebarItem as an int. Section headers lack it, and toInt() on them would give 0,
// so code that walks the list must skip them first.
constexpr int kItemRole = Qt::UserRole + 1;

QString rowText(SidebarItem item) {
    // The size is passed along, so the text needs no terminating zero.
    return QString::fromUtf8(raw(item).data(), static_cast<qsizetype>(raw(item).size()));
}

// Each row's icon is the design system's icon of the same name.
ui::BrevantoIcon rowIcon(SidebarItem item) {
    switch (item) {
    case SidebarItem::dashboard: return ui::BrevantoIcon::dashboard;
    case SidebarItem::facturen: return ui::BrevantoIcon::facturen;
    case SidebarItem::autoFactuur: return ui::BrevantoIcon::autoFactuur;
    case SidebarItem::offertes: return ui::BrevantoIcon::offertes;
    case SidebarItem::contacten: return ui::BrevantoIcon::contacten;
    case SidebarItem::bank: return ui::BrevantoIcon::bank;
    case SidebarItem::mirabo: return ui::BrevantoIcon::mirabo;
    case SidebarItem::btw: return ui::BrevantoIcon::btw;
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new item lacks its icon.
    return ui::BrevantoIcon::dashboard;
}
}  // namespace

RootShell::RootShell(ScreenContext& context, const ScreenRegistry& registry, std::optional<SidebarItem> initial,
                     QWidget* parent)
    : QWidget(parent), context_(context), registry_(registry), selection_(initial.value_or(SidebarItem::dashboard)),
      sidebar_(new QListWidget), detailHolder_(new QWidget), detailLayout_(ui::layout::Row{}.attachTo(detailHolder_)),
      bell_(nullptr) {
    setObjectName(QStringLiteral("rootShell"));
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* splitter = new QSplitter(this);
    splitter->setChildrenCollapsible(false);
    Row{splitter}.attachTo(this);

    // Sidebar
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("sidebar"));
    side->setMinimumWidth(200);
    side->setMaximumWidth(300);
    paintBackground(side, ColorRole::surface);
    auto* title = label(QStringLiteral("Brevanto"), TextStyle::cardTitle, ColorRole::ink, side);
    title->setContentsMargins(Spacing::sm, Spacing::none, Spacing::none, Spacing::sm);
    sidebar_->setObjectName(QStringLiteral("sidebarList"));
    sidebar_->setAccessibleName(QStringLiteral("Navigatie"));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setFont(ui::BrevantoTokens::Typography::font(ui::BrevantoTokens::Typography::Style::bodyMd));
    std::string_view section;
    for (const SidebarItem item : kAllSidebarItems) {
        // A header is added whenever the section differs from the previous row's. Items of one
        // section must therefore stand together in kAllSidebarItems, or its header would appear
        // twice.
        if (sidebarSection(item) != section) {
            section = sidebarSection(item);
            auto* header = new QListWidgetItem(QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())).toUpper());
            // Makes the header impossible to select, and serves as the mark by which the
            // appearance function and select() tell headers from rows.
            header->setFlags(Qt::NoItemFlags);
            QFont f = ui::BrevantoTokens::Typography::font(ui::BrevantoTokens::Typography::Style::caption);
            f.setWeight(QFont::DemiBold);
            header->setFont(f);
            sidebar_->addItem(header);
        }
        auto* row = new QListWidgetItem(rowText(item));
        row->setData(kItemRole, static_cast<int>(item));
        sidebar_->addItem(row);
        if (item == SidebarItem::mirabo) {
            miraboRow_ = row;
            // The badge stands at the row's end, apart from its label.
            auto* holder = new QWidget;
            holder->setObjectName(QStringLiteral("sidebarBadge"));
            // The holder lies over the row, so without this a click on the badge would not reach
            // the list and select Mirabo.
            holder->setAttribute(Qt::WA_TransparentForMouseEvents);
            miraboBadge_ = new ui::CountPill(0, std::nullopt, holder);
            Row{Margins(Spacing::none, Spacing::none, Spacing::sm, Spacing::none), Stretch,
                Aligned(miraboBadge_, Qt::AlignVCenter)}
                .attachTo(holder);
            sidebar_->setItemWidget(row, holder);
        }
    }
    sidebar_->setIconSize(QSize(16, 16));
    // The colours are written into the style sheet as text and drawn into the icons, and neither
    // follows a change of appearance by itself. Both are therefore made here from the tokens, in a
    // function that can run again. It captures the list rather than the shell.
    followAppearance(sidebar_, [list = sidebar_] {
        namespace Colors = ui::BrevantoTokens::Colors;
        list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"
                                           "QListWidget::item { padding: 5px 6px; border-radius: 6px; color: %1; }"
                                           "QListWidget::item:selected { background: %2; color: %1; }")
                                .arg(Colors::fg.color().name(), Colors::bgSunken.color().name()));
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* row = list->item(i);
            if (row->flags() == Qt::NoItemFlags) {
                row->setForeground(Colors::fgMuted.color());
                continue;
            }
            row->setIcon(ui::brevantoIcon(rowIcon(static_cast<SidebarItem>(row->data(kItemRole).toInt())),
                                          Colors::fg.color()));
        }
    });
    Column{
        Margins(Spacing::sm, Spacing::xl, Spacing::sm, Spacing::xs), Gap(Spacing::xs),
        title,
        Stretched(sidebar_),
        new AccountMenu(context_),  // made without a parent: Tab reaches it after the list above it
    }.attachTo(side);
    splitter->addWidget(side);

    // Detail column with its toolbar
    auto* detailColumn = new QWidget;
    paintBackground(detailColumn);
    auto* chip = syncChip(context_.environment, detailColumn);
    connect(chip, &QAbstractButton::clicked, this, [this, chip] { openSyncDetails(chip, context_.environment); });
    bell_ = new BellButton(context_, detailColumn);
    Column{
        Row{Margins(Spacing::lg, Spacing::sm, Spacing::md, Spacing::xs), Stretch, chip, bell_},
        Stretched(detailHolder_),
    }.attachTo(detailColumn);
    splitter->addWidget(detailColumn);
    // Extra width on resizing goes to the detail column at index 1, while the sidebar keeps its
    // own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 900});

    connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = sidebar_->selectedItems();
        std::optional<SidebarItem> item;
        if (!selected.isEmpty()) item = static_cast<SidebarItem>(selected.front()->data(kItemRole).toInt());
        // Stops a selection that is already current from building its screen again. The
        // constructor's select(selection_) also ends here, since selection_ is set before the list
        // has a selected row.
        if (item == selection_) return;
        selection_ = item;
        showDetail();
    });
    startLiveQuery<std::int64_t>(
        this, context_.environment.mirabo(), [](const MiraboRepository& mirabo) { return mirabo.observeUnreadCount(); },
        [this](std::int64_t count) { setBadge(count); });
    select(selection_);
    // Needed besides select(): the handler sees no change from the initial selection, so nothing
    // would have built the first screen.
    showDetail();
}

void RootShell::select(std::optional<SidebarItem> item) {
    for (int i = 0; i < sidebar_->count(); ++i) {
        QListWidgetItem* row = sidebar_->item(i);
        // A header has no item to compare with, and its missing value would read as 0, the number
        // of a possible item.
        if (row->flags() == Qt::NoItemFlags) continue;
        const bool chosen = item && row->data(kItemRole).toInt() == static_cast<int>(*item);
        row->setSelected(chosen);
        if (chosen) sidebar_->setCurrentItem(row);
    }
    // An empty choice leaves no row marked; showDetail then falls back to the dashboard's screen
    // while selection() stays empty.
    if (!item) sidebar_->clearSelection();
}

void RootShell::setBadge(std::int64_t count) {
    miraboNieuwCount_ = count;
    const std::int64_t shown = std::max<std::int64_t>(count, 0);
    // Bounded before the cast, so a large 64-bit count cannot overflow the int. With 5000 unread
    // the pill gets 1000, the accessible text says 5000, and miraboNieuwCount_ keeps 5000; a count
    // of -3 gives the pill 0 and the text without a number.
    if (miraboBadge_ != nullptr) miraboBadge_->setCount(static_cast<int>(std::min<std::int64_t>(shown, 1000)));
    if (miraboRow_ != nullptr) {
        // The pill is a widget apart from the row's own text, so the number is repeated in what a
        // screen reader gets for the row.
        miraboRow_->setData(Qt::AccessibleTextRole, shown > 0 ? QStringLiteral("%1, %2 nieuw")
                                                                    .arg(rowText(SidebarItem::mirabo))
                                                                    .arg(shown)
                                                              : rowText(SidebarItem::mirabo));
    }
}

void RootShell::showDetail() {
    if (detail_ != nullptr) {
        // No longer shown from here on, though it goes only later: what follows
        // the shown screen (the window's "Vernieuwen") sees the new one alone.
        detailLayout_->removeWidget(detail_);
        detail_->hide();
        // Deleted from the event loop rather than here, because the change may have been started
        // by code of the old screen that is still on the call stack.
        detail_->deleteLater();
    }
    // The holder belongs to the old split and goes with it. While this is null showContactDetail
    // does nothing, so an id reported by the new list during its construction is just stored, and
    // shown by the call below once the holder exists.
    contactDetailHolder_ = nullptr;
    const SidebarItem item = selection_.value_or(SidebarItem::dashboard);
    bell_->setVisible(selection_ == SidebarItem::dashboard);
    const QString title = QString::fromUtf8(raw(item).data(), static_cast<qsizetype>(raw(item).size()));
    if (item == SidebarItem::contacten) {
        auto* split = new QSplitter(detailHolder_);
        // The list starts with the id kept in the shell, so a chosen contact is still chosen after
        // a visit to another section.
        QWidget* list = registeredRoute(registry_.contactsList, "contactsList")(
            context_, selectedContactId_,
            [this](std::optional<std::string> id) {
                selectedContactId_ = std::move(id);
                showContactDetail();
            },
            split);
        split->addWidget(list);
        contactDetailHolder_ = new QWidget(split);
        // showContactDetail takes this layout for granted, so it has to be attached before the
        // call below.
        ui::layout::Column{}.attachTo(contactDetailHolder_);
        split->addWidget(contactDetailHolder_);
        split->setStretchFactor(1, 1);
        detail_ = split;
        showContactDetail();
    } else {
        const auto found = registry_.sidebarScreens.find(item);
        // An item without an entry, or with an empty function, ends in an exception that names the
        // section instead of leaving the detail column blank.
        if (found == registry_.sidebarScreens.end() || !found->second) {
            throw UnregisteredRoute("sidebar " + title.toStdString());
        }
        QWidget* screen = found->second(context_, nullptr);
        detail_ = new NavigationStack(screen, detailHolder_);
    }
    detailLayout_->addWidget(detail_);
}

void RootShell::showContactDetail() {
    if (contactDetailHolder_ == nullptr) return;
    auto* layout = contactDetailHolder_->layout();
    // Taking an item out of a layout leaves its widget alive, so widget and item are deleted
    // separately. This happens at once, unlike in showDetail, so this method must not be called
    // from inside the detail it replaces.
    while (QLayoutItem* old = layout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    QWidget* detail = nullptr;
    if (selectedContactId_) {
        // A new stack for each chosen contact: screens pushed for the previous one go with the old
        // stack.
        detail = new NavigationStack(
            registeredRoute(registry_.customerDetail, "customerDetail")(context_, *selectedContactId_, nullptr));
    } else {
        auto* empty = new ui::EmptyState(QStringLiteral("Kies een contact"), ui::BrevantoIcon::contacten,
                                         QStringLiteral("Selecteer een contact om de gegevens en contactpersonen te zien."),
                                         std::nullopt);
        paintBackground(empty);
        detail = empty;
    }
    // Made without a parent above; adding it to the layout gives it the holder as parent, and so
    // its owner.
    layout->addWidget(detail);
}

}  // namespace brevanto::shell
