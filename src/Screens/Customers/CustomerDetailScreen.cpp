/*
 * Shows one customer as a scrolling page of sections, driven by CustomerDetailModel. stateChanged
 * leads to showState, which builds the page when the customer is first found, redraws it while it
 * stays found, and otherwise drops it and closes the open sheets. contentChanged and
 * actionErrorChanged lead to one queued rebuildSections. That method compares the data of each
 * section with what its slot shows, so that widgets are made again just where the data differ.
 * Clicks go back to the model, to the environment's window openers or to sheets that are tracked
 * in sheets_.
 */
#include "Screens/Customers/CustomerDetailScreen.hpp"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>


#include "Persistence/ConflictChoice.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Common/KeptChangeView.hpp"
#include "Screens/Customers/CustomerListScreen.hpp"
#include "Screens/Customers/CustomerPresentation.hpp"
#include "Screens/Customers/CustomerSheets.hpp"
#include "UI/Accessibility.hpp"
#include "UI/AmountText.hpp"
#include "UI/AvatarPicker.hpp"
#include "UI/BoxLayouts.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ConflictBanner.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/ListRow.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

// An empty string counts as no value, so a cleared field gives no row.
bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

// A list row as wide as its card.
BrevantoListRow* fullWidthRow(QWidget* content) {
    // The content may grow sideways while its vertical policy is kept, so the row's width follows
    // the card and its height still follows the content.
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    auto* row = new BrevantoListRow(Spacing::listRowH, false, true, content);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return row;
}

// None when the environment has no lookup or when the lookup gives no address for the path; the
// avatar is then made without one.
std::optional<QUrl> addressOf(const CustomersEnvironment& environment, const std::optional<std::string>& path) {
    const auto address = environment.avatarURL ? environment.avatarURL(path) : std::nullopt;
    if (!address) return std::nullopt;
    return QUrl(QString::fromStdString(*address));
}

// A section's stack: its header, its list and what follows them, a little apart.
void stackIn(QWidget* box, std::initializer_list<ui::layout::BoxItem> items) {
    std::vector<ui::layout::BoxItem> all{ui::layout::Gap(Spacing::sm)};
    all.insert(all.end(), items.begin(), items.end());
    ui::layout::Column(std::move(all)).attachTo(box);
}

// Builds a titled group with one row per pair, in the order given. It leaves out nothing itself:
// callers drop blank values beforehand.
QWidget* valueSection(const QString& title, const std::vector<std::pair<QString, QString>>& rows, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* header = new SectionHeader(title, box);
    auto* group = new SettingsGroup(false, box);
    for (const auto& [label, value] : rows) {
        auto* row = new LabeledRow(label, value, group);
        applySettingsRowShape(row);
        group->addRow(row);
    }
    stackIn(box, {header, group});
    return box;
}

}  // namespace

namespace {

// A row that reacts like a button: the whole row is clickable and takes focus.
class ClickableRow final : public QWidget {
public:
    ClickableRow(QWidget* content, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), onClick_(std::move(onClick)) {
        ui::layout::Column{content}.attachTo(this);
        // StrongFocus takes focus by Tab as well as by click; without it the keys handled below
        // could not be used from the keyboard alone.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        ui::actAsButton(this);
    }
    // Left empty, the row has no context menu, and Delete and Backspace pass on to the base class.
    std::function<void()> onDelete;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release within the row, so a press that is dragged off the row and let go
        // elsewhere does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            onClick_) {
            onClick_();
            return;
        }
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && onDelete) {
            onDelete();
            return;
        }
        // Keys not handled here go to the base class, which ignores them so that the parent gets
        // them.
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!onDelete) return;
        // Shown without a loop of its own: the sections can be built again
        // while it is open, and the menu goes with its row.
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* remove = menu->addAction(QIcon(brevantoIconPixmap(BrevantoIcon::trash, 16, Colors::dangerFg.color())),
                                          QStringLiteral("Verwijderen"));
        connect(remove, &QAction::triggered, this, [this] {
            if (onDelete) onDelete();
        });
        menu->popup(event->globalPos());
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

// MARK: Contact-person row

ContactPersonRow::ContactPersonRow(const ContactPersonRecord& person, const CustomersEnvironment& environment,
                                   QWidget* parent)
    : QWidget(parent) {
    using ui::layout::Aligned, ui::layout::BoxItem, ui::layout::Gap, ui::layout::Row, ui::layout::Stretched;
    const std::optional<QString> email = person.email ? std::optional(qs(*person.email)) : std::nullopt;
    auto* avatar = new AuthorizedAvatar(qs(person.name), addressOf(environment, person.avatarUrl), email, 28, false,
                                        environment.avatarFetch, this);
    auto* badges = new QWidget(this);
    std::vector<BoxItem> badgeItems{Gap(Spacing::xs)};
    for (const auto& badge : customers::roleBadges(person)) badgeItems.emplace_back(new StatusBadge(badge.label, badge.tone, badges));
    Row(std::move(badgeItems)).attachTo(badges);
    auto* text = new ListRow(ListRowText{customers::contactDisplayName(person), customers::contactLine(person),
                                         std::nullopt, false},
                             badges, this);
    // The avatar keeps its own size in the middle of the row's height and the text takes the
    // remaining width.
    Row{Gap(Spacing::sm), Aligned(avatar, Qt::AlignVCenter), Stretched(text)}.attachTo(this);
}

// MARK: Screen

CustomerDetailScreen::CustomerDetailScreen(CustomersEnvironment environment, std::string customerId,
                                           bool showsNavigationTitle, QWidget* parent)
    : QWidget(parent),
      model_(new CustomerDetailModel(std::move(environment), std::move(customerId), this)),
      showsTitle_(showsNavigationTitle) {
    applyBrevantoScreenBackground(this);
    stateView_ = new RecordLoadStateView(
        {QStringLiteral("Contact niet gevonden"),
         QStringLiteral("Dit kan gebeuren vlak na het aanmaken, terwijl de synchronisatie nog bezig is, of als het "
                        "contact inmiddels elders is verwijderd."),
         QStringLiteral("Laden mislukt"), QStringLiteral("Opnieuw proberen")},
        this);
    ui::layout::Column{stateView_}.attachTo(this);
    connect(stateView_, &RecordLoadStateView::retryRequested, model_, &CustomerDetailModel::retry);
    connect(model_, &CustomerDetailModel::stateChanged, this, &CustomerDetailScreen::showState);
    // The sections are rebuilt after the event that changed them, so a
    // button's own click never sees its section deleted under it.
    const auto queueRebuild = [this] {
        // Several signals in one turn of the event loop lead to one rebuild: with three
        // observations reporting in a row, the first queues it and the other two return here.
        if (rebuildQueued_) return;
        rebuildQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the rebuild, so a change reported during it queues another.
                rebuildQueued_ = false;
                // The customer may have left the found state between queueing and running; then
                // there are no sections to fill.
                if (model_->loadState().record()) rebuildSections();
            },
            Qt::QueuedConnection);
    };
    connect(model_, &CustomerDetailModel::contentChanged, this, queueRebuild);
    connect(model_, &CustomerDetailModel::actionErrorChanged, this, queueRebuild);
    // Shows the model's first state, loading. start() comes after the connections are made, so a
    // result it delivers right away is not missed.
    showState();
    model_->start();
}

// Has three outcomes: new content for a customer that was not shown yet, a redraw of the existing
// content, or the view for loading, not found or failed.
void CustomerDetailScreen::showState() {
    const auto& state = model_->loadState();
    if (const CustomerRecord* record = state.record()) {
        if (showsTitle_) setWindowTitle(qs(record->companyName));
        if (content_) {
            rebuildSections();
            return;
        }
        stateView_->showContent(makeContent(*record));
        return;
    }
    // Forgotten here, so that a customer found again gets new content instead of a redraw of
    // widgets that are no longer shown.
    content_ = nullptr;
    // The customer left the found state: its sheets and confirmation go with it.
    const auto sheets = sheets_;
    // The member is emptied before the loop, which walks the copy, so code run by close() cannot
    // change the list being walked.
    sheets_.clear();
    for (const QPointer<QWidget>& sheet : sheets)
        if (sheet) sheet->close();
    // A found state has returned above, so the builder passed here has nothing to build.
    stateView_->showState(state, [](const CustomerRecord&) -> QWidget* { return nullptr; });
}

// sheets_ keeps the entries of sheets the user has closed, so these are left out here, along with
// those already deleted.
QList<QWidget*> CustomerDetailScreen::openSheets() const {
    QList<QWidget*> open;
    for (const QPointer<QWidget>& sheet : sheets_)
        if (sheet && sheet->isVisible()) open << sheet.data();
    return open;
}

// Builds the lasting widgets: toolbar, header and seven empty slots. The texts and rows are left
// to rebuildSections, which is called at the end because it returns early until the header and the
// sections are set.
QWidget* CustomerDetailScreen::makeContent(const CustomerRecord& record) {
    using ui::layout::Aligned, ui::layout::Bind, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap,
        ui::layout::Margins, ui::layout::Row, ui::layout::Stretch, ui::layout::Stretched;
    auto* content = new QWidget;
    content_ = content;
    // The toolbar: "Bewerken".
    auto* bar = new QWidget(content);
    auto* edit = new BrevantoButton(QStringLiteral("Bewerken"), ButtonTreatment::secondaryCompact, bar);
    // Ctrl+E opens the same sheet as a click; Qt reads this modifier as Command on macOS.
    edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(edit, &QAbstractButton::clicked, this, &CustomerDetailScreen::editCustomer);

    auto* scroll = new QScrollArea(content);
    scroll_ = scroll;
    // Lets the page take the viewport's width; without it the page would stay at its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    applyBrevantoScreenBackground(scroll);
    auto* page = new QWidget;
    auto* column = new QWidget(page);
    // Keeps lines readable in a wide window: the column stops growing at this width.
    column->setMaximumWidth(ui::BrevantoTokens::Size::readableColumn);

    // The header stays while the customer is shown, so a picked logo's preview survives redraws.
    auto* header = new QWidget(column);
    header_ = header;
    const CustomersEnvironment& environment = model_->environment();
    picker_ = new AvatarPicker(qs(record.companyName), addressOf(environment, record.avatarUrl), 72,
                               environment.avatarFetch,
                               FileDialogs::system(), header);
    picker_->setFileRead(environment.pickedFileRead);
    connect(picker_, &AvatarPicker::picked, this, [this](const QByteArray& data, const QString& mime) {
        model_->uploadLogo(data.toStdString(), mime.toStdString());
    });
    // A refused upload drops the preview: the stored logo shows again.
    connect(model_, &CustomerDetailModel::logoRejected, picker_, &AvatarPicker::clearPreview);
    auto* name = new TokenLabel(qs(record.companyName), Style::sectionTitle, Colors::fg, header);
    // As plain text, a name with angle brackets shows as typed instead of being read as markup.
    name->setTextFormat(Qt::PlainText);
    name->setBreaksAnywhere(true);
    name->setAlignment(Qt::AlignHCenter);
    nameLabel_ = name;
    // Made whether or not the customer is archived; rebuildSections shows or hides it as the
    // record's flag changes.
    auto* archived = new StatusBadge(QStringLiteral("Gearchiveerd"), SemanticTone::muted, header);
    archivedBadge_ = archived;

    auto* sections = new QWidget(column);
    sections_ = sections;
    // The old slots belonged to earlier content, and leftovers would shift the indexes that showIn
    // uses.
    sectionSlots_.clear();
    std::vector<BoxItem> slotItems{Bind(&sectionsLayout_), Gap(Spacing::lg)};
    // One slot for each value of Slot in rebuildSections, from alerts at 0 to incoming at 6. A new
    // section needs both a new value there and a higher count here, or at() throws.
    for (int index = 0; index < 7; ++index) {
        sectionSlots_.push_back(new ui::SectionSlot(sections));
        slotItems.emplace_back(sectionSlots_.back());
    }

    Row{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none), Gap(Spacing::sm), Stretch, edit}.attachTo(bar);
    Column{Margins(Spacing::none, Spacing::md), Gap(Spacing::sm), Aligned(picker_, Qt::AlignHCenter), name,
           Aligned(archived, Qt::AlignHCenter)}
        .attachTo(header);
    Column(std::move(slotItems)).attachTo(sections);
    Column{Gap(Spacing::lg), header, sections, Stretch}.attachTo(column);
    Row{Margins(Spacing::md), Gap(Spacing::sm), Stretched(column)}.attachTo(page);
    scroll->setWidget(page);
    Column{bar, Stretched(scroll)}.attachTo(content);
    rebuildSections();
    return content;
}

// Brings the header and the slots in line with the model. Each slot gets a value to compare and a
// function that makes its widgets. Without a found customer or without content it does nothing.
void CustomerDetailScreen::rebuildSections() {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Stretch;
    const CustomerRecord* found = model_->loadState().record();
    if (!found || !sections_ || !header_) return;
    // A copy, so that the record stays the same for the whole rebuild even if the model's state is
    // replaced.
    const CustomerRecord record = *found;
    const CustomersEnvironment& environment = model_->environment();
    // Read before any section changes height, and put back at the end.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;

    // The header keeps its widgets and takes the new texts.
    picker_->setName(qs(record.companyName));
    picker_->setCurrentUrl(addressOf(environment, record.avatarUrl));
    if (auto* name = qobject_cast<QLabel*>(nameLabel_.data())) name->setText(qs(record.companyName));
    if (archivedBadge_) archivedBadge_->setVisible(record.archived);

    // The values are indexes into sectionSlots_, so their order is also the order on the page.
    enum Slot { alerts, company, address, invoicing, contacts, outgoing, incoming };
    // Each section keeps its widgets while what it shows stays the same, so
    // focus, selection and the scroll position survive a sync that leaves it
    // as it was; a new value makes its rows anew, and no value hides it.
    const auto showIn = [this](Slot which, const auto& value, auto make) {
        ui::SectionSlot* shownIn = sectionSlots_.at(static_cast<std::size_t>(which));
        // make and the locals it refers to live only as long as this rebuild. Whatever runs later,
        // such as a click handler or a row factory, therefore has to capture copies.
        shownIn->setShape(value, [&make, shownIn] { return make(shownIn); });
    };
    using Rows = std::vector<std::pair<QString, QString>>;

    // The action's failure and the contact's sync failure, each padded; a
    // change the server refused as a conflict shows its banner with the
    // choice, until the user makes it.
    const bool conflict = record.syncState == raw(SyncState::conflict);
    // The text of the sync error is part of the comparison though just its presence is shown, so a
    // new text makes the alerts again.
    const std::tuple<std::optional<QString>, std::optional<std::string>, bool> alertsShown{
        model_->actionError(), record.lastSyncError, conflict};
    showIn(alerts, alertsShown, [&, id = record.id](QWidget* parent) -> QWidget* {
        const auto& [actionError, syncError, inConflict] = alertsShown;
        if (!actionError && !syncError && !inConflict) return nullptr;
        auto* box = new QWidget(parent);
        auto* column = ui::layout::Column{ui::layout::Gap(Spacing::lg)}.attachTo(box);
        const auto padded = [&](QWidget* alert) {
            column->addLayout(ui::layout::Row{ui::layout::Margins(Spacing::md, Spacing::none), alert}.create());
        };
        // An action error can stand above either of the two below, which exclude each other: a
        // record in conflict that also has a sync error shows the banner and not the warning.
        if (actionError) padded(BrevantoAlert::line(SemanticTone::danger, *actionError));
        if (inConflict) {
            // The words and the fields follow the kept change as it stands (below).
            auto* banner = new ConflictBanner(ConflictBanner::fieldChangedElsewhereText());
            banner->setObjectName(QStringLiteral("customerConflictBanner"));
            // Copied by value, because the choice is made after this rebuild has returned.
            const CustomersEnvironment environment = model_->environment();
            const auto choose = [environment, id](bool applyAgain) {
                if (!environment.tasks || !environment.refusedChanges) return;
                // Taken here, on the main thread, where the environment replaces it.
                auto repository = environment.refusedChanges();
                if (!repository) return;
                environment.tasks->change(
                    [repository = std::move(*repository), id, applyAgain](std::stop_token) mutable {
                        chooseConflictVersion(repository, SyncEntityType::customer, id, applyAgain);
                    },
                    [syncNow = environment.syncNow](std::optional<bool>, std::exception_ptr) {
                        // A sync is asked for after either outcome, success or failure.
                        if (syncNow) syncNow();
                    });
            };
            // The sentence, the fields at stake and both values as the kept
            // change and the row hold them now, kept current.
            if (environment.refusedChanges) {
                QPointer<ConflictBanner> shownOn(banner);
                // Owned by the banner, so the observation ends when the banner goes. The QPointer
                // covers a value that would arrive after that.
                startLiveQuery<KeptChangeView>(
                    banner, environment.refusedChanges(),
                    [id](const RefusedChangeRepository& r) {
                        return r.database().observe<KeptChangeView>([id](DatabaseConnection& db) {
                            return keptChangeViewIn(db, SyncEntityType::customer, id);
                        });
                    },
                    [shownOn](KeptChangeView view) {
                        if (shownOn) showKeptChange(*shownOn, view);
                    });
            }
            // true applies the user's own change again, false takes the server's version.
            QObject::connect(banner, &ConflictBanner::keepLocalRequested, banner, [choose] { choose(true); });
            QObject::connect(banner, &ConflictBanner::loadServerRequested, banner, [choose] { choose(false); });
            padded(banner);
        } else if (syncError) {
            // The stored error itself is not shown, just that syncing failed.
            padded(BrevantoAlert::line(SemanticTone::warn,
                                     QStringLiteral("Synchroniseren van dit contact is niet gelukt. Het wordt "
                                                    "automatisch opnieuw geprobeerd.")));
        }
        return box;
    });

    // The name row is there even when the other two are blank, so this section does not hide.
    Rows companyRows{{QStringLiteral("Bedrijfsnaam"), qs(record.companyName)}};
    if (present(record.vatNumber)) companyRows.emplace_back(QStringLiteral("BTW-nummer"), qs(*record.vatNumber));
    if (present(record.kvkNumber)) companyRows.emplace_back(QStringLiteral("KvK-nummer"), qs(*record.kvkNumber));
    showIn(company, companyRows, [&](QWidget* parent) {
        return valueSection(QStringLiteral("Bedrijfsgegevens"), companyRows, parent);
    });

    Rows addressRows;
    // An address that hasAddress rejects leaves the rows empty and hides the section. Within an
    // accepted one each blank part drops out separately: with no street line and the other parts
    // filled, three rows remain, for country, postcode and city.
    if (customers::hasAddress(record)) {
        if (present(record.country)) addressRows.emplace_back(QStringLiteral("Land"), customers::countryName(*record.country));
        if (const QString street = customers::streetLine(record); !street.isEmpty()) {
            addressRows.emplace_back(QStringLiteral("Straat"), street);
        }
        if (present(record.postcode)) addressRows.emplace_back(QStringLiteral("Postcode"), qs(*record.postcode));
        if (present(record.city)) addressRows.emplace_back(QStringLiteral("Plaats"), qs(*record.city));
    }
    showIn(address, addressRows, [&](QWidget* parent) -> QWidget* {
        if (!customers::hasAddress(record)) return nullptr;
        return valueSection(QStringLiteral("Adres"), addressRows, parent);
    });

    // Invoicing: its texts, the hourly rate shown as an amount of its own.
    Rows invoicingRows;
    // Kept apart from the text rows, because it is drawn by an AmountText and not as text.
    std::optional<std::int64_t> hourlyRate;
    if (customers::hasInvoicingOverrides(record)) {
        // The settings can still be absent when the customer is first drawn. Their arrival emits
        // contentChanged, and texts that change with them make the section again.
        const auto& org = model_->orgSettings();
        invoicingRows.emplace_back(QStringLiteral("BTW-tarief"), customers::vatRateText(record.vatRateOverride, org));
        invoicingRows.emplace_back(QStringLiteral("Betaaltermijn"),
                                   customers::paymentTermsText(record.paymentTermsOverride, org));
        hourlyRate = record.defaultHourlyRate;
        // With a rate the text stays empty, as the amount takes its place; without one the row
        // shows a dash.
        invoicingRows.emplace_back(QStringLiteral("Uurtarief"), hourlyRate ? QString() : QStringLiteral("\u2014"));
        if (present(record.billingEmail)) invoicingRows.emplace_back(QStringLiteral("Factuur-e-mail"), qs(*record.billingEmail));
        invoicingRows.emplace_back(QStringLiteral("E-mail sjabloon"),
                                   customers::emailTemplateText(record, model_->emailTemplates(), org));
        invoicingRows.emplace_back(QStringLiteral("Online betalen"),
                                   customers::overrideText(record.idealEnabled, customers::organisationIdealDefault(org)));
        invoicingRows.emplace_back(
            QStringLiteral("Klantportaal-link in e-mail"),
            customers::overrideText(record.portalLinkEnabled, customers::organisationPortalDefault(org)));
    }
    // The rate has to be in the compared value: going from 8500 to 9000 leaves invoicingRows the
    // same, its rate text being empty both times, and only the second half of the pair differs.
    showIn(invoicing, std::make_pair(invoicingRows, hourlyRate), [&](QWidget* parent) -> QWidget* {
        if (invoicingRows.empty()) return nullptr;
        auto* box = new QWidget(parent);
        auto* header = new SectionHeader(QStringLiteral("Facturatie"), box);
        auto* group = new SettingsGroup(false, box);
        for (const auto& [label, value] : invoicingRows) {
            LabeledRow* row = nullptr;
            // Found by its label, which has to match the text added above; with another wording
            // the row would stay empty.
            if (label == QStringLiteral("Uurtarief") && hourlyRate) {
                row = new LabeledRow(label,
                                     new AmountText(*hourlyRate),
                                     group);
            } else {
                row = new LabeledRow(label, value, group);
            }
            applySettingsRowShape(row);
            group->addRow(row);
        }
        stackIn(box, {header, group});
        return box;
    });

    // This section shows with an empty list too, as it holds the button for adding the first
    // person.
    showIn(contacts, model_->contactPersons(), [&](QWidget* parent) {
        auto* box = new QWidget(parent);
        box->setObjectName(QStringLiteral("lists"));
        auto* header = new SectionHeader(QStringLiteral("Contactpersonen"), box);
        auto* add = tokenIconButton(BrevantoIcon::plus, 18, Colors::fg, QStringLiteral("Contactpersoon toevoegen"), box,
                                    nullptr);
        connect(add, &QAbstractButton::clicked, this, [this] { editPerson(std::nullopt); });
        auto* group = new SettingsGroup(false, box);
        if (model_->contactPersons().empty()) {
            auto* text = new TokenLabel(QStringLiteral("Nog geen contactpersonen. Voeg er een toe voor factuurverzending."),
                                        Style::bodySm, Colors::fgSubtle, group);
            text->setWordWrap(true);
            applySettingsRowShape(text);
            group->addRow(text);
        }
        for (const ContactPersonRecord& person : model_->contactPersons()) {
            auto* chrome = fullWidthRow(new ContactPersonRow(person, environment));
            // The handlers hold a copy of the person as drawn, since the model's list can be
            // replaced while the row exists.
            auto* row = new ClickableRow(chrome, [this, person] { editPerson(person); }, group);
            // The row itself has no text, only children that draw it, so a screen reader needs the
            // name set here.
            row->setAccessibleName(customers::contactDisplayName(person));
            // Serves both the Delete key and the context menu; the question comes before the
            // delete.
            row->onDelete = [this, person] { askToDelete(person); };
            group->addRow(row);
        }
        stackIn(box, {Row{Gap(Spacing::sm), header, Stretch, add}, group});
        return box;
    });

    const auto& invoices = model_->invoices();
    // Part of the compared value because the shown status depends on the day: with the same
    // invoices, the first rebuild after midnight still makes the rows again, so that their status
    // is worked out for the new date.
    const std::string today = model_->today();
    showIn(outgoing, std::make_pair(invoices.outgoing, today), [&](QWidget* parent) -> QWidget* {
        if (invoices.outgoing.empty()) return nullptr;
        auto* box = new QWidget(parent);
        auto* header = new SectionHeader(QStringLiteral("Uitgaande facturen (%1)").arg(invoices.outgoing.size()), box);
        // The card makes a row when it comes into view: a customer with
        // thousands of invoices costs the rows on screen.
        std::vector<BrevantoListCard::Item> items;
        for (const DraftInvoiceRecord& invoice : invoices.outgoing) {
            // Holds copies of the invoice and the day, since the card calls this when the row
            // comes into view, which can be after the rebuild has returned.
            items.push_back({qs(invoice.id), [this, invoice, today]() -> QWidget* {
                                 auto* trailing = new QWidget;
                                 auto* status = StatusBadge::forInvoiceStatus(
                                     qs(customers::displayedInvoiceStatus(invoice, today)));
                                 Column{Gap(Spacing::xs),
                                        Aligned(new AmountText(invoice.totalCents),
                                                Qt::AlignRight),
                                        Aligned(status, Qt::AlignRight)}
                                     .attachTo(trailing);
                                 auto* listRow = new ListRow(ListRowText{customers::invoiceTitle(invoice),
                                                                         BrevantoFormat::displayDate(invoice.issueDate),
                                                                         qs(invoice.syncState), false},
                                                             trailing);
                                 // Opened by a click, Space or Return, and by a screen reader's press.
                                 auto* chrome = fullWidthRow(listRow);
                                 chrome->setObjectName(QStringLiteral("outgoingInvoiceRow"));
                                 // Joins title, amount and status in that order, as the visible
                                 // parts are separate widgets.
                                 chrome->setAccessibleName(
                                     QStringLiteral("%1, %2, %3")
                                         .arg(customers::invoiceTitle(invoice),
                                              AmountText::text(invoice.totalCents, AmountText::Sign::none),
                                              status->label()));
                                 const std::string id = invoice.id;
                                 connect(chrome, &BrevantoListRow::clicked, this, [this, id] {
                                     if (model_->environment().openInvoiceWindow)
                                         model_->environment().openInvoiceWindow(id);
                                 });
                                 return chrome;
                             }});
        }
        auto* list = new BrevantoListCard(std::move(items), true, box);
        auto* draft = new BrevantoButton(QStringLiteral("Nieuwe factuur"), ButtonTreatment::secondary, box);
        // Drawn at the screen's own pixel ratio: at a ratio of 2, an icon of 16 needs 32 pixels to
        // look sharp.
        draft->setIcon(QIcon(brevantoIconPixmap(BrevantoIcon::plus, 16, Colors::fg.color(), devicePixelRatioF())));
        // Connected to the model directly, which ignores further presses while a draft is being
        // made.
        connect(draft, &QAbstractButton::clicked, model_, &CustomerDetailModel::createDraft);
        stackIn(box, {header, list, Aligned(draft, Qt::AlignLeft)});
        return box;
    });

    // No date in the compared value here: these rows show nothing that depends on today.
    showIn(incoming, invoices.incoming, [&](QWidget* parent) -> QWidget* {
        if (invoices.incoming.empty()) return nullptr;
        auto* box = new QWidget(parent);
        auto* header = new SectionHeader(QStringLiteral("Inkomende facturen (%1)").arg(invoices.incoming.size()), box);
        std::vector<BrevantoListCard::Item> items;
        for (const IncomingInvoiceRecord& invoice : invoices.incoming) {
            items.push_back({qs(invoice.id), [this, invoice]() -> QWidget* {
                                 QWidget* trailing = nullptr;
                                 // Without an extracted amount the trailing widget stays null and
                                 // the row has just its texts.
                                 if (invoice.extractedAmount) {
                                     trailing = new AmountText(*invoice.extractedAmount);
                                 }
                                 // Sender and date may each be absent, which shows as a dash in
                                 // that place.
                                 auto* listRow = new ListRow(
                                     ListRowText{invoice.extractedSenderCompany ? qs(*invoice.extractedSenderCompany)
                                                                                : QStringLiteral("\u2014"),
                                                 invoice.extractedInvoiceDate
                                                     ? BrevantoFormat::displayDate(*invoice.extractedInvoiceDate)
                                                     : QStringLiteral("\u2014"),
                                                 std::nullopt, false},
                                     trailing);
                                 auto* chrome = fullWidthRow(listRow);
                                 chrome->setObjectName(QStringLiteral("incomingInvoiceRow"));
                                 // A click opens the receipt's inbox detail in a sheet.
                                 connect(chrome, &BrevantoListRow::clicked, this, [this, invoice] {
                                     if (model_->environment().openIncomingInvoice)
                                         model_->environment().openIncomingInvoice(this, invoice);
                                 });
                                 return chrome;
                             }});
        }
        auto* list = new BrevantoListCard(std::move(items), true, box);
        stackIn(box, {header, list});
        return box;
    });
    // Rows made again above can have moved the page, so the position read at the start is put
    // back.
    if (scroll_) scroll_->verticalScrollBar()->setValue(scrolled);
}

void CustomerDetailScreen::editCustomer() {
    // Without a found customer there is nothing to edit. The id passed below is the model's
    // current one, which can differ from the one the screen was opened with.
    if (!model_->loadState().record()) return;
    // Tracked so that showState closes it when the customer leaves the found state.
    sheets_ << QPointer<QWidget>(CustomerEditDialog::present(this, model_->environment(), model_->customerId()));
}

// With a person it edits that one; with none it adds one to the current customer.
void CustomerDetailScreen::editPerson(const std::optional<ContactPersonRecord>& person) {
    if (!model_->loadState().record()) return;
    sheets_ << QPointer<QWidget>(
        ContactPersonEditDialog::present(this, model_->environment(), model_->customerId(), person));
}

void CustomerDetailScreen::askToDelete(const ContactPersonRecord& person) {
    // The delete waits for the callback. That holds the model through a QPointer, since the screen
    // and its model can be gone when the answer comes.
    QWidget* box = askToDeleteContactPerson(this, [model = QPointer<CustomerDetailModel>(model_), person] {
        if (model) model->deleteContactPerson(person);
    });
    sheets_ << QPointer<QWidget>(box);
}

}  // namespace brevanto
