// Offscreen tests of the basic controls: what they show, the colours they
// draw, their geometry and what they write back to their owner.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Support/Calendar.hpp"
#include "support/Days.hpp"
#include "UI/AdaptivePresentation.hpp"
#include "UI/AmountText.hpp"
#include "UI/ApiKeyField.hpp"
#include "UI/AuditFeedRow.hpp"
#include "UI/Avatar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoCalendarGrid.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/BrevantoSelect.hpp"
#include "UI/BrevantoToggle.hpp"
#include "UI/Card.hpp"
#include "UI/ConflictBanner.hpp"
#include "UI/FormFields.hpp"
#include "UI/InlineRolePicker.hpp"
#include "UI/KeyboardAccess.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/Theme.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

using namespace std::chrono;
using test::ScreenTest;
namespace C = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

// Gives a token's colour in the light look whatever look is in force, so an expected value does
// not change while a grab switches appearance. dark() below is its counterpart.
QColor light(const ColorToken& t) { return t.resolve(Appearance::light); }

// Colours at antialiased edges: within a few steps per channel.
::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 10) {
    // The largest difference of the three channels decides, not their sum: off by 5, 0 and 8
    // counts as 8 and passes the default of 10. Alpha is not compared.
    const int d = qMax(qAbs(actual.red() - expected.red()),
                       qMax(qAbs(actual.green() - expected.green()), qAbs(actual.blue() - expected.blue())));
    if (d <= tolerance) return ::testing::AssertionSuccess();
    // Both colours are written into the failure as hex names, because a bare "false" from
    // EXPECT_TRUE would not tell how far apart they are.
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not near "
                                         << expected.name().toStdString();
}
QColor dark(const ColorToken& t) { return t.resolve(Appearance::dark); }

// Sends a left press and release straight to the widget, with the position in its own coordinates.
// No event loop or shown window is needed, and no child is looked up under the point, so the
// widget's own hit test decides what the click means.
void click(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // On a release the button is the cause but no longer held, hence LeftButton followed by
    // NoButton, as in a real event.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Sends the press without a release. That is enough for Return and Escape; a push button acts on
// Space at the release, so the tests that press Space use QTest::keyClick instead.
void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Builds an instant from UTC fields, for moments where the UTC day and the Amsterdam day differ:
// utc(2026, 3, 5, 23, 30) is 00:30 on 6 March in Amsterdam.
TimePoint utc(int y, unsigned m, unsigned d, int h, int min) {
    return sys_days(CalendarDay{year(y), month(m), day(d)}) + hours(h) + minutes(min);
}

// ---------------------------------------------------------------- buttons

TEST_F(ScreenTest, OutlinedButtonsMeasureTheirLabelPlusPaddingAndSinkWhilePressed) {
    // dx and dy are the whole padding, both sides together, that the size hint adds to the width
    // of the label and the height of the font.
    for (auto [treatment, dx, dy] : {std::tuple{ButtonTreatment::secondary, 48, 16},
                                     std::tuple{ButtonTreatment::secondaryCompact, 32, 8}}) {
        BrevantoButton button(QStringLiteral("Opslaan"), treatment);
        // The expected size is measured with the font of the treatment, so the test holds for
        // whatever font the machine offers instead of relying on fixed pixel sizes.
        const QFontMetrics fm(BrevantoButton::treatmentFont(treatment));
        EXPECT_EQ(button.sizeHint(), QSize(fm.horizontalAdvance(QStringLiteral("Opslaan")) + dx, fm.height() + dy));
        EXPECT_EQ(button.fillColor(), light(C::bgSurface));
        // setDown() gives the pressed look without a mouse event, so just the fill is tested here
        // and no click is caused.
        button.setDown(true);
        EXPECT_EQ(button.fillColor(), light(C::bgSunken));
    }
    BrevantoButton secondary(QStringLiteral("Opslaan"), ButtonTreatment::secondary);
    // A widget that was never shown or laid out has Qt's default size, not its hint; without this
    // the pixel positions below would not fit the capsule.
    secondary.resize(secondary.sizeHint());
    const auto grabs = ScreenTest::grab(secondary, "button-secondary");
    const int y = secondary.height() / 2;
    // The 1-pixel border along the top of the capsule, the surface inside it.
    EXPECT_TRUE(near(grabs.light.pixelColor(secondary.width() / 2, 0), light(C::borderStrong), 3));
    // At half height, 6 pixels in, the point is past the rounded edge and still left of the label.
    // No antialiasing reaches it, so the comparison can be exact; the border pixel above needs
    // near().
    EXPECT_EQ(grabs.light.pixelColor(6, y), light(C::bgSurface));
    EXPECT_EQ(grabs.dark.pixelColor(6, y), dark(C::bgSurface));
}

// Filled treatments are checked by their pixels 8 pixels in from the left, inside the padding. The
// ghost button then shows that the clickable shape is the capsule and not the rectangle, and that
// it does not depend on a visible fill.
TEST_F(ScreenTest, FilledButtonsTakeTheirTintAndTheCapsuleTakesTheClicks) {
    BrevantoButton primary(QStringLiteral("Versturen"), ButtonTreatment::primary);
    BrevantoButton destructive(QStringLiteral("Verwijderen"), ButtonTreatment::destructive);
    BrevantoButton compact(QStringLiteral("Versturen"), ButtonTreatment::primaryCompact);
    EXPECT_LT(compact.sizeHint().height(), primary.sizeHint().height());
    for (BrevantoButton* b : {&primary, &destructive}) b->resize(b->sizeHint());
    // One filled button is read in the light and the other in the dark look, so between them both
    // tints and both looks are covered with two grabs.
    EXPECT_EQ(ScreenTest::grabIn(primary, Appearance::light, "button-primary")
                  .pixelColor(8, primary.height() / 2),
              light(C::accent));
    EXPECT_EQ(ScreenTest::grabIn(destructive, Appearance::dark).pixelColor(8, destructive.height() / 2),
              dark(C::dangerDot));

    // The padding counts; the corner outside the capsule does not.
    BrevantoButton ghost(QStringLiteral("Annuleren"), ButtonTreatment::ghost);
    ghost.resize(ghost.sizeHint());
    int clicks = 0;
    QObject::connect(&ghost, &QAbstractButton::clicked, [&] { ++clicks; });
    // Half the height in and half the height down is the centre of the round left end, so it lies
    // inside the capsule, in the padding. (0, 0) is the corner that the rounding cuts off. One
    // click must come out of the two.
    click(&ghost, QPoint(ghost.height() / 2, ghost.height() / 2));
    click(&ghost, QPoint(0, 0));
    EXPECT_EQ(clicks, 1);
    // The ghost button is fully transparent at rest, and yet the click in its padding counted
    // above.
    EXPECT_EQ(ghost.fillColor().alpha(), 0);
}

// ---------------------------------------------------------------- form fields

TEST_F(ScreenTest, FieldBorderPrefersErrorOverFocus) {
    // Compares addresses, not colours: borderToken() must return the token itself, so two tokens
    // that happen to share a colour would still be told apart. The first argument is the error,
    // the second the focus, and the error wins when both are set.
    EXPECT_EQ(&BrevantoFieldFrame::borderToken(true, true), &C::dangerDot);
    EXPECT_EQ(&BrevantoFieldFrame::borderToken(false, true), &C::accent);
    EXPECT_EQ(&BrevantoFieldFrame::borderToken(false, false), &C::borderStrong);

    // An empty error message still puts the field in error.
    BrevantoTextField field(QStringLiteral("Naam"), QString(), QStringLiteral("Jan"), QString(), std::nullopt);
    EXPECT_TRUE(field.frame()->isError());
    // Clearing the error must undo both effects: the state of the frame and the label, which is
    // hidden and so takes no room.
    field.setError(std::nullopt);
    EXPECT_FALSE(field.frame()->isError());
    EXPECT_TRUE(field.errorLabel()->isHidden());

    field.resize(240, field.sizeHint().height());
    field.show();
    // The order matters: a widget gets the keyboard focus only in a shown, active window, and
    // settle() lets those changes arrive before the state and the colour are read.
    field.activateWindow();
    field.input()->setFocus();
    ScreenTest::settle();
    EXPECT_TRUE(field.frame()->isFocused());
    const QImage focused = ScreenTest::grabIn(field, Appearance::light, "text-field-focused");
    // The picture covers the whole field, title included, so the point on the left border of the
    // frame has to be mapped into the field's coordinates first.
    const QPoint edge = field.frame()->mapTo(&field, QPoint(0, field.frame()->height() / 2));
    EXPECT_EQ(focused.pixelColor(edge), light(C::accent));
}

// Without a title and an error the field consists of its box alone, which the equal heights show.
// The second half checks that edits by the user are reported and writes by the owner are not.
TEST_F(ScreenTest, BareTextFieldIsOnlyTheBoxAndReportsEdits) {
    BrevantoTextField bare(std::nullopt, QStringLiteral("a"), std::nullopt, std::nullopt, std::nullopt);
    bare.resize(200, bare.sizeHint().height());
    bare.show();
    ScreenTest::settle();
    EXPECT_EQ(bare.height(), bare.frame()->height());
    // A missing placeholder arrives as an empty text. The cast relies on input() being a QLineEdit
    // as long as the vertical axis is not asked for; with it, the input is a QPlainTextEdit.
    EXPECT_EQ(static_cast<QLineEdit*>(bare.input())->placeholderText(), QString());
    QStringList edits;
    QObject::connect(&bare, &BrevantoTextField::textChanged, [&](const QString& t) { edits << t; });
    bare.setText(QStringLiteral("b"));  // the owner's write does not echo
    // insert() acts at the cursor as typing does. The cursor stands behind the "b" that the owner
    // wrote, so the field holds "bc", and that must be the one entry in the list.
    static_cast<QLineEdit*>(bare.input())->insert(QStringLiteral("c"));
    EXPECT_EQ(edits, QStringList{QStringLiteral("bc")});
}

// With the vertical axis the input is a multi-line editor whose height follows its text. The
// height is first taken with one line and then compared after two more have been added.
TEST_F(ScreenTest, VerticalTextFieldGrowsWithItsLines) {
    BrevantoTextField field(QStringLiteral("Adres"), QStringLiteral("Straat 1"), std::nullopt, std::nullopt,
                            BrevantoTextField::Axis::vertical);
    field.resize(240, field.sizeHint().height());
    field.show();
    ScreenTest::settle();
    // Read after settle(), because the height of one line is final only when the layout has run.
    const int oneLine = field.input()->height();
    QStringList edits;
    QObject::connect(&field, &BrevantoTextField::textChanged, [&](const QString& t) { edits << t; });
    // One call adds two lines, so there are three in total but one change to report, as the count
    // of edits below confirms.
    static_cast<QPlainTextEdit*>(field.input())->appendPlainText(QStringLiteral("1234 AB\nAmsterdam"));
    ScreenTest::settle();
    // Three lines must be at least twice as high as one. The test asks for no exact height, since
    // padding and font decide the rest.
    EXPECT_GE(field.input()->height(), oneLine * 2);
    EXPECT_EQ(edits.size(), 1);
    field.setText(QStringLiteral("Kort"));  // the owner's write does not echo
    EXPECT_EQ(edits.size(), 1);
}

TEST_F(ScreenTest, EditorKeepsItsMinimumHeightAndRequiredLabelsReadAsTheirTitle) {
    BrevantoTextEditor editor(QStringLiteral("Notities"), QString(), QStringLiteral("Schrijf iets"), std::nullopt, 120);
    // The field gets the smallest height it says it can have, so a minimum that is not kept would
    // show in the next check.
    editor.resize(300, editor.minimumSizeHint().height());
    editor.show();
    ScreenTest::settle();
    // The frame has to hold the 120 pixels asked for the editor plus 8 of its own around it, so
    // 128 at least.
    EXPECT_GE(editor.frame()->height(), 120 + 8);
    EXPECT_EQ(editor.editor()->palette().color(QPalette::PlaceholderText), light(C::fgSubtle));

    BrevantoLabel required(QStringLiteral("E-mail"), true);
    // The star is a label of its own, not part of the title. That is why the accessible name below
    // stays the bare title, and why a label that is not required has no mark at all.
    ASSERT_NE(required.requiredMark(), nullptr);
    EXPECT_EQ(required.requiredMark()->text(), QStringLiteral("*"));
    EXPECT_EQ(required.accessibleName(), QStringLiteral("E-mail"));
    EXPECT_EQ(BrevantoLabel(QStringLiteral("E-mail"), false).requiredMark(), nullptr);
}

// Follows the key field through masked, shown and masked again. Icon, accessible name and echo
// mode have to change together at each click, and the stored text must not change with them.
TEST_F(ScreenTest, KeyFieldMasksUntilTheEyeShowsIt) {
    ApiKeyField field(QStringLiteral("API-sleutel"), QStringLiteral("sk_live_123"), QStringLiteral("sk_..."));
    EXPECT_EQ(field.input()->echoMode(), QLineEdit::Password);
    EXPECT_DOUBLE_EQ(field.eyeIcon()->opacity(), 0.5);
    // The name of the button tells what a click will do, not the present state: "Toon" while the
    // key is masked, "Verberg" while it shows.
    EXPECT_EQ(field.eyeButton()->accessibleName(), QStringLiteral("Toon sleutel"));
    field.eyeButton()->click();
    EXPECT_EQ(field.input()->echoMode(), QLineEdit::Normal);
    EXPECT_DOUBLE_EQ(field.eyeIcon()->opacity(), 1.0);
    EXPECT_EQ(field.eyeButton()->accessibleName(), QStringLiteral("Verberg sleutel"));
    // text() gives the real value whichever way the field displays it; the mask is just the echo
    // mode of the line edit.
    EXPECT_EQ(field.text(), QStringLiteral("sk_live_123"));
    field.eyeButton()->click();
    EXPECT_EQ(field.input()->echoMode(), QLineEdit::Password);

    int commits = 0;
    QObject::connect(&field, &ApiKeyField::committed, [&] { ++commits; });
    // Return is sent to the inner line edit, as a user's key would be, and has to come out of the
    // field as exactly one committed signal.
    key(field.input(), Qt::Key_Return);
    EXPECT_EQ(commits, 1);
    // The placeholder uses fgMuted here, unlike the multi-line editor, which takes fgSubtle.
    EXPECT_EQ(field.input()->palette().color(QPalette::PlaceholderText), light(C::fgMuted));
}

// ---------------------------------------------------------------- amounts, pills, cards

TEST_F(ScreenTest, AmountTextMarksAndColours) {
    struct Case {
        std::int64_t cents;
        AmountText::Tone tone;
        AmountText::Sign sign;
        QString text;
        // A pointer to the token, so that each row of the table checks which token is chosen and
        // not merely that two colours look equal.
        const ColorToken* color;
    };
    // The automatic tone looks at the cents alone: below zero gives dangerFg, zero and above give
    // fg. A tone set by hand ignores the amount, so 100 cents with the negative tone is dangerFg.
    // The sign is a mark put before the finished text, so zero with the positive sign becomes a
    // plus in front of the formatted zero.
    const Case cases[] = {
        {0, AmountText::Tone::automatic, AmountText::Sign::none, QStringLiteral("€\u00a00,00"), &C::fg},
        {-250, AmountText::Tone::automatic, AmountText::Sign::none, QStringLiteral("€\u00a0-2,50"), &C::dangerFg},
        {0, AmountText::Tone::automatic, AmountText::Sign::positive, QStringLiteral("+€\u00a00,00"), &C::fg},
        // The mark leaves the colour and the formatter's own minus alone.
        {250, AmountText::Tone::automatic, AmountText::Sign::negative, QStringLiteral("-€\u00a02,50"), &C::fg},
        {-250, AmountText::Tone::neutral, AmountText::Sign::negative, QStringLiteral("-€\u00a0-2,50"), &C::fg},
        {100, AmountText::Tone::positive, AmountText::Sign::none, QStringLiteral("€\u00a01,00"), &C::okFg},
        {100, AmountText::Tone::negative, AmountText::Sign::none, QStringLiteral("€\u00a01,00"), &C::dangerFg},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AmountText::text(c.cents, c.sign), c.text);
        // Text and colour are computed separately: text() gets the sign and not the tone,
        // colorToken() the tone and not the sign. That is how a minus mark can stand on an amount
        // in the normal colour.
        EXPECT_EQ(&AmountText::colorToken(c.cents, c.tone), c.color) << c.text.toStdString();
    }
    EXPECT_EQ(AmountText::style(true, AmountText::Size::large), Style::monoLg);
    EXPECT_EQ(AmountText::style(true, AmountText::Size::regular), Style::monoMd);
    EXPECT_EQ(AmountText::style(false, AmountText::Size::regular), Style::monoSm);

    // A narrow column does not cut a large amount short.
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    // Over a billion euros, as the number is in cents. In a window that asks for just 40 pixels
    // the label must still end up as wide as its text, or digits would be lost.
    auto* amount = new AmountText(123456789012);
    layout->addWidget(amount);
    column.resize(40, 40);
    column.show();
    ScreenTest::settle();
    EXPECT_GE(amount->width(), QFontMetrics(amount->font()).horizontalAdvance(amount->text()));
}

// 99 is the last number shown as it is; from 100 the text stops at 99+. Below one the pill hides
// itself and asks for no size, so a layout leaves no gap for it.
TEST_F(ScreenTest, CountPillShowsUpTo99AndTakesNoRoomBelowOne) {
    EXPECT_EQ(CountPill::text(99), QStringLiteral("99"));
    EXPECT_EQ(CountPill::text(100), QStringLiteral("99+"));
    CountPill none(0, std::nullopt);
    EXPECT_TRUE(none.isHidden());
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
    CountPill many(100, SemanticTone::danger);
    // The visible text is shortened, the accessible name is not: a screen reader gets the real
    // count of 100.
    EXPECT_EQ(many.accessibleName(), QStringLiteral("100"));
    many.resize(many.sizeHint());
    const auto grabs = ScreenTest::grab(many, "count-pill-danger");
    // One pixel below the top at half the width is inside the capsule and above the digits, so it
    // shows the bare fill.
    EXPECT_EQ(grabs.light.pixelColor(many.width() / 2, 1), light(C::dangerBg));
    EXPECT_EQ(grabs.dark.pixelColor(many.width() / 2, 1), dark(C::dangerBg));
    CountPill plain(3, std::nullopt);
    // Without a tone the pill falls back to the muted text on the sunken surface, read here in the
    // light look.
    EXPECT_EQ(plain.textColor(), light(C::fgMuted));
    EXPECT_EQ(plain.fillColor(), light(C::bgSunken));
}

TEST_F(ScreenTest, AlertsTakeTheToneAndOfferClosingOnlyWhenAsked) {
    BrevantoAlert muted(SemanticTone::muted, QStringLiteral("Let op"), std::nullopt, std::nullopt, false);
    // No icon was passed, so the tone supplies it: info for muted. An icon that is passed wins
    // over the tone, as the alert with the bell shows further down.
    EXPECT_EQ(muted.iconView()->icon(), BrevantoIcon::info);
    EXPECT_EQ(muted.dismissButton(), nullptr);
    muted.resize(260, muted.sizeHint().height());
    const QImage image = ScreenTest::grabIn(muted, Appearance::light, "alert-muted");
    // Four pixels from the right edge at half height is beyond the text of this short alert, so
    // the background of the tone is read there.
    EXPECT_EQ(image.pixelColor(muted.width() - 4, muted.height() / 2), light(C::bgSunken));

    BrevantoAlert explicitIcon(SemanticTone::ok, QStringLiteral("Klaar"), std::nullopt, BrevantoIcon::bell, true);
    EXPECT_EQ(explicitIcon.iconView()->icon(), BrevantoIcon::bell);
    EXPECT_EQ(BrevantoAlert::defaultIcon(SemanticTone::plum), BrevantoIcon::undo);
    ASSERT_NE(explicitIcon.dismissButton(), nullptr);
    EXPECT_EQ(explicitIcon.dismissButton()->accessibleName(), QStringLiteral("Sluiten"));
    int dismissed = 0;
    QObject::connect(&explicitIcon, &BrevantoAlert::dismissed, [&] { ++dismissed; });
    // The click has to produce exactly one dismissed signal. What becomes of the alert after that
    // is not checked here.
    explicitIcon.dismissButton()->click();
    EXPECT_EQ(dismissed, 1);

    // A long message wraps and the alert grows; the icon stays at the top.
    BrevantoAlert longer(SemanticTone::warn, QStringLiteral("Let op"),
                         QStringLiteral("Een lange uitleg die over meerdere regels loopt omdat er veel te zeggen "
                                        "valt over wat er mis is gegaan en wat je nu kunt doen."),
                         std::nullopt, true);
    // heightForWidth() returns a negative number when a widget's height does not depend on its
    // width; in that case the plain size hint is used.
    longer.resize(260, longer.heightForWidth(260) > 0 ? longer.heightForWidth(260) : longer.sizeHint().height());
    longer.show();
    ScreenTest::settle();
    // Both alerts are 260 pixels wide, so the extra height can come only from the message and its
    // wrapped lines. More than 20 pixels rules out a message that was cut to nothing.
    EXPECT_GT(longer.height(), muted.height() + 20);
    // The icon stays 12 pixels from the top. Were it centred, it would move down as the alert
    // grows.
    EXPECT_EQ(longer.iconView()->y(), 12);
}

// The fourth argument, the title of the button, decides whether there is a button at all. The
// message before it has no part in that, and a click is passed on as the signal of the empty state
// itself.
TEST_F(ScreenTest, EmptyStateOffersItsButtonOnlyWithATitle) {
    EmptyState bare(QStringLiteral("Nog geen facturen"), BrevantoIcon::facturen, std::nullopt, std::nullopt);
    EXPECT_EQ(bare.actionButton(), nullptr);
    EmptyState action(QStringLiteral("Nog geen facturen"), BrevantoIcon::facturen,
                      QStringLiteral("Maak je eerste factuur."), QStringLiteral("Nieuwe factuur"));
    ASSERT_NE(action.actionButton(), nullptr);
    EXPECT_EQ(action.actionButton()->treatment(), ButtonTreatment::primary);
    int runs = 0;
    QObject::connect(&action, &EmptyState::actionTriggered, [&] { ++runs; });
    action.actionButton()->click();
    EXPECT_EQ(runs, 1);
}

TEST_F(ScreenTest, CardsStandOnTheSurfaceColour) {
    // Without a title there is no title label, not an empty one. The content therefore starts
    // directly after the 16 pixels of padding, which the y below checks.
    Card untitled(std::nullopt, new QLabel(QStringLiteral("Inhoud")));
    EXPECT_EQ(untitled.titleLabel(), nullptr);
    untitled.resize(200, untitled.sizeHint().height());
    untitled.show();
    ScreenTest::settle();
    EXPECT_EQ(untitled.content()->y(), 16);
    const auto grabs = ScreenTest::grab(untitled, "card-untitled");
    // Eight pixels in lies between the edge of the card and its content at 16, so the surface
    // itself is read.
    EXPECT_EQ(grabs.light.pixelColor(8, untitled.height() / 2), light(C::bgSurface));
    EXPECT_EQ(grabs.dark.pixelColor(8, untitled.height() / 2), dark(C::bgSurface));
    // The corner is rounded: its very first pixel is not the surface.
    EXPECT_NE(grabs.light.pixelColor(0, 0), light(C::bgSurface));

    // Padding 0 and radius 0: edge to edge and square.
    FilledPanel* square = brevantoCard(new QLabel(QStringLiteral("x")), 0, 0);
    square->resize(40, 20);
    // With a radius of 0 the very first pixel belongs to the surface, the opposite of the rounded
    // card above.
    EXPECT_EQ(ScreenTest::grabIn(*square, Appearance::light).pixelColor(0, 0), light(C::bgSurface));
    delete square;
}

// Each button must raise its own signal once and not the other's. The banner does not close
// itself: hiding it is up to the owner, who knows when the conflict is solved.
TEST_F(ScreenTest, ConflictBannerReportsEachChoiceAndStays) {
    ConflictBanner banner(QStringLiteral("Deze factuur is op een ander apparaat gewijzigd."));
    int server = 0, local = 0;
    QObject::connect(&banner, &ConflictBanner::loadServerRequested, [&] { ++server; });
    QObject::connect(&banner, &ConflictBanner::keepLocalRequested, [&] { ++local; });
    banner.resize(420, banner.sizeHint().height());
    banner.show();
    banner.loadServerButton()->click();
    // Comparing the two counters as a pair after each click also catches a button that raises both
    // signals.
    EXPECT_EQ(std::pair(server, local), std::pair(1, 0));
    banner.keepLocalButton()->click();
    EXPECT_EQ(std::pair(server, local), std::pair(1, 1));
    EXPECT_TRUE(banner.isVisible());
    // Plain text format shows the message character for character; with automatic detection a
    // message containing tags would be drawn as rich text.
    EXPECT_EQ(banner.messageLabel()->textFormat(), Qt::PlainText);
    // The positions compared next are valid only after the layout has run.
    ScreenTest::settle();
    // Server first, on one row.
    EXPECT_LT(banner.loadServerButton()->x(), banner.keepLocalButton()->x());
    EXPECT_EQ(banner.loadServerButton()->y(), banner.keepLocalButton()->y());
    const auto grabs = ScreenTest::grab(banner, "conflict-banner");
    EXPECT_EQ(grabs.light.pixelColor(banner.width() - 6, banner.height() / 2), light(C::warnBg));
    EXPECT_EQ(grabs.dark.pixelColor(banner.width() - 6, banner.height() / 2), dark(C::warnBg));
}

// Return and Enter press a focused button as Space does, once per press and
// not with a modifier; a disabled one stays unpressed.
TEST_F(ScreenTest, AFocusedButtonTakesReturnAsSpace) {
    // The buttons are children of a shown window because QTest sends its keys to a widget in a
    // window. Each kind of button gets its own counter, as both have to treat Return alike.
    QWidget window;
    auto* save = new BrevantoButton(QStringLiteral("Opslaan"), ButtonTreatment::primary, &window);
    auto* plain = new PlainButton(0, &window);
    window.show();
    int saves = 0, plains = 0;
    QObject::connect(save, &QAbstractButton::clicked, [&] { ++saves; });
    QObject::connect(plain, &QAbstractButton::clicked, [&] { ++plains; });
    QTest::keyClick(save, Qt::Key_Return);
    // Enter on the number pad carries the keypad modifier. It must not count as a modifier here,
    // otherwise that key would do nothing, as Return with Control does.
    QTest::keyClick(save, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(save, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(plain, Qt::Key_Return);
    // Two of the three keys sent to the first button count: Return and the keypad's Enter. Return
    // with Control is left out.
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(plains, 1);
    // The last argument marks the press as a repeat of a key held down. Such a press must not
    // click, or holding Return would save again and again.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(save, &held);
    save->setEnabled(false);
    QTest::keyClick(save, Qt::Key_Return);
    // Still two: neither the repeated press nor the Return on the disabled button has added a
    // click.
    EXPECT_EQ(saves, 2);
}

// A choice made by the keyboard gives it back to where it came from; coming
// from nowhere still shown, to the owner's first field. A choice by the mouse
// moves no keyboard.
TEST_F(ScreenTest, AConflictBannersChoiceReturnsTheKeyboard) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* banner = new ConflictBanner(ConflictBanner::fieldChangedElsewhereText());
    auto* first = new QLineEdit;
    auto* other = new QLineEdit;
    column->addWidget(banner);
    column->addWidget(other);
    column->addWidget(first);
    // Names the widget that gets the keyboard when there is no earlier place to go back to; the
    // second half of the test needs it.
    banner->setReturnFocus(first);
    // The owner hides the banner as its answer to a choice, which takes the focused button off the
    // screen. That is the moment at which the keyboard would get lost.
    QObject::connect(banner, &ConflictBanner::keepLocalRequested, banner, &QWidget::hide);
    QObject::connect(banner, &ConflictBanner::loadServerRequested, banner, &QWidget::hide);
    window.show();
    // focusWidget() tells about the active window, so without this line the focus checks would
    // have nothing to look at.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    settle();
    // Moves the focus with a keyboard reason, as Shift+Tab would. The banner has to remember that
    // it came from the other field, since it returns there after the choice.
    banner->keepLocalButton()->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(banner->keepLocalButton(), Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), other);

    banner->show();
    // Now no widget has the focus when the banner gets it, so there is nothing to return to and
    // the field from setReturnFocus() is used.
    other->clearFocus();  // the keyboard comes to the banner from nowhere
    banner->loadServerButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(banner->loadServerButton(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

// ---------------------------------------------------------------- avatar

TEST_F(ScreenTest, AvatarDiscDotAndInversion) {
    Avatar plain(QStringLiteral("Anna de Vries"), QStringLiteral("anna@example.nl"), QUrl(), 40, std::nullopt, false);
    // The address, not the name, is the seed of the colour when both are given, so the expected
    // tone is computed from the address alone.
    const AvatarTone tone = avatarTone(QStringLiteral("anna@example.nl"));
    const QImage noDot = ScreenTest::grabIn(plain, Appearance::light, "avatar-plain");
    // In a disc of 40 pixels, (6, 20) lies near the left edge at half height, beside the letters.
    // (38, 38) is about 25 pixels from the centre at (20, 20), more than the radius of 20, and so
    // outside.
    EXPECT_EQ(noDot.pixelColor(6, 20), light(background(tone)));
    EXPECT_NE(noDot.pixelColor(38, 38), light(background(tone)));  // outside the circle

    Avatar dotted(QStringLiteral("Anna de Vries"), std::nullopt, QUrl(), 40, SemanticTone::danger, false);
    const QImage withDot = ScreenTest::grabIn(dotted, Appearance::light, "avatar-dot");
    // The dot is 28 percent of the avatar: 40 * 0.28 = 11.2 pixels across, placed in the lower
    // right corner. Its centre is at 40 - 5.6 = 34.4, so pixel 34 is read in both directions.
    const qreal d = 40 * 0.28;
    EXPECT_EQ(withDot.pixelColor(int(40 - d / 2), int(40 - d / 2)), light(C::dangerDot));

    Avatar inverted(QStringLiteral("Anna"), std::nullopt, QUrl(), 40, std::nullopt, true);
    // The inverted avatar uses the two accent colours swapped and takes no tone from the seed.
    EXPECT_EQ(inverted.discColor(), light(C::accentInk));
    EXPECT_EQ(inverted.letterColor(), light(C::accent));

    // An unreadable picture keeps the initials.
    Avatar missing(QStringLiteral("Anna"), std::nullopt, QUrl::fromLocalFile(QStringLiteral("/nonexistent.png")), 40,
                   std::nullopt, false);
    // The file does not exist, so no picture is loaded and the avatar goes on drawing the letters
    // instead of an empty disc.
    EXPECT_FALSE(missing.showsPicture());
}

// ---------------------------------------------------------------- popover

TEST_F(ScreenTest, PopoverClosesOnEscapeAndOpensFreshContent) {
    QWidget anchor;
    anchor.resize(80, 24);
    anchor.show();
    int builds = 0;
    // The last argument builds the content. It runs again at each opening, so the popover does not
    // show what an earlier opening left behind; the counter proves it.
    BrevantoAdaptivePresentation presentation(&anchor, ArrowEdge::leading, BrevantoPresentationDetents::mediumOnly,
                                              [&]() -> QWidget* {
                                                  ++builds;
                                                  return new QLabel(QStringLiteral("inhoud"));
                                              });
    std::vector<bool> changes;
    QObject::connect(&presentation, &BrevantoAdaptivePresentation::presentedChanged,
                     [&](bool shown) { changes.push_back(shown); });
    presentation.setPresented(true);
    ASSERT_NE(presentation.popover(), nullptr);
    // A popup window closes by itself on a click outside it; the flag is what gives the popover
    // that behaviour.
    EXPECT_TRUE(presentation.popover()->windowFlags().testFlag(Qt::Popup));
    // The key goes to the popover itself. Closing this way must also reset isPresented(), or the
    // next setPresented(true) would be taken for a repeat and do nothing.
    key(presentation.popover(), Qt::Key_Escape);
    ScreenTest::settle();
    EXPECT_FALSE(presentation.isPresented());

    presentation.setPresented(true);
    presentation.setPresented(true);  // already open: nothing new
    presentation.setPresented(false);
    ScreenTest::settle();
    // Two openings, two builds: the repeated setPresented(true) built nothing. It signalled
    // nothing either, as the list of four changes below shows.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));

    // Opens beside the anchor on the trailing side, inside the screen.
    const QRect placed = BrevantoAdaptivePresentation::placement(QRect(100, 100, 80, 24), QSize(200, 100),
                                                                 ArrowEdge::leading, QRect(0, 0, 1000, 800));
    // The anchor covers x 100 to 179, so a left edge beyond 180 leaves a gap between the two. The
    // vertical centres may differ by one pixel, because QRect rounds its centre.
    EXPECT_GT(placed.left(), 180);
    EXPECT_LE(qAbs(placed.center().y() - QRect(100, 100, 80, 24).center().y()), 1);
    // This anchor ends at x 979 on a screen 1000 wide. The popover of 200 does not fit in the 20
    // pixels after it, so it moves to the other side and must end before x 900.
    const QRect flipped = BrevantoAdaptivePresentation::placement(QRect(900, 100, 80, 24), QSize(200, 100),
                                                                  ArrowEdge::leading, QRect(0, 0, 1000, 800));
    EXPECT_LT(flipped.right(), 900);
    // Before the anchor it hangs down from the anchor's top: what stands above
    // the anchor (a heading, the rows before it) stays free.
    EXPECT_EQ(flipped.top(), 100);
    // With no room below either, it rises only as far as the screen asks.
    const QRect low = BrevantoAdaptivePresentation::placement(QRect(900, 740, 80, 24), QSize(200, 100),
                                                              ArrowEdge::leading, QRect(0, 0, 1000, 800));
    // Hanging from the anchor's top at 740, a height of 100 would reach 840 on a screen of 800. It
    // moves up to a top of 700, and as QRect::bottom() is top + height - 1, the last row is 799.
    EXPECT_EQ(low.bottom(), 799);
}

// ---------------------------------------------------------------- calendar grid and date field

TEST_F(ScreenTest, GridMarksTodayAndTheSelectionAndWritesAmsterdamMidnight) {
    // 23:30 UTC on 5 March 2026 is 6 March in Amsterdam.
    ManualClock clock(utc(2026, 3, 5, 23, 30));
    // The selected day is the 18th and today, by the clock, the 6th, so both marks can be found on
    // cells of their own.
    BrevantoCalendarGrid grid(amsterdamMidnight(2026, 3, 18), QLocale(QLocale::Dutch, QLocale::Netherlands), clock);
    EXPECT_EQ(grid.monthTitle(), QStringLiteral("Maart 2026"));
    EXPECT_EQ(grid.sizeHint().width(), 264);
    const auto weeks = grid.weeks();
    // 1 March 2026 is a Sunday: row 0 runs 23 February to 1 March.
    auto cellOf = [&](int y, unsigned m, unsigned d) {
        // Searches the six weeks for a day by its Amsterdam date, so the test need not count rows
        // by hand. The 42 cells are consecutive days, so a date is found at most once; (-1, -1)
        // means that it is not on show.
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 7; ++c)
                if (amsterdamDay(weeks[r][c]) == CalendarDay{year(y), month(m), day(d)}) return std::pair(r, c);
        return std::pair(-1, -1);
    };
    // Row 1 runs from 2 to 8 March, so 6 March, a Friday, is at row 1, column 4. The 18th, a
    // Wednesday, is at row 3, column 2.
    const auto [tr, tc] = cellOf(2026, 3, 6);
    const auto [sr, sc] = cellOf(2026, 3, 18);
    const auto grabs = ScreenTest::grab(grid, "calendar-grid");
    const QRect today = grid.dayCellRect(tr, tc);
    const QRect selected = grid.dayCellRect(sr, sc);
    // Today is an outline: the border colour is found on the edge of the cell and no longer 4
    // pixels further in. The selected day is filled, so there the accent is found at those same 4
    // pixels.
    EXPECT_TRUE(near(grabs.light.pixelColor(today.left(), today.center().y()), light(C::borderStrong), 4));
    EXPECT_FALSE(near(grabs.light.pixelColor(today.left() + 4, today.center().y()), light(C::borderStrong), 4));
    EXPECT_EQ(grabs.light.pixelColor(selected.left() + 4, selected.center().y()), light(C::accent));
    EXPECT_EQ(grabs.dark.pixelColor(selected.left() + 4, selected.center().y()), dark(C::accent));

    // The weekday row is narrower: Monday's initial stands 6 pixels in from its column.
    EXPECT_EQ(grid.weekdayRect(0).center().x() - grid.dayCellRect(0, 0).center().x(), 6);
    EXPECT_EQ(grid.weekdayRect(3).center().x(), grid.dayCellRect(0, 3).center().x());

    // Clicking a day of the next month writes its Amsterdam midnight, then picks.
    std::vector<std::string> events;
    // Both signals go into one list, which makes their order visible: the new day has to be
    // written before picked is raised, so that whoever closes the grid on picked already has the
    // value.
    QObject::connect(&grid, &BrevantoCalendarGrid::selectedChanged,
                     [&](TimePoint t) { events.push_back("write " + formatMoment(t)); });
    QObject::connect(&grid, &BrevantoCalendarGrid::picked, [&] { events.push_back("picked"); });
    // The March page runs on to 5 April, so 2 April is on show in its last row and can be clicked
    // without paging.
    const auto [nr, nc] = cellOf(2026, 4, 2);
    click(&grid, grid.dayCellRect(nr, nc).center());
    // 2 April is summer time: midnight is 22:00 UTC the day before.
    EXPECT_EQ(events, (std::vector<std::string>{"write 2026-04-01T22:00:00.000Z", "picked"}));
    EXPECT_EQ(grid.monthTitle(), QStringLiteral("Maart 2026"));  // picking does not page

    // One page forward from March gives April, two pages back from there February. Clicking the
    // buttons must change the title by exactly one month each time.
    click(&grid, grid.nextButtonRect().center());
    EXPECT_EQ(grid.monthTitle(), QStringLiteral("April 2026"));
    click(&grid, grid.previousButtonRect().center());
    click(&grid, grid.previousButtonRect().center());
    EXPECT_EQ(grid.monthTitle(), QStringLiteral("Februari 2026"));
}

TEST_F(ScreenTest, GridWorksByKeyboardAcrossMonthsAndPicksWithReturn) {
    ManualClock clock(utc(2026, 1, 10, 9, 0));
    // Starts at 31 January on purpose: one step to the right leaves the month, and a page down
    // meets a month without a 31st.
    BrevantoCalendarGrid grid(amsterdamMidnight(2026, 1, 31), QLocale(QLocale::Dutch, QLocale::Netherlands), clock);
    EXPECT_EQ(grid.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(grid.accessibleName(), QStringLiteral("Kalender"));
    // Reads the day the keyboard stands on as an Amsterdam date. It is not the same as the
    // selected day, which is written when Return picks.
    const auto on = [&] { return formatDay(amsterdamDay(grid.keyboardDay())); };
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string day;
        QString month;
    };
    // The steps build on each other, each starting where the one before ended. Down and Up move by
    // seven days: 28 February plus 7 is 7 March, and back. The title is checked at each step,
    // because the shown month has to follow the keyboard.
    const std::vector<Step> steps{
        {Qt::Key_Right, Qt::NoModifier, "2026-02-01", "Februari 2026"},  // the shown month follows
        {Qt::Key_Left, Qt::NoModifier, "2026-01-31", "Januari 2026"},
        {Qt::Key_PageDown, Qt::NoModifier, "2026-02-28", "Februari 2026"},  // no 31 February: its last day
        {Qt::Key_Down, Qt::NoModifier, "2026-03-07", "Maart 2026"},
        {Qt::Key_Up, Qt::NoModifier, "2026-02-28", "Februari 2026"},
        {Qt::Key_Home, Qt::NoModifier, "2026-02-23", "Februari 2026"},  // Monday of that week
        {Qt::Key_End, Qt::NoModifier, "2026-03-01", "Maart 2026"},      // its Sunday
        {Qt::Key_PageUp, Qt::ShiftModifier, "2025-03-01", "Maart 2025"},  // a year back
        {Qt::Key_PageDown, Qt::ShiftModifier, "2026-03-01", "Maart 2026"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&grid, step.key, step.modifiers);
        EXPECT_EQ(on(), step.day) << int(step.key);
        EXPECT_EQ(grid.monthTitle(), step.month) << step.day;
    }
    // The description speaks the day the keyboard is on, with the month in words, so a screen
    // reader user can follow the moves.
    EXPECT_EQ(grid.accessibleDescription(), QStringLiteral("1 maart 2026"));
    std::vector<std::string> events;
    QObject::connect(&grid, &BrevantoCalendarGrid::selectedChanged,
                     [&](TimePoint t) { events.push_back("write " + formatMoment(t)); });
    QObject::connect(&grid, &BrevantoCalendarGrid::picked, [&] { events.push_back("picked"); });
    QTest::keyClick(&grid, Qt::Key_Return);
    // 1 March is still winter time, an hour ahead of UTC, so its midnight in Amsterdam is 23:00
    // UTC on 28 February. Return writes that moment first and then reports the pick, in the same
    // order as a click.
    EXPECT_EQ(events, (std::vector<std::string>{"write 2026-02-28T23:00:00.000Z", "picked"}));
    // Escape is left to the popover that holds the grid.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The event is made by hand because its accepted flag is read afterwards; keyClick() gives no
    // access to it. An unaccepted key travels on to the parent, which is how a popover round the
    // grid gets to see Escape.
    QApplication::sendEvent(&grid, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

TEST_F(ScreenTest, GridShowsTodayAsSelectedWhenHandedTheCurrentInstant) {
    ManualClock clock(utc(2026, 3, 10, 9, 0));
    // The selection is 09:00 UTC and not a midnight, so the grid has to compare by day. Comparing
    // instants would find no selected cell, as the cells stand for midnights.
    BrevantoCalendarGrid grid(clock.now(), QLocale(QLocale::Dutch), clock);
    const auto weeks = grid.weeks();
    const QImage image = ScreenTest::grabIn(grid, Appearance::light);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (CalendarGridModel::sameDay(weeks[r][c], clock.now())) {
                const QRect cell = grid.dayCellRect(r, c);
                EXPECT_EQ(image.pixelColor(cell.left() + 4, cell.center().y()), light(C::accent));
                // No ring round it: the edge is the circle's own.
                EXPECT_TRUE(near(image.pixelColor(cell.left() + 1, cell.center().y()), light(C::accent), 12));
            }
}

TEST_F(ScreenTest, DateFieldShowsPicksAndClearsItsValue) {
    ManualClock clock(utc(2026, 3, 5, 23, 30));
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    // Starts empty and may be cleared, so the test can go through the whole cycle: placeholder,
    // open and cancel, pick, clear. The list of writes shows at each point what the owner was
    // told.
    BrevantoDateField field(QStringLiteral("Vervaldatum"), std::nullopt, QStringLiteral("Kies datum"), true,
                            std::nullopt, dutch, clock);
    std::vector<std::optional<TimePoint>> writes;
    // The signal carries an optional, because clearing is reported through it as well, as an empty
    // value.
    QObject::connect(&field, &BrevantoDateField::dateChanged,
                     [&](std::optional<TimePoint> d) { writes.push_back(d); });
    field.resize(360, 44);
    field.show();
    ScreenTest::settle();
    EXPECT_GE(field.height(), 44);
    EXPECT_EQ(field.valueText(), QStringLiteral("Kies datum"));
    // The placeholder is muted and a real value has the normal text colour, so the two are told
    // apart by more than their words.
    EXPECT_EQ(field.valueLabel()->palette().color(QPalette::WindowText), light(C::fgMuted));
    EXPECT_TRUE(field.clearButton()->isHidden());
    ScreenTest::grab(field, "date-field-empty");

    // Opening an empty field shows this month with today selected; nothing is written.
    field.valueButton()->click();
    ASSERT_TRUE(field.isPickerShown());
    ASSERT_NE(field.grid(), nullptr);
    // The grid needs some day to start from and takes today by the given clock: 6 March in
    // Amsterdam. That proposal is not a value; the list of writes is still empty below.
    EXPECT_TRUE(CalendarGridModel::sameDay(field.grid()->selected(), clock.now()));
    EXPECT_EQ(field.grid()->monthTitle(), QStringLiteral("Maart 2026"));
    // The grid's window is the popover round it, so this picture shows the frame as well.
    ScreenTest::grab(*field.grid()->window(), "date-field-popover");
    EXPECT_TRUE(writes.empty());

    // Escape after paging closes with the value unchanged.
    field.grid()->shiftMonth(2);
    // Sent to the grid and not to the popover: the grid does not accept Escape, so this also
    // checks that the key gets through to what holds it.
    key(field.grid(), Qt::Key_Escape);
    ScreenTest::settle();
    EXPECT_FALSE(field.isPickerShown());
    EXPECT_FALSE(field.date().has_value());

    // A pick stores 00:00 Amsterdam of the day and closes the popover.
    field.valueButton()->click();
    // pick() stands in for a click on a day. The field has to take the value, report it once and
    // close the popover by itself.
    field.grid()->pick(amsterdamMidnight(2026, 3, 12));
    ScreenTest::settle();
    EXPECT_FALSE(field.isPickerShown());
    ASSERT_EQ(writes.size(), 1u);
    // On 12 March it is winter time in Amsterdam, so 00:00 there is 23:00 UTC on the day before.
    // The text below still says the 12th, as it is formatted in Amsterdam time.
    EXPECT_EQ(formatMoment(*writes[0]), "2026-03-11T23:00:00.000Z");
    EXPECT_EQ(field.valueText(), QStringLiteral("12-03-2026"));
    EXPECT_EQ(field.valueLabel()->palette().color(QPalette::WindowText), light(C::fg));
    EXPECT_FALSE(field.clearButton()->isHidden());
    ScreenTest::grab(field, "date-field-set");
    // Wissen sits between the spacer and the value.
    EXPECT_LT(field.clearButton()->x(), field.valueButton()->x());

    // Clearing reports an empty value as the second write, hides the button again and brings back
    // the placeholder, so the field is as it was at the start.
    field.clearButton()->click();
    EXPECT_EQ(writes.size(), 2u);
    EXPECT_FALSE(writes[1].has_value());
    EXPECT_TRUE(field.clearButton()->isHidden());
    EXPECT_EQ(field.valueText(), QStringLiteral("Kies datum"));
}

TEST_F(ScreenTest, DateFieldFormatsByOrganisationCodeInAmsterdam) {
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    // 23:30 UTC is half past midnight on the 6th in Amsterdam. Formatting in UTC, or in the zone
    // of the computer, could give the 5th, so each expected text also checks the zone.
    const TimePoint lateEvening = utc(2026, 3, 5, 23, 30);
    struct Case {
        std::optional<QString> code;
        QString text;
    };
    // The code is compared exactly, capitals and separators included: "EN-US" and "en_us" are not
    // "en-us" and get the day-month-year form, just as a missing code does.
    const Case cases[] = {
        {QStringLiteral("en-us"), QStringLiteral("03/06/2026")}, {QStringLiteral("en-gb"), QStringLiteral("06/03/2026")},
        {QStringLiteral("iso"), QStringLiteral("2026-03-06")},   {std::nullopt, QStringLiteral("06-03-2026")},
        {QStringLiteral("EN-US"), QStringLiteral("06-03-2026")}, {QStringLiteral("en_us"), QStringLiteral("06-03-2026")},
    };
    for (const Case& c : cases) {
        BrevantoDateField field(QStringLiteral("Datum"), lateEvening, QStringLiteral("—"), c.code, dutch);
        EXPECT_EQ(field.valueText(), c.text);
    }
}

TEST_F(ScreenTest, DateFieldOverANeverEmptyDateOffersNoClearing) {
    const TimePoint start = amsterdamMidnight(2026, 1, 1);
    // A plain time as the value makes a field that may not be empty. It hides the clear button,
    // and setDate() without a value is ignored, so the old date stays.
    BrevantoDateField field(QStringLiteral("Start"), start, QStringLiteral("Kies"), std::nullopt, QLocale(QLocale::Dutch));
    field.show();
    ScreenTest::settle();
    EXPECT_TRUE(field.clearButton()->isHidden());
    field.setDate(std::nullopt);
    EXPECT_EQ(field.date(), std::optional<TimePoint>(start));
    // The other way to the same result: an optional value, with the clearable flag set to false.
    // The value is present, so the flag alone keeps the button hidden.
    BrevantoDateField noClearing(QStringLiteral("Start"), std::optional<TimePoint>(start), QStringLiteral("Kies"),
                                 false, std::nullopt, QLocale(QLocale::Dutch));
    noClearing.show();
    ScreenTest::settle();
    EXPECT_TRUE(noClearing.clearButton()->isHidden());
}

// ---------------------------------------------------------------- menu label, list card

TEST_F(ScreenTest, MenuImagesAreSharedPerIconAndSize) {
    const int s = BrevantoMenuLabel::menuIconSize();
    // The key joins the icon's name and the size with one decimal, so the same icon in two sizes
    // gets two entries.
    EXPECT_EQ(BrevantoMenuLabel::cacheKey(BrevantoIcon::check, 16), QStringLiteral("check@16.0"));
    const QIcon a = BrevantoMenuLabel::menuImage(BrevantoIcon::check);
    const QIcon b = BrevantoMenuLabel::menuImage(BrevantoIcon::check);
    // QIcon copies share their data and with it their cache key. Equal keys for two calls show
    // that the second was given the existing image and nothing was drawn again.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_NE(a.cacheKey(), BrevantoMenuLabel::menuImage(BrevantoIcon::close).cacheKey());
    EXPECT_FALSE(a.pixmap(s, s).isNull());

    QObject owner;
    QAction* action = BrevantoMenuLabel::action(QStringLiteral("Opslaan & sluiten"), BrevantoIcon::check, &owner);
    QMenu menu;
    menu.addAction(action);
    // In a menu text a single ampersand marks the shortcut letter and disappears. Doubling it
    // keeps the ampersand visible, while iconText() still gives the text as it was passed in.
    EXPECT_EQ(action->text(), QStringLiteral("Opslaan && sluiten"));
    EXPECT_EQ(action->iconText(), QStringLiteral("Opslaan & sluiten"));
}

// Presses a visible menu's entry as a screen reader or a voice control does.
static bool pressThroughAccessibility(QMenu* menu, const QString& text) {
    // Looks the entry up by its accessible name, with the shortcut ampersands removed, and runs
    // its press action. No mouse or key event reaches the menu on this path. The result is false
    // when the entry is not found or offers no action, so callers can assert on it.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; face != nullptr && i < face->childCount(); ++i) {
        QAccessibleInterface* entry = face->child(i);
        if (entry == nullptr || entry->text(QAccessible::Name).remove(QLatin1Char('&')) != text) continue;
        if (entry->actionInterface() == nullptr) return false;
        entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
    return false;
}

// Finds a menu that a control opened by itself, to which the test has no pointer. It returns the
// first visible one, or null, so no other menu may be open at that moment.
static QMenu* shownMenu() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu != nullptr && menu->isVisible()) return menu;
    return nullptr;
}

TEST_F(ScreenTest, AMenuClosesOnceAnEntryIsChosenHoweverItWasChosen) {
    // Installed before the first menu opens, so it is in force for both menus in this test.
    KeyboardAccess::install();
    // A menu with a submenu: a choice in the submenu closes both.
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    QMenu menu(&owner);
    QMenu* more = menu.addMenu(QStringLiteral("Meer"));
    int chosen = 0;
    QObject::connect(more->addAction(QStringLiteral("Archiveren")), &QAction::triggered, [&] { ++chosen; });
    // popup() returns at once, whereas exec() would not come back until the menu closed, leaving
    // no chance to press an entry from here.
    menu.popup(owner.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
    // The submenu is opened by hand, as no pointer hovers over its entry. Both menus are now
    // visible, which is the state the test needs.
    more->popup(owner.mapToGlobal(QPoint(60, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return more->isVisible(); }));
    ASSERT_TRUE(pressThroughAccessibility(more, QStringLiteral("Archiveren")));
    EXPECT_EQ(chosen, 1);
    // Closing may take a few turns of the event loop, so the test waits up to two seconds. The
    // choice itself was counted straight away, before this wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !more->isVisible() && !menu.isVisible(); }, 2000));

    // The team's role menu (it deletes itself once closed).
    InlineRolePicker picker(QStringLiteral("member"),
                            {{QStringLiteral("member"), QStringLiteral("Medewerker")},
                             {QStringLiteral("viewer"), QStringLiteral("Alleen lezen")}},
                            true);
    picker.show();
    QStringList roles;
    QObject::connect(&picker, &InlineRolePicker::roleChosen, [&](const QString& v) { roles << v; });
    picker.menuButton()->click();
    // The menu deletes itself after closing. A QPointer turns null at that point, where a plain
    // pointer would be left pointing at freed memory.
    QPointer<QMenu> roleMenu;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (roleMenu = shownMenu()) != nullptr; }));
    ASSERT_TRUE(pressThroughAccessibility(roleMenu, QStringLiteral("Alleen lezen")));
    EXPECT_EQ(roles, QStringList{QStringLiteral("viewer")});
    // A deleted menu and a hidden one both count as closed, as either may be found first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return roleMenu.isNull() || !roleMenu->isVisible(); }, 2000));
}

TEST_F(ScreenTest, ListCardDividesRowsByIdOfTheLastItem) {
    // Makes items whose id is also their label. The functions keep a pointer to the id, which is
    // sound for the string literals used here even if a row is made long after this helper
    // returns.
    auto rows = [](std::initializer_list<const char*> ids) {
        std::vector<BrevantoListCard::Item> items;
        for (const char* id : ids)
            items.push_back({QString::fromUtf8(id), [id] { return new QLabel(QString::fromUtf8(id)); }});
        return items;
    };
    // A row gets a divider when its id differs from that of the last item: three different ids
    // give two dividers, one item gives none. With "c", "a", "c" just the "a" qualifies.
    EXPECT_EQ(BrevantoListCard(rows({"a", "b", "c"}), true).dividerCount(), 2);
    EXPECT_EQ(BrevantoListCard(rows({"a"}), true).dividerCount(), 0);
    // The rule compares ids: an earlier row with the last row's id gets none.
    EXPECT_EQ(BrevantoListCard(rows({"c", "a", "c"}), true).dividerCount(), 1);
    BrevantoListCard empty(rows({}), false);
    EXPECT_EQ(empty.dividerCount(), 0);
    // Without items the card is hidden, so no empty panel is left, while the scroll area round it
    // still exists.
    EXPECT_TRUE(empty.card()->isHidden());
    ASSERT_NE(empty.scrollArea(), nullptr);

    BrevantoListRow shortRow(12, true, true, new QLabel(QStringLiteral("kort")));
    shortRow.show();
    ScreenTest::settle();
    // The label alone would be lower than this; the row keeps a least height of 44 pixels.
    EXPECT_EQ(shortRow.height(), 44);
    EXPECT_EQ(shortRow.chevron()->sizeHint(), QSize(16, 16));
    int clicks = 0;
    QObject::connect(&shortRow, &BrevantoListRow::clicked, [&] { ++clicks; });
    // (2, 2) is in the corner of the row, away from its label: the whole row takes the click.
    click(&shortRow, QPoint(2, 2));
    EXPECT_EQ(clicks, 1);
    // A double click is one opening: the second release of the gesture opens nothing more.
    // (What a widget gets of a double click: press, release, press, double click, release.)
    QTest::mouseClick(&shortRow, Qt::LeftButton, {}, QPoint(2, 2));
    // The plain click above makes the count two. The press, double click and release that follow
    // complete the gesture and must leave it at two.
    QTest::mousePress(&shortRow, Qt::LeftButton, {}, QPoint(2, 2));
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(2, 2), shortRow.mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&shortRow, &doubleClick);
    QTest::mouseRelease(&shortRow, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 2);
    // A row whose click takes it down (a list built again) is not touched after the click.
    auto* doomed = new BrevantoListRow(12, false, true, new QLabel(QStringLiteral("weg")));
    doomed->show();
    ScreenTest::settle();
    // The row is deleted inside its own signal, so when that signal returns the object is gone.
    // The row's release handler must not use any of its members after that point.
    QObject::connect(doomed, &BrevantoListRow::clicked, [doomed] { delete doomed; });
    // Tells afterwards whether the row is gone; the plain pointer must not be used once the
    // release has been sent.
    QPointer<BrevantoListRow> watched(doomed);
    QTest::mousePress(doomed, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(doomed, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(watched.isNull());

    std::vector<BrevantoListCard::Item> items;
    for (const char* id : {"1", "2", "3"})
        items.push_back({QString::fromUtf8(id), [id] {
                             return new BrevantoListRow(12, false, true, new QLabel(QStringLiteral("Rij %1").arg(id)));
                         }});
    BrevantoListCard card(std::move(items), false);
    card.resize(300, 220);
    const auto grabs = ScreenTest::grab(card, "list-card");
    // The screen background round the card, the card's surface inside.
    EXPECT_EQ(grabs.light.pixelColor(4, 4), light(C::bgApp));
    EXPECT_EQ(grabs.light.pixelColor(20, 30), light(C::bgSurface));
    EXPECT_EQ(grabs.dark.pixelColor(20, 30), dark(C::bgSurface));
}

// A long list costs the rows in view: the card makes a row when it comes near
// the visible part, keeps it by id, walks the rows by keyboard (Down, Up, Tab
// find the next row made) and shows each to assistive technology as a named
// list item that opens by "press".
TEST_F(ScreenTest, ListCardMakesOnlyTheRowsInViewAndWalksThemByKeyboard) {
    int made = 0;
    // One counter for each row, so a click that lands on the wrong row is noticed too. This and
    // the counter above are declared before the card, as its row functions refer to both by
    // reference.
    std::vector<int> clicks(5000, 0);
    // Makes the same 5000 ids each time, with or without an update function, so the two ways
    // setItems() deals with existing rows can be compared. The updates pointer is used just by the
    // items that have an update, so null is fine for the others.
    const auto itemsOf = [&](bool withUpdate, int* updates) {
        std::vector<BrevantoListCard::Item> items;
        for (int i = 0; i < 5000; ++i) {
            BrevantoListCard::Item item{QString::number(i), [&made, &clicks, i] {
                                            ++made;
                                            auto* row = new BrevantoListRow(
                                                12, false, true, new QLabel(QStringLiteral("Rij %1").arg(i)));
                                            QObject::connect(row, &BrevantoListRow::clicked, [&clicks, i] { ++clicks[i]; });
                                            return row;
                                        }};
            // With an update a made row can be kept and given its new item; without one it has to
            // be made again.
            if (withUpdate) item.update = [updates](QWidget*) { ++*updates; };
            items.push_back(std::move(item));
        }
        return items;
    };
    int updates = 0;
    BrevantoListCard card(itemsOf(true, &updates), false);
    card.resize(320, 400);
    card.show();
    settle();
    // A view of 400 pixels holds about nine rows of 44. More than five shows that it was filled;
    // fewer than 100 leaves room for rows prepared just outside it.
    EXPECT_GT(made, 5);
    EXPECT_LT(made, 100) << "rows far out of view were made";
    EXPECT_EQ(card.madeRowCount(), made);
    // Dividers are counted from the items and not from the rows made, so all 5000 items give 4999.
    EXPECT_EQ(card.dividerCount(), 4999);
    ASSERT_NE(card.madeRow(4999), nullptr) << "the last row, for Shift+Tab from below";
    EXPECT_EQ(card.madeRow(2500), nullptr);
    const int height = card.card()->height();
    // At 44 pixels or more a row, 5000 rows and their dividers come to over 220000 pixels. The
    // scroll bar depends on this height: if rows not yet made took no room, it could not reach
    // them.
    EXPECT_GT(height, 5000 * 44) << "the rows not made still take their room";

    // Scrolled to the middle, the rows there are made; the rest still not.
    QScrollBar* bar = card.scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle();
    // Row heights depend on the font, so the row in view is searched for and not calculated. The
    // loop stops at the first one that shows more than 20 pixels, which leaves out a row that just
    // peeps in.
    int middle = -1;
    for (int i = 2000; i < 3000 && middle < 0; ++i)
        if (card.madeRow(i) && card.madeRow(i)->visibleRegion().boundingRect().height() > 20) middle = i;
    ASSERT_GE(middle, 0) << "no row shows in the middle";
    // More rows exist than before, but still a small part of 5000: jumping to the middle must not
    // make the ones passed over.
    EXPECT_LT(card.madeRowCount(), 250);
    ScreenTest::grab(card, "list-card-long");

    // Down and Up walk the rows; Return and Space open the focused one.
    card.row(middle)->setFocus(Qt::TabFocusReason);
    settle();
    // Each key goes to the widget that has the focus at that moment, so the second Down starts
    // from where the first one arrived.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Two rows down from the middle, then one up, which leaves the focus on middle + 1.
    EXPECT_EQ(QApplication::focusWidget(), card.madeRow(middle + 2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), card.madeRow(middle + 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Return and Space each opened the focused row once. Moving past a row with the arrows opens
    // nothing.
    EXPECT_EQ(clicks[static_cast<std::size_t>(middle + 1)], 2);
    // Tab goes on to the next row, made as the focus came near it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), card.madeRow(middle + 2));
    ASSERT_NE(card.madeRow(middle + 3), nullptr);
    // The next row is made and also follows directly in the Tab order. A row made later would by
    // default be put at the end of the chain, and Tab would then jump.
    EXPECT_EQ(card.madeRow(middle + 2)->nextInFocusChain(), card.madeRow(middle + 3));

    // To assistive technology: a list of named items that open by "press".
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(card.card());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(card.madeRow(middle));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    // The name is the text of the label in the row; the test sets no accessible name itself.
    EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Rij %1").arg(middle));
    ASSERT_NE(item->actionInterface(), nullptr);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press counts for this row alone: the two keys above went to the row after it, and this
    // counter was still at zero.
    EXPECT_EQ(clicks[static_cast<std::size_t>(middle)], 1);

    // The same ids again: the rows made stay (with the focus), given the new items.
    QPointer<QWidget> focused(QApplication::focusWidget());
    // Remembered because the same ids come back next: when rows are reused, the number made must
    // not rise.
    const int before = made;
    card.setItems(itemsOf(true, &updates));
    EXPECT_EQ(made, before);
    // The counter started at 0 and now equals the number of rows made, so each of them was updated
    // once. Rows that do not exist yet are not made for the sake of an update.
    EXPECT_EQ(updates, card.madeRowCount());
    EXPECT_EQ(QApplication::focusWidget(), focused.data());
    // Without an update a row is made anew, and the focus goes to the new row of its id.
    card.setItems(itemsOf(false, nullptr));
    // The old rows may be deleted a little later than setItems() returns, so the check that the
    // focused one is gone comes after settling.
    settle();
    EXPECT_TRUE(focused.isNull());
    // The focus was on middle + 2 after the Tab. Its old row is gone, but the new row with the
    // same id has taken the focus over.
    EXPECT_EQ(QApplication::focusWidget(), card.madeRow(middle + 2));
}

// ---------------------------------------------------------------- segmented control, select, toggle

std::vector<BrevantoSegment> periods() {
    // Three segments of which the last is disabled; the tests use the indexes 0, 1 and 2 in this
    // order.
    return {{QStringLiteral("Maand"), QStringLiteral("month"), false},
            {QStringLiteral("Kwartaal"), QStringLiteral("quarter"), false},
            {QStringLiteral("Jaar"), QStringLiteral("year"), true}};
}

TEST_F(ScreenTest, ContentSegmentedControlWorksByKeyboardAndSaysWhatIsChosen) {
    // The disabled segment stands in the middle, so moving from the first to the last has to pass
    // over it.
    std::vector<BrevantoSegment> modes{{QStringLiteral("Uren"), QStringLiteral("hours"), false},
                                       {QStringLiteral("Aantal"), QStringLiteral("quantity"), true},
                                       {QStringLiteral("Vast"), QStringLiteral("fixed"), false}};
    BrevantoSegmentedControl control(modes, QStringLiteral("hours"), BrevantoSegmentedControlStyle::content);
    control.resize(300, control.sizeHint().height());
    EXPECT_EQ(control.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(control.accessibleDescription(), QStringLiteral("Uren gekozen"));
    QVariantList writes;
    QObject::connect(&control, &BrevantoSegmentedControl::selectionChanged,
                     [&](const QVariant& v) { writes << v; });
    QTest::keyClick(&control, Qt::Key_Left);   // at the start: stays
    // From "hours" the next segment is disabled, so the move ends on "fixed".
    QTest::keyClick(&control, Qt::Key_Right);  // over the disabled one
    EXPECT_EQ(control.selection(), QVariant(QStringLiteral("fixed")));
    EXPECT_EQ(control.accessibleDescription(), QStringLiteral("Vast gekozen"));
    QTest::keyClick(&control, Qt::Key_Space);  // the chosen one again
    QTest::keyClick(&control, Qt::Key_Home);
    QTest::keyClick(&control, Qt::Key_End);
    // Four writes for five keys. Left at the start wrote nothing, Right gave "fixed", Space wrote
    // it again, Home gave "hours" and End "fixed".
    EXPECT_EQ(writes, (QVariantList{QStringLiteral("fixed"), QStringLiteral("fixed"), QStringLiteral("hours"),
                                    QStringLiteral("fixed")}));
    // The keyboard's place shows: a ring inside the chosen segment while focused.
    control.show();
    control.activateWindow();
    // The ring is drawn while the control has the focus, and that needs an active window. Stopping
    // here is clearer than a wrong pixel further on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    control.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control.hasFocus());
    const QRect chosen = control.segmentRect(2);
    const auto focused = ScreenTest::grab(control, "segmented-control-focused");
    // Two pixels inside the left edge of the chosen segment is where the ring runs, in the ink
    // colour that stands out against the accent fill.
    EXPECT_EQ(focused.light.pixelColor(chosen.left() + 2, chosen.center().y()), light(C::accentInk));
}

TEST_F(ScreenTest, SegmentedControlWritesEveryPickAndSkipsDisabledSegments) {
    BrevantoSegmentedControl control(periods(), QStringLiteral("month"), BrevantoSegmentedControlStyle::content);
    control.resize(300, control.sizeHint().height());
    EXPECT_EQ(control.sizeHint().height(), 44);
    QVariantList writes;
    QObject::connect(&control, &BrevantoSegmentedControl::selectionChanged,
                     [&](const QVariant& v) { writes << v; });
    click(&control, control.segmentRect(0).center());  // the chosen one: written again
    click(&control, control.segmentRect(1).center());
    click(&control, control.segmentRect(2).center());  // disabled: no click
    // select() is the action behind a click. For a disabled segment it keeps the value and yet
    // writes it once more, which accounts for the second "quarter" in the list below.
    control.select(2);                                  // and its action keeps the value
    EXPECT_EQ(writes, (QVariantList{QStringLiteral("month"), QStringLiteral("quarter"), QStringLiteral("quarter")}));
    EXPECT_EQ(control.selection(), QVariant(QStringLiteral("quarter")));

    // Equal shares of the width.
    EXPECT_EQ(control.segmentRect(0).width(), control.segmentRect(1).width());
    const auto grabs = ScreenTest::grab(control, "segmented-control");
    const QRect chosen = control.segmentRect(1);
    // Row 6 is above the label, so the fill is read and not a letter. Four pixels in also avoids
    // the separator at the leading edge.
    EXPECT_EQ(grabs.light.pixelColor(chosen.left() + 4, 6), light(C::accent));
    EXPECT_EQ(grabs.light.pixelColor(control.segmentRect(0).left() + 10, 6), light(C::bgSurface));
    EXPECT_EQ(grabs.dark.pixelColor(chosen.left() + 4, 6), dark(C::accent));
    // The 1-pixel separator at the leading edge of every segment but the first.
    EXPECT_EQ(grabs.light.pixelColor(chosen.left(), chosen.center().y()), light(C::border));

    // A value that matches no segment draws none selected.
    control.setSelection(QStringLiteral("week"));
    // A value without a segment is kept but marks none; the control does not fall back to the
    // first one.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(control.isSegmentSelected(i));
    BrevantoSegmentedControl empty({}, QVariant(), BrevantoSegmentedControlStyle::content);
    // Without segments there is nothing to draw, and the control asks for no room.
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));

    BrevantoSegmentedControl chrome(periods(), QStringLiteral("month"), BrevantoSegmentedControlStyle::chrome);
    // The chrome style draws its segments as real buttons, but select() has to change the value
    // there in the same way.
    chrome.select(1);
    EXPECT_EQ(chrome.selection(), QVariant(QStringLiteral("quarter")));
}

// Which filter is on reads at a glance in both looks: the chosen chrome
// segment stands apart from the others by far more than a shade of grey.
TEST_F(ScreenTest, TheChosenChromeSegmentStandsOutInTheLightAndTheDarkLook) {
    BrevantoSegmentedControl chrome(periods(), QStringLiteral("quarter"), BrevantoSegmentedControlStyle::chrome);
    chrome.resize(360, chrome.sizeHint().height());
    const auto grabs = ScreenTest::grab(chrome, "segmented-control-chrome");
    // In this style each segment is a QPushButton child. The list is in the order of the segments,
    // which the fixed indexes below rely on.
    const auto buttons = chrome.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // Inside each button, beside its label: the fill.
    const auto fill = [&](const QImage& picture, int index) {
        // Six pixels from the left edge at half height falls inside the button and before its
        // label.
        const QRect r = buttons[index]->geometry();
        return picture.pixelColor(r.left() + 6, r.center().y());
    };
    const auto distance = [](const QColor& a, const QColor& b) {
        // Adds up the three channel differences, so the largest possible result is 765. More than
        // 300 asks for over 100 steps a channel on average, which no near shade of grey reaches.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const auto& [picture, look] : {std::pair{grabs.light, "light"}, std::pair{grabs.dark, "dark"}}) {
        SCOPED_TRACE(look);
        // The chosen middle segment is compared with the one on either side, the enabled first and
        // the disabled last, in both looks.
        EXPECT_GT(distance(fill(picture, 1), fill(picture, 0)), 300)
            << fill(picture, 1).name().toStdString() << " against " << fill(picture, 0).name().toStdString();
        EXPECT_GT(distance(fill(picture, 1), fill(picture, 2)), 300);
    }
}

TEST_F(ScreenTest, AChromeSegmentPickedByMouseOrKeyboardKeepsItsButtonAndTheFocus) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* before = new QLineEdit(&host);
    auto* chrome = new BrevantoSegmentedControl(periods(), QStringLiteral("month"), BrevantoSegmentedControlStyle::chrome);
    column->addWidget(before);
    column->addWidget(chrome);
    host.show();
    QApplication::setActiveWindow(&host);
    const auto buttons = chrome->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // Watches the buttons through QPointer, so a control that replaces its buttons on a pick is
    // found out by a null here instead of a crash.
    QPointer<QPushButton> quarter = buttons[1];
    QPointer<QPushButton> month = buttons[0];
    EXPECT_EQ(quarter->accessibleName(), QStringLiteral("Kwartaal"));
    QVariantList writes;
    QObject::connect(chrome, &BrevantoSegmentedControl::selectionChanged, [&](const QVariant& v) { writes << v; });

    QTest::mouseClick(quarter, Qt::LeftButton);
    // Gives posted work its turn before the button is looked at, so a rebuild put off until after
    // the click would be caught as well.
    QCoreApplication::processEvents();
    ASSERT_FALSE(quarter.isNull()) << "the clicked button outlives its own click";
    EXPECT_TRUE(quarter->isChecked());
    EXPECT_FALSE(month->isChecked());

    // Picking with the keyboard must leave the focus on the button, or the next key press would go
    // nowhere. That works because the button stays and just its checked state changes.
    month->setFocus(Qt::TabFocusReason);
    QTest::keyClick(month, Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_FALSE(month.isNull());
    EXPECT_EQ(QApplication::focusWidget(), month.data()) << "the keyboard stays on the picked segment";
    EXPECT_TRUE(month->isChecked());
    EXPECT_EQ(writes, (QVariantList{QStringLiteral("quarter"), QStringLiteral("month")}));

    // New segments of another number: the focus stays in the row.
    chrome->setSegments({{QStringLiteral("Week"), QStringLiteral("week"), false},
                         {QStringLiteral("Maand"), QStringLiteral("month"), false}});
    // Objects passed to deleteLater() go when their delete event is delivered. Sending those
    // events here makes the old buttons disappear before they are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(month.isNull());
    ASSERT_EQ(chrome->findChildren<QPushButton*>().size(), 2);
    // The focus is on the first button while "month" is now the second and checked: the place of
    // the keyboard and the choice are kept apart.
    EXPECT_EQ(QApplication::focusWidget(), chrome->findChildren<QPushButton*>()[0]);
    EXPECT_TRUE(chrome->findChildren<QPushButton*>()[1]->isChecked());
    chrome->setSelection(QStringLiteral("none"));
    // A value without a segment unchecks the buttons too. A group that insists on one checked
    // button would keep the old one down.
    for (auto* button : chrome->findChildren<QPushButton*>()) EXPECT_FALSE(button->isChecked());
}

TEST_F(ScreenTest, SelectShowsTheFirstMatchingLabelAndWritesEveryPick) {
    // Two options share the value "en", so the label shown for it must be the first of the two.
    std::vector<BrevantoSelect::Option> options{{QStringLiteral("Nederlands"), QStringLiteral("nl")},
                                                {QStringLiteral("Engels"), QStringLiteral("en")},
                                                {QStringLiteral("Ook Engels"), QStringLiteral("en")}};
    BrevantoSelect select(QStringLiteral("Taal"), options, QVariant(), QStringLiteral("Kies een taal"), std::nullopt);
    EXPECT_EQ(select.selectedLabel(), QStringLiteral("Kies een taal"));
    EXPECT_EQ(select.valueLabel()->palette().color(QPalette::WindowText), light(C::fgSubtle));
    // "de" is a value without an option. The placeholder text returns, but in the normal text
    // colour: the colour depends on whether a value is set, the text on whether it has a label.
    select.setSelection(QStringLiteral("de"));
    EXPECT_EQ(select.selectedLabel(), QStringLiteral("Kies een taal"));
    EXPECT_EQ(select.valueLabel()->palette().color(QPalette::WindowText), light(C::fg));
    select.setSelection(QStringLiteral("en"));
    EXPECT_EQ(select.selectedLabel(), QStringLiteral("Engels"));

    QVariantList writes;
    QObject::connect(&select, &BrevantoSelect::selectionChanged, [&](const QVariant& v) { writes << v; });
    // Built without a parent, so the unique_ptr is the sole owner. Its actions can be triggered
    // without showing the menu.
    std::unique_ptr<QMenu> menu(select.buildMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    menu->actions()[1]->trigger();  // the current choice, written again
    menu->actions()[0]->trigger();
    // The first entry is the value that was already set. The select reports it all the same, so an
    // owner must expect writes that change nothing.
    EXPECT_EQ(writes, (QVariantList{QStringLiteral("en"), QStringLiteral("nl")}));

    // An empty message counts as an error here too, as it does for the text field.
    select.setError(QString());
    EXPECT_TRUE(select.frame()->isError());
    select.resize(260, select.sizeHint().height());
    ScreenTest::grab(select, "select-error");

    // This variant takes no placeholder, so a value without an option shows an empty label. It
    // also refuses an invalid value and keeps "fr". The select comes back as a plain pointer and
    // is deleted below.
    BrevantoSelect* required = BrevantoSelect::required(std::nullopt, options, QStringLiteral("fr"), std::nullopt);
    EXPECT_EQ(required->selectedLabel(), QString());
    required->setSelection(QVariant());
    EXPECT_EQ(required->selection(), QVariant(QStringLiteral("fr")));
    delete required;
}

TEST_F(ScreenTest, ToggleWritesOnceWhenFlipped) {
    BrevantoToggle toggle(QStringLiteral("Gearchiveerde klanten tonen"), false, std::nullopt);
    EXPECT_EQ(toggle.subtitleLabel(), nullptr);
    std::vector<bool> writes;
    QObject::connect(&toggle, &BrevantoToggle::changed, [&](bool on) { writes.push_back(on); });
    toggle.resize(toggle.sizeHint());
    // The point is at the far right end, over the title and away from the box, so the whole
    // control takes the click.
    click(&toggle, QPoint(toggle.width() - 2, 4));  // on the title: counts
    EXPECT_EQ(writes, std::vector<bool>{true});
    // The same rule as for the text fields: a change by the owner sets the state but is not
    // signalled, which prevents a loop between the two.
    toggle.setOn(false);  // the owner's write does not echo
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_FALSE(toggle.isOn());
    toggle.setOn(true);
    const QImage on = ScreenTest::grabIn(toggle, Appearance::light, "toggle-on");
    // Two pixels inside the corner of the box, next to its border and clear of the mark in the
    // middle, the fill of the switched-on state shows.
    EXPECT_EQ(on.pixelColor(toggle.boxRect().left() + 2, toggle.boxRect().top() + 2), light(C::accent));

    // An empty subtitle is still a subtitle: it gets a label and takes its height. Passing
    // std::nullopt is the way to have none.
    BrevantoToggle withEmptySubtitle(QStringLiteral("Herinneringen"), true, QString());
    ASSERT_NE(withEmptySubtitle.subtitleLabel(), nullptr);
    EXPECT_GT(withEmptySubtitle.sizeHint().height(), toggle.sizeHint().height());
}

// ---------------------------------------------------------------- audit row, role picker

TEST_F(ScreenTest, AuditRowSubtitleDetailsAndBadge) {
    // Name and address are joined by a middle dot. With one of them missing the other stands alone
    // without the dot, and with neither the text is empty.
    EXPECT_EQ(AuditFeedRow::subtitle(QStringLiteral("Anna"), QStringLiteral("anna@example.nl")),
              QStringLiteral("Anna \u00b7 anna@example.nl"));
    EXPECT_EQ(AuditFeedRow::subtitle(QString(), QStringLiteral("anna@example.nl")), QStringLiteral("anna@example.nl"));
    EXPECT_EQ(AuditFeedRow::subtitle(QString(), QString()), QString());
    // Missing, empty and the JSON word "null" count as no details. An empty object does count, as
    // the text is not looked into any further.
    for (const auto& [json, shown] : {std::pair<std::optional<QString>, bool>{std::nullopt, false},
                                      {QString(), false},
                                      {QStringLiteral("null"), false},
                                      {QStringLiteral("{}"), true}})
        EXPECT_EQ(AuditFeedRow::hasDetails(json), shown);

    // No name, address, details or schedule: the optional parts are then absent as null pointers,
    // not hidden widgets, so callers have to test for null.
    AuditFeedRow anonymous(QString(), QString(), BrevantoIcon::facturen, QStringLiteral("Factuur verzonden"), false,
                           QStringLiteral("2 min geleden"), std::nullopt);
    EXPECT_EQ(anonymous.subtitleLabel(), nullptr);
    EXPECT_EQ(anonymous.detailsButton(), nullptr);
    EXPECT_EQ(anonymous.scheduledBadge(), nullptr);
    EXPECT_EQ(anonymous.avatar()->initials(), QStringLiteral("?"));
    EXPECT_EQ(anonymous.avatar()->discColor(), light(background(AvatarTone::teal)));

    // Long enough to wrap over more than three lines at 380 pixels, which the height checks after
    // opening depend on.
    const QString json = QStringLiteral("{\"status\":\"sent\",\"recipient\":\"klant@voorbeeld.nl\",\"attempts\":"
                                        "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]}");
    AuditFeedRow row(QString(), QStringLiteral("jan@example.nl"), BrevantoIcon::facturen,
                     QStringLiteral("Herinnering ingepland voor een factuur met een lange omschrijving"), true,
                     QStringLiteral("gisteren"), json);
    // The address stands in for the missing name, as one word.
    EXPECT_EQ(row.avatar()->initials(), QStringLiteral("J"));
    ASSERT_NE(row.scheduledBadge(), nullptr);
    EXPECT_EQ(row.scheduledBadge()->label(), QStringLiteral("Gepland"));
    EXPECT_EQ(row.scheduledBadge()->tone(), SemanticTone::info);
    EXPECT_EQ(row.subtitleLabel()->text(), QStringLiteral("jan@example.nl"));
    ASSERT_NE(row.detailsButton(), nullptr);
    // The row stands alone without a layout round it, so nothing resizes it when its content
    // grows. The larger of the two heights is taken, since heightForWidth() may be negative.
    auto fit = [&row] { row.resize(380, qMax(row.sizeHint().height(), row.heightForWidth(380))); };
    fit();
    row.show();
    ScreenTest::settle();
    EXPECT_TRUE(row.detailsBlock()->isHidden());
    ScreenTest::grab(row, "audit-row-closed");
    row.detailsButton()->click();
    EXPECT_TRUE(row.isExpanded());
    ScreenTest::settle();
    // Called again because opening the details has made the row need more height; without it the
    // block would be squeezed into the old one.
    fit();
    ScreenTest::settle();
    // The whole text shows: the block is as tall as its wrapped lines.
    EXPECT_GE(row.detailsText()->height(), row.detailsText()->heightForWidth(row.detailsText()->width()));
    // Confirms that the text really wrapped, so that the check before it compares more than a
    // single line.
    EXPECT_GT(row.detailsText()->height(), 3 * row.detailsText()->fontMetrics().lineSpacing());
    EXPECT_FALSE(row.detailsBlock()->isHidden());
    EXPECT_EQ(row.detailsText()->toPlainText(), json);  // as it stands, not re-formatted
    EXPECT_TRUE(row.detailsText()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // The time keeps its full width at the trailing edge.
    EXPECT_GE(row.timeLabel()->width(), row.timeLabel()->fontMetrics().horizontalAdvance(QStringLiteral("gisteren")));
    // The label must end at least 12 pixels before the right edge, however long the title beside
    // it is.
    EXPECT_LE(row.timeLabel()->geometry().right(), row.width() - 12);
    ScreenTest::grab(row, "audit-row-open");
    row.detailsButton()->click();
    EXPECT_TRUE(row.detailsBlock()->isHidden());
}

TEST_F(ScreenTest, RolePickerLabelsAndReportsOnlyOtherRoles) {
    const std::vector<InlineRolePicker::Option> options{{QStringLiteral("admin"), QStringLiteral("Admin (eigen)")},
                                                        {QStringLiteral("member"), QStringLiteral("Medewerker")},
                                                        {QStringLiteral("viewer"), QStringLiteral("Alleen lezen")}};
    // The given options come first, then the built-in Dutch names, and at last the role itself.
    // Built-in names match exactly, so "Owner" with a capital comes back unchanged, as does an
    // unknown role.
    EXPECT_EQ(InlineRolePicker::label(QStringLiteral("admin"), options), QStringLiteral("Admin (eigen)"));
    EXPECT_EQ(InlineRolePicker::label(QStringLiteral("owner"), options), QStringLiteral("Eigenaar"));
    EXPECT_EQ(InlineRolePicker::label(QStringLiteral("finance"), {}), QStringLiteral("Financiën"));
    EXPECT_EQ(InlineRolePicker::label(QStringLiteral("Owner"), {}), QStringLiteral("Owner"));
    EXPECT_EQ(InlineRolePicker::label(QStringLiteral("auditor"), {}), QStringLiteral("auditor"));

    // Not editable: the picker is a badge. The owner gets the info tone; "viewer" and the unknown
    // "Owner" get the muted one.
    InlineRolePicker owner(QStringLiteral("owner"), {}, false);
    ASSERT_NE(owner.badge(), nullptr);
    EXPECT_EQ(owner.badge()->label(), QStringLiteral("Eigenaar"));
    EXPECT_EQ(owner.badge()->tone(), SemanticTone::info);
    InlineRolePicker viewer(QStringLiteral("viewer"), {}, false);
    EXPECT_EQ(viewer.badge()->label(), QStringLiteral("Alleen lezen"));
    EXPECT_EQ(viewer.badge()->tone(), SemanticTone::muted);
    EXPECT_EQ(InlineRolePicker(QStringLiteral("Owner"), {}, false).badge()->tone(), SemanticTone::muted);

    InlineRolePicker picker(QStringLiteral("member"), options, true);
    // An editable picker has a menu and so no badge; badge() returns null.
    EXPECT_EQ(picker.badge(), nullptr);
    QStringList chosen;
    QObject::connect(&picker, &InlineRolePicker::roleChosen, [&](const QString& v) { chosen << v; });
    std::unique_ptr<QMenu> menu(picker.buildMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 3);
    // Only the current role's item carries the check icon.
    EXPECT_TRUE(menu->actions()[0]->icon().isNull());
    EXPECT_FALSE(menu->actions()[1]->icon().isNull());
    // And only it is checked (the mark where a desktop hides menu icons).
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[2]->isChecked());
    // Choosing the role the member already has reports nothing, unlike the select, which writes
    // each pick again. That leaves one entry in the list for the two triggers.
    menu->actions()[1]->trigger();  // the current role: nothing
    menu->actions()[2]->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("viewer")});
    // The picker asks and does not change itself: its role stays the same until the owner sets
    // another.
    EXPECT_EQ(picker.current(), QStringLiteral("member"));  // the screen makes the change

    // The current role is not among the options, so there is no entry to mark, and the menu must
    // not mark another in its place.
    InlineRolePicker stranger(QStringLiteral("owner"), options, true);
    std::unique_ptr<QMenu> strangerMenu(stranger.buildMenu(nullptr));
    for (QAction* a : strangerMenu->actions()) EXPECT_TRUE(a->icon().isNull());
    InlineRolePicker empty(QStringLiteral("admin"), {}, true);
    std::unique_ptr<QMenu> emptyMenu(empty.buildMenu(nullptr));
    // Without options the menu is empty; the current role is not added to it as an entry.
    EXPECT_TRUE(emptyMenu->actions().isEmpty());

    QWidget strip;
    auto* layout = new QHBoxLayout(&strip);
    layout->addWidget(new InlineRolePicker(QStringLiteral("owner"), {}, false));
    layout->addWidget(new InlineRolePicker(QStringLiteral("viewer"), {}, false));
    layout->addWidget(new InlineRolePicker(QStringLiteral("member"), options, true));
    // No checks follow: the two badges and the menu button are grabbed in one strip to be compared
    // by eye.
    ScreenTest::grab(strip, "role-pickers");
}

}  // namespace
}  // namespace brevanto::ui
