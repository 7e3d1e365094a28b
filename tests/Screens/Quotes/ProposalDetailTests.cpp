// A quote's page against a signed-in environment on hand-fired timers: the
// wait for a quote just created, a quote deleted while shown, the timeline's
// states, and the actions' requests, texts and guards.
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>

#include "Screens/Quotes/ProposalDetailScreen.hpp"
#include "UI/InlineStatusBar.hpp"
#include "support/ManualTimers.hpp"
#include "UI/support/FitsItsWindow.hpp"
#include "QuotesFixture.hpp"

namespace brevanto::testing {
namespace {

using Case = ui::InlineStatusBar::State::Case;
using LoadState = ProposalDetailModel::LoadState;
// Shared by the replies queued and the requests counted below: a suffix such as "/send" or
// "/timeline" makes the full path on both sides.
const std::string kBase = std::string("/api/native/v1/proposals/") + kQuoteA;

struct ProposalDetailTest : QuotesTest {
    // Held by the fixture, not by a test body, so the timers handed out by the factory outlive the
    // screen, which is a local of the test.
    test::ManualTimers timers;

    // Showing is part of making it: the first test reads the load state straight after this call.
    // The width of 760 is also the number the long-word test measures against.
    std::unique_ptr<ProposalDetailScreen> makeScreen() {
        auto screen = std::make_unique<ProposalDetailScreen>(quotesEnvironment(), kQuoteA, timers.factory());
        screen->resize(760, 640);
        screen->show();
        return screen;
    }

    // Takes the bare list of events as the body; an empty array stands for a timeline without
    // events.
    void timelineReply(nlohmann::json items) { server.enqueue("GET", kBase + "/timeline", StandInReply::json(200, items)); }

    // Looks a button up by its object name and skips hidden ones, so a null result means either
    // that it does not exist or that it is not visible now.
    QAbstractButton* button(QWidget& screen, const QString& name) {
        for (auto* b : screen.findChildren<QAbstractButton*>())
            if (b->objectName() == name && b->isVisible()) return b;
        return nullptr;
    }
};

// No quote is put at first, so the page has to wait. The test then goes from loading to timed out,
// through a retry to timed out again, and only then lets the quote arrive.
TEST_F(ProposalDetailTest, AQuoteThatArrivesLateReplacesTheTimeOutAndRetryWaitsAgain) {
    signedIn();
    timelineReply(nlohmann::json::array());
    auto screen = makeScreen();
    auto& model = screen->model();
    EXPECT_EQ(model.loadState(), LoadState::loading);
    // The wait starts once the database said the quote is not there yet.
    ASSERT_TRUE(waitUntil([&] { return timers.timers().front()->isActive(); }));
    // Time does not run by itself here: the wait ends because the timer with this interval is
    // fired. The result of 1 shows that a wait was there to fire.
    ASSERT_EQ(timers.fire(ProposalDetailModel::kLoadWait), 1);
    EXPECT_EQ(model.loadState(), LoadState::timedOut);
    grab(*screen, "detail-timed-out");
    model.retryLoad();
    EXPECT_EQ(model.loadState(), LoadState::loading);
    EXPECT_EQ(model.loadAttempt(), 1);
    // No waitUntil this time: the retry has its wait running by the time retryLoad returns,
    // whereas the first one had to wait for the database's answer.
    EXPECT_EQ(timers.fire(ProposalDetailModel::kLoadWait), 1);
    EXPECT_EQ(model.loadState(), LoadState::timedOut);

    put(quote(kQuoteA, "Website Bakkerij De Korenaar", "draft"));
    ASSERT_TRUE(waitUntil([&] { return model.proposal().has_value(); }));
    // The arrival takes the state back from timedOut to loading, although the quote is there. So
    // loadState alone does not tell whether there is a quote to show; proposal() does.
    EXPECT_EQ(model.loadState(), LoadState::loading);
    // Leaving the page cancels a wait without effect; coming back does not wait.
    screen->hide();
    screen->show();
    EXPECT_EQ(timers.fireAll(), 0);
}

// A deletion reaches the page as a row with deletedAt filled in, not as a row that disappears. The
// same id goes through three stages: deleted, present, and deleted again.
TEST_F(ProposalDetailTest, AQuoteDeletedWhileShownClosesThePage) {
    signedIn();
    timelineReply(nlohmann::json::array());
    auto deleted = quote(kQuoteA, "Al weg", "draft");
    deleted.deletedAt = "2026-11-30T10:00:00Z";
    put(deleted);
    auto screen = makeScreen();
    // Nothing is expected to change, so there is no condition to wait for; the lookup just gets
    // time to finish before the quote is checked to be absent.
    letTimePass();
    EXPECT_FALSE(screen->model().proposal().has_value());  // a deleted row counts as not found
    bool closed = false;
    QObject::connect(screen.get(), &ProposalDetailScreen::closeRequested, [&] { closed = true; });
    // The page must hold a live quote before the deletion, because the close under test belongs to
    // the step from a quote shown to the same quote deleted.
    put(quote(kQuoteA, "Terug", "draft"));
    ASSERT_TRUE(waitUntil([&] { return screen->model().proposal().has_value(); }));
    put(deleted);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(ProposalDetailTest, SendRemindAndReinviteSendTheirRequestsAndShowTheirTexts) {
    signedIn();
    timelineReply({{{"id", "t1"}, {"ts", "2026-11-18T09:00:00Z"}, {"category", "email"}, {"kind", "sent"},
                    {"description", "Offerte verstuurd naar inge@bakkerij.nl"}, {"actorName", "Sanne de Vries"}},
                   {{"id", "t2"}, {"ts", "2026-11-19T11:00:00Z"}, {"category", "interaction"}, {"kind", "viewed"},
                    {"description", "Bekeken door Inge"}, {"actorName", ""}}});
    auto record = quote(kQuoteA, "Website Bakkerij De Korenaar", "draft");
    record.expiresAt = "2026-12-31";
    put(record);
    put(recipient("r-1", kQuoteA, "Inge Bakker", "inge@bakkerij.nl"));
    // This recipient has no name and has already signed, which sets two cases apart from r-1: no
    // button to invite again, yet still counted in the send confirmation.
    auto signedRecipient = recipient("r-2", kQuoteA, std::nullopt, "piet@bakkerij.nl");
    signedRecipient.signedAt = "2026-11-20T10:00:00Z";
    put(signedRecipient);
    auto screen = makeScreen();
    auto& model = screen->model();
    // The quote, its recipients, its timeline and the connection state arrive each on their own.
    ASSERT_TRUE(waitUntil([&] {
        return model.recipients().size() == 2 && model.timeline().size() == 2 && model.canSend() &&
               button(*screen, "reinvite.r-1") != nullptr;
    }));
    EXPECT_EQ(button(*screen, "reinvite.r-2"), nullptr);  // signed: no invitation again
    grab(*screen, "detail", QSize(760, 900));

    // The confirmation counts r-1 and the signed r-2, hence 2. It is closed without an answer, and
    // the send below is started on the model itself.
    screen->openSendConfirmation();
    ASSERT_NE(screen->confirmation(), nullptr);
    EXPECT_EQ(screen->confirmation()->informativeText(),
              QStringLiteral("De offerte wordt verstuurd naar 2 ontvangers."));
    screen->confirmation()->close();
    // The reply is held back until release, so the reminder asked for in between certainly falls
    // while the send is still under way.
    server.hold("POST", kBase + "/send");
    server.enqueue("POST", kBase + "/send", StandInReply::json(200, {{"status", "verstuurd"}}));
    model.send();
    EXPECT_TRUE(model.isWorking());
    EXPECT_EQ(model.statusBar(), ui::InlineStatusBar::State::loading("Offerte versturen…"));
    model.remind();  // shares the busy flag: ignored
    ASSERT_TRUE(server.waitForRequests("POST", kBase + "/send", 1));
    server.release("POST", kBase + "/send");
    ASSERT_TRUE(waitUntil([&] { return !model.isWorking(); }));
    EXPECT_EQ(model.statusBar(), ui::InlineStatusBar::State::success("Offerte verstuurd."));
    // Compared as text: the action has nothing to tell, but it still sends an empty JSON object,
    // not an empty body.
    EXPECT_EQ(server.requests("POST", kBase + "/send").front().body, "{}");
    EXPECT_EQ(server.count("POST", kBase + "/remind"), 0u);

    // The reply's error text is shown word for word. The second call comes while the first is
    // under way and is dropped, which is why one request is counted below. This action is followed
    // by resendingRecipientId, not by isWorking.
    server.enqueue("POST", kBase + "/resend-invite", StandInReply::json(409, {{"error", "Ontvanger is al uitgenodigd."}}));
    model.resendInvite("r-1");
    model.resendInvite("r-1");
    ASSERT_TRUE(waitUntil([&] { return !model.resendingRecipientId(); }));
    EXPECT_EQ(model.statusBar(), ui::InlineStatusBar::State::failure("Ontvanger is al uitgenodigd."));
    ASSERT_EQ(server.count("POST", kBase + "/resend-invite"), 1u);
    EXPECT_EQ(nlohmann::json::parse(server.requests("POST", kBase + "/resend-invite").front().body),
              (nlohmann::json{{"recipientId", "r-1"}}));

    // A sent quote offers the reminder; its failure text is its own.
    auto sent = record;
    // The reminder becomes available through the stored status. The test writes that row itself
    // instead of expecting the earlier successful send to have changed it.
    sent.status = "verstuurd";
    put(sent);
    ASSERT_TRUE(waitUntil([&] { return model.canRemind(); }));
    // This reply carries no error text, unlike the 409 above, so the page falls back on its own
    // sentence for a failed reminder.
    server.enqueue("POST", kBase + "/remind", StandInReply::json(500, {}));
    model.remind();
    ASSERT_TRUE(waitUntil([&] { return !model.isWorking(); }));
    EXPECT_EQ(model.statusBar().message,
              QStringLiteral("Herinnering versturen is niet gelukt. Controleer je verbinding en probeer het opnieuw."));
    EXPECT_EQ(server.requests("POST", kBase + "/remind").front().body, "{}");
}

TEST_F(ProposalDetailTest, OfflineDisablesTheActionsButNotThePdfAndTheTimelineSaysWhy) {
    signedIn();
    put(quote(kQuoteA, "Website", "draft"));
    put(recipient("r-1", kQuoteA, "Inge", std::nullopt));
    // Goes offline before the page exists, so the first timeline load already meets the missing
    // connection, while the quote and its recipient still come from the local database.
    goOffline();
    auto screen = makeScreen();
    auto& model = screen->model();
    ASSERT_TRUE(waitUntil([&] { return model.proposal() && !model.recipients().empty() && model.timelineError(); }));
    // Pressing "Opnieuw proberen" while still offline says the same again.
    model.loadTimeline();
    ASSERT_TRUE(waitUntil([&] { return model.timelineError().has_value(); }));
    EXPECT_EQ(*model.timelineError(), QStringLiteral("Geen verbinding — tijdlijn vereist internet."));
    EXPECT_FALSE(model.canSend());
    EXPECT_FALSE(model.reinviteEnabled());
    // The button stays in place and is only disabled; had it been hidden, the lookup would give
    // null here.
    ASSERT_NE(button(*screen, "Verstuur offerte"), nullptr);
    EXPECT_FALSE(button(*screen, "Verstuur offerte")->isEnabled());
    EXPECT_TRUE(button(*screen, "Bekijk PDF")->isEnabled());
    grab(*screen, "detail-offline");
}

TEST_F(ProposalDetailTest, ASyncThatChangesTheQuoteKeepsFocusScrollAndTheUnchangedParts) {
    signedIn();
    timelineReply({{{"id", "t1"}, {"ts", "2026-11-18T09:00:00Z"}, {"category", "email"}, {"kind", "sent"},
                    {"description", "Offerte verstuurd"}, {"actorName", "Sanne de Vries"}}});
    put(quote(kQuoteA, "Website Bakkerij De Korenaar", "sent"));
    // Six recipients make the page taller than the 420 high host, which gives the scroll position
    // something to lose.
    for (int index = 0; index < 6; ++index)
        put(recipient("r-" + std::to_string(index), kQuoteA, "Ontvanger " + std::to_string(index),
                      "o" + std::to_string(index) + "@bakkerij.nl"));
    // The page sits between other controls, as in the main window.
    QWidget host;
    auto* before = new QPushButton(QStringLiteral("Voor"), &host);
    auto screen = std::make_unique<ProposalDetailScreen>(quotesEnvironment(), kQuoteA, timers.factory());
    // From here both the unique_ptr and the host own the screen. It is declared after the host, so
    // it is destroyed first and takes itself off the host's children; in the other order it would
    // be deleted twice.
    screen->setParent(&host);
    auto* after = new QPushButton(QStringLiteral("Na"), &host);
    auto* row = new QHBoxLayout(&host);
    row->addWidget(before);
    row->addWidget(screen.get(), 1);
    row->addWidget(after);
    host.resize(900, 420);
    host.show();
    auto& model = screen->model();
    ASSERT_TRUE(waitUntil([&] {
        return model.recipients().size() == 6 && model.timeline().size() == 1 && button(*screen, "Bekijk PDF");
    }));
    // Late first updates may still rebuild parts of the page, so the widgets are picked only after
    // things have come to rest.
    letTimePass();
    // A QPointer turns null when its widget is deleted, which is how the checks below tell a kept
    // widget from a new one with the same name.
    QPointer<QAbstractButton> pdf = button(*screen, "Bekijk PDF");
    QPointer<QWidget> firstRecipient = screen->findChild<QWidget*>(QStringLiteral("recipient.r-0"));
    ASSERT_TRUE(firstRecipient);
    pdf->setFocus(Qt::TabFocusReason);
    // Asks the screen which of its children has the focus, which does not depend on the window
    // being the active one on the desktop.
    ASSERT_EQ(screen->focusWidget(), pdf.data());
    QScrollBar* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();
    // Without room to scroll the bar would stand at 0 before and after, and the comparison at the
    // end would prove nothing.
    ASSERT_GT(bar->maximum(), 100) << "the page is taller than the window";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();

    // A sync brings a new title: the header takes it, the rest stays as it was.
    put(quote(kQuoteA, "Website Bakkerij De Korenaar (herzien)", "sent", "2026-11-21T10:00:00Z"));
    ASSERT_TRUE(waitUntil([&] { return screen->windowTitle().endsWith(QStringLiteral("(herzien)")); }));
    letTimePass();
    auto* title = screen->findChild<QLabel*>(QStringLiteral("proposalTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Website Bakkerij De Korenaar (herzien)"));
    EXPECT_TRUE(pdf) << "the actions were torn down although they did not change";
    EXPECT_TRUE(firstRecipient) << "the recipients were torn down although they did not change";
    EXPECT_EQ(screen->focusWidget(), pdf.data());
    EXPECT_EQ(bar->value(), scrolled);

    // A renamed recipient makes the recipients anew; Tab still walks the page top to bottom.
    put(recipient("r-0", kQuoteA, "Ontvanger nul", "o0@bakkerij.nl"));
    // The pointer turning null is the signal awaited: the old recipient widget is gone. The PDF
    // button must keep its focus through that.
    ASSERT_TRUE(waitUntil([&] { return !firstRecipient; }));
    letTimePass();
    EXPECT_EQ(screen->focusWidget(), pdf.data());
    QWidget* page = screen->findChild<QScrollArea*>()->widget();
    QList<QWidget*> walked;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // first button. It also passes the host, hidden widgets and the buttons beside the page, which
    // the filter leaves out.
    for (QWidget* at = before->nextInFocusChain(); at != before; at = at->nextInFocusChain())
        if (at->isVisible() && (at->focusPolicy() & Qt::TabFocus) && page->isAncestorOf(at)) walked << at;
    ASSERT_GE(walked.size(), 7);
    // Measured within the scrolled page and not the window, so the scroll position does not
    // matter.
    const auto top = [&](QWidget* w) { return w->mapTo(page, QPoint(0, 0)).y(); };
    // Equal heights are allowed because controls side by side in one row share the same top.
    for (qsizetype i = 1; i < walked.size(); ++i)
        EXPECT_LE(top(walked[i - 1]), top(walked[i])) << walked[i]->objectName().toStdString();
}

// One word of 300 letters, without a space, in every text of the page that
// comes from elsewhere: the page stays as wide as its window.
TEST_F(ProposalDetailTest, ALongWordNeverMakesThePageWiderThanItsWindow) {
    signedIn();
    const std::string word(300, 'W');
    timelineReply({{{"id", "t1"}, {"ts", "2026-11-18T09:00:00Z"}, {"category", "email"}, {"kind", "sent"},
                    {"description", word}, {"actorName", word}}});
    put(quote(kQuoteA, word, "draft"));
    put(recipient("r-1", kQuoteA, word, word + "@bakkerij.nl"));
    put(recipient("r-2", kQuoteA, std::nullopt, word + "@bakkerij.nl"));
    auto screen = makeScreen();
    auto& model = screen->model();
    ASSERT_TRUE(waitUntil([&] { return model.recipients().size() == 2 && model.timeline().size() == 1; }));
    letTimePass();
    ui::test::ScreenTest::settle();
    // A top-level window grows when its layout's minimum width exceeds it, so a text that refuses
    // to shrink would show up here as a width above 760.
    EXPECT_EQ(screen->width(), 760);
    ui::test::expectFitsItsWindow(*screen);
    // What is cut short is whole in its accessible name.
    QStringList names;
    // Collects from widgets not hidden within the screen, including those scrolled out of sight.
    // The address looked for is 312 characters long: the word of 300 and the 12 of "@bakkerij.nl".
    for (auto* shown : screen->findChildren<QWidget*>())
        if (shown->isVisibleTo(screen.get())) names << shown->accessibleName();
    EXPECT_TRUE(names.contains(QString::fromStdString(word + "@bakkerij.nl")));
    grab(*screen, "detail-long-word", QSize(760, 900));
}

}  // namespace
}  // namespace brevanto::testing
