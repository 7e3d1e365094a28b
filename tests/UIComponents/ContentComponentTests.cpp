// Rows, cards, stepper, skeletons, timeline, totals card, record load view and
// the small screen chrome: their texts, colours and geometry as drawn.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "UI/AmountText.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoTimeline.hpp"
#include "UI/Card.hpp"
#include "UI/LineItemRow.hpp"
#include <QPointer>

#include "UI/ListRow.hpp"
#include "UI/MetricTile.hpp"
#include "UI/OnboardingStepper.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/Skeleton.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/ToolbarCreateButton.hpp"
#include "UI/TotalsCard.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UIComponents/ComponentTestSupport.hpp"

namespace brevanto::ui {
namespace {

using test::containsColor;
using test::sameColor;
using test::ScreenTest;
namespace Colors = BrevantoTokens::Colors;

const QString times = QStringLiteral(" \u00D7 ");
QString euro(std::int64_t cents) { return BrevantoFormat::euro(cents); }

TEST_F(ScreenTest, LineItemRowSpellsOutTheLineAndShowsItsAmountExcludingVat) {
    // Quantities are in hundredths and prices in cents: 150 is 1.5 hours and 9500 is 95 euros, so
    // the line comes to 150 × 9500 / 100 = 14250 cents.
    const CalcLine hoursLine{LineMode::hoursRate, 150, 9500, std::nullopt, std::nullopt};
    EXPECT_EQ(LineItemRow::detailText(hoursLine), QStringLiteral("1,5 uur") + times + euro(9500));
    // A missing price counts as zero and still spells out the multiplication, while a fixed line
    // without an amount has no detail text at all. Both show 0 cents.
    const CalcLine noPrice{LineMode::qtyPrice, 300, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(LineItemRow::detailText(noPrice), QStringLiteral("3") + times + euro(0));
    EXPECT_EQ(LineItemRow::shownCents(noPrice, VatTreatment::nl21), 0);
    const CalcLine fixedAbsent{LineMode::fixed, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(LineItemRow::detailText(fixedAbsent), std::nullopt);
    EXPECT_EQ(LineItemRow::shownCents(fixedAbsent, VatTreatment::nl21), 0);

    // The treatment never changes the amount shown.
    for (const auto invoice : allCases<VatTreatment>()) {
        // Crosses each invoice treatment with no override, verlegd and nl9 on the line. The amount
        // stays 14250 for each pair because the row shows it before VAT.
        for (const auto line : {std::optional<VatTreatment>{}, std::optional{VatTreatment::verlegd}, std::optional{VatTreatment::nl9}}) {
            CalcLine withOverride = hoursLine;
            withOverride.vatTreatmentOverride = line;
            EXPECT_EQ(LineItemRow::shownCents(withOverride, invoice), 14250);
        }
    }

    LineItemRow row(QStringLiteral("Ontwerp"), hoursLine, VatTreatment::verlegd);
    EXPECT_EQ(row.amountText(), euro(14250));
    EXPECT_EQ(row.descriptionText(), QStringLiteral("Ontwerp"));
    // Spaces are kept as typed; the placeholder checked further down stands in for an empty
    // string.
    LineItemRow spaces(QStringLiteral("  "), fixedAbsent, VatTreatment::nl21);
    EXPECT_EQ(spaces.descriptionText(), QStringLiteral("  ")) << "a description of spaces is text";

    test::Host host(360);
    // One row covers two cases: the empty description gets the placeholder, and the fixed amount
    // of -2500 cents is a credit.
    auto* empty = host.add(new LineItemRow(QString(), CalcLine{LineMode::fixed, std::nullopt, std::nullopt, -2500, std::nullopt},
                                           VatTreatment::nl21));
    host.finish();
    const auto grabs = grab(host, "line-item-row-credit");
    EXPECT_EQ(empty->descriptionText(), QStringLiteral("Zonder omschrijving"));
    for (const auto& [image, look] : {std::pair{grabs.light, Appearance::light}, std::pair{grabs.dark, Appearance::dark}}) {
        const QRect area = empty->geometry();
        // The row is searched in halves so that the placeholder on the left and the amount on the
        // right cannot satisfy each other's check. Text edges blend into the background, hence the
        // wider tolerances.
        EXPECT_TRUE(containsColor(image, area.adjusted(0, 0, -area.width() / 2, 0), Colors::fgSubtle.resolve(look), 10));
        EXPECT_TRUE(containsColor(image, area.adjusted(area.width() / 2, 0, 0, 0), Colors::dangerFg.resolve(look), 16));
    }
}

TEST_F(ScreenTest, TotalsCardTextsFollowTheBreakdown) {
    const auto fixed = [](std::int64_t cents, std::optional<VatTreatment> treatment = std::nullopt) {
        return CalcLine{LineMode::fixed, std::nullopt, std::nullopt, cents, treatment};
    };
    // The two lines of 1002 take the invoice's 21%. Each gives 210.42, rounded to 210, so the VAT
    // row reads 420; rounding their sum of 2004 once would give 421. The other two lines override
    // the treatment and add no VAT.
    TotalsCard card({fixed(1002), fixed(1002), fixed(5000, VatTreatment::verlegd), fixed(3000, VatTreatment::nl0)},
                    VatTreatment::nl21);
    using Row = std::pair<QString, QString>;
    // The subtotal is 1002 + 1002 + 5000 + 3000 = 10004, and 420 VAT makes 10424. A treatment that
    // some line uses keeps its row even when its VAT is zero.
    EXPECT_EQ(card.shownRows(), (std::vector<Row>{{QStringLiteral("Subtotaal"), euro(10004)},
                                                  {QStringLiteral("BTW 21%"), euro(420)},
                                                  {QStringLiteral("BTW 0%"), euro(0)},
                                                  {QStringLiteral("BTW verlegd"), euro(0)},
                                                  {QStringLiteral("Totaal"), euro(10424)}}));
    // Without lines there is no VAT row, so just the subtotal and the total remain.
    card.setBreakdown(TotalsBreakdown::from({}, VatTreatment::nl21));
    EXPECT_EQ(card.shownRows(), (std::vector<Row>{{QStringLiteral("Subtotaal"), euro(0)}, {QStringLiteral("Totaal"), euro(0)}}));
    // A credit of 10000 cents at 21% has a subtotal, one VAT row and a total, which is why three
    // amounts are expected below and the last one is the total.
    card.setBreakdown(TotalsBreakdown::from({fixed(-10000)}, VatTreatment::nl21));
    card.resize(320, card.sizeHint().height());
    const auto grabs = grab(card, "totals-card-credit");
    const auto amounts = card.findChildren<AmountText*>();
    ASSERT_EQ(amounts.size(), 3);
    EXPECT_TRUE(sameColor(amounts.back()->textColor(), Colors::dangerFg.color()));
    // Samples four pixels below the top edge at mid width, where the card's own surface should
    // show rather than text.
    EXPECT_TRUE(sameColor(grabs.light.pixelColor(card.width() / 2, 4), Colors::bgSurface.resolve(Appearance::light)));
    EXPECT_TRUE(sameColor(grabs.dark.pixelColor(card.width() / 2, 4), Colors::bgSurface.resolve(Appearance::dark)));
}

TEST_F(ScreenTest, TimelineRowsDotsConnectorsAndTaps) {
    // Item b alone sets the last flag. The checks below tie that flag to both the tap signal and
    // the eye mark.
    std::vector<TimelineItem> items{
        {QStringLiteral("a"), TimelineKind::created, QStringLiteral("Aangemaakt"), std::nullopt, QStringLiteral("09:00"), false},
        {QStringLiteral("b"), TimelineKind::sent, QStringLiteral("Verzonden"), QStringLiteral("naar klant"), QStringLiteral("09:05"), true},
        {QStringLiteral("c"), TimelineKind::payment, QStringLiteral("Betaald"), std::nullopt, QStringLiteral("10:00"), false},
    };
    test::Host host(360);
    auto* timeline = host.add(new BrevantoTimeline(items));
    host.finish();
    const QImage image = grabIn(host, Appearance::light, "timeline");
    QSignalSpy tapped(timeline, &BrevantoTimeline::itemTapped);
    // Row 0 is clicked first and must stay silent; the single signal counted below has to come
    // from row 1.
    QTest::mouseClick(timeline->row(0), Qt::LeftButton);
    QTest::mouseClick(timeline->row(1), Qt::LeftButton, {}, QPoint(200, 5));
    ASSERT_EQ(tapped.count(), 1);
    EXPECT_EQ(tapped[0][0].value<TimelineItem>().id, QStringLiteral("b"));
    EXPECT_EQ(timeline->row(1)->findChildren<QWidget*>(QStringLiteral("timeline-eye")).size(), 1);
    EXPECT_TRUE(timeline->row(0)->findChildren<QWidget*>(QStringLiteral("timeline-eye")).isEmpty());
    // A missing detail leaves its label out instead of leaving an empty one: three labels with a
    // detail, two without.
    EXPECT_EQ(timeline->row(1)->findChildren<QLabel*>().size(), 3) << "title, detail and time";
    EXPECT_EQ(timeline->row(2)->findChildren<QLabel*>().size(), 2);

    // 12 px below every row but the last; the dot colour by kind; the last row has no connector.
    const QRect first = timeline->row(0)->geometry();
    const QRect last = timeline->row(2)->geometry();
    // QRect::bottom() is the last pixel inside the rectangle, so the next row starts at bottom() +
    // 1. The rows touch, and the 12 px of space belongs to the row above.
    EXPECT_EQ(timeline->row(1)->y(), first.bottom() + 1);
    // In a row 48 px high the last pixel is 47, so the content has to end at 35 to leave 12 px
    // free.
    EXPECT_EQ(timeline->row(0)->childrenRect().bottom(), first.height() - 1 - 12);
    EXPECT_EQ(timeline->row(2)->childrenRect().bottom(), last.height() - 1) << "no padding below the last row";
    const QPoint origin = timeline->mapTo(&host, QPoint());
    // Row rectangles are relative to the timeline and the image is in the host's coordinates, so
    // the timeline's origin is added. Pixels match widget coordinates because the test program
    // runs at scale factor 1. The point lies 4 px in and 8 px down, on the dot.
    const auto dotAt = [&](const QRect& row) { return origin + QPoint(row.left() + 4, row.top() + 8); };
    EXPECT_TRUE(sameColor(image.pixelColor(dotAt(first)), dot(SemanticTone::muted).resolve(Appearance::light), 8));
    EXPECT_TRUE(sameColor(image.pixelColor(dotAt(last)), dot(SemanticTone::ok).resolve(Appearance::light), 8));
    // The same column, 12 px under the dot's sample point, must show the connector of the first
    // row. In the last row the column is sampled near the bottom, where a connector would have to
    // pass.
    EXPECT_TRUE(sameColor(image.pixelColor(origin + QPoint(first.left() + 4, first.top() + 20)), Colors::border.resolve(Appearance::light), 3));
    EXPECT_FALSE(sameColor(image.pixelColor(origin + QPoint(last.left() + 4, last.bottom() - 1)), Colors::border.resolve(Appearance::light), 3));

    EXPECT_EQ(timelineTone(TimelineKind::audit), timelineTone(TimelineKind::created));
    EXPECT_EQ(timelineTone(TimelineKind::creditCreated), SemanticTone::info);
    EXPECT_EQ(timelineTone(TimelineKind::reminder), SemanticTone::warn);

    // An empty timeline is not blank: it holds one label that says there are no events yet.
    BrevantoTimeline empty({});
    const auto labels = empty.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Nog geen gebeurtenissen"));
}

TEST_F(ScreenTest, RecordLoadViewShowsEachOutcomeAndRetries) {
    // The second text is the message under the not-found title, and nullopt leaves that line out.
    // A failure brings its message along in the state instead.
    RecordLoadStateView view({QStringLiteral("Contact niet gevonden"), std::nullopt, QStringLiteral("Laden mislukt"),
                              QStringLiteral("Opnieuw proberen")});
    view.resize(400, 300);
    view.show();
    QSignalSpy retried(&view, &RecordLoadStateView::retryRequested);
    view.showState(RecordLoadState<int>::notFound(), [](int) { return new QWidget; });
    ASSERT_NE(view.panel(), nullptr);
    // Asks the view for its panel on each call, because another outcome can put a different panel
    // there.
    auto texts = [&] {
        QStringList all;
        for (auto* label : view.panel()->findChildren<QLabel*>()) all << label->text();
        return all;
    };
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Contact niet gevonden")}) << "no message line";
    // Two clicks must give two signals: the button stays usable after the first request, since the
    // view itself does not change its state here.
    QTest::mouseClick(view.panel()->actionButton(), Qt::LeftButton);
    QTest::mouseClick(view.panel()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(retried.count(), 2);

    view.showState(RecordLoadState<int>::failed("Geen verbinding"), [](int) { return new QWidget; });
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Laden mislukt"), QStringLiteral("Geen verbinding")}));
    EXPECT_EQ(view.panel()->actionButton()->text(), QStringLiteral("Opnieuw proberen"));

    QWidget* content = nullptr;
    // The builder receives the loaded record, here 7, and makes the widget to show. The pointer is
    // kept outside so that the view can be checked to hold that very widget.
    view.showState(RecordLoadState<int>::found(7), [&](int record) {
        content = new QLabel(QString::number(record));
        return content;
    });
    // Lets the pending layout run before the geometry is read.
    ScreenTest::settle();
    EXPECT_EQ(view.content(), content);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(content->geometry(), view.rect()) << "the content is not wrapped in a frame or padding";

    // States compare by outcome and by payload: two loading states are equal, while two failures
    // with different messages or two records with different values are not.
    EXPECT_EQ(RecordLoadState<int>::loading(), RecordLoadState<int>::loading());
    EXPECT_NE(RecordLoadState<int>::failed("a"), RecordLoadState<int>::failed("b"));
    EXPECT_NE(RecordLoadState<int>::found(1), RecordLoadState<int>::found(2));
    EXPECT_NE(RecordLoadState<int>::notFound(), RecordLoadState<int>::loading());
}

// A panel shown again with the same texts stays, with the focus on its retry
// button (a screen refreshes on every change of its model); other texts make
// it anew. The loading text stands beside the spinner.
TEST_F(ScreenTest, RecordLoadViewKeepsItsPanelWhileTheTextsStay) {
    RecordLoadStateView view({QStringLiteral("Niet gevonden"), std::nullopt, QStringLiteral("Laden mislukt"),
                              QStringLiteral("Opnieuw proberen"), QStringLiteral("Offerte laden…")});
    view.resize(400, 300);
    view.show();
    // No state has been set yet, so this also pins that a new view starts out loading.
    bool loadingTextShown = false;
    for (auto* label : view.findChildren<QLabel*>())
        loadingTextShown |= label->text() == QStringLiteral("Offerte laden…") && label->isVisibleTo(&view);
    EXPECT_TRUE(loadingTextShown);
    view.showFailed(QStringLiteral("Geen verbinding"));
    // A QPointer turns null when its object is destroyed, so it can tell a panel that was kept
    // from one that was replaced, even if the new one landed at the same address.
    QPointer<EmptyState> panel = view.panel();
    ASSERT_TRUE(panel && panel->actionButton());
    panel->actionButton()->setFocus(Qt::TabFocusReason);
    view.showFailed(QStringLiteral("Geen verbinding"));
    ScreenTest::settle();
    EXPECT_EQ(view.panel(), panel.data());
    EXPECT_TRUE(panel && panel->actionButton()->hasFocus());
    // Passing through loading does not discard the panel: the same failure text afterwards brings
    // the same object back.
    view.showLoading();
    view.showFailed(QStringLiteral("Geen verbinding"));
    EXPECT_EQ(view.panel(), panel.data());
    view.showFailed(QStringLiteral("Nog steeds geen verbinding"));
    // Runs deferred deletes, so the replaced panel is really gone when the pointer is read below.
    ScreenTest::settle();
    EXPECT_FALSE(panel);
    ASSERT_NE(view.panel(), nullptr);
}

TEST_F(ScreenTest, StepperMarksDoneCurrentAndLaterSteps) {
    using S = OnboardingStepper::StepState;
    // The first argument is the step and the second the current step: lower is done, equal is
    // current, higher is later. A current step of -1 leaves step 0 still to come, and 4 marks step
    // 3 as done.
    EXPECT_EQ(OnboardingStepper::stepState(0, 2), S::done);
    EXPECT_EQ(OnboardingStepper::stepState(2, 2), S::current);
    EXPECT_EQ(OnboardingStepper::stepState(3, 2), S::later);
    EXPECT_EQ(OnboardingStepper::stepState(0, -1), S::later);
    EXPECT_EQ(OnboardingStepper::stepState(3, 4), S::done);

    // Step 2 of four is current and just the first two steps have labels, so the same stepper also
    // covers labelled beside unlabelled badges.
    OnboardingStepper stepper(2, 4, {QStringLiteral("Bedrijf"), QStringLiteral("Passkey")});
    stepper.resize(420, stepper.sizeHint().height());
    const auto grabs = grab(stepper, "onboarding-stepper");
    for (const auto& [image, look] : {std::pair{grabs.light, Appearance::light}, std::pair{grabs.dark, Appearance::dark}}) {
        // A badge is 28 px wide, so 14 px across and 3 px down is the middle of its top edge,
        // clear of whatever is drawn at its centre.
        const auto edge = [&](int i) { return stepper.badgeRect(i).topLeft() + QPoint(14, 3); };
        EXPECT_TRUE(sameColor(image.pixelColor(edge(0)), Colors::accent.resolve(look), 8));
        EXPECT_TRUE(sameColor(image.pixelColor(edge(2)), Colors::accent.resolve(look), 8));
        EXPECT_TRUE(sameColor(image.pixelColor(edge(3)), Colors::bgSunken.resolve(look), 8));
        // Bar 1 leads from a done step to the current one and takes the accent colour; bar 2 leads
        // on to a later step and keeps the border colour.
        EXPECT_TRUE(sameColor(image.pixelColor(stepper.connectorRect(1).center()), Colors::accent.resolve(look)));
        EXPECT_TRUE(sameColor(image.pixelColor(stepper.connectorRect(2).center()), Colors::border.resolve(look)));
    }
    EXPECT_EQ(stepper.connectorRect(0).y(), 14) << "bars run level with the middle of the badges";
    // Four badges have three bars between them, numbered 0 to 2, so index 3 gives a null
    // rectangle.
    EXPECT_TRUE(stepper.connectorRect(3).isNull());
    EXPECT_EQ(stepper.badgeRect(3).y(), 0) << "unlabelled steps stay top-aligned";

    // Without steps the height is still 16 px. One step adds its 28 px badge, 44 px in all, and
    // needs no width for a bar.
    OnboardingStepper none(0, 0, {});
    EXPECT_EQ(none.sizeHint().height(), 16);
    OnboardingStepper one(0, 1, {});
    EXPECT_EQ(one.sizeHint(), QSize(28, 28 + 16));
}

TEST(Sparkline, PointsSpanTheFrameAndFlatSeriesLieOnTheBottom) {
    // A line needs two points, so an empty series and a single value both give none.
    EXPECT_TRUE(Sparkline::points({}, {100, 28}).empty());
    EXPECT_TRUE(Sparkline::points({5}, {100, 28}).empty());
    // Three values spread over 100 px stand 50 px apart. The lowest, 1, lies at the bottom (y =
    // 28, as y grows downwards), the highest, 3, at the top, and 2 halfway at 14.
    const auto pts = Sparkline::points({1, 3, 2}, {100, 28});
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], QPointF(0, 28));
    EXPECT_EQ(pts[1], QPointF(50, 0));
    EXPECT_EQ(pts[2], QPointF(100, 14));
    // Equal values have no range to scale by, so they are pinned to the bottom edge.
    for (const QPointF& p : Sparkline::points({4, 4, 4}, {60, 28})) EXPECT_EQ(p.y(), 28);
}

TEST_F(ScreenTest, StatCardRowsAndColours) {
    StatCard::Content content{QStringLiteral("Betaald"), -500, SemanticTone::muted, 3, QStringLiteral("facturen"),
                              std::nullopt, std::vector<double>{1}, std::nullopt, std::nullopt};
    // The fine print is the detail when there is one, otherwise the count with its label. Once the
    // label is gone too, the count of 3 alone gives no line.
    EXPECT_EQ(StatCard::finePrint(content), QStringLiteral("3 facturen"));
    content.detail = QString();
    EXPECT_EQ(StatCard::finePrint(content), QString()) << "an empty detail still replaces the count";
    content.detail.reset();
    content.countLabel.reset();
    EXPECT_EQ(StatCard::finePrint(content), std::nullopt);

    StatCard card(content);
    EXPECT_EQ(card.sparkline(), nullptr) << "one value draws no sparkline row";
    card.resize(240, card.sizeHint().height());
    const QImage image = grabIn(card, Appearance::light, "stat-card-negative");
    // The sign of the amount decides its colour here: -500 is drawn in the danger colour although
    // the card's tone is muted.
    EXPECT_TRUE(containsColor(image, card.amountLabel()->geometry(), Colors::dangerFg.resolve(Appearance::light), 10));
    EXPECT_FALSE(containsColor(image, QRect(16, 16, 8, 14), Colors::fgSubtle.resolve(Appearance::light), 2)) << "muted has no dot";

    StatCard tall({QStringLiteral("Open"), 10, SemanticTone::ok, std::nullopt, std::nullopt, std::nullopt,
                   std::vector<double>{1, 2, 3}, std::nullopt, 200});
    EXPECT_NE(tall.sparkline(), nullptr);
    EXPECT_EQ(tall.sparkline()->height(), 28);
    // The height asked for is that of the content, and 32 px is added around it: 200 gives 232.
    // The metric tile below follows the same sum, 60 + 32 = 92.
    EXPECT_EQ(tall.minimumHeight(), 200 + 32);
}

TEST_F(ScreenTest, ValuesTooWideForACardShrinkToHalfThenTruncate) {
    MetricTile tile(QStringLiteral("Omzet"), QStringLiteral("€ 123.456.789.012.345.678,90 per kwartaal"), std::nullopt, 60);
    tile.resize(200, 140);
    tile.show();
    ScreenTest::settle();
    // The unshrunk font of the display style is the yardstick for both tiles.
    const QFont full = BrevantoTokens::Typography::font(BrevantoTokens::Typography::Style::display);
    const QFont fitted = tile.valueLabel()->fittedFont();
    EXPECT_LT(fitted.pixelSize(), full.pixelSize());
    // Half the full size is the floor. Integer division rounds an odd size down, so 33 would allow
    // 16. Text that is still too wide at the floor ends in an ellipsis.
    EXPECT_GE(fitted.pixelSize(), full.pixelSize() / 2);
    EXPECT_TRUE(tile.valueLabel()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_EQ(tile.minimumHeight(), 60 + 32);

    // A short value with room to spare keeps the full size and its whole text, so shrinking
    // happens on need and not by default.
    MetricTile roomy(QStringLiteral("Omzet"), QStringLiteral("12"), std::nullopt, std::nullopt);
    roomy.resize(300, 140);
    roomy.show();
    ScreenTest::settle();
    EXPECT_EQ(roomy.valueLabel()->fittedFont().pixelSize(), full.pixelSize());
    EXPECT_EQ(roomy.valueLabel()->shownText(), QStringLiteral("12"));
}

TEST_F(ScreenTest, ListRowElidesTheTitleAndKeepsTheGlyphBesideIt) {
    ListRowText text{QStringLiteral("Een erg lange titel die nooit op een smalle regel past"), std::nullopt,
                     QStringLiteral("conflict"), false};
    const QRect area(0, 0, 180, text.height());
    const QRect title = text.titleRect(area);
    const QRect glyph = text.glyphRect(area);
    // QRect::right() is the last pixel inside, so + 1 is the first one after the title and + 4 is
    // the gap: a title ending at 99 puts the glyph at 104.
    EXPECT_EQ(glyph.left(), title.right() + 1 + 4);
    EXPECT_LE(glyph.right(), area.right());
    ListRowText alone = text;
    // Without a sync state there is no glyph rectangle, and without a second line the height is
    // that of one line of the title font.
    alone.syncState.reset();
    EXPECT_TRUE(alone.glyphRect(area).isNull());
    EXPECT_EQ(alone.height(), QFontMetrics(BrevantoTokens::Typography::faceFont("Geist-Regular", 14)).height());

    auto* badge = StatusBadge::forInvoiceStatus(QStringLiteral("paid"));
    ListRow row({text.title, QStringLiteral("FAC-0001"), QStringLiteral("pendingUpload"), false}, badge);
    row.resize(260, row.sizeHint().height());
    // The sync state is drawn as a glyph, so its meaning is put into words in the accessible name
    // for those who cannot see it.
    EXPECT_EQ(row.accessibleName(), text.title + QStringLiteral(", Wacht op synchronisatie"));
    const auto grabs = grab(row, "list-row");
    // Read after the grab, which shows the row and lays it out; before that the badge need not
    // have its final size or place.
    EXPECT_EQ(badge->size(), badge->sizeHint()) << "the trailing content keeps its size";
    EXPECT_EQ(badge->geometry().right(), row.width() - 1);
    row.setSelected(true);
    // Called without a name, so the image is returned and no file is written.
    const QImage selected = grabIn(row, Appearance::light);
    // Searches the left 100 of the row's 260 px, where the title is, so that the badge's colours
    // at the right cannot match.
    EXPECT_TRUE(containsColor(selected, QRect(0, 0, 100, row.height()), Colors::accentInk.resolve(Appearance::light), 10));
    EXPECT_EQ(badge->geometry().right(), row.width() - 1) << "selection changes only colours";
}

TEST_F(ScreenTest, SkeletonBandSweepsLeftToRight) {
    // The band starts left of the block and ends beyond its right side, so neither end of the
    // sweep shows its centre inside.
    EXPECT_DOUBLE_EQ(Skeleton::bandCentre(0), -0.2);
    EXPECT_DOUBLE_EQ(Skeleton::bandCentre(1), 1.4);
    test::Host host(300);
    auto* row = host.add(new SkeletonRow);
    host.finish();
    const auto grabs = grab(host, "skeleton-row");
    const auto skeletons = row->findChildren<Skeleton*>();
    ASSERT_EQ(skeletons.size(), 3);
    EXPECT_EQ(skeletons[0]->size(), QSize(40, 40));
    // The host's 300 px less two margins of 16 leaves a row of 268; the 40 px block and a 12 px
    // gap leave 216 for this line.
    EXPECT_EQ(skeletons[1]->width(), row->width() - 40 - 12) << "the line without a width fills the rest";
    EXPECT_EQ(skeletons[2]->size(), QSize(100, 11));
    skeletons[0]->setPhase(0);
    const QImage image = grabIn(*skeletons[0], Appearance::dark);
    // At phase 0 the band's centre is off the left side, so the last column of the 40 px block
    // must show the plain colour.
    EXPECT_TRUE(sameColor(image.pixelColor(39, 20), Colors::bgSunken.resolve(Appearance::dark), 3));
}

TEST_F(ScreenTest, SectionChromeAndToolbarButton) {
    // Without margins the divider can span the host's full 300 px.
    test::Host host(300, 0);
    auto* header = host.add(new SectionHeader(QStringLiteral("Facturen")));
    auto* divider = host.add(new SectionDivider);
    host.finish();
    const QImage image = grabIn(host, Appearance::light, "section-chrome");
    EXPECT_EQ(header->text(), QStringLiteral("Facturen"));
    EXPECT_EQ(divider->height(), 25);
    EXPECT_EQ(divider->width(), 300);
    EXPECT_EQ(divider->objectName(), QStringLiteral("section-divider"));
    // The 25 px are one line with 12 px on either side: row 12 holds the line and row 11 is still
    // background.
    EXPECT_TRUE(sameColor(image.pixelColor(150, divider->y() + 12), Colors::border.resolve(Appearance::light)));
    EXPECT_TRUE(sameColor(image.pixelColor(150, divider->y() + 11), Colors::bgApp.resolve(Appearance::light)));

    ToolbarCreateButton create(QStringLiteral("Nieuw contact"));
    QSignalSpy pressed(&create, &QToolButton::clicked);
    create.show();
    QTest::mouseClick(&create, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(create.accessibleName(), QStringLiteral("Nieuw contact"));
    // The button shows just an icon, so the label given to it lives on as the accessible name.
    EXPECT_TRUE(create.text().isEmpty());
    EXPECT_EQ(create.iconSize(), QSize(22, 22));
}

}  // namespace
}  // namespace brevanto::ui
