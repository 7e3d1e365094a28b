// The quote list against a signed-in environment: segments and empty states
// from the local database, creating blank and from a template, the actions'
// texts, and a delete that hides its row at once and brings it back when the
// server refuses.
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>
#include <QPushButton>

#include "Screens/Quotes/ProposalListScreen.hpp"
#include "Screens/Quotes/ProposalStatus.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/InlineStatusBar.hpp"
#include "QuotesFixture.hpp"
#include "UI/support/HostileTexts.hpp"
#include "UI/support/FitsItsWindow.hpp"

#include <QTemporaryDir>

namespace brevanto::testing {
namespace {

using Case = ui::InlineStatusBar::State::Case;
// One path serves several requests: GET brings the templates and POST creates a quote, while PATCH
// and DELETE go to this path followed by "/" and the quote's id.
const std::string kProposals = "/api/native/v1/proposals";

struct ProposalListTest : QuotesTest {
    // Ids in the order they were opened. It keeps growing within a test, so a test that opens two
    // quotes waits for a size of 2.
    std::vector<std::string> opened;

    // The callback writes into the fixture through this, which holds because the screen is a local
    // of the test body and is gone before the fixture.
    std::unique_ptr<ProposalListScreen> makeScreen() {
        auto screen = std::make_unique<ProposalListScreen>(
            quotesEnvironment(), [this](QWidget*, const std::string& id, const QString&) { opened.push_back(id); });
        screen->resize(760, 560);
        screen->show();
        return screen;
    }

    // Leaves three rows to be listed, updated on the 22nd, 21st and 20th, so allRecords() starts
    // with kQuoteA and ends with the archived kQuoteC. Tests below rely on those positions.
    void seed() {
        put(quote(kQuoteA, "Website Bakkerij De Korenaar", "draft", "2026-11-22T10:00:00Z"));
        auto sent = quote(kQuoteB, "Onderhoud 2027", "bekeken", "2026-11-21T10:00:00Z");
        sent.publishedAt = "2026-11-18T09:00:00Z";
        put(sent);
        auto archived = quote(kQuoteC, "Oude offerte", "gearchiveerd", "2026-11-20T10:00:00Z");
        put(archived);
        // Updated on the 23rd, later than the others, so a template that slipped through would
        // stand at the very top of the list.
        auto tmpl = quote("0b5f3c1e-1111-4a6b-8c7d-0000000000ff", "Sjabloon", "draft", "2026-11-23T10:00:00Z");
        tmpl.isTemplate = true;
        put(tmpl);
    }
};

TEST_F(ProposalListTest, SegmentsFilterTheLiveRowsAndEachHasItsOwnEmptyState) {
    signedIn();
    auto screen = makeScreen();
    // Waited for before seeding: the empty state has to come from a database without quotes, and
    // the rows must then appear in a screen that is already open.
    ASSERT_TRUE(waitUntil([&] { return screen->emptyTitle() == QStringLiteral("Geen offertes"); }));
    seed();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 3; }));
    // Newest update first; the template is never listed.
    EXPECT_EQ(screen->shownTitles(), (QStringList{"Website Bakkerij De Korenaar", "Onderhoud 2027", "Oude offerte"}));
    grab(*screen, "list");

    // The quote with status "bekeken" belongs under verstuurd, and the archived one in none of
    // these three. The signed segment comes last on purpose: it stays selected after the loop, and
    // the empty title below is the one for that segment.
    const std::vector<std::pair<ProposalSegment, QStringList>> expected{
        {ProposalSegment::concepten, {"Website Bakkerij De Korenaar"}},
        {ProposalSegment::verstuurd, {"Onderhoud 2027"}},
        {ProposalSegment::ondertekend, {}},
    };
    for (const auto& [segment, titles] : expected) {
        screen->model().setSegment(segment);
        // Checked without waiting: changing the segment filters rows already loaded, so the titles
        // are right as soon as setSegment returns.
        EXPECT_EQ(screen->shownTitles(), titles);
    }
    EXPECT_EQ(screen->emptyTitle(), QStringLiteral("Geen ondertekende offertes"));
    grab(*screen, "list-empty-signed");
}

// The same button is tried on two screens in turn. On the first the templates fail to load and a
// click creates a blank quote at once; on the second there is one template and a click opens a
// menu.
TEST_F(ProposalListTest, NewQuoteIsAPlainButtonWithoutTemplatesAndAMenuWithThem) {
    signedIn();
    // A failed template request must not get in the way: the list of templates stays empty, a
    // blank quote can still be made, and the status bar is idle afterwards.
    server.enqueue("GET", kProposals, StandInReply::json(500, {}));
    server.enqueue("POST", kProposals, StandInReply::json(201, {{"id", kQuoteA}}));
    {
        auto screen = makeScreen();
        ASSERT_TRUE(server.waitForReplies("GET", kProposals, 1));
        // The reply having been sent does not mean the model has handled it. Since an empty list
        // looks the same before and after, there is no change to wait for.
        letTimePass();
        EXPECT_TRUE(screen->model().templates().empty());
        screen->newButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
        EXPECT_EQ(opened.back(), kQuoteA);
        EXPECT_EQ(screen->model().statusBar().kind, Case::idle);
        EXPECT_EQ(server.requests("POST", kProposals).back().body, "{}");
        screen->hide();
    }
    // Queued only after the first screen is gone, so that this answer goes to the second one.
    server.enqueue("GET", kProposals,
                   StandInReply::json(200, {{"templates", {{{"id", "tpl-1"}, {"name", "Webdesign"}}}}}));
    server.enqueue("POST", kProposals, StandInReply::json(201, {{"id", kQuoteB}}));
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->model().templates().size() == 1; }));
    screen->newButton()->click();
    ASSERT_NE(screen->newMenu(), nullptr);
    QStringList entries;
    QStringList sections;
    // Separators are left out of the comparison. The section title is told apart by being
    // disabled, which also keeps it from being chosen.
    for (QAction* a : screen->newMenu()->actions()) {
        if (a->isSeparator()) continue;
        entries << a->text();
        // The section title is an entry of its own (a bare section is an empty line in most styles).
        if (!a->isEnabled()) sections << a->text();
    }
    EXPECT_EQ(entries, (QStringList{"Lege offerte", "Vanuit sjabloon", "Webdesign"}));
    EXPECT_EQ(sections, (QStringList{"Vanuit sjabloon"}));
    // The last action is the template "Webdesign", as the entries just compared show. Its id, not
    // its name, goes into the request.
    screen->newMenu()->actions().last()->trigger();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), kQuoteB);
    EXPECT_EQ(nlohmann::json::parse(server.requests("POST", kProposals).back().body),
              (nlohmann::json{{"fromTemplateId", "tpl-1"}}));
}

// Archives the same quote twice. The first reply is a success with the page's own message, the
// second a refusal whose text comes from the server.
TEST_F(ProposalListTest, ArchiveShowsItsMessageAndAConflictShowsTheServersText) {
    signedIn();
    seed();
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 3; }));
    const std::string path = kProposals + "/" + kQuoteA;
    // Replies to the same path are used in the order queued: 200 for the first archive call, 409
    // for the second.
    server.enqueue("PATCH", path, StandInReply::json(200, {{"ok", true}}));
    server.enqueue("PATCH", path, StandInReply::json(409, {{"error", "Deze offerte is al ondertekend."}}));
    // A copy, not a reference, so it stays usable when the model loads its records again during
    // the test.
    const ProposalRecord first = screen->model().allRecords().front();
    // The row menu: an archived quote offers "Terughalen uit archief" instead.
    QStringList entries;
    // The last record is kQuoteC, the oldest update and the archived one, so its menu offers the
    // way back out of the archive.
    for (QAction* a : screen->makeRowMenu(screen->model().allRecords().back(), screen.get())->actions())
        if (!a->isSeparator()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Dupliceren", "Terughalen uit archief", "Verwijderen"}));

    screen->model().archive(first);
    // The loading text and the disabled button are there as soon as archive returns, before the
    // server has answered.
    EXPECT_EQ(screen->model().statusBar(), ui::InlineStatusBar::State::loading("Archiveren…"));
    EXPECT_FALSE(screen->newButton()->isEnabled());
    screen->model().duplicate(first);  // dropped while busy
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isBusy(); }));
    EXPECT_EQ(screen->model().statusBar(),
              ui::InlineStatusBar::State::success("\"Website Bakkerij De Korenaar\" is gearchiveerd."));
    EXPECT_EQ(nlohmann::json::parse(server.requests("PATCH", path).front().body),
              (nlohmann::json{{"action", "archive"}}));
    // Uses the copy taken at the start, and the model still sends the request: the refusal is left
    // to the server. Together with the first call that makes the two PATCH requests counted below.
    screen->model().archive(first);
    ASSERT_TRUE(waitUntil([&] { return screen->model().statusBar().kind == Case::failure; }));
    EXPECT_EQ(screen->model().statusBar().message, QStringLiteral("Deze offerte is al ondertekend."));
    EXPECT_EQ(server.count("PATCH", path), 2u);
}

TEST_F(ProposalListTest, ADeleteHidesTheRowAtOnceAndARefusalBringsItBack) {
    signedIn();
    seed();
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 3; }));
    const ProposalRecord first = screen->model().allRecords().front();
    const std::string path = kProposals + "/" + kQuoteA;
    // With the answer held back, the row's disappearance can only come from the confirmation
    // itself, not from a reply.
    server.hold("DELETE", path);
    server.enqueue("DELETE", path, StandInReply::json(409, {{"error", "Ondertekende offertes blijven bewaard."}}));

    // This only asks for confirmation; nothing is hidden or sent until the box is answered.
    screen->model().requestDelete(first);
    QMessageBox* box = screen->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Offerte verwijderen?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("\"Website Bakkerij De Korenaar\" gaat naar de prullenbak. "
                                                     "Terughalen kan op de website."));
    grab(*box, "delete-confirmation", QSize(420, 180));
    // Clicks the real button, found by its text, so the link between the box and the model is
    // tested too.
    for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("Verwijderen")) b->click();
    // From 3 rows to 2 without waiting: the row goes before the server has said anything.
    EXPECT_EQ(screen->shownTitles().size(), 2);
    ASSERT_TRUE(server.waitForRequests("DELETE", path, 1));
    server.release("DELETE", path);
    ASSERT_TRUE(waitUntil([&] { return screen->model().statusBar().kind == Case::failure; }));
    EXPECT_EQ(screen->model().statusBar().message, QStringLiteral("Ondertekende offertes blijven bewaard."));
    // No further wait here: by the time the failure is shown, the row must be back as well.
    EXPECT_EQ(screen->shownTitles().size(), 3);
}

// Only one action runs at a time, so a delete confirmed during an archive is dropped. The row must
// not be hidden then: without a request there would be no refusal to bring it back.
TEST_F(ProposalListTest, ADeleteConfirmedWhileAnotherActionRunsKeepsTheRowAndSendsNothing) {
    signedIn();
    seed();
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 3; }));
    const auto records = screen->model().allRecords();
    const std::string archivePath = kProposals + "/" + kQuoteB;
    // Keeps the archive of the second record running while the delete of the first is requested
    // and confirmed.
    server.hold("PATCH", archivePath);
    screen->model().archive(records[1]);
    screen->model().requestDelete(records[0]);
    screen->model().confirmDelete();
    EXPECT_EQ(screen->shownTitles().size(), 3);
    EXPECT_TRUE(screen->model().recentlyDeletedIds().empty());
    server.release("PATCH", archivePath);
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isBusy(); }));
    // Counted after the archive has ended, so that a delete merely put off until then could show
    // up too.
    EXPECT_EQ(server.count("DELETE", kProposals + "/" + kQuoteA), 0u);
}

// A colleague's quote title of markup, a link, a local image (an endless one
// too), a very long text or a direction override shows as it stands in the
// delete confirmation.
TEST_F(ProposalListTest, HostileTitlesShowLiterallyInTheDeleteConfirmation) {
    // Deletes the folder with the probe image when it goes out of scope. It is declared before the
    // screen, so the image stays there for as long as a title could point to it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList hostile = ui::test::hostileTexts(ui::test::writeHostileProbeImage(folder.path()));
    signedIn();
    // The index is pasted in as the last digit of both the id and the day, so there is room for
    // ten texts, 0 to 9: index 3 gives an id ending in 3 and the day 2026-11-23.
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        const std::string id = "0b5f3c1e-2222-4a6b-8c7d-00000000000" + std::to_string(i);
        put(quote(id, hostile[i].toStdString(), "draft", "2026-11-2" + std::to_string(i) + "T10:00:00Z"));
    }
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == hostile.size(); }));
    for (const ProposalRecord& record : screen->model().allRecords()) {
        const QString title = QString::fromStdString(record.title);
        // Names the title in a failure message, cut to 60 characters because one of the texts is
        // very long.
        SCOPED_TRACE(title.left(60).toStdString());
        screen->model().requestDelete(record);
        QMessageBox* box = screen->deleteConfirmation();
        ASSERT_NE(box, nullptr);
        letTimePass();
        // Looks for the sentence with the title filled in exactly as stored; a title taken for
        // markup would no longer read like this.
        EXPECT_TRUE(ui::test::showsLiterally(box, QStringLiteral("\"%1\" gaat naar de prullenbak.").arg(title)));
        if (title.contains(QStringLiteral("probe.png"))) grab(*box, "delete-confirmation-hostile", QSize(420, 200));
        // Cancels, so the next record starts with a new confirmation and no quote is deleted.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Annuleren")) b->click();
        letTimePass();
    }
    EXPECT_EQ(server.count("DELETE", kProposals + "/" + "0b5f3c1e-2222-4a6b-8c7d-000000000000"), 0u);
}

}  // namespace
}  // namespace brevanto::testing

namespace brevanto::testing {
namespace {

TEST_F(ProposalListTest, ALongListScrollsAndNoRowIsSqueezed) {
    signedIn();
    for (int i = 0; i < 15; ++i) {
        char id[40];
        // Pads the number to 12 digits, which gives an id of 36 characters and fits the 40 with
        // its terminator.
        std::snprintf(id, sizeof id, "0b5f3c1e-2222-4a6b-8c7d-%012d", i);
        // Starting at 10 keeps the day at two digits: the 15 quotes run from 2026-11-10 to
        // 2026-11-24.
        put(quote(id, "Offerte " + std::to_string(i), "draft", "2026-11-" + std::to_string(10 + i) + "T10:00:00Z"));
    }
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 15; }));
    ui::test::ScreenTest::settle();
    for (QWidget* row : screen->findChildren<QWidget*>()) {
        if (!row->objectName().startsWith(QStringLiteral("proposal."))) continue;
        // A layout short of room can press rows below the height they ask for. Fifteen rows in a
        // window of 560 must lead to scrolling instead.
        EXPECT_GE(row->height(), row->sizeHint().height()) << row->objectName().toStdString();
    }
    grab(*screen, "list-long");
}

TEST_F(ProposalListTest, ALongWordNeverMakesTheListWiderThanItsWindow) {
    signedIn();
    const std::string word(300, 'W');
    put(quote(kQuoteA, word, "draft"));
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 1; }));
    ui::test::ScreenTest::settle();
    // The width given in makeScreen; a title that could not be shortened would have pushed the
    // window wider.
    EXPECT_EQ(screen->width(), 760);
    ui::test::expectFitsItsWindow(*screen);
    grab(*screen, "list-long-word");
}

TEST_F(ProposalListTest, AReloadOfTheSameQuotesKeepsTheRowsFocusAndScroll) {
    signedIn();
    const auto idOf = [](int i) {
        char id[40];
        std::snprintf(id, sizeof id, "0b5f3c1e-3333-4a6b-8c7d-%012d", i);
        return std::string(id);
    };
    // A higher index is a later day, so the list runs from quote 14 at the top to quote 0 at the
    // bottom.
    const auto dayOf = [](int i) { return "2026-11-" + std::to_string(10 + i) + "T10:00:00Z"; };
    for (int i = 0; i < 15; ++i) put(quote(idOf(i), "Offerte " + std::to_string(i), "draft", dayOf(i)));
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 15; }));
    ui::test::ScreenTest::settle();
    // The oldest quote is the last row.
    QPointer<QWidget> more = screen->findChild<QWidget*>(QString::fromStdString("more." + idOf(0)));
    // Both the row and the button in it are watched through a QPointer, which turns null if a
    // reload deletes the widget.
    QPointer<QWidget> row = screen->findChild<QWidget*>(QString::fromStdString("proposal." + idOf(0)));
    ASSERT_TRUE(more && row);
    more->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(screen->focusWidget(), more.data());
    QScrollBar* bar = screen->findChild<ui::BrevantoListCard*>()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list is taller than the window";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();

    // A sync renames one quote and sends another; the order stays.
    put(quote(idOf(7), "Offerte 7 (herzien)", "draft", dayOf(7)));
    // Keeps its old update time although the status changes. A later one would move the row up,
    // and then the scroll position and order could not be expected to stay.
    auto sent = quote(idOf(0), "Offerte 0", "verstuurd", dayOf(0));
    sent.publishedAt = "2026-11-18T09:00:00Z";
    put(sent);
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().contains(QStringLiteral("Offerte 7 (herzien)")); }));
    // Waited for apart from the title, as the two changes need not arrive together. The row may be
    // null if it was made anew; the condition then stays false and the test fails instead of
    // crashing.
    ASSERT_TRUE(waitUntil([&] {
        auto* badge = row ? row->findChild<ui::StatusBadge*>() : nullptr;
        // Compared with the label the style gives for "verstuurd", so a change of wording there
        // does not break this test.
        return badge && badge->label() == ProposalStatusStyle::style("verstuurd").label;
    })) << "the kept row takes the new status";
    ui::test::ScreenTest::settle();
    EXPECT_TRUE(more) << "the rows were made anew although the same quotes came back";
    EXPECT_EQ(screen->focusWidget(), more.data());
    EXPECT_EQ(bar->value(), scrolled);
}

// A quote that arrives (or goes) leaves the rows of the others as they were:
// the same widgets, the focus where it was, Tab in the order shown.
TEST_F(ProposalListTest, AQuoteThatArrivesKeepsTheOtherRowsAndTheFocus) {
    signedIn();
    const auto idOf = [](int i) {
        char id[40];
        std::snprintf(id, sizeof id, "0b5f3c1e-4444-4a6b-8c7d-%012d", i);
        return std::string(id);
    };
    // Quotes 0 to 3 fall on the 10th to the 13th and quote 9 on the 19th, so the newcomer belongs
    // at the top.
    const auto dayOf = [](int i) { return "2026-11-" + std::to_string(10 + i) + "T10:00:00Z"; };
    for (int i = 0; i < 4; ++i) put(quote(idOf(i), "Offerte " + std::to_string(i), "draft", dayOf(i)));
    auto screen = makeScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 4; }));
    ui::test::ScreenTest::settle();
    // The button of one row and the widget of another are watched, so more than the focused row is
    // checked for being kept.
    QPointer<QWidget> more = screen->findChild<QWidget*>(QString::fromStdString("more." + idOf(1)));
    QPointer<QWidget> row = screen->findChild<QWidget*>(QString::fromStdString("proposal." + idOf(2)));
    ASSERT_TRUE(more && row);
    more->setFocus(Qt::TabFocusReason);

    // The newest quote stands first, between the toolbar and the kept rows.
    put(quote(idOf(9), "Offerte 9", "draft", dayOf(9)));
    ASSERT_TRUE(waitUntil([&] { return screen->shownTitles().size() == 5; }));
    ui::test::ScreenTest::settle();
    EXPECT_EQ(screen->shownTitles().value(0), QStringLiteral("Offerte 9"));
    EXPECT_TRUE(more && row) << "the rows of the quotes that stayed were made anew";
    EXPECT_EQ(screen->focusWidget(), more.data());
    QWidget* newest = screen->findChild<QWidget*>(QString::fromStdString("more." + idOf(9)));
    QWidget* oldest = screen->findChild<QWidget*>(QString::fromStdString("more." + idOf(0)));
    ASSERT_TRUE(newest && oldest);
    QStringList tabbed;
    QWidget* walk = newest;
    // The focus chain is a ring and does not end by itself, so the walk stops after 40 steps. It
    // may pass the same button again by then, which is why only the first five names are compared.
    for (int step = 0; step < 40 && walk != nullptr; ++step, walk = walk->nextInFocusChain())
        if (walk->objectName().startsWith(QStringLiteral("more."))) tabbed << walk->objectName();
    // The new row was made last but must come first for Tab: 9, 3, 2, 1, 0, the order in which the
    // rows are shown.
    EXPECT_EQ(tabbed.mid(0, 5), (QStringList{QString::fromStdString("more." + idOf(9)),
                                             QString::fromStdString("more." + idOf(3)),
                                             QString::fromStdString("more." + idOf(2)),
                                             QString::fromStdString("more." + idOf(1)),
                                             QString::fromStdString("more." + idOf(0))}));
}

}  // namespace
}  // namespace brevanto::testing
