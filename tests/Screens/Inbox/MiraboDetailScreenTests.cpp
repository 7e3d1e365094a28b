// The receipt detail screen as a person uses it: the document beside the
// inspector, the toolbar's actions and their enabled states, the details
// toggle, an order confirmation without a document, and the dialogs.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include "Screens/Inbox/MiraboDetailScreen.hpp"
#include "Screens/Inbox/MiraboDocumentViewer.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "InboxFixture.hpp"

namespace brevanto::testing {
namespace {

// Opens the real screen over a real model, with the database, server, clock and timers of
// InboxTest. What the screen would ask of its surroundings goes through hooks, which here only
// record the call, so a test can check closing without a window stack around it.
class MiraboDetailScreenTest : public InboxTest {
protected:
    bool offline = false;
    std::vector<QString> openedInvoices;
    int closes = 0;

    // The caller owns the returned screen, and the tests put it in a unique_ptr at once. The
    // callbacks capture the fixture, so the screen has to go before the fixture does.
    MiraboDetailScreen* open(const IncomingInvoiceRecord& record) {
        insert(record);
        InboxEnvironment deps;
        deps.mirabo = [this] { return std::optional<MiraboRepository>(MiraboRepository(database)); };
        deps.org = [this] { return std::optional<OrgRepository>(OrgRepository(database)); };
        deps.client = clientSource();
        deps.syncNow = [] {};
        deps.isOffline = [this] { return offline; };
        deps.timers = timers.factory();
        deps.clock = &clock;
        MiraboDetailScreen::Hooks hooks;
        // The loader fetches through the test server and gets its timers from the fixture, so a
        // test decides what the document request returns.
        hooks.makeLoader = [this](const IncomingInvoiceRecord& shown) {
            return new MiraboDocumentLoader(clientSource(), shown, timers.factory());
        };
        hooks.openInvoice = [this](QWidget*, const QString& id) { openedInvoices.push_back(id); };
        hooks.close = [this](QWidget*) { ++closes; };
        auto* screen = new MiraboDetailScreen(new MiraboDetailModel(std::move(deps), record), std::move(hooks));
        // A fixed size keeps layout checks and pictures the same from run to run. The screen must
        // be shown as well, since visibility, focus and scroll ranges mean little for a hidden
        // widget.
        screen->resize(1100, 760);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return screen->model().didPopulate(); }));
        settle();
        return screen;
    }
    // The open message box whose text is `text`, if any.
    static QMessageBox* messageBox(const QString& text) {
        // Message boxes are windows of their own, so they are looked for among the top-level
        // widgets. Hidden ones are skipped, because a box that was already answered may still
        // exist with the same text.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->text() == text)
                return box;
        return nullptr;
    }
};

TEST_F(MiraboDetailScreenTest, DocumentInspectorToolbarAndDelete) {
    // The document request gets a 404, so the loader comes out of its loading state while the
    // inspector beside it has to work as usual.
    server.route("GET", "/api/native/v1/mirabo/r1/document", [](const RecordedRequest&) {
        return StandInReply::json(404, {{"error", "weg"}});
    });
    auto record = receipt("r1", "gecategoriseerd");
    record.extractedSenderCompany = "Drukkerij Noord";
    record.senderEmail = "info@drukkerij.nl";
    record.pdfPath = "docs/r1.pdf";
    record.extractedAmount = 12100;
    record.extractedInvoiceNumber = "F-2025-031";
    record.category = "zakelijk";
    record.extractionSource = "device-fm";
    record.extractionError = "Bedrag onzeker";
    record.invoiceType = "reverse_billing";
    // An archived receipt from the same address fills the list of related receipts.
    auto other = receipt("r0", "gearchiveerd");
    other.senderEmail = "info@drukkerij.nl";
    other.extractedInvoiceDate = "2025-01-15T00:00:00Z";
    insert(other);
    std::unique_ptr<MiraboDetailScreen> screen(open(record));
    ASSERT_TRUE(waitUntil([&] { return screen->model().related().size() == 1; }));
    settle();
    EXPECT_EQ(screen->titleText(), "Drukkerij Noord");
    ASSERT_NE(screen->documentPane(), nullptr);
    EXPECT_TRUE(screen->isInspectorShown());
    ASSERT_NE(screen->button("Opnieuw uitlezen"), nullptr);
    ASSERT_NE(screen->button("Archiveren"), nullptr);
    // Nothing has been typed yet, so there is nothing to save.
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    ASSERT_NE(screen->button("Maak doorbelasting factuur"), nullptr);
    // Waits until the document is no longer loading, so that the picture does not depend on how
    // fast the reply came. The cast relies on the pane being there, which was asserted above.
    waitUntil([&] {
        auto* pane = static_cast<MiraboDocumentPane*>(screen->documentPane());
        return pane->loader().state().kind() != MiraboDocumentLoader::State::Case::loading;
    });
    settle();
    grab(*screen, "inbox-detail");

    // Typing an amount follows into the VAT group and enables "Opslaan".
    screen->amountField()->lineEdit()->selectAll();
    QTest::keyClicks(screen->amountField()->lineEdit(), "100,00");
    EXPECT_EQ(screen->model().amountText(), "100,00");
    EXPECT_TRUE(screen->saveButton()->isEnabled());

    // Ctrl+Alt+I hides and shows the inspector.
    QTest::keyClick(screen.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(screen->isInspectorShown());
    QTest::keyClick(screen.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(screen->isInspectorShown());

    // Offline: archive is disabled, the others are not.
    offline = true;
    // The screen asks isOffline() when it refreshes and is not told when the answer changes, so
    // the test emits the model's signal to make it look again.
    emit screen->model().changed();
    settle();
    EXPECT_FALSE(screen->button("Archiveren")->isEnabled());
    EXPECT_TRUE(screen->button("Verwijderen")->isEnabled());
    EXPECT_FALSE(screen->button("Zakelijk")->isEnabled());

    // Delete asks first; "Annuleren" sends nothing, "Verwijderen" deletes and closes.
    server.enqueue("DELETE", "/api/native/v1/mirabo/r1", StandInReply::json(200, nlohmann::json::object()));
    // The click returns while the question is still open, so the box cannot run an event loop of
    // its own; otherwise the test would hang here.
    QTest::mouseClick(screen->button("Verwijderen"), Qt::LeftButton);
    QMessageBox* box = messageBox("Bon verwijderen?");
    ASSERT_NE(box, nullptr);
    // Buttons are found by their text, as a user would. The reply was queued beforehand, so a
    // count of zero below means that cancelling sent nothing.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Annuleren") button->click();
    settle();
    EXPECT_EQ(server.count("DELETE", "/api/native/v1/mirabo/r1"), 0u);
    QTest::mouseClick(screen->button("Verwijderen"), Qt::LeftButton);
    box = messageBox("Bon verwijderen?");
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Verwijderen") button->click();
    // The screen closes only after the server has answered, so the test waits for the hook. The
    // count then shows that the two presses led to one request.
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_EQ(server.count("DELETE", "/api/native/v1/mirabo/r1"), 1u);
}

// An order confirmation without a file has no document pane, and the buttons that concern a
// document go with it: the details toggle, viewing and reading again. In their place come the
// answers to the confirmation.
TEST_F(MiraboDetailScreenTest, AnOrderConfirmationWithoutDocumentAndItsAnswers) {
    auto record = receipt("oc", "nieuw");
    record.emailType = "order_confirmation";
    record.subject = "Bevestiging van je bestelling #4411";
    record.senderName = "Webshop";
    record.senderEmail = "orders@webshop.nl";
    std::unique_ptr<MiraboDetailScreen> screen(open(record));
    EXPECT_EQ(screen->documentPane(), nullptr);
    EXPECT_EQ(screen->button("Details"), nullptr);
    EXPECT_EQ(screen->button("Bekijk document"), nullptr);
    EXPECT_EQ(screen->button("Opnieuw uitlezen"), nullptr);
    ASSERT_NE(screen->button("Niet relevant"), nullptr);
    grab(*screen, "inbox-detail-order-confirmation");

    // The server refuses the answer with a text of its own, and that text has to reach the user in
    // a message box.
    server.route("POST", "/api/native/v1/mirabo/oc/order-confirmation",
                 [](const RecordedRequest&) { return StandInReply::json(409, {{"error", "Al afgehandeld"}}); });
    QTest::mouseClick(screen->button("Herinner me"), Qt::LeftButton);
    QMessageBox* snooze = messageBox("Herinner me later");
    ASSERT_NE(snooze, nullptr);
    // The choice "Over 1 maand" is sent as the preset "1m".
    for (QAbstractButton* button : snooze->buttons())
        if (button->text() == "Over 1 maand") button->click();
    ASSERT_TRUE(server.waitForReplies("POST", "/api/native/v1/mirabo/oc/order-confirmation", 1));
    ASSERT_TRUE(waitUntil([&] { return messageBox("Al afgehandeld") != nullptr; }));
    EXPECT_EQ(server.requests("POST", "/api/native/v1/mirabo/oc/order-confirmation").at(0).json(),
              (nlohmann::json{{"action", "snooze"}, {"preset", "1m"}}));
    // Accepting the box also clears the model's error, so the same message is not shown again at
    // the next refresh.
    messageBox("Al afgehandeld")->accept();
    settle();
    EXPECT_FALSE(screen->model().actionError());

    // "Factuur ontvangen" with no other receipts of the sender: the empty picker.
    QTest::mouseClick(screen->button("Factuur ontvangen"), Qt::LeftButton);
    // The picker opens even without candidates, so the press visibly does something. It is found
    // by its object name.
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QDialog*>("linkPicker") != nullptr; }));
}

// A supplier's document read with a 100-character invoice number and sender:
// the inspector's values break inside the word, the toolbar's title is cut
// short with the whole name in its tooltip and accessible name, and the page
// stays as wide as its window.
TEST_F(MiraboDetailScreenTest, ALongWordNeverMakesThePageWiderThanItsWindow) {
    // One unbroken run of wide letters: ordinary word wrap finds no place to break it, so a plain
    // label would ask for its full width and push the page out.
    const std::string word(100, 'W');
    auto record = receipt("lang", "gecategoriseerd");
    record.extractedSenderCompany = "Leverancier " + word;
    record.senderEmail = "bon@" + word + ".nl";
    record.extractedAmount = 12100;
    record.extractedInvoiceNumber = word;
    record.category = "zakelijk";
    std::unique_ptr<MiraboDetailScreen> screen(open(record));
    screen->resize(900, 600);
    settle();
    // A window cannot become narrower than the minimum its layout asks for, so one label that
    // insists on its width would already show here.
    EXPECT_LE(screen->minimumSizeHint().width(), 900);
    // A horizontal maximum of 0 means the content fits and cannot be scrolled sideways. Only
    // visible areas count, as hidden ones may not have been laid out.
    for (auto* scroll : screen->findChildren<QScrollArea*>()) {
        if (scroll->isVisibleTo(screen.get())) EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    }
    const QString sender = QString::fromStdString("Leverancier " + word);
    bool numbered = false;
    for (auto* label : screen->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(screen.get())) continue;
        // A label's position is relative to its parent, so it is mapped to the screen's
        // coordinates before its right edge is compared with the screen's width.
        const QRect at(label->mapTo(screen.get(), QPoint(0, 0)), label->size());
        EXPECT_LE(at.right(), screen->width()) << label->text().left(30).toStdString();
        // Makes sure the number is really on the page as a whole; without this the width checks
        // could pass because the label was not there at all.
        if (label->text() == QString::fromStdString(word)) numbered = true;
    }
    EXPECT_TRUE(numbered);
    EXPECT_EQ(screen->titleText(), sender);
    // The title is found by its class name and its accessible name, which holds the whole sender
    // even though the painted text is cut short.
    auto* title = [&]() -> QWidget* {
        for (auto* w : screen->findChildren<QWidget*>())
            if (w->inherits("brevanto::ui::OneLineLabel") && w->accessibleName() == sender) return w;
        return nullptr;
    }();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->toolTip(), sender);
    grab(*screen, "inbox-detail-long-word");
}

// An invoice number wider than its column is shown whole, on as many lines
// as it takes, at every length: never cut to another number.
TEST_F(MiraboDetailScreenTest, AnInvoiceNumberWiderThanItsColumnIsShownWhole) {
    auto record = receipt("nr", "gecategoriseerd");
    record.extractedSenderCompany = "Drukkerij Noord";
    record.extractedAmount = 12100;
    record.extractedInvoiceNumber = "F-1";
    record.category = "zakelijk";
    std::unique_ptr<MiraboDetailScreen> screen(open(record));
    screen->resize(600, 700);
    // The values grow from one that fits to 62 characters without a space. In between are a hyphen
    // and spaces, where ordinary wrapping could break the line.
    for (const std::string& number : std::vector<std::string>{"F2026-0012", "F2026122800012345678", "F2026122800012345678NL",
                                     "F2026122800012345678NL-00042", "F2026 1228 0001 2345 678NL en nog wat woorden erbij",
                                     std::string(60, '8') + "NL"}) {
        // The same open screen gets each number through the database with a higher revision, so
        // the label must also adapt when its text changes and not just when it is first built.
        record.extractedInvoiceNumber = number;
        record.revision += 1;
        insert(record);
        const QString text = QString::fromStdString(number);
        QLabel* value = nullptr;
        // The search starts again on each pass because a reload may replace the label, and a
        // pointer kept from an earlier pass could then point to a deleted widget.
        ASSERT_TRUE(waitUntil([&] {
            settle();
            value = nullptr;
            for (auto* label : screen->findChildren<QLabel*>())
                if (label->isVisibleTo(screen.get()) && label->text() == text) value = label;
            return value != nullptr;
        })) << number;
        settle();
        // heightForWidth() gives the height the wrapped text needs at the label's present width. A
        // lower label would hide its last lines, and part of a number reads like another number.
        EXPECT_GE(value->height(), value->heightForWidth(value->width())) << number;
        EXPECT_TRUE(value->toolTip().isEmpty()) << number;  // nothing cut
        const QRect at(value->mapTo(screen.get(), QPoint(0, 0)), value->size());
        EXPECT_LE(at.right(), screen->width()) << number;
    }
    grab(*screen, "inbox-detail-long-invoice-number");
}

// A reload may rebuild only the sections whose content changed. If the whole inspector were built
// again, the user would lose focus and scroll position at every sync.
TEST_F(MiraboDetailScreenTest, AReloadedReceiptKeepsItsWidgetsFocusAndScroll) {
    auto record = receipt("r2", "nieuw");
    record.extractedSenderCompany = "Drukkerij Noord";
    record.extractedAmount = 12100;
    record.extractedInvoiceNumber = "F-2025-031";
    record.category = "zakelijk";
    record.extractionSource = "device-fm";
    std::unique_ptr<MiraboDetailScreen> screen(open(record));
    // The window is kept low so that the inspector has to scroll; the scroll check below needs
    // that.
    screen->resize(700, 420);
    settle();
    const auto named = [&](const QString& name) -> QWidget* {
        for (auto* w : screen->findChildren<QWidget*>())
            if (w->accessibleName() == name && w->isVisibleTo(screen.get())) return w;
        return nullptr;
    };
    // A QPointer turns null when its widget is deleted, so it shows later whether the widget was
    // kept. A plain pointer would be left dangling and could not tell.
    QPointer<QWidget> type(named(QStringLiteral("Factuurtype")));
    QPointer<QWidget> business(named(QStringLiteral("Zakelijk")));
    ASSERT_TRUE(type);
    ASSERT_TRUE(business);
    type->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), type.data());
    QScrollBar* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the inspector is taller than the window";
    // Halfway is a position that a jump to either end would change, so the comparison after the
    // reload can notice it.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // A sync brings an extraction warning: the status section changes, the rest stays.
    record.extractionError = "Datum onzeker";
    // The revision stays the same here, so the screen has to pick up the new warning from the
    // record's content.
    insert(record);
    ASSERT_TRUE(waitUntil([&] { return screen->model().shown().extractionError == std::string("Datum onzeker"); }));
    settle();
    // Collects the texts now visible, to prove that the warning did arrive. Otherwise the kept
    // widgets could simply mean that nothing had been refreshed.
    QStringList shown;
    for (auto* label : screen->findChildren<QLabel*>())
        if (label->isVisibleTo(screen.get())) shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Datum onzeker")));
    EXPECT_TRUE(type) << "the invoice type was torn down although it did not change";
    EXPECT_TRUE(business) << "the categories were torn down although they did not change";
    EXPECT_EQ(QApplication::focusWidget(), type.data());
    EXPECT_EQ(bar->value(), scrolled);

    // A corrected sender renames the screen, and with it the stack's back row.
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Drukkerij Noord"));
    record.extractedSenderCompany = "Drukkerij Zuid";
    insert(record);
    ASSERT_TRUE(waitUntil([&] { return screen->windowTitle() == QStringLiteral("Drukkerij Zuid"); }));
}

}  // namespace
}  // namespace brevanto::testing
