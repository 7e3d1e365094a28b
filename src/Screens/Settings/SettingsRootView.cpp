/*
 * Puts the settings window together and keeps its sidebar, detail stack and toolbar in step. A
 * click on a row calls select(), which marks the row, replaces the navigation stack through
 * rebuildDetail() and then announces the change. makeScreen() finds the screen for a pane, first
 * through the table's maker and then through the function given by the shell. Each change of the
 * stack's current page runs refreshToolbar(), which asks the page on top for its items. The
 * autosave controllers live in the window, are flushed when it hides or is destroyed, and must
 * outlive the panes that refer to them.
 */
#include "Screens/Settings/SettingsRootView.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Settings/OrgSwitcher.hpp"
#include "UI/TabChain.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

namespace {
constexpr int kIconSize = 17;
constexpr int kIconSlot = 22;
constexpr int kRowHeight = 34;
// The strip above the sidebar's first group, level with the detail's toolbar.
constexpr int kTopStrip = Spacing::xl;
}  // namespace

// MARK: Sidebar row

SettingsSidebarRow::SettingsSidebarRow(SettingsPane pane, bool selected, QWidget* parent)
    : QAbstractButton(parent), pane_(pane), selected_(selected) {
    setText(SettingsPanes::title(pane));
    setAccessibleName(text());
    // The raw value is a string_view, so its length is passed along instead of relying on a
    // terminating zero.
    setObjectName(QString::fromUtf8(raw(pane).data(), static_cast<qsizetype>(raw(pane).size())));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsSidebarRow::setSelected(bool selected) {
    // Returning early spares a repaint for rows that keep their state; select() calls this on
    // every row.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize SettingsSidebarRow::sizeHint() const {
    const QFontMetrics metrics(BrevantoTokens::Typography::font(Style::bodyMd));
    // The row grows with a large font and never drops below 34: a text height of 20 gives 28, so
    // 34 holds, while a text height of 30 gives 38.
    const int height = std::max(kRowHeight, std::max(kIconSize, metrics.height()) + 8);
    // Uses the same paddings and icon slot as paintEvent; change both together, or titles get cut
    // short although there is room.
    return {8 + kIconSlot + Spacing::sm + metrics.horizontalAdvance(text()) + 8, height};
}

void SettingsSidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the one-pixel focus ring on pixel centres, so it stays sharp and
    // inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
        QColor tint = Colors::accent.color();
        tint.setAlphaF(0.14);
        QPainterPath path;
        path.addRoundedRect(shape, 8, 8);
        painter.fillPath(path, tint);
    }
    if (hasFocus()) {
        QColor ring = Colors::accent.color();
        ring.setAlphaF(0.4);
        painter.setPen(QPen(ring, 1));
        painter.drawRoundedRect(shape, 8, 8);
    }
    const QColor ink = Colors::fg.color();
    const int left = 8;
    // Dividing by 2.0 keeps the half pixel: the icon starts at 8 + (22 - 17) / 2.0 = 10.5, and at
    // height 34 its top is at 8.5.
    const QRectF iconRect(left + (kIconSlot - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintBrevantoIcon(painter, iconRect, SettingsPanes::icon(pane_), ink);
    painter.setFont(BrevantoTokens::Typography::font(Style::bodyMd));
    painter.setPen(ink);
    const QRect textRect(left + kIconSlot + Spacing::sm, 0, width() - (left + kIconSlot + Spacing::sm) - 8, height());
    // The sidebar can be narrower than a long title, so the text ends in an ellipsis instead of
    // running past the row.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void SettingsSidebarRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            // Section headers are children of the same list, but the search by type leaves them
            // out, so a step from the last row of a group lands on the first row of the next.
            const auto rows = parentWidget()->findChildren<SettingsSidebarRow*>(QString(), Qt::FindDirectChildrenOnly);
            const qsizetype at = rows.indexOf(this) + (event->key() == Qt::Key_Down ? 1 : -1);
            // Up on the first row and Down on the last do nothing; the focus does not wrap around.
            // The event still counts as handled, so the scroll area does not act on it.
            if (at < 0 || at >= rows.size()) return;
            // Only the focus moves; the pane is selected when the user presses Return, Enter or
            // Space.
            rows[at]->setFocus(Qt::TabFocusReason);
            // The focused row stays in sight: the sidebar scrolls to it.
            for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                    // Margins of 0 scroll no further than needed to show the row.
                    scroll->ensureWidgetVisible(rows[at], 0, 0);
                    break;
                }
            }
            return;
        }
        // Goes through click(), so the keyboard takes the same path as the mouse, by way of the
        // clicked signal. Space is left to QAbstractButton.
        case Qt::Key_Return:
        case Qt::Key_Enter: click(); return;
        default: QAbstractButton::keyPressEvent(event);
    }
}

// MARK: Root view

QString SettingsRootView::screenClass(SettingsPane pane) {
    return QString::fromUtf8(SettingsPanes::descriptor(pane).screenClass);
}

SettingsRootView* SettingsRootView::of(QWidget* widget) {
    // Starts at `widget` itself, so a root view passed in returns itself, and null returns null.
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* root = qobject_cast<SettingsRootView*>(w)) return root;
    }
    return nullptr;
}

SettingsRootView::SettingsRootView(SettingsEnvironment environment, ExternalPane external,
                                   std::optional<SettingsPane> initial, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), external_(std::move(external)), selected_(initial) {
    setObjectName(QStringLiteral("SettingsRootView"));
    // Fills in what the caller left null before any screen is built, since the makers hand
    // environment_ to the screens.
    if (environment_.work == nullptr) environment_.work = &work_;
    if (environment_.lifetime == nullptr) environment_.lifetime = this;
    notationAutosave_ = std::make_unique<AutosaveController>(kNotationDebounce, environment_.timers);
    portalAutosave_ = std::make_unique<AutosaveController>(kPortalDebounce, environment_.timers);
    // Organisation, profile and design share one delay of 700 ms but not a controller, so each
    // pane's saves are timed apart from the others.
    orgAutosave_ = std::make_unique<AutosaveController>(kOrgDetailsDebounce, environment_.timers);
    profileAutosave_ = std::make_unique<AutosaveController>(kOrgDetailsDebounce, environment_.timers);
    designAutosave_ = std::make_unique<AutosaveController>(kOrgDetailsDebounce, environment_.timers);
    emailAutosave_ = std::make_unique<AutosaveController>(kEmailDebounce, environment_.timers);
    for (AutosaveController* controller : {notationAutosave_.get(), portalAutosave_.get(), orgAutosave_.get(),
                                           profileAutosave_.get(), designAutosave_.get(), emailAutosave_.get()}) {
        // Without an isOffline function the window counts as online.
        controller->setOnlineCheck([this] { return !(environment_.isOffline && environment_.isOffline()); });
        // A successful save asks for a sync at once, if the environment offers one.
        controller->setOnSaved([this] {
            if (environment_.syncNow) environment_.syncNow();
        });
    }

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);

    // Sidebar
    auto* sidebarScroll = new QScrollArea;
    sidebarScroll->setObjectName(QStringLiteral("settingsSidebar"));
    sidebarScroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, which is why the horizontal scroll bar can be off
    // and rows shorten their titles.
    sidebarScroll->setWidgetResizable(true);
    sidebarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebarScroll->setMinimumWidth(240);
    sidebarScroll->setMaximumWidth(320);
    sidebarScroll->setAccessibleName(QStringLiteral("Instellingen"));
    using layout::Bind, layout::BoxItem, layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Space,
        layout::Stretch, layout::Stretched;
    auto* list = new QWidget;
    std::vector<BoxItem> column{Margins(Spacing::smd, kTopStrip, Spacing::smd, Spacing::md)};
    for (const auto& group : SettingsPanes::groups()) {
        // headers_ is still empty at the first group, so the gap comes only between groups: five
        // gaps for six groups.
        if (!headers_.empty()) column.emplace_back(Space(Spacing::md));
        auto* header = new SectionHeader(group.title);
        header->setContentsMargins(Spacing::sm, Spacing::none, Spacing::sm, Spacing::xs);
        headers_.push_back(header);
        column.emplace_back(header);
        for (SettingsPane pane : group.panes) {
            // When selected_ is empty this is false for every pane, so no row is marked even
            // though rebuildDetail() then shows organisatie.
            auto* row = new SettingsSidebarRow(pane, selected_ == pane);
            rows_.push_back(row);
            column.emplace_back(row);
            connect(row, &QAbstractButton::clicked, this, [this, pane] { select(pane); });
        }
    }
    // Takes up the height left over, so the rows stay together at the top.
    column.emplace_back(Stretch);
    Column(std::move(column)).attachTo(list);
    sidebarScroll->setWidget(list);
    applyBrevantoScreenBackground(sidebarScroll);
    sidebar_ = sidebarScroll;

    // Detail: the toolbar over the navigation stack.
    auto* detailColumn = new QWidget;
    toolbar_ = new QToolBar(QStringLiteral("Werkbalk"), detailColumn);
    toolbar_->setObjectName(QStringLiteral("settingsToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setMinimumHeight(kTopStrip + 12);
    // The expanding empty widget pushes the items that follow it to the right edge.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    toolbarItems_ = new QWidget;
    // Bind stores the row's layout in toolbarRow_, which refreshToolbar() fills and empties; it
    // has to exist before rebuildDetail() runs.
    Row{Bind(&toolbarRow_), Margins(Spacing::none, Spacing::none, Spacing::sm, Spacing::none), Gap(Spacing::sm)}
        .attachTo(toolbarItems_);
    toolbar_->addWidget(toolbarItems_);
    detail_ = new QStackedWidget;
    Column{toolbar_, Stretched(detail_)}.attachTo(detailColumn);
    applyBrevantoScreenBackground(detailColumn);

    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detailColumn);
    // With factors 0 and 1 a wider window gives its extra width to the detail, while the sidebar
    // keeps its 280, which the user can drag between 240 and 320.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({280, 600});

    Row{splitter_}.attachTo(this);
    // Comes last because it uses detail_, toolbarItems_, toolbarRow_ and the autosave controllers,
    // which the makers dereference.
    rebuildDetail();
}

// The splitter is deleted by hand because ~QWidget would delete it only after the members are
// gone, and the panes inside hold references to those members. Flushing comes first, while panes
// and controllers both still exist.
SettingsRootView::~SettingsRootView() {
    flushAutosaves();
    // The panes go before the controllers and the workers they use.
    delete splitter_;
    work_.cancelAll();
}

void SettingsRootView::hideEvent(QHideEvent* event) {
    // A spontaneous hide comes from the window system, for example on minimising, and leaves the
    // delays running; a hide by the application itself sends the waiting saves.
    if (!event->spontaneous()) flushAutosaves();
    QWidget::hideEvent(event);
}

void SettingsRootView::flushAutosaves() {
    // An edit typed just before the window closes is still sent; a save in
    // flight runs to its end on the session's workers.
    for (AutosaveController* controller : {notationAutosave_.get(), portalAutosave_.get(), orgAutosave_.get(),
                                           profileAutosave_.get(), designAutosave_.get(), emailAutosave_.get()}) {
        if (controller) controller->flushBeforeClose();
    }
}

void SettingsRootView::select(std::optional<SettingsPane> pane) {
    // Choosing the pane that is already selected changes nothing, so a page pushed above it stays
    // open.
    if (pane == selected_) return;
    selected_ = pane;
    // Rows are marked and the detail is rebuilt before the signal, so a receiver already finds the
    // new screen in detailRoot().
    for (auto* row : rows_) row->setSelected(selected_ == row->pane());
    rebuildDetail();
    emit selectedChanged();
}

QWidget* SettingsRootView::makeScreen(SettingsPane pane, QWidget* parent) {
    const SettingsPaneMaker make = SettingsPanes::descriptor(pane).make;
    QWidget* screen = make != nullptr ? make(*this, parent) : nullptr;
    // Asked only when the table has no maker or the maker returned null, so this area's own screen
    // wins over an external one.
    if (screen == nullptr && external_) screen = external_(pane, parent);
    if (screen == nullptr) throw UnregisteredRoute("settings pane " + std::string(raw(pane)));
    // A name chosen by the screen itself is kept.
    if (screen->objectName().isEmpty()) screen->setObjectName(screenClass(pane));
    // Records which pane the screen belongs to, independent of its object name.
    screen->setProperty("settingsPane", QString::fromUtf8(raw(pane).data(), static_cast<qsizetype>(raw(pane).size())));
    return screen;
}

void SettingsRootView::rebuildDetail() {
    const SettingsPane pane = selected_.value_or(SettingsPane::organisatie);
    if (stack_) {
        // removeWidget() only takes the page out and does not delete it, so the delete follows. It
        // is immediate, so the old pane is gone before the next one is made.
        detail_->removeWidget(stack_);
        delete stack_.data();
    }
    QWidget* root = makeScreen(pane, nullptr);
    root_ = root;
    auto* stack = new NavigationStack(root);
    stack_ = stack;
    detail_->addWidget(stack);
    detail_->setCurrentWidget(stack);
    // Looks at direct children only, so that a QStackedWidget inside a pane is not mistaken for
    // the stack's own pages.
    if (auto* pages = stack->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        connect(pages, &QStackedWidget::currentChanged, this, [this] { refreshToolbar(); });
    }
    // The root page was in place before the connection was made, so its items need this explicit
    // call.
    refreshToolbar();
}

// Leaves selected_ alone: the row of the pane below stays marked, and selectedChanged is not
// emitted.
void SettingsRootView::push(SettingsPane pane) {
    if (!stack_) return;
    stack_->push(makeScreen(pane, nullptr), SettingsPanes::title(pane));
}

QWidget* SettingsRootView::detailTop() const { return stack_ ? stack_->top() : nullptr; }

QList<QWidget*> SettingsRootView::toolbarItems() const {
    QList<QWidget*> items;
    for (int i = 0; i < toolbarRow_->count(); ++i) {
        // Layout items without a widget, such as spacing, are skipped.
        if (QWidget* w = toolbarRow_->itemAt(i)->widget()) items.push_back(w);
    }
    return items;
}

void SettingsRootView::refreshToolbar() {
    // takeAt(0) returns null once the row is empty, which ends the loop. It hands over the layout
    // item but not the widget, so each is disposed of separately.
    while (QLayoutItem* item = toolbarRow_->takeAt(0)) {
        // Deferred because the refresh may come from a click on one of these items, for example a
        // button that pushes a page; the widget must live until its signal has returned.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto* provider = dynamic_cast<SettingsToolbarProvider*>(detailTop());
    // A page that is no provider, or no page at all, leaves the toolbar empty.
    if (provider == nullptr) return;
    QList<QWidget*> controls;
    for (QWidget* item : provider->makeToolbarItems(toolbarItems_)) {
        toolbarRow_->addWidget(item);
        // Collected in the order of the toolbar, because the Tab order is built from this list.
        controls << ui::tabControlsOf(item);
    }
    // The toolbar stands above the pane: Tab reaches it before the pane's controls.
    ui::chainAfter(toolbarItems_, controls);
}

// MARK: Shell wiring

QWidget* makeSettingsRoot(ScreenContext& context,
                          const std::map<std::string, std::function<QWidget*(ScreenContext&, QWidget*)>>& panes,
                          const std::string& pane, QWidget* parent,
                          std::function<QWidget*(ScreenContext&, QWidget*)> templatesList) {
    // An unknown or empty name opens organisatie, and because a value is passed on, its row is
    // marked too.
    const auto initial = fromRaw<SettingsPane>(pane).value_or(SettingsPane::organisatie);
    ScreenContext* shared = &context;
    // Holds the context by pointer, so the context must outlive the window; the map is copied, so
    // the caller's map need not.
    auto external = [shared, panes](SettingsPane which, QWidget* into) -> QWidget* {
        const auto found = panes.find(std::string(raw(which)));
        // Both a missing entry and an empty function give null, which makeScreen() turns into
        // UnregisteredRoute.
        return found != panes.end() && found->second ? found->second(*shared, into) : nullptr;
    };
    SettingsEnvironment environment = SettingsEnvironment::fromContext(context);
    // When no list function is given, the value set by fromContext stays.
    if (templatesList) {
        environment.makeTemplatesList = [shared, templatesList](QWidget* into) { return templatesList(*shared, into); };
    }
    return new SettingsRootView(std::move(environment), external, initial, parent);
}

void registerSettingsWindow(ScreenRegistry& registry) {
    registry.orgSwitcher = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        return new OrgSwitcherScreen(SettingsEnvironment::fromContext(context), parent);
    };
    // The init-captures copy the registry's current values, so a pane or template list registered
    // later does not reach windows opened through this function.
    registry.settingsRoot = [panes = registry.settingsPanes, templates = registry.invoiceTemplates](
                                ScreenContext& context, const std::string& pane, QWidget* parent) {
        return makeSettingsRoot(context, panes, pane, parent, templates);
    };
}

}  // namespace brevanto
