// A gallery of every component in light and dark, for a person to look at,
// plus the checks that only make sense on the composed page: nothing is
// clipped at the gallery's width and rows line up.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>

#include "UI/BrevantoTimeline.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/LineItemRow.hpp"
#include "UI/ListRow.hpp"
#include "UI/MetricTile.hpp"
#include "UI/OnboardingStepper.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/Skeleton.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/SyncChip.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/TotalsCard.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UIComponents/ComponentTestSupport.hpp"

namespace brevanto::ui {
namespace {

using test::ScreenTest;
namespace Colors = BrevantoTokens::Colors;

// Composes pages of components from fixed sample data and hands each to grab under its own name,
// which gives a light and a dark image for a person to compare. Three tests stack their components
// from top to bottom in a test::Host 520 wide and call host.finish() before the grab; the last
// test grabs three widgets that stand on their own, each given its size by hand. rowOf puts small
// widgets side by side in one such slot, and hours builds the hourly calculation line that the
// rows and the totals share.
QWidget* rowOf(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    // Without this the layout's default margins would indent the row against components added to
    // the host directly.
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    // The layout is already installed on row, so addWidget also makes row the parent of each
    // widget, and they are deleted with it.
    for (QWidget* w : widgets) box->addWidget(w);
    // The stretch takes the spare width, so the widgets stay together at the leading edge instead
    // of spreading over the row.
    box->addStretch(1);
    return row;
}

// The quantity is in hundredths of an hour: 150 at a rate of 9500 is 1.5 × 9500 = 14250. The two
// empty fields are the amount, which LineMode::fixed lines fill instead of quantity and rate, and
// the line's own VAT treatment.
CalcLine hours(std::int64_t hundredths, std::int64_t rate) {
    return CalcLine{LineMode::hoursRate, hundredths, rate, std::nullopt, std::nullopt};
}

TEST_F(ScreenTest, GalleryOfStatusAndRows) {
    test::Host host(520);
    host.add(new SectionHeader(QStringLiteral("Statuslabels")));
    host.add(rowOf({StatusBadge::forInvoiceStatus(QStringLiteral("draft")), StatusBadge::forInvoiceStatus(QStringLiteral("sent")),
                    StatusBadge::forInvoiceStatus(QStringLiteral("partiallyPaid"))}));
    host.add(rowOf({ StatusBadge::forInvoiceStatus(QStringLiteral("paid")),
                    StatusBadge::forInvoiceStatus(QStringLiteral("overdue")), StatusBadge::forInvoiceStatus(QStringLiteral("credited"))}));
    // Case and text are passed separately, so a text must be kept in step with its case by hand.
    host.add(rowOf({new SyncChip({SyncChip::Case::synced, QStringLiteral("Gesynchroniseerd om 09:05")}),
                    new SyncChip({SyncChip::Case::offline, QStringLiteral("Offline — 2 wijzigingen wachten")})}));
    host.add(rowOf({new SyncChip({SyncChip::Case::syncing, QStringLiteral("Synchroniseren…")}),
                    new SyncChip({SyncChip::Case::failed, QStringLiteral("Synchronisatie mislukt")})}));
    host.add(rowOf({new SyncChip({SyncChip::Case::conflicts, QStringLiteral("1 conflict vereist aandacht")}),
                    new ToolbarCreateButton(QStringLiteral("Nieuw contact"))}));
    // host.add returns the widget it was given, with its type, so the bar can be configured after
    // it has been placed.
    auto* loading = host.add(new InlineStatusBar);
    loading->setState(InlineStatusBar::State::loading(QStringLiteral("Factuur wordt verzonden…")));
    auto* success = host.add(new InlineStatusBar);
    success->setDismissible(true);
    success->setState(InlineStatusBar::State::success(QStringLiteral("Factuur verzonden naar klant@voorbeeld.nl")));
    auto* failure = host.add(new InlineStatusBar);
    failure->setDismissible(true);
    // Two full sentences, so the page also shows the bar with a message much longer than the other
    // two.
    failure->setState(InlineStatusBar::State::failure(QStringLiteral(
        "Verzenden mislukt: de server gaf geen antwoord. Controleer de verbinding en probeer het opnieuw.")));
    host.add(new SectionDivider);
    host.add(new SectionHeader(QStringLiteral("Rijen")));
    host.add(new ListRow({QStringLiteral("Studio Noord B.V."), QStringLiteral("FAC-2024-0012 · 12 mrt"),
                          QStringLiteral("pendingUpload"), false},
                         StatusBadge::forInvoiceStatus(QStringLiteral("sent"))));
    // The hardest row in one: a title too long for its line, no subtitle, a conflict and a badge
    // that all compete for the same width.
    host.add(new ListRow({QStringLiteral("Een heel lange klantnaam die niet op één regel past en moet eindigen op een beletselteken"),
                          std::nullopt, QStringLiteral("conflict"), false},
                         StatusBadge::forInvoiceStatus(QStringLiteral("overdue"))));
    host.add(new LineItemRow(QStringLiteral("Ontwerp huisstijl"), hours(150, 9500), VatTreatment::nl21));
    // Covers an empty description together with a negative amount. A fixed line has no quantity or
    // rate, so -2500 goes in the fourth field.
    host.add(new LineItemRow(QString(), CalcLine{LineMode::fixed, std::nullopt, std::nullopt, -2500, std::nullopt},
                             VatTreatment::nl21));
    host.add(new SkeletonRow);
    host.finish();
    // The images are taken after finish(), once the page is complete. A null image would mean that
    // nothing was rendered; how the page looks is left to the viewer.
    const auto grabs = grab(host, "gallery-status-rows");
    EXPECT_FALSE(grabs.light.isNull());
    EXPECT_FALSE(grabs.dark.isNull());
}

TEST_F(ScreenTest, GalleryOfCardsAndTimeline) {
    test::Host host(520);
    auto* tiles = new QWidget;
    auto* tilesRow = new QHBoxLayout(tiles);
    tilesRow->setContentsMargins(0, 0, 0, 0);
    tilesRow->setSpacing(12);
    // The tile takes its value as finished text, so the thousands dot in "1.284" is part of the
    // sample. The second tile has no caption, which shows whether the two still line up.
    tilesRow->addWidget(new MetricTile(QStringLiteral("Facturen"), QStringLiteral("1.284"), QStringLiteral("dit jaar"), 80));
    tilesRow->addWidget(new MetricTile(QStringLiteral("Klanten"), QStringLiteral("312"), std::nullopt, 80));
    host.add(tiles);
    auto* cards = new QWidget;
    auto* cardsRow = new QHBoxLayout(cards);
    cardsRow->setContentsMargins(0, 0, 0, 0);
    cardsRow->setSpacing(12);
    // Unlike the tile, this card takes its amount as a bare integer. Between them the two cards
    // show the count, its label, the note and the series of points both filled in and left out,
    // and a positive and a negative amount.
    cardsRow->addWidget(new StatCard({QStringLiteral("Betaald"), 1234567, SemanticTone::ok, 12, QStringLiteral("facturen"),
                                      std::nullopt, std::vector<double>{3, 5, 4, 8, 6, 9, 12}, std::nullopt, 100}));
    cardsRow->addWidget(new StatCard({QStringLiteral("Openstaand"), -45000, SemanticTone::muted, std::nullopt, std::nullopt,
                                      QStringLiteral("Gecrediteerd"), std::nullopt, std::nullopt, 100}));
    host.add(cards);
    // The 4 is the number of labels that follow; change both together.
    host.add(new OnboardingStepper(2, 4, {QStringLiteral("Bedrijf"), QStringLiteral("Passkey"), QStringLiteral("Integraties"),
                                          QStringLiteral("Klant")}));
    // Mixes three VAT treatments on one card: the first line has none of its own, so the nl21
    // given to the card is the one at hand for it, while the others carry nl9 and verlegd.
    host.add(new TotalsCard({hours(150, 9500), CalcLine{LineMode::qtyPrice, 300, 1250, std::nullopt, VatTreatment::nl9},
                             CalcLine{LineMode::fixed, std::nullopt, std::nullopt, 10000, VatTreatment::verlegd}},
                            VatTreatment::nl21));
    // Events run from oldest to newest, with and without a detail text, and one has its last flag
    // set. Dates and the amount are plain text that nothing here computes.
    host.add(new BrevantoTimeline({
        {QStringLiteral("1"), TimelineKind::created, QStringLiteral("Factuur aangemaakt"), std::nullopt, QStringLiteral("3 mrt 2025, 09:12"), false},
        {QStringLiteral("2"), TimelineKind::sent, QStringLiteral("Verzonden"), QStringLiteral("naar klant@voorbeeld.nl"), QStringLiteral("3 mrt 2025, 09:15"), true},
        {QStringLiteral("3"), TimelineKind::reminder, QStringLiteral("Herinnering"), std::nullopt, QStringLiteral("20 mrt 2025"), false},
        {QStringLiteral("4"), TimelineKind::payment, QStringLiteral("Betaling ontvangen"), QStringLiteral("€ 172,43"), QStringLiteral("28 mrt 2025"), false},
    }));
    // A timeline without events has to be drawn without failing as well.
    host.add(new BrevantoTimeline({}));
    host.finish();
    grab(host, "gallery-cards-timeline");
}

TEST_F(ScreenTest, GalleryOfSettings) {
    test::Host host(520);
    auto* group = host.add(new SettingsGroup);
    // The rows in this group vary the optional icon and value: icon alone, icon with value, then
    // neither.
    group->addRow(new SettingsRow(QStringLiteral("Wachtwoord wijzigen"), BrevantoIcon::lock, std::nullopt, true, Colors::fg));
    group->addRow(new SettingsRow(QStringLiteral("Tweestapsverificatie"), BrevantoIcon::avg, QStringLiteral("Aan"), true, Colors::fg));
    group->addRow(new SettingsRow(QStringLiteral("Geen bekende fouten"), std::nullopt, std::nullopt, false, Colors::fgMuted));
    // The line break makes the value two lines high, so this row is taller than its neighbours.
    auto* facts = new LabeledRow(QStringLiteral("Adres"), QStringLiteral("Keizersgracht 1\n1015 CJ Amsterdam"));
    // LabeledRow is not a settings row by itself, so it is given that shape before it joins the
    // group.
    applySettingsRowShape(facts);
    group->addRow(facts);
    auto* form = host.add(new SettingsGroup);
    form->addRow(new SettingsFieldRow(QStringLiteral("Bedrijfsnaam"), {.text = QStringLiteral("Studio Noord"), .placeholder = QStringLiteral("Naam")}));
    // Designated initializers must follow the order in which the fields are declared; fields left
    // out keep their defaults. Here the error shows while the field still has its placeholder.
    form->addRow(new SettingsFieldRow(QStringLiteral("E-mail"), {.placeholder = QStringLiteral("naam@voorbeeld.nl"), .error = QStringLiteral("Vul een geldig e-mailadres in"), .contentKind = FieldContentKind::email}));
    form->addRow(new SettingsFieldRow(QStringLiteral("Voettekst"), {.placeholder = QStringLiteral("Tekst onder elke factuur"), .multiline = true}));
    form->addRow(new SettingsToggleRow(QStringLiteral("Herinneringen versturen"), true, BrevantoIcon::bell));
    form->addRow(new SettingsToggleRow(QStringLiteral("Kopie naar mijzelf"), false, std::nullopt));
    // The second argument is the value of an option, not its label: "nl" makes the row show
    // "Nederlands".
    form->addRow(new SettingsSelectRow(QStringLiteral("Taal"), QStringLiteral("nl"),
                                       {{QStringLiteral("nl"), QStringLiteral("Nederlands")}, {QStringLiteral("en"), QStringLiteral("Engels")}},
                                       false));
    // Values may be numbers too, so 30 picks "30 dagen". The last argument lets the menu button
    // span the row instead of sitting beside the label.
    form->addRow(new SettingsSelectRow(QStringLiteral("Betaaltermijn"), 30,
                                       {{14, QStringLiteral("14 dagen")}, {30, QStringLiteral("30 dagen")}}, true));
    host.add(makeBrevantoSearchField(QStringLiteral("Zoek op nummer, klant of omschrijving")));
    host.finish();
    grab(host, "gallery-settings");
}

TEST_F(ScreenTest, GalleryOfPagesAndLists) {
    // The texts for both the missing record and the failed load are given up front; the state
    // chosen later decides which are shown.
    RecordLoadStateView::Texts texts{QStringLiteral("Contact niet gevonden"),
                                     QStringLiteral("Dit kan gebeuren vlak na het aanmaken, terwijl de synchronisatie nog loopt."),
                                     QStringLiteral("Laden mislukt"), QStringLiteral("Opnieuw proberen")};
    RecordLoadStateView notFound(texts);
    notFound.resize(420, 260);
    // The state has to be set before the grab, which captures the view as it is at that moment.
    notFound.showNotFound();
    grab(notFound, "gallery-record-not-found");

    auto* content = new SettingsGroup;
    content->addRow(new SettingsRow(QStringLiteral("Organisatie"), std::nullopt, QStringLiteral("Studio Noord"), true, Colors::fg));
    auto* footer = new QLabel(QStringLiteral("Wijzigingen worden automatisch bewaard."));
    // The page is 600 wide and keeps 32 free on each side, which leaves 536, so the column gets
    // its full 480.
    SettingsDetailScaffold page(QStringLiteral("Profiel"), 480, false, SettingsDetailLayout::scrolling, content, footer);
    page.resize(600, 300);
    grab(page, "gallery-settings-scaffold");

    // Declared before the list so that it is destroyed after it; the view never outlives its
    // model.
    QStandardItemModel model;
    // Plain character pointers let a subtitle be absent. Amounts are in cents, so 172443 is
    // 1.724,43; the rows include a negative amount and a zero.
    const struct {
        const char* title;
        const char* subtitle;
        const char* sync;
        qint64 cents;
        const char* status;
    } rows[] = {{"FAC-2025-0001 · Studio Noord", "3 mrt 2025", "synced", 172443, "paid"},
                {"FAC-2025-0002 · Bakkerij De Korenaar", "5 mrt 2025", "pendingUpload", 45000, "sent"},
                {"FAC-2025-0003 · Een klant met een opvallend lange naam voor een lijst", nullptr, "conflict", -1250, "overdue"},
                {"Concept · Zonder klant", "vandaag", "localOnly", 0, "draft"}};
    for (const auto& r : rows) {
        auto* item = new QStandardItem(QString::fromUtf8(r.title));
        // A missing subtitle leaves the role unset, so the delegate finds no value there rather
        // than an empty string.
        if (r.subtitle) item->setData(QString::fromUtf8(r.subtitle), ListRowDelegate::SubtitleRole);
        item->setData(QString::fromUtf8(r.sync), ListRowDelegate::SyncStateRole);
        item->setData(r.cents, ListRowDelegate::AmountCentsRole);
        item->setData(QString::fromUtf8(r.status), ListRowDelegate::InvoiceStatusRole);
        model.appendRow(item);
    }
    QListView list;
    list.setModel(&model);
    // A view does not take ownership of its delegate; the list as parent is what deletes it.
    list.setItemDelegate(new ListRowDelegate(&list));
    applyBrevantoListStyle(&list);
    applyBrevantoScreenBackground(&list);
    list.resize(520, 260);
    // Selects the second row so that the image shows selected and unselected rows together. This
    // must follow setModel, which gives the view a new selection.
    list.setCurrentIndex(model.index(1, 0));
    grab(list, "gallery-record-list");
}

}  // namespace
}  // namespace brevanto::ui
