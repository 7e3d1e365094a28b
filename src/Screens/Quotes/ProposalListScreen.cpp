/*
 * Shows the quotes of the chosen segment as rows, or an empty state, and turns clicks, keys and
 * menu choices into calls on the model. Control runs in a loop: a widget calls the model, the
 * model emits changed(), and refresh() rereads the busy flag, the status bar and the filtered
 * records. Rows come from closures handed to the list card, which also carry new values into rows
 * that already exist. Deleting takes two steps through a confirmation, and details open through a
 * callback given at construction. The model starts when the screen shows and stops when it hides.
 */
#include "Screens/Quotes/ProposalListScreen.hpp"

#include <map>

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Quotes/ProposalDetailScreen.hpp"
#include "Screens/Quotes/ProposalTexts.hpp"
#include "UI/Accessibility.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIconView.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/ListRow.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::ButtonTreatment;

namespace {

struct EmptyTexts {
    QString title;
    QString message;
};

// The four titles must stay different from each other: rebuildRows() compares the title alone to
// decide whether the empty state on screen still fits the segment.
EmptyTexts emptyTexts(ProposalSegment segment) {
    switch (segment) {
        case ProposalSegment::alle:
            return {QStringLiteral("Geen offertes"), QStringLiteral("Offertes die je aanmaakt verschijnen hier.")};
        case ProposalSegment::concepten:
            return {QStringLiteral("Geen concepten"), QStringLiteral("Conceptoffertes zijn nog niet verstuurd.")};
        case ProposalSegment::verstuurd:
            return {QStringLiteral("Geen verzonden offertes"), QStringLiteral("Verstuurde offertes staan hier.")};
        case ProposalSegment::ondertekend:
            return {QStringLiteral("Geen ondertekende offertes"), QStringLiteral("Ondertekende offertes staan hier.")};
    }
    // Reached only for a value without a case above; both texts are then empty.
    return {};
}

}  // namespace

// The row: the link part (title, date, badge, chevron) and the "Meer acties"
// button; the context menu offers the same actions. A reload of the same
// quote gives the row its new texts, so its focus stays.
class ProposalListRow final : public QWidget {
public:
    ProposalListRow(ProposalRecord record, std::function<QMenu*(const ProposalRecord&, QWidget*)> makeMenu,
                    std::function<void(const ProposalRecord&)> open, QWidget* parent = nullptr)
        : QWidget(parent), record_(std::move(record)), makeMenu_(std::move(makeMenu)) {
        using ui::layout::Aligned, ui::layout::Margins, ui::layout::Row, ui::layout::Stretched;
        // The names built from the id are set here and not in setValue(), so a row may only ever
        // be given newer versions of the same quote.
        setObjectName(QStringLiteral("proposal.") + QString::fromStdString(record_.id));
        // Never squeezed below its height: a long list scrolls instead.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        badge_ = new ui::StatusBadge(QString(), ui::SemanticTone::muted);
        content_ = new ui::ListRow(ui::ListRowText{}, badge_);
        content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        link_ = new ui::BrevantoListRow(Spacing::listRowH, false, true, content_, this);
        link_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        open_ = std::move(open);
        // Reads record_ at the moment of the click, so the row opens the quote as the last
        // setValue() left it, not as it was when the row was made.
        connect(link_, &ui::BrevantoListRow::clicked, this, [this] { open_(record_); });
        // The row is an item of the list for the keyboard (Return, Space) and a screen reader (its press).
        setFocusPolicy(Qt::StrongFocus);
        ui::actAsButton(this);
        auto* more = more_ = new QToolButton(this);
        more->setObjectName(QStringLiteral("more.") + QString::fromStdString(record_.id));
        more->setAutoRaise(true);
        more->setToolTip(QStringLiteral("Meer acties"));
        more->setAccessibleName(QStringLiteral("Meer acties"));
        more->setIcon(ui::BrevantoMenuLabel::menuImage(ui::BrevantoIcon::ellipsis));
        // A new menu is built for every click, so its actions match the current status of the
        // quote. The menu is a child of the button and would otherwise live as long as the row;
        // deleting it on close keeps used menus from piling up.
        connect(more, &QToolButton::clicked, this, [this, more] {
            QMenu* menu = makeMenu_(record_, more);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
        });
        Row{Margins(Spacing::none, Spacing::none, Spacing::md, Spacing::none), Stretched(link_),
            Aligned(more, Qt::AlignVCenter)}
            .attachTo(this);
        // Badge, texts and accessible names were created empty or general; this fills them. It has
        // to come last because setValue() uses badge_, content_, link_ and more_.
        setValue(record_);
    }

    // The same quote as it is now.
    void setValue(const ProposalRecord& record) {
        record_ = record;
        const auto badge = ProposalStatusStyle::style(record.status);
        badge_->setLabel(badge.label);
        badge_->setTone(badge.tone);
        ui::ListRowText text;
        text.title = QString::fromStdString(record.title);
        text.subtitle = ProposalTexts::rowDate(record);
        // The texts are replaced only when the title or date line differs; the badge and the
        // accessible names are set each time, since a status can change while both texts stay the
        // same.
        if (!(content_->text().title == text.title && content_->text().subtitle == text.subtitle))
            content_->setText(std::move(text));
        link_->setAccessibleName(QString::fromStdString(record.title));
        // What a screen reader says for the whole row, with the date left out when there is none:
        // title "Dakwerk" without a date and with badge label "Concept" gives "Dakwerk, Concept".
        QStringList said{QString::fromStdString(record.title)};
        if (content_->text().subtitle) said << *content_->text().subtitle;
        said << badge.label;
        setAccessibleName(said.join(QStringLiteral(", ")));
        // Named by the quote it acts on: the list has one for every quote.
        more_->setAccessibleName(QStringLiteral("Meer acties voor %1").arg(QString::fromStdString(record.title)));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // Only the bare keys open the quote. A combination such as Ctrl+Return goes to the base
        // class, which leaves it unaccepted so that a parent widget can still handle it.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && event->modifiers() == Qt::NoModifier) {
            open_(record_);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = makeMenu_(record_, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    ProposalRecord record_;
    std::function<QMenu*(const ProposalRecord&, QWidget*)> makeMenu_;
    std::function<void(const ProposalRecord&)> open_;
    ui::StatusBadge* badge_;
    ui::ListRow* content_;
    ui::BrevantoListRow* link_;
    QToolButton* more_ = nullptr;
};

// The model is created in the initialiser list because the connections below need it. The widgets
// come next, then the connections, then the first refresh().
ProposalListScreen::ProposalListScreen(QuotesEnvironment environment, OpenDetail openDetail, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<ProposalListModel>(std::move(environment))),
      openDetail_(std::move(openDetail)) {
    setObjectName(QStringLiteral("proposalList"));
    setWindowTitle(title);
    setMinimumSize(420, 360);
    ui::applyBrevantoScreenBackground(this);
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;

    // Toolbar: title, the segments in the middle, refresh and "Nieuwe offerte".
    auto* toolbar = new QWidget(this);
    auto* toolbarTitle = new ui::TokenLabel(title, Style::title, Colors::fg, toolbar);
    std::vector<ui::BrevantoSegment> segments;
    // Each segment travels through the control as its enum value in an int; the selectionChanged
    // handler below casts it back, so both ends must keep using the same conversion.
    for (ProposalSegment s : ProposalSegments::allCases)
        segments.push_back({ProposalSegments::label(s), QVariant(static_cast<int>(s)), false});
    // The control starts on "alle", the same value the model's segment_ starts with. Nothing
    // synchronises the two here, so the defaults have to change together.
    segments_ = new ui::BrevantoSegmentedControl(std::move(segments), QVariant(static_cast<int>(ProposalSegment::alle)),
                                                 ui::BrevantoSegmentedControlStyle::chrome, toolbar);
    segments_->setAccessibleName(QStringLiteral("Segment"));
    auto* refreshButton = new ui::BrevantoButton(QString(), ButtonTreatment::ghost, toolbar);
    refreshButton->setLeadingIcon(ui::BrevantoIcon::refresh);
    refreshButton->setAccessibleName(QStringLiteral("Vernieuwen"));
    refreshButton->setToolTip(QStringLiteral("Vernieuwen (F5)"));
    refreshButton->setObjectName(QStringLiteral("refresh"));
    new_ = new ui::BrevantoButton(QStringLiteral("Nieuwe offerte"), ButtonTreatment::secondaryCompact, toolbar);
    new_->setLeadingIcon(ui::BrevantoIcon::plus);
    new_->setObjectName(QStringLiteral("newProposal"));
    new_->setAccessibleName(QStringLiteral("Nieuwe offerte"));
    Row{Margins(Spacing::md, Spacing::md, Spacing::md, Spacing::sm), Gap(Spacing::sm), toolbarTitle, Stretch,
        segments_, Stretch, refreshButton, new_}
        .attachTo(toolbar);

    pages_ = new QStackedWidget(this);
    list_ = new ui::BrevantoListCard({}, false);
    emptyHolder_ = new QWidget;
    // Gives the holder its layout, which rebuildRows() fetches with layout() to add the empty
    // state. Without it the first refresh() would use a null pointer.
    Column{Margins(Spacing::nestedInset)}.attachTo(emptyHolder_);
    // Both pages were made without a parent; adding them makes the stack their owner.
    pages_->addWidget(list_);
    pages_->addWidget(emptyHolder_);
    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setDismissible(true);
    Column{toolbar, Stretched(pages_), Aligned(statusBar_, Qt::AlignHCenter)}.attachTo(this);

    auto* refreshAction = ui::addRefreshAction(this);
    connect(refreshAction, &QAction::triggered, model_.get(), &ProposalListModel::refresh);
    connect(refreshButton, &QAbstractButton::clicked, model_.get(), &ProposalListModel::refresh);
    connect(segments_, &ui::BrevantoSegmentedControl::selectionChanged, this, [this](const QVariant& value) {
        model_->setSegment(static_cast<ProposalSegment>(value.toInt()));
    });
    connect(new_, &QAbstractButton::clicked, this, [this] {
        // Without templates the menu would offer nothing but a blank quote, so the click creates
        // one directly. Otherwise the menu is built at this moment and lists the templates the
        // model holds now.
        if (model_->templates().empty()) {
            model_->createBlank();
            return;
        }
        rebuildNewMenu();
        newMenu_->popup(new_->mapToGlobal(QPoint(0, new_->height())));
    });
    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, model_.get(), &ProposalListModel::dismissStatusBar);
    connect(model_.get(), &ProposalListModel::changed, this, &ProposalListScreen::refresh);
    connect(model_.get(), &ProposalListModel::deleteConfirmationRequested, this,
            &ProposalListScreen::openDeleteConfirmation);
    // The signal carries only an id, so the title is passed empty and the callback has to choose
    // one.
    connect(model_.get(), &ProposalListModel::openProposal, this, [this](const QString& id) {
        if (openDetail_) openDetail_(this, id.toStdString(), QString());
    });
    // Shows the model's initial state, since no changed() has reached the screen yet. It must
    // follow the creation of the buttons, pages and status bar it writes to.
    refresh();
}

// The connections go first, so nothing the model emits while it is destroyed reaches a screen that
// is being taken down. The model goes before the child widgets, which the base class deletes
// later; menu and confirmation callbacks that outlive it find their QPointer null and do nothing.
ProposalListScreen::~ProposalListScreen() {
    disconnect(model_.get(), nullptr, this, nullptr);
    model_.reset();
}

// The constructor does not start the model; the first show does, and each later show starts it
// again after the stop in hideEvent().
void ProposalListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->start();
}

void ProposalListScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Records and templates load afresh when the list comes back.
    model_->stop();
}

// Taken from the records and not from row widgets, because the card makes rows only as they come
// into view. Titles of rows further down are therefore included.
QStringList ProposalListScreen::shownTitles() const {
    if (pages_->currentWidget() != list_) return {};
    QStringList titles;
    for (const QString& t : shownTitles_) titles << t;
    return titles;
}

// The one slot for changed(). The signal does not say what changed, so everything is read again.
// "Nieuwe offerte" is disabled during an action because the model drops a second request while
// busy.
void ProposalListScreen::refresh() {
    new_->setEnabled(!model_->isBusy());
    statusBar_->setState(model_->statusBar());
    rebuildRows();
}

// Ends in one of two states: the empty page with shownTitles_ cleared and the card emptied, or the
// list page with emptyTitle_ cleared. The accessors shownTitles() and emptyTitle() rely on these
// being kept in step with the visible page.
void ProposalListScreen::rebuildRows() {
    const auto records = model_->filteredRecords();
    if (records.empty()) {
        const EmptyTexts texts = emptyTexts(model_->segment());
        // An empty state that already fits is kept across refreshes. Going from an empty
        // "concepten" to an empty "verstuurd" changes "Geen concepten" into "Geen verzonden
        // offertes", so the old widget is deleted, which also takes it out of the layout, and a
        // new one is added.
        if (!empty_ || emptyTitle_ != texts.title) {
            delete empty_;
            empty_ = new ui::EmptyState(texts.title, ui::BrevantoIcon::offertes, texts.message, std::nullopt,
                                        emptyHolder_);
            emptyHolder_->layout()->addWidget(empty_);
            emptyTitle_ = texts.title;
        }
        shownTitles_.clear();
        list_->setItems({});
        pages_->setCurrentWidget(emptyHolder_);
        return;
    }
    // Marks the empty state as not showing. The widget stays on its hidden page, and the cleared
    // title makes the next empty result build a new one.
    emptyTitle_.clear();
    std::vector<QString> titles;
    for (const auto& record : records) titles.push_back(QString::fromStdString(record.title));
    shownTitles_ = std::move(titles);
    pages_->setCurrentWidget(list_);
    // A quote that was shown keeps its row (and the focus in it) and takes
    // the new texts; the card makes rows only as they come into view.
    std::vector<ui::BrevantoListCard::Item> items;
    items.reserve(records.size());
    for (const auto& record : records) {
        // The id is the item's key. Both closures copy the record because the card may call them
        // after this function's local list is gone. The cast in the second holds because makeRow()
        // is the only source of rows for this card.
        items.push_back({QString::fromStdString(record.id), [this, record] { return makeRow(record); },
                         [record](QWidget* row) { static_cast<ProposalListRow*>(row)->setValue(record); }});
    }
    list_->setItems(std::move(items));
}

// The callbacks use the record the row passes in, not the one given here, so a row that was
// updated later acts on its newest version.
ProposalListRow* ProposalListScreen::makeRow(const ProposalRecord& record) {
    return new ProposalListRow(
        record, [this](const ProposalRecord& shown, QWidget* parent) { return makeRowMenu(shown, parent); },
        [this](const ProposalRecord& shown) { openRow(shown); });
}

// The parent owns the menu. Each action holds its own copy of the record, so a sync that arrives
// while the menu is open does not change which quote it acts on.
QMenu* ProposalListScreen::makeRowMenu(const ProposalRecord& record, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<ProposalListModel> model(model_.get());
    auto add = [&](const QString& label, ui::BrevantoIcon icon, std::function<void()> run) {
        QAction* action = ui::BrevantoMenuLabel::action(label, icon, menu);
        menu->addAction(action);
        // The run closures reach the model through this screen, so they are skipped once the model
        // is gone. The pointer is copied into the lambda because the add helper and its references
        // end with this function.
        connect(action, &QAction::triggered, menu, [model, run = std::move(run)] {
            if (model) run();
        });
        return action;
    };
    add(QStringLiteral("Dupliceren"), ui::BrevantoIcon::copy, [this, record] { model_->duplicate(record); });
    // Exactly one of the two archive actions is offered: an archived quote can only be brought
    // back, any other status can only be archived.
    if (record.status != "gearchiveerd")
        add(QStringLiteral("Archiveren"), ui::BrevantoIcon::archive, [this, record] { model_->archive(record); });
    else
        add(QStringLiteral("Terughalen uit archief"), ui::BrevantoIcon::archive,
            [this, record] { model_->unarchive(record); });
    menu->addSeparator();
    // Deletes nothing yet: the model keeps the record as pending and asks this screen to open the
    // confirmation.
    add(QStringLiteral("Verwijderen"), ui::BrevantoIcon::trash, [this, record] { model_->requestDelete(record); });
    return menu;
}

void ProposalListScreen::rebuildNewMenu() {
    // The previous menu is removed when the next is built, not when it closes, so newMenu() still
    // points to a valid menu after use. On the first call the pointer is null and the delete has
    // no effect.
    delete newMenu_;
    newMenu_ = new QMenu(this);
    QAction* blank = newMenu_->addAction(QStringLiteral("Lege offerte"));
    connect(blank, &QAction::triggered, model_.get(), &ProposalListModel::createBlank);
    ui::BrevantoMenuLabel::addSection(newMenu_, QStringLiteral("Vanuit sjabloon"));
    for (const auto& summary : model_->templates()) {
        QAction* action = newMenu_->addAction(QString::fromStdString(summary.name));
        // Only the id is copied for the action; a reference into templates() could dangle if the
        // model replaces its templates while the menu is open.
        const std::string id = summary.id;
        connect(action, &QAction::triggered, model_.get(), [this, id] { model_->createFromTemplate(id); });
    }
}

void ProposalListScreen::openRow(const ProposalRecord& record) {
    if (openDetail_) openDetail_(this, record.id, QString::fromStdString(record.title));
}

// Second step of a delete, reached through deleteConfirmationRequested(). The answer goes back as
// confirmDelete() or cancelDelete(), and the model itself still knows which record is pending.
// With nothing pending no question is asked.
void ProposalListScreen::openDeleteConfirmation() {
    const auto& pending = model_->pendingDelete();
    if (!pending) return;
    ui::DestructiveQuestion question{
        QStringLiteral("Offerte verwijderen?"), QString(),
        ProposalTexts::quotedTitle(pending->title,
                                   QStringLiteral("gaat naar de prullenbak. Terughalen kan op de website.")),
        QStringLiteral("Verwijderen")};
    // The question may be answered after this function has returned, so the callbacks hold a
    // guarded pointer and do nothing once the model is gone.
    QPointer<ProposalListModel> model(model_.get());
    deleteConfirmation_ = ui::askDestructive(
        this, question,
        [model] {
            if (model) model->confirmDelete();
        },
        [model] {
            if (model) model->cancelDelete();
        });
}

// The callback keeps its own copy of the environment but only a reference to the navigator, which
// must therefore outlive the screen. The context itself is not kept.
QWidget* makeProposalListScreen(ScreenContext& context, QWidget* parent) {
    QuotesEnvironment environment = QuotesEnvironment::fromContext(context);
    Navigator& navigator = context.navigator;
    auto* screen = new ProposalListScreen(
        environment,
        [environment, &navigator](QWidget* from, const std::string& id, const QString& title) {
            auto* detail = new ProposalDetailScreen(environment, id);
            // A quote just created or duplicated arrives without a title and is pushed as
            // "Offerte"; one opened from a row brings its own title.
            navigator.push(from, detail, title.isEmpty() ? std::string("Offerte") : title.toStdString());
        },
        parent);
    return screen;
}

}  // namespace brevanto
