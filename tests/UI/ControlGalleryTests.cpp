// One page with every basic control, grabbed in light and dark for a person
// to look at.
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Support/Calendar.hpp"
#include "UI/AmountText.hpp"
#include "UI/ApiKeyField.hpp"
#include "UI/AuditFeedRow.hpp"
#include "UI/Avatar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoCalendarGrid.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/BrevantoSelect.hpp"
#include "UI/BrevantoToggle.hpp"
#include "UI/Card.hpp"
#include "UI/ConflictBanner.hpp"
#include "UI/FormFields.hpp"
#include "UI/InlineRolePicker.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

using namespace std::chrono;
using test::ScreenTest;
namespace C = BrevantoTokens::Colors;

// The window background the controls stand on.
class Page : public QWidget {
protected:
    // The temporary painter lives until the end of the statement, so painting ends before the
    // handler returns. The colour is looked up at paint time through color(), which lets the same
    // handler serve the light and the dark grab; a colour stored earlier would stay the same in
    // both.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), C::bgApp.color()); }
};

// Lines up the given widgets from left to right in a new, parentless widget. The layout makes the
// children belong to that widget, but the widget itself still needs a parent: the callers below
// hand it straight to a column layout.
QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* child : widgets) layout->addWidget(child);
    // The trailing stretch takes the spare width. Without it the row would spread its controls
    // over the column, and buttons and badges would not show at their natural size.
    layout->addStretch(1);
    return w;
}

// Fills two columns side by side, sizes the page once they are complete and grabs it in both
// looks. The controls are set up to show different states next to each other; the two pixel checks
// at the end cover the page background, the rest is for the eye.
TEST_F(ScreenTest, GalleryOfEveryControl) {
    // A fixed moment, 10:00 UTC on 5 March 2026 (11:00 in Amsterdam), keeps "today" and the dates
    // in the pictures the same on whatever day the test runs. Being static, the clock outlives the
    // page and the date controls that are given it.
    static ManualClock clock(sys_days(CalendarDay{year(2026), month(3), day(5)}) + hours(10));
    // Passed explicitly to the date fields and the calendar, so month and day names do not depend
    // on the locale of the computer.
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);

    // The page is on the stack and owns what is added below: once the columns are in its grid, the
    // widgets made with new are its children and go when it goes.
    Page page;
    auto* grid = new QGridLayout(&page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);

    // This column has no parent yet, so the widgets added to it stay parentless until addLayout()
    // near the end ties the column, and them, to the page.
    auto* left = new QVBoxLayout;
    left->setSpacing(14);
    left->addWidget(row({new BrevantoButton(QStringLiteral("Versturen"), ButtonTreatment::primary),
                         new BrevantoButton(QStringLiteral("Klein"), ButtonTreatment::primaryCompact),
                         new BrevantoButton(QStringLiteral("Verwijderen"), ButtonTreatment::destructive)}));
    left->addWidget(row({new BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondary),
                         new BrevantoButton(QStringLiteral("Compact"), ButtonTreatment::secondaryCompact),
                         new BrevantoButton(QStringLiteral("Ghost"), ButtonTreatment::ghost),
                         new BrevantoButton(QStringLiteral("Glas"), ButtonTreatment::glass)}));
    // A filled field without an error; the next one is its opposite, empty with an error, so that
    // placeholder, error border and message show together.
    left->addWidget(new BrevantoTextField(QStringLiteral("Bedrijfsnaam"), QStringLiteral("Brevanto B.V."),
                                          QStringLiteral("Naam"), std::nullopt, std::nullopt));
    left->addWidget(new BrevantoTextField(QStringLiteral("E-mail"), QString(), QStringLiteral("naam@voorbeeld.nl"),
                                          QStringLiteral("Vul een geldig e-mailadres in."), std::nullopt));
    // The last argument is the least height of the editing area, here 60 pixels; the field stays
    // that tall although it holds no text.
    left->addWidget(new BrevantoTextEditor(QStringLiteral("Notitie"), QString(),
                                           QStringLiteral("Schrijf een notitie voor de klant"), std::nullopt, 60));
    // A key field starts masked, so the picture shows the mask and not the characters of the
    // value.
    left->addWidget(new ApiKeyField(QStringLiteral("API-sleutel"), QStringLiteral("sk_live_abcdef"),
                                    QStringLiteral("sk_live_...")));
    // An invalid QVariant matches neither option, which makes the select show its placeholder
    // text.
    left->addWidget(new BrevantoSelect(QStringLiteral("Taal"),
                                       {{QStringLiteral("Nederlands"), QStringLiteral("nl")},
                                        {QStringLiteral("Engels"), QStringLiteral("en")}},
                                       QVariant(), QStringLiteral("Kies een taal"), std::nullopt));
    // "q" puts the selection on the middle segment and the last one is disabled, so chosen, plain
    // and disabled segments stand side by side in one control.
    left->addWidget(new BrevantoSegmentedControl({{QStringLiteral("Maand"), QStringLiteral("m"), false},
                                                  {QStringLiteral("Kwartaal"), QStringLiteral("q"), false},
                                                  {QStringLiteral("Jaar"), QStringLiteral("y"), true}},
                                                 QStringLiteral("q"), BrevantoSegmentedControlStyle::content));
    left->addWidget(new BrevantoToggle(QStringLiteral("Gearchiveerde klanten tonen"), true,
                                       QStringLiteral("Ook klanten die je hebt gearchiveerd.")));
    left->addWidget(new BrevantoToggle(QStringLiteral("Herinneringen versturen"), false, std::nullopt));
    auto* dateCard = new FilledPanel(C::bgSurface, 12, 0);
    auto* dateColumn = new QVBoxLayout(dateCard);
    dateColumn->setContentsMargins(0, 0, 0, 0);
    // A plain time instead of an optional one gives a field that cannot be emptied, so it offers
    // no clear button. Without a format code it reads 05-03-2026.
    dateColumn->addWidget(new BrevantoDateField(QStringLiteral("Factuurdatum"), clock.now(), QStringLiteral("Kies"),
                                                std::nullopt, dutch, clock));
    // Empty but clearable: the placeholder shows and the clear button stays hidden until there is
    // a value to clear.
    dateColumn->addWidget(new BrevantoDateField(QStringLiteral("Betaald op"), std::nullopt,
                                                QStringLiteral("Geen datum"), true, std::nullopt, dutch, clock));
    // Wrapping the time in std::optional selects the constructor that also takes the clearable
    // flag. The field therefore shows its clear button, and the code "iso" turns the same day into
    // 2026-03-05.
    dateColumn->addWidget(new BrevantoDateField(QStringLiteral("Vervaldatum"), std::optional(clock.now()),
                                                QStringLiteral("Geen datum"), true, QStringLiteral("iso"), dutch,
                                                clock));
    left->addWidget(dateCard);
    auto* feed = new FilledPanel(C::bgSurface, 12, 0);
    auto* feedColumn = new QVBoxLayout(feed);
    feedColumn->setContentsMargins(0, 0, 0, 0);
    // Details text is given, so this row gets its details button; it is grabbed closed, as nothing
    // here clicks that button.
    feedColumn->addWidget(new AuditFeedRow(QStringLiteral("Anna de Vries"), QStringLiteral("anna@example.nl"),
                                           BrevantoIcon::facturen, QStringLiteral("Factuur 2026-014 verzonden"),
                                           false, QStringLiteral("2 min geleden"),
                                           QStringLiteral("{\"to\":\"klant@voorbeeld.nl\"}")));
    // With an empty name the address stands in for it in the avatar. The true flag adds the badge
    // for a scheduled item, and without details there is no details button.
    feedColumn->addWidget(new AuditFeedRow(QString(), QStringLiteral("jan@example.nl"), BrevantoIcon::bell,
                                           QStringLiteral("Herinnering ingepland"), true, QStringLiteral("gisteren"),
                                           std::nullopt));
    left->addWidget(feed);
    // The first two pickers are not editable and show a badge; with an empty option list their
    // labels come from the built-in role names. The third is editable and shows a menu button
    // instead.
    left->addWidget(row({new InlineRolePicker(QStringLiteral("owner"), {}, false),
                         new InlineRolePicker(QStringLiteral("viewer"), {}, false),
                         new InlineRolePicker(QStringLiteral("member"),
                                              {{QStringLiteral("admin"), QStringLiteral("Beheerder")},
                                               {QStringLiteral("member"), QStringLiteral("Medewerker")}},
                                              true)}));
    // Takes the height by which this column is shorter than the page, so the controls stay
    // together at the top.
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(14);
    // Five cases of the disc: colour taken from the address, two status dots, an accented small
    // letter that becomes a capital, the inverted colours, and neither name nor address, which
    // gives a question mark. The empty QUrl means no picture.
    right->addWidget(row({new Avatar(QStringLiteral("Anna de Vries"), QStringLiteral("anna@example.nl"), QUrl(), 40,
                                     std::nullopt, false),
                          new Avatar(QStringLiteral("Piet Jansen"), std::nullopt, QUrl(), 40, SemanticTone::ok, false),
                          new Avatar(QStringLiteral("émile"), std::nullopt, QUrl(), 32, SemanticTone::danger, false),
                          new Avatar(QStringLiteral("Brevanto"), std::nullopt, QUrl(), 40, std::nullopt, true),
                          new Avatar(QString(), std::nullopt, QUrl(), 24, std::nullopt, false)}));
    // Amounts are in cents: 123456 is 1234 euros and 56 cents, -2500 is minus 25 euros. The third
    // sets its tone and its plus mark by hand, as neither follows from the amount.
    right->addWidget(row({new AmountText(123456),
                          new AmountText(-2500, {.emphasized = true}),
                          new AmountText(9900, {.tone = AmountText::Tone::positive, .size = AmountText::Size::large, .sign = AmountText::Sign::positive})}));
    // 140 reads as 99+, since the pill stops counting at 99. The pill for 0 hides itself, so three
    // pills show in the picture.
    right->addWidget(row({new CountPill(3, std::nullopt), new CountPill(12, SemanticTone::danger),
                          new CountPill(140, SemanticTone::info), new CountPill(0, SemanticTone::ok)}));
    right->addWidget(new Card(QStringLiteral("Openstaand"), new QLabel(QStringLiteral("Drie facturen wachten."))));
    right->addWidget(new BrevantoAlert(SemanticTone::danger, QStringLiteral("Verzenden mislukt"),
                                       QStringLiteral("De server gaf geen antwoord. Probeer het over een paar "
                                                      "minuten opnieuw."),
                                       std::nullopt, true));
    right->addWidget(new BrevantoAlert(SemanticTone::muted, QStringLiteral("Nog niet gesynchroniseerd"),
                                       std::nullopt, std::nullopt, false));
    right->addWidget(new ConflictBanner(QStringLiteral(
        "Deze factuur is ook op een ander apparaat gewijzigd. Kies welke versie je wilt houden.")));
    std::vector<BrevantoListCard::Item> items;
    // Each item pairs an id with a function that builds its row, which the card may call later.
    // Capturing the bare pointer is sound because it points at a string literal, which lives as
    // long as the program.
    for (const char* title : {"Bakkerij De Korenaar", "Studio Noord", "Van Dijk Advies"})
        items.push_back({QString::fromUtf8(title), [title] {
                             return new BrevantoListRow(12, false, true, new QLabel(QString::fromUtf8(title)));
                         }});
    // The list is moved into the card, so items must not be read after this line.
    right->addWidget(new BrevantoListCard(std::move(items), true));
    auto* calendarCard = new FilledPanel(C::bgSurface, 12, 12);
    auto* calendarColumn = new QVBoxLayout(calendarCard);
    calendarColumn->setContentsMargins(0, 0, 0, 0);
    // The selected day is the 18th while the clock says the 5th, so the filled selection and the
    // ring round today fall on different cells.
    calendarColumn->addWidget(new BrevantoCalendarGrid(
        startOfAmsterdamDay(CalendarDay{year(2026), month(3), day(18)}), dutch, clock));
    // Left alignment keeps the panel at its own width; otherwise the layout would stretch it over
    // the column, which is at least 440 pixels wide.
    right->addWidget(calendarCard, 0, Qt::AlignLeft);
    right->addWidget(new EmptyState(QStringLiteral("Nog geen facturen"), BrevantoIcon::facturen,
                                    QStringLiteral("Maak je eerste factuur om te beginnen."),
                                    QStringLiteral("Nieuwe factuur")));

    // From here the page is the parent of the widgets in the column, which is what makes them show
    // in it and be deleted with it.
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    // With these two widths, the 24 pixels between the columns and the margins of 24 on both
    // sides, the page needs at least 380 + 24 + 440 + 48 = 892 pixels, just under the 900 asked
    // for below.
    grid->setColumnMinimumWidth(0, 380);
    grid->setColumnMinimumWidth(1, 440);
    // Comes after the columns are added, as sizeHint() depends on them. The width becomes at least
    // 900; the 0 leaves the height as the hint has it.
    page.resize(page.sizeHint().expandedTo(QSize(900, 0)));
    const auto grabs = ScreenTest::grab(page, "controls-gallery");
    // Pixel (4, 4) lies in the 24-pixel margin, where no control can cover it, so it must be
    // exactly the page background. Checking both pictures also shows that the look really changed
    // between them.
    EXPECT_EQ(grabs.light.pixelColor(4, 4), C::bgApp.resolve(Appearance::light));
    EXPECT_EQ(grabs.dark.pixelColor(4, 4), C::bgApp.resolve(Appearance::dark));
}

}  // namespace
}  // namespace brevanto::ui
