// Status badge, inline status bar, sync chip and sync state glyph: their
// colours as drawn, their texts and the space they take.
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "App/SyncDisplayStatus.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/SyncChip.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UIComponents/ComponentTestSupport.hpp"

namespace brevanto::ui {
namespace {

using test::containsColor;
using test::sameColor;
using test::ScreenTest;
namespace Colors = BrevantoTokens::Colors;

// Compares grabbed images of the small status widgets with the design tokens, and checks their
// texts, size hints and signals beside them. A flat fill is read at one pixel with sameColor;
// text, dots and glyphs, which cover only part of their area, are looked for in a rectangle with
// containsColor. The coordinates assume a known geometry, so a widget is resized or laid out in a
// host before it is grabbed. Tests that go through several states on one widget depend on the
// order of their steps, because a running animation or the last state set carries over into the
// next check.
TEST_F(ScreenTest, MutedBadgeDrawsSubtleDotMutedTextOnSunkenCapsule) {
    StatusBadge badge(QStringLiteral("Concept"), SemanticTone::muted);
    badge.resize(badge.sizeHint());
    const auto grabs = grab(badge, "status-badge-muted");
    for (const auto& [image, look] : {std::pair{grabs.light, Appearance::light}, std::pair{grabs.dark, Appearance::dark}}) {
        const int mid = image.height() / 2;
        // Halfway across and one row below the top edge there is only capsule, neither dot nor
        // label, so a single pixel is enough.
        EXPECT_TRUE(sameColor(image.pixelColor(image.width() / 2, 1), Colors::bgSunken.resolve(look), 3));
        // The dot is sought in the 6 by 6 square that starts 8 px from the left and is centred on
        // the badge's height.
        EXPECT_TRUE(containsColor(image, QRect(8, mid - 3, 6, 6), Colors::fgSubtle.resolve(look), 4));
        // The label's area starts at x = 18, past the dot, and ends 8 px before the right edge: 18
        // + 8 = 26 px off the width.
        EXPECT_TRUE(containsColor(image, QRect(18, 0, image.width() - 26, image.height()), Colors::fgMuted.resolve(look), 12));
    }
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("Status: Concept"));
}

// The lookup is case-sensitive: "overdue" becomes "Verlopen" in the danger tone, while "Overdue"
// is unknown and keeps its raw text in the muted tone. An empty status takes the same fallback and
// gives an empty label.
TEST_F(ScreenTest, InvoiceStatusBadgeTakesLabelAndToneFromTheRawStatus) {
    struct Case {
        const char* raw;
        const char* label;
        SemanticTone tone;
    };
    for (const Case& c : {Case{"overdue", "Verlopen", SemanticTone::danger}, Case{"paid", "Betaald", SemanticTone::ok},
                          Case{"Overdue", "Overdue", SemanticTone::muted}, Case{"", "", SemanticTone::muted}}) {
        // No parent is passed, so the unique_ptr deletes the badge at the end of each round.
        std::unique_ptr<StatusBadge> badge(StatusBadge::forInvoiceStatus(QString::fromUtf8(c.raw)));
        EXPECT_EQ(badge->label(), QString::fromUtf8(c.label)) << c.raw;
        EXPECT_EQ(badge->tone(), c.tone) << c.raw;
    }
    // The badge starts with another label and the muted tone, so the danger colours found below
    // can only come from setInvoiceStatus on an existing badge.
    StatusBadge overdue(QStringLiteral("x"), SemanticTone::muted);
    overdue.setInvoiceStatus(QStringLiteral("overdue"));
    overdue.resize(overdue.sizeHint());
    const QImage image = grabIn(overdue, Appearance::light);
    EXPECT_TRUE(sameColor(image.pixelColor(image.width() / 2, 1), Colors::dangerBg.resolve(Appearance::light), 3));
    EXPECT_TRUE(containsColor(image, QRect(8, 0, 6, image.height()), Colors::dangerDot.resolve(Appearance::light), 4));
}

TEST_F(ScreenTest, LongBadgeLabelGrowsTheBadgeInsteadOfTruncating) {
    StatusBadge shortBadge(QStringLiteral("NL"), SemanticTone::info);
    StatusBadge longBadge(QStringLiteral("Gedeeltelijk betaald en nog veel meer"), SemanticTone::amber);
    // The 150 px margin rules out a hint that is capped or elided near the short label's width.
    EXPECT_GT(longBadge.sizeHint().width(), shortBadge.sizeHint().width() + 150);
    EXPECT_EQ(longBadge.sizeHint().height(), shortBadge.sizeHint().height());
    // With the minimum equal to the preferred size, a layout that respects minimum sizes cannot
    // squeeze the badge below its full label.
    EXPECT_EQ(longBadge.minimumSizeHint(), longBadge.sizeHint());
}

// Lets the bar's 0.2 s ease finish.
void waitForMotion(const InlineStatusBar& bar) {
    // The wait is bounded at 2000 ms, ten times the ease, so an animation that never ends leads to
    // failing checks in the caller and not to a hanging test.
    QElapsedTimer clock;
    clock.start();
    while (bar.isAnimating() && clock.elapsed() < 2000) QTest::qWait(10);
    ScreenTest::settle();
}

// Follows one bar from idle to loading and back, between two fixed 20 px neighbours that make any
// height it takes measurable.
TEST_F(ScreenTest, IdleStatusBarTakesNoHeightAndDrawsNothing) {
    test::Host host(360);
    auto* above = host.add(new QWidget);
    above->setFixedHeight(20);
    auto* bar = host.add(new InlineStatusBar);
    bar->setDismissible(true);
    auto* below = host.add(new QWidget);
    below->setFixedHeight(20);
    host.finish();
    host.show();
    ScreenTest::settle();
    EXPECT_EQ(bar->height(), 0);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. With the upper
    // widget at y = 0 its bottom is 19, and the lower one at y = 44 gives 44 - 19 - 1 = 24, which
    // is two gaps of 12 and nothing for the bar.
    EXPECT_EQ(below->y() - above->geometry().bottom() - 1, 2 * 12);  // only the two layout gaps

    bar->setState(InlineStatusBar::State::loading(QStringLiteral("Bezig…")));
    EXPECT_TRUE(bar->isAnimating()) << "the strip eases in";
    waitForMotion(*bar);
    // The host keeps its old size until it is told to adjust, so this has to come after the ease
    // and before the bar's height is read.
    host.adjustSize();
    ScreenTest::settle();
    EXPECT_GE(bar->height(), 16 + 16);
    // The state is built anew, so this relies on comparison by value. It must follow
    // waitForMotion, or the first ease could still be running and isAnimating would be true for
    // that reason.
    bar->setState(InlineStatusBar::State::loading(QStringLiteral("Bezig…")));
    EXPECT_FALSE(bar->isAnimating()) << "an equal state does not animate";
    bar->setState(InlineStatusBar::State::idle());
    EXPECT_TRUE(bar->isAnimating());
    waitForMotion(*bar);
    host.adjustSize();
    ScreenTest::settle();
    EXPECT_EQ(bar->height(), 0);
    // The bar has no height now, so the pixel at its y belongs to the host's background; a
    // leftover strip or divider row would show another colour there.
    const QImage image = grabIn(host, Appearance::light);
    EXPECT_TRUE(sameColor(image.pixelColor(host.width() / 2, bar->y()), Colors::bgApp.resolve(Appearance::light)))
        << "no strip and no divider line";
}

TEST_F(ScreenTest, StatusBarColoursAndCloseButtonFollowTheState) {
    using State = InlineStatusBar::State;
    InlineStatusBar bar;
    bar.resize(360, 40);
    bar.setDismissible(true);
    // The button is looked up once and the pointer is used in every later state, so the bar must
    // show and hide this same button and not create a new one.
    auto* close = bar.findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);

    bar.setState(State::loading(QStringLiteral("Versturen…")));
    auto image = grabIn(bar, Appearance::light);
    EXPECT_FALSE(close->isVisible()) << "no close button while loading";
    EXPECT_TRUE(sameColor(image.pixelColor(image.width() - 4, image.height() - 3), Colors::bgSurface.resolve(Appearance::light)));
    // Row 0 is the divider along the bar's top edge; the fill is therefore sampled near the
    // bottom.
    EXPECT_TRUE(sameColor(image.pixelColor(image.width() / 2, 0), Colors::border.resolve(Appearance::light)));

    struct Case {
        State state;
        const ColorToken* fill;
        const ColorToken* mark;
    };
    // Failure has to stay the last case: the click and the check of the remaining state after the
    // loop both start from it.
    for (const Case& c : {Case{State::success(QStringLiteral("Factuur verzonden")), &Colors::okBg, &Colors::okDot},
                          Case{State::failure(QStringLiteral("Verzenden mislukt")), &Colors::dangerBg, &Colors::dangerDot}}) {
        bar.setState(c.state);
        const auto grabs = grab(bar, c.state.kind == State::Case::success ? "status-bar-success" : "status-bar-failure");
        EXPECT_TRUE(close->isVisible());
        EXPECT_EQ(close->accessibleName(), QStringLiteral("Sluiten"));
        for (const auto& [img, look] : {std::pair{grabs.light, Appearance::light}, std::pair{grabs.dark, Appearance::dark}}) {
            EXPECT_TRUE(sameColor(img.pixelColor(img.width() / 2, img.height() - 3), c.fill->resolve(look)));
            // The mark lies in the 16 px wide column from x = 12; the full height is searched, so
            // its vertical position is left open.
            EXPECT_TRUE(containsColor(img, QRect(12, 0, 16, img.height()), c.mark->resolve(look), 8));
        }
    }
    QSignalSpy dismissed(&bar, &InlineStatusBar::dismissRequested);
    // A press only emits dismissRequested. Setting the bar back to idle is left to whoever
    // listens.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(bar.state().kind, State::Case::failure) << "the bar never clears its own message";

    // The bar is still in the failure state, so the button disappears because of the flag alone,
    // without a new state being set.
    bar.setDismissible(false);
    EXPECT_FALSE(close->isVisible());
}

TEST(InlineStatusBarState, EqualityComparesCaseAndText) {
    using State = InlineStatusBar::State;
    EXPECT_EQ(State::idle(), State::idle());
    EXPECT_EQ(State::success(QStringLiteral("a")), State::success(QStringLiteral("a")));
    EXPECT_NE(State::success(QStringLiteral("a")), State::success(QStringLiteral("b")));
    // The same text under another case must differ, otherwise a failure following a success with
    // equal wording would count as no change.
    EXPECT_NE(State::success(QStringLiteral("a")), State::failure(QStringLiteral("a")));
}

TEST_F(ScreenTest, SyncChipShowsTheEnvironmentsExactTitles) {
    using Display = SyncDisplayStatus;
    // Offline leaves the count out at 0, uses the singular at 1 and the plural from there on, as
    // with 7. Conflicts do name a 0, with the plural. The reason given to failed does not appear
    // in the title.
    const std::pair<Display, const char*> cases[] = {
        {Display::synced(), "Gesynchroniseerd"},
        {Display::offline(0), "Offline"},
        {Display::offline(1), "Offline — 1 wijziging wacht"},
        {Display::offline(7), "Offline — 7 wijzigingen wachten"},
        {Display::failed("timeout", TimePoint{}), "Synchronisatie mislukt"},
        {Display::conflicts(1), "1 conflict vereist aandacht"},
        {Display::conflicts(0), "0 conflicten vereisen aandacht"},
        {Display::syncing(), "Synchroniseren…"},
        {Display::waitingForServer(), "Even wachten op de server…"},
    };
    for (const auto& [status, title] : cases) {
        SyncChip chip(SyncChip::Status::from(status));
        // At its preferred width the chip has room for the full title; a narrower chip would
        // return a shortened shownTitle.
        chip.resize(chip.sizeHint());
        EXPECT_EQ(chip.shownTitle(), QString::fromUtf8(title));
        EXPECT_EQ(chip.accessibleName(), QStringLiteral("Synchronisatiestatus: ") + QString::fromUtf8(title));
        EXPECT_EQ(chip.accessibleDescription(), QStringLiteral("Opent synchronisatiedetails"));
        // The glyph matches the environment's icon asset; spinning states have none.
        const auto look = SyncChip::lookOf(SyncChip::Status::from(status).kind);
        // Fatal on purpose: the comparison below dereferences both optionals after testing only
        // the glyph.
        ASSERT_EQ(look.glyph.has_value(), status.icon().has_value()) << title;
        if (look.glyph) {
            EXPECT_EQ(raw(*look.glyph), *status.icon()) << title;
        }
        // A status shows either an icon or the spinner, never both and never neither.
        EXPECT_EQ(look.spinner, !status.icon().has_value());
    }
}

TEST_F(ScreenTest, SyncChipColoursFollowTheStatusCase) {
    struct Case {
        SyncChip::Case kind;
        const char* name;
        const ColorToken* ink;
        const ColorToken* fill;  // null: clear
    };
    for (const Case& c : {Case{SyncChip::Case::synced, "sync-chip-synced", &Colors::fgMuted, nullptr},
                          Case{SyncChip::Case::offline, "sync-chip-offline", &Colors::warnFg, &Colors::warnBg},
                          Case{SyncChip::Case::failed, "sync-chip-failed", &Colors::dangerFg, &Colors::dangerBg},
                          Case{SyncChip::Case::conflicts, "sync-chip-conflicts", &Colors::warnFg, &Colors::warnBg},
                          Case{SyncChip::Case::syncing, "sync-chip-syncing", &Colors::fgMuted, nullptr}}) {
        test::Host host(260);
        // The left alignment keeps the chip at its own width; without it the layout could stretch
        // the chip across the host.
        auto* chip = host.add(new SyncChip({c.kind, QStringLiteral("Status")}), Qt::AlignLeft);
        host.finish();
        const auto grabs = grab(host, c.name);
        for (const auto& [image, look] : {std::pair{grabs.light, Appearance::light}, std::pair{grabs.dark, Appearance::dark}}) {
            const QRect area = chip->geometry();
            // A chip with a clear fill lets the host show through, so the host's background is
            // expected. The image is of the host, which is why the chip's geometry serves as image
            // coordinates.
            const QColor expectedFill = c.fill ? c.fill->resolve(look) : Colors::bgApp.resolve(look);
            EXPECT_TRUE(sameColor(image.pixelColor(area.center().x(), area.top() + 1), expectedFill)) << c.name;
            EXPECT_TRUE(containsColor(image, area, c.ink->resolve(look), 10)) << c.name;
        }
    }
}

TEST_F(ScreenTest, SyncChipTruncatesALongTitleOnOneLineAndReportsPresses) {
    SyncChip chip({SyncChip::Case::conflicts, QStringLiteral("123456789 conflicten vereisen aandacht")});
    chip.resize(120, chip.sizeHint().height());
    EXPECT_TRUE(chip.shownTitle().endsWith(QStringLiteral("…")));
    // The ellipsis counts as one character, so a shorter text means that at least two were
    // dropped. status() keeps the full title; only the shown text is cut.
    EXPECT_LT(chip.shownTitle().size(), chip.status().title.size());
    QSignalSpy pressed(&chip, &SyncChip::clicked);
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 2);
}

// The match is exact and case-sensitive: "conflict" gives a glyph, "Conflict" does not. Other
// states, a null string and a missing value all end in none.
TEST(SyncStateIcon, OnlyExactPendingAndConflictTextsShowAGlyph) {
    using Glyph = SyncStateIcon::Glyph;
    const std::pair<std::optional<QString>, Glyph> cases[] = {
        {QStringLiteral("pendingUpload"), Glyph::pending}, {QStringLiteral("localOnly"), Glyph::pending},
        {QStringLiteral("pending"), Glyph::pending},       {QStringLiteral("conflict"), Glyph::conflict},
        {QStringLiteral("synced"), Glyph::none},           {QStringLiteral("failed"), Glyph::none},
        {QStringLiteral("tombstoned"), Glyph::none},       {QStringLiteral("Conflict"), Glyph::none},
        {QStringLiteral("PendingUpload"), Glyph::none},    {QString(), Glyph::none},
        {std::nullopt, Glyph::none},
    };
    for (const auto& [state, glyph] : cases) EXPECT_EQ(SyncStateIcon::glyphFor(state), glyph) << state.value_or("<none>").toStdString();
    EXPECT_EQ(SyncStateIcon::accessibleText(Glyph::pending), QStringLiteral("Wacht op synchronisatie"));
    EXPECT_EQ(SyncStateIcon::accessibleText(Glyph::conflict), QStringLiteral("Synchronisatieconflict"));
}

TEST_F(ScreenTest, ConflictGlyphIsDrawnInTheWarnColourAndNothingTakesNoSpace) {
    SyncStateIcon conflict(QStringLiteral("conflict"));
    conflict.resize(conflict.sizeHint());
    EXPECT_EQ(conflict.sizeHint(), QSize(13, 13));
    const QImage image = grabIn(conflict, Appearance::light);
    EXPECT_TRUE(containsColor(image, image.rect(), Colors::warnFg.resolve(Appearance::light), 24));
    SyncStateIcon none(QStringLiteral("synced"));
    // A zero size hint means that a row without a glyph asks for no width for it.
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
}

}  // namespace
}  // namespace brevanto::ui
