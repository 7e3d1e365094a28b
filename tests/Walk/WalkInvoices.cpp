// The walk through invoices: the list, a new draft edited on its page, its PDF,
// sending, a payment and a credit note.
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLineEdit>
#include <QListView>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "WalkFixture.hpp"
#include "WalkRoutes.hpp"
#include "Screens/Common/CustomerPickerPopover.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoiceCreditNoteDialog.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Invoices/InvoicePdfPreviewSheet.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "Screens/Invoices/InvoiceWindowCommands.hpp"
#include "Screens/Invoices/LineItemsEditOverlay.hpp"
#include "Screens/Invoices/RegisterPaymentSheet.hpp"
#include "Screens/Invoices/SendInvoiceSheet.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/FormFields.hpp"
#include "UI/PdfBytesView.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"

namespace brevanto::testing::walk {

namespace {

// The first visible descendant of the given type and name. A null name matches every child, so
// leaving the name out asks for the type alone. Hidden widgets are passed over, which keeps a
// screen that exists but isn't shown from being taken for the current one. A null root gives null,
// so a poll can pass on a window it hasn't found yet.
template <typename T>
T* visibleChild(QWidget* root, const QString& objectName = {}) {
    if (root == nullptr) return nullptr;
    for (T* widget : root->findChildren<T*>(objectName)) {
        if (widget->isVisible()) return widget;
    }
    return nullptr;
}

// A visible widget in any window (popovers and sheets are windows of their own).
template <typename T = QWidget>
T* anywhere(const QString& objectName = {}) {
    // The window itself is tried before its descendants, because a popover or sheet can be the
    // very widget asked for. With the default type and no name this is simply the first visible
    // window, so callers give a type, a name or both.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* self = qobject_cast<T*>(top); self != nullptr && (objectName.isEmpty() || top->objectName() == objectName))
            return self;
        if (T* found = visibleChild<T>(top, objectName)) return found;
    }
    return nullptr;
}

// The rows the list shows now (section headers left out).
std::vector<InvoiceListItem> listedItems(const InvoiceListScreen& list) {
    // The items are collected into a vector of their own, so a caller can keep and compare them
    // after the list has reloaded its rows. Row numbers of the list don't match positions in this
    // vector, since headers take up rows as well.
    std::vector<InvoiceListItem> items;
    for (int row = 0; row < list.rows()->rowCount(); ++row) {
        const auto* entry = list.rows()->entry(row);
        if (entry != nullptr && !entry->header) items.push_back(entry->item());
    }
    return items;
}

// Puts the text in a field as a person does: a click, everything selected, typed over.
void typeInto(QWidget* field, const QString& text) {
    // ASSERT_NE returns only from this helper, not from the walk that called it. That is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE, which passes the stop on to them.
    ASSERT_NE(field, nullptr);
    click(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Typing replaces the selection, but an empty text sends no key at all and would leave the old
    // content selected and in place. Clearing a field therefore needs its own Delete.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
    } else {
        QTest::keyClicks(field, text);
    }
}

// Presses a button whose menu opens on the press and runs until it closes
// (an instant popup), and picks the entry once the menu is up.
void pressAndChoose(QAbstractButton* button, const QString& entry) {
    ASSERT_NE(button, nullptr);
    // The flag is shared between this function and the timer's slot, so it stays valid for
    // whichever of the two lets go of it last.
    auto chosen = std::make_shared<bool>(false);
    // The timer must run before the button is pressed: the click doesn't return while the menu is
    // open, so only a slot fired from the menu's own event loop can pick the entry. The QPointer
    // turns null once the timer is gone, which makes the delete at the end harmless when the
    // deferred deletion came first.
    QPointer<QTimer> poll = new QTimer(button);
    poll->setInterval(30);
    QObject::connect(poll, &QTimer::timeout, poll, [timer = poll.data(), entry, chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Not up yet: the timer keeps running and looks again 30 ms later.
        if (menu == nullptr) return;
        timer->stop();
        timer->deleteLater();
        for (QAction* action : menu->actions()) {
            // A disabled entry counts as absent, since clicking it would do nothing.
            if (action->text() == entry && action->isEnabled()) {
                *chosen = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        // Without this an unmatched entry would leave the menu open and the click below would
        // never return. Closing it lets the wait run out and report the missing entry.
        menu->close();
    });
    poll->start();
    click(button);
    EXPECT_TRUE(waitUntil([&] { return *chosen; }, 5s)) << "the menu has no entry " << entry.toStdString();
    delete poll.data();
}

// Whether the PDF view has drawn a page: something darker than paper on it.
bool drewPages(QPdfView* view) {
    // A view without a document or without pages hasn't drawn anything, whatever the colours of
    // its empty background.
    if (view == nullptr || view->document() == nullptr || view->document()->pageCount() == 0) return false;
    const QImage picture = view->viewport()->grab().toImage();
    // Every third pixel in both directions is enough to hit text and costs a ninth of the reads. A
    // grey value below 90, on a scale from 0 (black) to 255 (white), counts as ink; paper and
    // light shading stay above it.
    for (int y = 0; y < picture.height(); y += 3) {
        for (int x = 0; x < picture.width(); x += 3) {
            if (qGray(picture.pixel(x, y)) < 90) return true;
        }
    }
    return false;
}

// The sum of the line totals in cents. A line without a total counts as zero, so a freshly added
// line doesn't disturb the sum.
std::int64_t linesTotal(const InvoiceDetail& detail) {
    std::int64_t sum = 0;
    for (const auto& line : detail.lines) sum += line.lineTotalCents.value_or(0);
    return sum;
}

// The first line with exactly this description, or null. The pointer reaches into the detail
// passed in, so it holds only as long as that detail does; the polls below look it up again each
// time instead of keeping it.
const InvoiceLineRecord* lineCalled(const InvoiceDetail& detail, const std::string& description) {
    for (const auto& line : detail.lines) {
        if (line.description == description) return &line;
    }
    return nullptr;
}

// The pushed fields of a line as the server keeps them (an absent value is
// null or left out there).
bool sameLineOnServer(const nlohmann::json& payload, const InvoiceLineRecord& line) {
    // A missing key, a null and a value of another type all read as absent. Comparing such an
    // absent value with a description or mode that is set gives unequal, so a half-stored line
    // doesn't pass.
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = payload.find(key);
        if (found == payload.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    // Only whole numbers are accepted: an amount stored as 45.0 reads as absent rather than being
    // rounded into a match.
    const auto number = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = payload.find(key);
        if (found == payload.end() || !found->is_number_integer()) return std::nullopt;
        return found->get<std::int64_t>();
    };
    // What makes the line's total: a fixed amount, or a quantity at a price.
    if (text("description") != line.description || text("lineMode") != line.lineMode) return false;
    // A fixed line is compared by its amount alone; whatever it holds as quantity or price plays
    // no part in its total. For the other modes it is the reverse.
    if (line.lineMode == "fixed") return number("amountCents") == line.amountCents;
    return number("quantityHundredths") == line.quantityHundredths && number("unitPriceCents") == line.unitPriceCents;
}

// The service's action routes of one invoice, answered as the service does
// (sending and payments in WalkRoutes.hpp). A credit note of the invoice: a
// new invoice that credits it, with one line.
void routeCreditNote(StandInServer& server, const std::string& org, const std::string& invoiceId,
                     const std::string& creditId) {
    // The handler runs later, when the request comes in, so the ids are captured by value. The
    // server is captured by reference, which is fine as the server itself holds the route.
    server.route("POST", actionPath(invoiceId, "/credit-note"), [&server, org, invoiceId, creditId](const RecordedRequest& request) {
        const auto input = actionInput(server, org, invoiceId, request, "creditAmountCents");
        if (!input) return StandInReply::json(422, {{"error", "Creditnota ongeldig"}});
        const std::int64_t amount = input->amount;
        // The credit note starts as a copy of the credited invoice, so customer and other details
        // carry over. What belongs to the original's own life, such as its number and its sent and
        // paid stamps, is then overwritten.
        nlohmann::json credit = input->invoice.payload;
        credit["id"] = creditId;
        credit["status"] = "draft";
        credit["creditedInvoiceId"] = invoiceId;
        credit["invoiceNumber"] = nullptr;
        credit["sentAt"] = nullptr;
        credit["paidAt"] = nullptr;
        credit["vatTreatment"] = "nl_0";
        // The request carries a positive amount and the credit note stores it negated: 10000 asked
        // for gives a subtotal and a total of -10000. With VAT at zero the two are equal, and the
        // single line below carries the same figure.
        credit["subtotalCents"] = -amount;
        credit["vatCents"] = 0;
        credit["totalCents"] = -amount;
        credit["createdAt"] = nowStamp();
        credit["updatedAt"] = nowStamp();
        server.putEntity(org, "draftInvoice", creditId, credit);
        const std::string lineId = creditId + "-line";
        // The line's id is derived from the credit note's, so answering the same request twice
        // would write the same line again instead of adding a second one.
        server.putEntity(org, "invoiceLine", lineId,
                         {{"id", lineId}, {"invoiceId", creditId}, {"sortOrder", 0}, {"description", "Creditering"},
                          {"lineMode", "fixed"}, {"amountCents", -amount}, {"lineTotalCents", -amount},
                          {"createdAt", nowStamp()}, {"updatedAt", nowStamp()}});
        return StandInReply::json(200, {{"id", creditId}, {"status", "draft"}, {"totalCents", -amount}});
    });
}

// What the sync logged of pulled changes it could not store (the stand-in's
// echoes of the device's own pushes carry no id and are left out).
std::string skippedPulls(const ScopedLogCapture& log) {
    // Each entry starts on a new line, and the result is empty when nothing was skipped, so it can
    // be appended to a failure message as it is.
    std::string lines;
    for (const auto& line : log.messages(LogCategory::sync)) {
        if (line.find("payload has no text id") == std::string::npos) lines += "\n  " + line;
    }
    return lines;
}

// "‹ Terug" until the list of the area shows again.
void backToList(QWidget* window, InvoiceListScreen*& list) {
    // The list is looked up afresh on every round, and the caller's pointer is updated with it, so
    // the caller never goes on with the pointer it had before leaving the list. Each round that
    // doesn't find the list goes back one step, which also covers pages stacked several deep.
    ASSERT_TRUE(waitUntil([&] {
        list = visibleChild<InvoiceListScreen>(window);
        if (list != nullptr && list->showsList()) return true;
        if (auto* back = visibleChild<QAbstractButton>(window, QStringLiteral("navigationBack"))) click(back);
        return false;
    }, 20s)) << "the list did not come back";
}

// The JSON body of the one request the server answered on an action's path
// (waited for with the client's event loop running); nothing when none or
// more than one came.
std::optional<nlohmann::json> onlyRequestBody(const StandInServer& server, const std::string& path) {
    if (!repliesArrive(server, "POST", path, 1, 20s)) return std::nullopt;
    const auto requests = server.requests("POST", path);
    // The wait above is satisfied by the first request; this count catches a second one, such as a
    // form submitted twice.
    if (requests.size() != 1) return std::nullopt;
    // The last argument turns exceptions off: a body that isn't JSON comes back as a discarded
    // value instead of ending the test with a throw.
    return nlohmann::json::parse(requests.front().body, nullptr, false);
}

// Cents as a person types them: "1234,56".
QString typedCents(std::int64_t cents) {
    // The cents are padded to two digits: 4505 gives "45,05", not "45,5". The amount must be zero
    // or more, because the remainder of a negative number is itself negative in C++.
    return QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The blocks build on each other and must run in this order. The draft made in the second block is
// the one shown as PDF and sent; the payment block points the invoice variable at the partly paid
// invoice, which the credit note block then credits. A failed ASSERT ends the whole walk, because
// later blocks would have nothing to work on, while a failed EXPECT is recorded and the walk goes
// on. Each server route is registered before the click that leads to its request.
void ClientWalk::walkInvoices() {
    const std::string org = seed.organizationId;
    InvoiceListScreen* list = nullptr;

    // The list: this year's invoices, narrowed by a search and by the year.
    {
        SCOPED_TRACE("invoice list");
        ASSERT_NO_FATAL_FAILURE(openSidebarItem(QStringLiteral("Facturen")));
        ASSERT_TRUE(waitUntil([&] {
            list = visibleChild<InvoiceListScreen>(window());
            return list != nullptr && list->showsList() && !listedItems(*list).empty();
        }, 20s)) << visibleTexts(window()).join(" | ").toStdString();
        // The year comes from the list's own model instead of the clock, so the checks below use
        // the same year as the filter does.
        const int thisYear = list->model().currentYear();
        // The unfiltered count is the yardstick for the rest of this block: a filter must go below
        // it, and undoing a filter must come back to exactly this number.
        const std::size_t all = listedItems(*list).size();
        for (const auto& item : listedItems(*list)) EXPECT_TRUE(item.issueDate.starts_with(std::to_string(thisYear)));
        shot("facturen");

        // A number: only that invoice is left.
        ASSERT_NO_FATAL_FAILURE(typeInto(list->searchField(), QString::fromStdString(seed.openInvoiceNumber)));
        EXPECT_TRUE(waitUntil([&] {
            const auto items = listedItems(*list);
            return items.size() == 1 && items.front().id == seed.openInvoiceId;
        })) << listedItems(*list).size();
        // Read again and checked for emptiness, because the expectation above doesn't stop the
        // walk and front() on an empty vector is undefined.
        const auto found = listedItems(*list);
        ASSERT_FALSE(found.empty());
        const QString customer = QString::fromStdString(found.front().customerName.value_or(""));
        // An empty name would make the next search meaningless: every string contains the empty
        // string, so the comparison of names would hold for any invoice.
        ASSERT_FALSE(customer.isEmpty());
        EXPECT_TRUE(showsText(list, customer));
        shot("facturen-zoek-nummer");

        // A customer: that customer's invoices of this year, and no others.
        ASSERT_NO_FATAL_FAILURE(typeInto(list->searchField(), customer));
        EXPECT_TRUE(waitUntil([&] {
            const auto items = listedItems(*list);
            return !items.empty() && std::all_of(items.begin(), items.end(), [&](const InvoiceListItem& item) {
                return QString::fromStdString(item.customerName.value_or("")).contains(customer, Qt::CaseInsensitive);
            });
        }));
        // Strictly fewer, so the seeded data must hold at least one invoice of another customer
        // this year.
        EXPECT_LT(listedItems(*list).size(), all);
        shot("facturen-zoek-klant");
        ASSERT_NO_FATAL_FAILURE(typeInto(list->searchField(), QString()));
        EXPECT_TRUE(waitUntil([&] { return listedItems(*list).size() == all; }));

        // The year filter: only last year's invoices.
        const int lastYear = thisYear - 1;
        ASSERT_NO_FATAL_FAILURE(pressAndChoose(list->filterButton(), QString::number(lastYear)));
        // The model's year and the rows are checked together: the year alone could already have
        // changed while the old rows are still listed.
        EXPECT_TRUE(waitUntil([&] {
            const auto items = listedItems(*list);
            return list->model().year() == lastYear && !items.empty() &&
                   std::all_of(items.begin(), items.end(), [&](const InvoiceListItem& item) {
                       return item.issueDate.starts_with(std::to_string(lastYear));
                   });
        })) << listedItems(*list).size();
        // This needs a seeded invoice in the last quarter of the previous year.
        EXPECT_TRUE(showsText(list, QStringLiteral("Q4 %1").arg(lastYear)));
        shot("facturen-jaar");
        // Back to the current year, so the list is in its starting state when the next block
        // leaves it.
        ASSERT_NO_FATAL_FAILURE(pressAndChoose(list->filterButton(), QString::number(thisYear)));
        EXPECT_TRUE(waitUntil([&] { return listedItems(*list).size() == all; }));
    }

    // A new draft from the list, edited on its page: a customer, three lines
    // and a discount, an undo and a redo; the server gets what the page shows.
    std::string draftId;
    InvoiceDetailWindow* invoice = nullptr;
    // What the four lines below must add up to. 12 hours at 85,00 is 1200 hundredths times 85, or
    // 102000; 250 pieces at 45 cents is 11250; travel adds 4500 and the discount takes off 5000.
    // Together 112750 cents, or 1127,50.
    const std::int64_t subtotal = 1200 * 85 + 250 * 45 + 4500 - 5000;  // cents
    {
        SCOPED_TRACE("new draft");
        click(list->createButton());
        ASSERT_TRUE(waitUntil([&] {
            invoice = visibleChild<InvoiceDetailWindow>(window());
            return invoice != nullptr && invoice->detail().has_value();
        })) << "the new draft did not open";
        // Kept apart from the window, since the last block still needs this id after the variable
        // has moved on to another invoice.
        draftId = invoice->invoiceId();
        EXPECT_EQ(invoice->detail()->invoice.status, "draft");
        EXPECT_TRUE(invoice->toolbarTitles().contains(QStringLiteral("Factuur verzenden")));
        InvoiceCanvasScreen* canvas = visibleChild<InvoiceCanvasScreen>(invoice);
        ASSERT_NE(canvas, nullptr);
        const bool laidOut = waitUntil([&] { return canvas->canvas()->pageCount() > 0; }, 30s);
        // The screenshot has to come before the assertion, which leaves the function when it
        // fails.
        if (!laidOut) shot("new-draft-not-laid-out");
        ASSERT_TRUE(laidOut) << "the page was not laid out: " << visibleTexts(invoice).join(" | ").toStdString();

        // The customer, from the settings beside the page.
        QWidget* choose = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (choose = visibleChild<QWidget>(invoice, QStringLiteral("chooseCustomer"))) != nullptr; }))
            << visibleTexts(invoice).join(" | ").toStdString();
        click(choose);
        CustomerPickerPopover* picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = anywhere<CustomerPickerPopover>()) != nullptr; }, 5s));
        ASSERT_NO_FATAL_FAILURE(typeInto(picker->searchField()->input(), QString::fromStdString(seed.firstCustomerName)));
        const std::string wanted = seed.firstCustomerName;
        // The customers and the rows of the view are both checked, because the click below goes by
        // row: only when the view has caught up with the search is its first row the wanted
        // customer.
        ASSERT_TRUE(waitUntil([&] {
            const auto& shown = picker->customers();
            return !shown.empty() && shown.front().companyName == wanted &&
                   picker->listView()->model()->rowCount() == static_cast<int>(shown.size());
        })) << "the search did not narrow the customers";
        shot("concept-klant-kiezen", picker->window());
        QListView* customers = picker->listView();
        // An item view takes its mouse events on the viewport, and visualRect gives coordinates in
        // that same viewport.
        QTest::mouseClick(customers->viewport(), Qt::LeftButton, {},
                          customers->visualRect(customers->model()->index(0, 0)).center());
        // The id on the invoice is awaited, not the closing of the popover, since the lines that
        // follow are added to this saved draft.
        ASSERT_TRUE(waitUntil([&] {
            return invoice->detail() && invoice->detail()->invoice.customerId == seed.firstCustomerId;
        })) << "the picked customer was not saved";
        EXPECT_TRUE(waitUntil([&] { return showsText(invoice, QString::fromStdString(seed.firstCustomerName)); }, 5s));

        // Lines on the page: "Regel toevoegen", then the line's form.
        struct Line {
            // One line as typed into the form. An empty second value marks a fixed amount, which
            // has one field to fill; the other modes take a quantity and a price. The total is in
            // cents.
            QString description;
            QString mode;  // as the form's menu says it
            QString first, second;
            std::int64_t total;
        };
        const std::vector<Line> lines{
            {QStringLiteral("Ontwerp huisstijl"), QStringLiteral("Uren × tarief"), QStringLiteral("12"), QStringLiteral("85,00"), 1200 * 85},
            {QStringLiteral("Drukwerk visitekaartjes"), QStringLiteral("Stuks × prijs"), QStringLiteral("250"), QStringLiteral("0,45"), 250 * 45},
            {QStringLiteral("Reiskosten"), QStringLiteral("Vast bedrag"), QStringLiteral("45,00"), {}, 4500},
            // The discount: a fixed amount below zero.
            {QStringLiteral("Korting vaste klant"), QStringLiteral("Vast bedrag"), QStringLiteral("-50,00"), {}, -5000},
        };
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const Line& line = lines[n];
            SCOPED_TRACE(line.description.toStdString());
            QWidget* add = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (add = visibleChild<QWidget>(canvas, QStringLiteral("addLineButton"))) != nullptr; }));
            click(add);
            // The index doubles as a count: with n lines present before the click there must be n
            // + 1 after it. The new line is then the last row, so the first one added is found as
            // "lineRow0".
            ASSERT_TRUE(waitUntil([&] { return invoice->detail() && invoice->detail()->lines.size() == n + 1; }));
            QWidget* row = nullptr;
            const QString rowName = QStringLiteral("lineRow%1").arg(n);
            ASSERT_TRUE(waitUntil([&] { return (row = visibleChild<QWidget>(canvas, rowName)) != nullptr; })) << rowName.toStdString();
            click(row);
            LineEditorForm* form = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (form = anywhere<LineEditorForm>(QStringLiteral("lineEditorForm"))) != nullptr; }, 5s));
            auto* description = visibleChild<ui::SettingsFieldRow>(form, QStringLiteral("lineDescriptionField"));
            ASSERT_NE(description, nullptr);
            // The description row holds either a multi-line editor or a single-line one, so the
            // one that exists is used. The cast gives both branches a common type.
            QWidget* text = description->textEdit() ? static_cast<QWidget*>(description->textEdit()) : description->lineEdit();
            ASSERT_NO_FATAL_FAILURE(typeInto(text, line.description));
            // The menu is opened only when the form shows another mode than the wanted one.
            if (form->modeRow()->shownText() != line.mode) {
                click(visibleChild<ui::SettingsSelectRow>(form, QStringLiteral("lineModeSelect"))->menuButton());
                ASSERT_NO_FATAL_FAILURE(chooseFromMenu(line.mode));
            }
            const bool fixed = line.second.isEmpty();
            ui::SettingsFieldRow* first = nullptr;
            // The mode decides which fields the form shows, so after a change of mode the right
            // one has to appear before anything is typed.
            ASSERT_TRUE(waitUntil([&] {
                return (first = visibleChild<ui::SettingsFieldRow>(
                            form, fixed ? QStringLiteral("lineAmountField") : QStringLiteral("lineQuantityField"))) != nullptr;
            }, 5s)) << "the form shows no amount for " << line.mode.toStdString();
            ASSERT_NO_FATAL_FAILURE(typeInto(first->lineEdit(), line.first));
            if (!fixed) {
                auto* second = visibleChild<ui::SettingsFieldRow>(form, QStringLiteral("linePriceField"));
                ASSERT_NE(second, nullptr);
                ASSERT_NO_FATAL_FAILURE(typeInto(second->lineEdit(), line.second));
            }
            if (n == 0) shot("concept-regel", form->window());
            click(visibleChild<QWidget>(form, QStringLiteral("lineSaveButton")));
            // The line is found by its description, so the descriptions in the table must differ
            // from each other. The total is compared as well, because the description alone says
            // nothing about how the amounts were read: "250" and "0,45" must come out as 11250.
            ASSERT_TRUE(waitUntil([&] {
                const InvoiceLineRecord* saved = invoice->detail() ? lineCalled(*invoice->detail(), line.description.toStdString()) : nullptr;
                return saved != nullptr && saved->lineTotalCents == line.total;
            })) << "the line was not saved with its total";
        }
        EXPECT_EQ(linesTotal(*invoice->detail()), subtotal);
        shot("concept-regels");

        // Ctrl+Z takes the discount back, Ctrl+Shift+Z brings it again.
        QScrollArea* pages = canvas->canvas()->scrollArea();
        QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        // The key must not land in a text field, which would handle Ctrl+Z as an undo of its own
        // typing. When the click in the corner didn't bring the focus to the pages, it is set by
        // hand.
        if (!pages->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != pages) pages->setFocus();
        // The line forms are windows of their own, and a shortcut bound to a window works only
        // while that window is active. So the main window is brought back first.
        if (QApplication::activeWindow() != window()) {
            window()->activateWindow();
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window(); }, 5s));
        }
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] {
            // The history must also have finished restoring, since the redo is pressed right after
            // this and the sums are read from the restored state.
            return invoice->detail() && !lineCalled(*invoice->detail(), "Korting vaste klant") &&
                   !canvas->history().isRestoring();
        })) << "Ctrl+Z did not take the discount back";
        // Without the discount of 5000 the lines come to 117750 cents.
        EXPECT_EQ(linesTotal(*invoice->detail()), subtotal + 5000);
        shot("concept-ongedaan");
        // The focus widget is asked for again, as the undo in between may have changed what has
        // the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] {
            const InvoiceLineRecord* discount = invoice->detail() ? lineCalled(*invoice->detail(), "Korting vaste klant") : nullptr;
            return discount != nullptr && discount->lineTotalCents == -5000 && !canvas->history().isRestoring();
        })) << "Ctrl+Shift+Z did not bring the discount back";
        EXPECT_EQ(linesTotal(*invoice->detail()), subtotal);
        // The subtotal kept on the invoice itself has to agree with the sum of its lines, not just
        // the lines with each other.
        EXPECT_EQ(invoice->detail()->invoice.subtotalCents, subtotal);

        // After a sync the server holds the draft as the page shows it.
        environment().syncNow();
        ASSERT_TRUE(waitUntil([&] {
            const auto draft = server.entity(org, "draftInvoice", draftId);
            if (!draft || draft->payload.value("customerId", "") != seed.firstCustomerId) return false;
            // Each line is looked up by its own id and must be there, not marked as deleted, and
            // equal in what makes its total. This includes the discount, which was removed and
            // brought back just before.
            for (const auto& line : invoice->detail()->lines) {
                const auto stored = server.entity(org, "invoiceLine", line.id);
                if (!stored || stored->deleted || !sameLineOnServer(stored->payload, line)) return false;
            }
            // Asked for last: the right content on the server isn't enough while the device still
            // has something to sync.
            return environment().syncStatus().kind() == SyncDisplayStatus::Case::synced;
        }, 60s)) << "the server did not get the draft's lines: " << [&] {
            // This runs only when the assertion has failed, since the message isn't built
            // otherwise. It lists the state after the timeout, with each line as missing, deleted
            // or in full, to show which part of the condition didn't hold.
            std::string why = environment().syncStatus().title();
            const auto draft = server.entity(org, "draftInvoice", draftId);
            why += draft ? " | draft customer " + draft->payload.value("customerId", "") : " | no draft";
            for (const auto& line : invoice->detail()->lines) {
                const auto stored = server.entity(org, "invoiceLine", line.id);
                why += " | " + line.description + ": " +
                       (!stored ? "missing" : stored->deleted ? "deleted" : stored->payload.dump());
            }
            return why;
        }();
        EXPECT_GE(acceptedPushesOf(server, draftId), 1);
        shot("concept");
    }

    // "Bekijk PDF": the draft composed on this device, in its sheet.
    {
        SCOPED_TRACE("pdf");
        click(visibleChild<QWidget>(invoice, QStringLiteral("showLocalPdf")));
        InvoicePdfPreviewSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            sheet = invoice->commands()->previewSheet();
            return sheet != nullptr && sheet->isVisible() && sheet->pdfView() != nullptr &&
                   sheet->pdfView()->pageCount() > 0;
        })) << "no PDF was shown";
        // A separate wait, because a document knows its page count before the view has painted a
        // page.
        EXPECT_TRUE(waitUntil([&] { return drewPages(sheet->pdfView()->pdfView()); }, 10s)) << "the pages were not drawn";
        EXPECT_EQ(sheet->objectName(), QStringLiteral("invoicePdfPreview"));
        shot("concept-pdf", sheet);
        click(visibleChild<QWidget>(sheet, QStringLiteral("close")));
        // A closed sheet may be gone or merely hidden; both count as closed.
        EXPECT_TRUE(waitUntil([&] { return invoice->commands()->previewSheet() == nullptr ||
                                           !invoice->commands()->previewSheet()->isVisible(); }, 5s));
    }

    // Sending by e-mail: the sheet's address, subject and message, "Verstuur".
    {
        SCOPED_TRACE("send");
        const std::string number = "F09001";
        routeSend(server, org, draftId, number);
        click(visibleChild<QWidget>(invoice, QStringLiteral("sendInvoice")));
        SendInvoiceSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = anywhere<SendInvoiceSheet>()) != nullptr; }, 5s));
        QLineEdit* recipient = nullptr;
        // The rows are told apart by their accessible name, the label a screen reader would read
        // out. Hidden rows are skipped, so an e-mail field that isn't on show is left alone.
        for (auto* row : sheet->findChildren<ui::SettingsFieldRow*>()) {
            if (row->isVisible() && row->accessibleName() == QStringLiteral("E-mail")) recipient = row->lineEdit();
        }
        ASSERT_NE(recipient, nullptr);
        // The customer's address is filled in once the sheet has composed the message.
        waitUntil([&] { return !recipient->text().isEmpty(); }, 10s);
        // The wait above may run out without failing the walk: when no address was filled in, one
        // is typed here. The address is read back from the field below, so the check on the
        // request holds either way.
        if (recipient->text().isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(typeInto(recipient, QStringLiteral("administratie@klant.nl")));
        }
        ASSERT_TRUE(waitUntil([&] { return sheet->submitButton()->isEnabled(); }, 10s))
            << visibleTexts(sheet).join(" | ").toStdString();
        // Read before the click, while the field still shows what is about to be sent.
        const std::string address = recipient->text().toStdString();
        shot("verzenden", sheet);
        click(sheet->submitButton());
        const auto request = onlyRequestBody(server, actionPath(draftId, "/send"));
        ASSERT_TRUE(request) << "no single send request";
        EXPECT_EQ(request->value("recipientEmail", ""), address);
        EXPECT_FALSE(request->value("subject", "").empty());
        EXPECT_FALSE(request->value("body", "").empty());
        EXPECT_TRUE(waitUntil([&] { return visibleChild<QWidget>(sheet, QStringLiteral("outcome")) != nullptr; }, 10s))
            << visibleTexts(sheet).join(" | ").toStdString();
        shot("verzonden", sheet);
        click(sheet->closeButton());
        EXPECT_TRUE(waitUntil([&] { return anywhere<SendInvoiceSheet>() == nullptr; }, 5s));
        // The server holds the invoice as sent, under its number.
        const auto stored = server.entity(org, "draftInvoice", draftId);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->payload.value("status", ""), "sent");
        EXPECT_EQ(stored->payload.value("invoiceNumber", ""), number);
        // The send's sync brings the sent invoice back: the window shows it
        // under its number, with the actions of a sent invoice.
        EXPECT_TRUE(waitUntil([&] {
            return invoice->detail() && invoice->detail()->invoice.status == "sent" &&
                   invoice->detail()->invoice.invoiceNumber == number;
        }, 30s)) << "the device did not take the sent invoice: " << (invoice->detail() ? invoice->detail()->invoice.status : "")
                 << " | " << environment().syncStatus().title() << skippedPulls(log);
        EXPECT_TRUE(waitUntil([&] { return invoice->toolbarTitles().contains(QStringLiteral("Stuur opnieuw")); }, 10s))
            << invoice->toolbarTitles().join(" | ").toStdString();
        shot("factuur-verzonden");
    }

    // The rest of a partly paid invoice: opened from the list, its toolbar's
    // next step, the sheet's amount, "Registreer".
    {
        SCOPED_TRACE("payment");
        const std::string paidId = seed.partlyPaidInvoiceId;
        ASSERT_FALSE(paidId.empty());
        routePayment(server, org, paidId, seed.partlyPaidOutstandingCents);
        ASSERT_NO_FATAL_FAILURE(backToList(window(), list));
        // The list shows one year at a time, and a search for an invoice of another year would
        // find nothing. The issue date on the server tells which year to show.
        ASSERT_NO_FATAL_FAILURE(showYearOf(list, server.entity(org, "draftInvoice", paidId)->payload.value("issueDate", "")));
        ASSERT_NO_FATAL_FAILURE(typeInto(list->searchField(), QString::fromStdString(seed.partlyPaidInvoiceNumber)));
        ASSERT_TRUE(waitUntil([&] { return list->rows()->rowOf(paidId) >= 0 && listedItems(*list).size() == 1; }))
            << "the list does not find " << seed.partlyPaidInvoiceNumber;
        QListView* rows = list->listView();
        // The row is asked for by id even though only one invoice is left, because a section
        // header can take up the row before it.
        const QModelIndex index = list->rows()->index(list->rows()->rowOf(paidId));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(index).center());
        ASSERT_TRUE(waitUntil([&] {
            invoice = visibleChild<InvoiceDetailWindow>(window());
            // The id is part of the condition, so a window that still shows the invoice sent
            // earlier isn't taken for this one.
            return invoice != nullptr && invoice->invoiceId() == paidId && invoice->detail().has_value();
        })) << "the invoice did not open";
        QWidget* pay = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (pay = visibleChild<QWidget>(invoice, QStringLiteral("registerPayment"))) != nullptr; }, 10s))
            << invoice->toolbarTitles().join(" | ").toStdString();
        shot("factuur-deels-betaald");
        click(pay);
        RegisterPaymentSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = anywhere<RegisterPaymentSheet>()) != nullptr; }, 5s));
        const std::int64_t outstanding = seed.partlyPaidOutstandingCents;
        // The sheet works out what is still open by itself; that figure must match the seeded one
        // before the same amount is typed in.
        EXPECT_EQ(sheet->outstandingCents(), outstanding);
        ASSERT_NO_FATAL_FAILURE(typeInto(sheet->amountField()->lineEdit(), typedCents(outstanding)));
        ASSERT_TRUE(waitUntil([&] { return sheet->canRegister(); }, 5s)) << sheet->amountText().toStdString();
        shot("betaling", sheet);
        click(sheet->registerButton());
        const auto body = onlyRequestBody(server, actionPath(paidId, "/payments"));
        ASSERT_TRUE(body) << "no single payment request";
        // The typed zero makes the value read as 64 bits, since the default's type decides the
        // result's type. A missing amount reads as 0 and fails the comparison.
        EXPECT_EQ(body->value("amountCents", std::int64_t{0}), outstanding);
        EXPECT_FALSE(body->value("method", "").empty());
        EXPECT_TRUE(waitUntil([&] { return anywhere<RegisterPaymentSheet>() == nullptr; }, 10s)) << "the sheet stayed open";
        // The sync after the payment brings the payment and the paid invoice.
        EXPECT_TRUE(waitUntil([&] {
            // Two payments: the one that made the invoice partly paid and the one registered here.
            return invoice->detail() && invoice->detail()->invoice.status == "paid" && invoice->detail()->payments.size() == 2;
        }, 30s)) << (invoice->detail() ? invoice->detail()->invoice.status : "");
        shot("betaald");
    }

    // A credit note of part of the paid invoice.
    {
        SCOPED_TRACE("credit note");
        const std::string paidId = invoice->invoiceId();
        // Derived from the invoice's id, so the credit note can be looked up by a known id once it
        // has synced.
        const std::string creditId = "walk-credit-" + paidId;
        routeCreditNote(server, org, paidId, creditId);
        QWidget* credit = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (credit = visibleChild<QWidget>(invoice, QStringLiteral("createCreditNote"))) != nullptr; }, 10s))
            << invoice->toolbarTitles().join(" | ").toStdString();
        click(credit);
        InvoiceCreditNoteDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = invoice->commands()->creditDialog()) != nullptr && dialog->isVisible(); }, 5s));
        ASSERT_NO_FATAL_FAILURE(typeInto(dialog->amountField()->input(), QStringLiteral("100,00")));
        shot("creditnota", dialog);
        click(dialog->createButton());
        const auto body = onlyRequestBody(server, actionPath(paidId, "/credit-note"));
        ASSERT_TRUE(body) << "no single credit note request";
        // The typed "100,00" must arrive as 10000 cents, positive; the minus sign is added by the
        // service's answer.
        EXPECT_EQ(body->value("creditAmountCents", std::int64_t{0}), 10000);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (alert = invoice->commands()->creditAlert()) != nullptr && alert->isVisible(); }, 10s));
        EXPECT_EQ(alert->text(), InvoiceCreditNoteDialog::createdText);
        shot("creditnota-gemaakt", alert);
        click(visibleChild<QWidget>(alert, QStringLiteral("creditAlertOK")));
        environment().syncNow();
        auto invoices = environment().invoices();
        ASSERT_TRUE(invoices);
        EXPECT_TRUE(waitUntil([&] {
            // Read from the device's own store and not from the server, so this shows that the
            // sync brought the credit note in. It must point to the paid invoice and have a total
            // of -10000.
            const auto stored = invoices->fetchInvoice(creditId);
            return stored && stored->creditedInvoiceId == paidId && stored->totalCents == -10000;
        }, 30s)) << "the credit note did not arrive on the device";
    }

    // A draft deleted from the list: its row's menu, "Verwijder", confirmed.
    {
        SCOPED_TRACE("delete draft");
        ASSERT_NO_FATAL_FAILURE(backToList(window(), list));
        // The search for the partly paid invoice may still be in the field and would hide the
        // drafts.
        ASSERT_NO_FATAL_FAILURE(typeInto(list->searchField(), QString()));
        ASSERT_TRUE(waitUntil([&] { return listedItems(*list).size() > 1; }, 20s));
        // A draft of the list other than the one the offline step edits.
        std::string doomedId;
        int doomedRow = -1;
        ASSERT_TRUE(waitUntil([&] {
            for (int row = 0; row < list->rows()->rowCount(); ++row) {
                const auto* entry = list->rows()->entry(row);
                if (entry == nullptr || entry->header || !InvoiceListModel::offersDelete(entry->item())) continue;
                // The seeded draft is left for the offline step, and the invoice made in this walk
                // is kept too. Any other row that offers deletion will do.
                if (entry->item().id == seed.draftInvoiceId || entry->item().id == draftId) continue;
                // Both are kept because they serve different moments: the row is good only until
                // the list changes, while the id still identifies the draft after it has been
                // removed.
                doomedId = entry->item().id;
                doomedRow = row;
                return true;
            }
            return false;
        }, 10s)) << "the list shows no other draft";
        QAbstractItemView* view = list->listView();
        const QModelIndex index = list->rows()->index(doomedRow);
        // A row outside the visible part has a rectangle outside the viewport, and a click there
        // would miss it. The short wait lets the scrolling settle before the position is read.
        view->scrollTo(index);
        QTest::qWait(100);
        const QPoint at = view->visualRect(index).center();
        // A right click: the press, and the context menu event the window
        // system makes of it.
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
        // The event takes the position twice: within the viewport to find the row, and on the
        // screen to place the menu.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &menuEvent);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(QStringLiteral("Verwijder")));
        QWidget* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = anywhere<QWidget>(QStringLiteral("deleteDraftConfirm"))) != nullptr; }, 5s));
        shot("concept-verwijderen", confirm->window());
        click(confirm);
        EXPECT_TRUE(waitUntil([&] { return list->rows()->rowOf(doomedId) < 0; }, 10s)) << "the deleted draft stayed in the list";
        environment().syncNow();
        EXPECT_TRUE(waitUntil([&] {
            const auto stored = server.entity(org, "draftInvoice", doomedId);
            // A deleted draft stays on the server with a mark, so the check asks for an entity
            // that exists and is marked deleted. One that can't be found would not pass.
            return stored && stored->deleted;
        }, 30s)) << "the server still holds the deleted draft";
        shot("concept-verwijderd");
    }
}

}  // namespace brevanto::testing::walk
