// The walk through the other records (customers, bank, receipts, quotes,
// schedules) and the switch to another organisation.
#include <QBuffer>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include "Screens/Common/CustomerPickerPopover.hpp"
#include "UI/FormFields.hpp"
#include "WalkFixture.hpp"

namespace brevanto::testing::walk {

namespace {

// The visible button a person reads as `name` (its text or its accessible name).
QAbstractButton* buttonNamed(QWidget* root, const QString& name) {
    // A null root gives null back, so a caller can pass the result of a lookup such as find()
    // straight in and keep polling until the screen exists.
    if (root == nullptr) return nullptr;
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        // Hidden widgets are skipped because another page or an old sheet can hold a button with
        // the same label. The text has to match exactly, and the first visible match in child
        // order wins.
        if (button->isVisible() && (button->text() == name || button->accessibleName() == name)) return button;
    }
    return nullptr;
}

// The visible widget of that type whose accessible name is `name`.
template <typename T = QWidget>
T* namedWidget(QWidget* root, const QString& name) {
    // Unlike buttonNamed, this compares the accessible name alone. The type narrows the search:
    // with QLineEdit a frame of the same name is passed over, while the default QWidget finds a
    // field whatever it is built from.
    if (root == nullptr) return nullptr;
    for (auto* widget : root->findChildren<T*>()) {
        if (widget->isVisible() && widget->accessibleName() == name) return widget;
    }
    return nullptr;
}

// Clicks into a text field and types, as a person does.
// (A field made of a frame around its line edit takes the keys in that line edit.)
void typeInto(QWidget* field, const QString& text) {
    // A fatal gtest failure returns from the function it occurs in and no further, so the macro is
    // needed here to stop before keys go to a field that could not be clicked.
    ASSERT_NO_FATAL_FAILURE(click(field));
    QWidget* editor = field;
    // A line edit takes the keys itself. For another widget the first line edit inside it takes
    // them, and if there is none the keys go to the widget as given.
    if (qobject_cast<QLineEdit*>(field) == nullptr) {
        if (auto* inner = field->findChild<QLineEdit*>()) editor = inner;
    }
    // The text goes in at the cursor and does not replace what the field holds. A field that
    // already has a value must have it selected first, as the receipt step does with Ctrl+A.
    QTest::keyClicks(editor, text);
}

// The changes of that entity type the server accepted in a push, oldest first.
std::vector<nlohmann::json> acceptedChanges(const StandInServer& server, const std::string& entityType) {
    std::vector<nlohmann::json> changes;
    for (const auto& request : server.requests("POST", "/api/sync/push")) {
        // The status belongs to the whole push: a push answered with something other than 200
        // contributes none of its changes.
        if (request.replyStatus != 200) continue;
        // With exceptions switched off, a body that is not JSON parses to a discarded value. That
        // value is not an object, so the next line skips it instead of the test ending in an
        // exception.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("changes")) continue;
        for (const auto& change : body["changes"]) {
            // The changes keep the order of the requests and, within one request, the order of the
            // array. The schedule step relies on this when it takes back() as the newest.
            if (change.value("entityType", "") == entityType) changes.push_back(change);
        }
    }
    return changes;
}

// The id of the first accepted change of that type whose payload has `field` == `value`.
std::string pushedIdWith(const StandInServer& server, const std::string& entityType, const std::string& field,
                         const std::string& value) {
    for (const auto& change : acceptedChanges(server, entityType)) {
        const auto& payload = change["payload"];
        // The order of these tests matters: get<std::string>() throws on a value that is not a
        // string, so a null or a number in the field has to be ruled out before the comparison.
        if (payload.is_object() && payload.contains(field) && payload[field].is_string() &&
            payload[field].get<std::string>() == value)
            return change.value("entityId", "");
    }
    // An empty id means that no such change was accepted yet. Callers poll on this until the push
    // has come through.
    return {};
}

// The stored entity with one field changed, as the server changes it.
void changeEntity(StandInServer& server, const std::string& entityType, const std::string& id,
                  const nlohmann::json& fields, const std::string& organizationId = "org-1") {
    // The fields are laid over the stored payload: a key in both takes the new value and the other
    // keys stay. If the entity does not exist, it is created with just the given fields.
    auto stored = server.entity(organizationId, entityType, id);
    nlohmann::json payload = stored ? stored->payload : nlohmann::json::object();
    for (const auto& [key, value] : fields.items()) payload[key] = value;
    server.putEntity(organizationId, entityType, id, std::move(payload));
}

// A photographed receipt: a white slip with the shop and the total on it, as a JPEG.
QByteArray receiptPhoto() {
    QImage image(420, 560, QImage::Format_RGB32);
    // A QImage made from a size and a format starts with uninitialised pixels, so the fill is
    // needed for the background and not just for the colour.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    // A pixel size keeps the text the same height in the image whatever the screen's resolution
    // is; a point size would depend on it.
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(QRect(20, 40, 380, 40), Qt::AlignCenter, QStringLiteral("Bakkerij Wad"));
    font.setPixelSize(18);
    // The painter works with its own copy of the font, so changing the local one has no effect
    // until it is set again.
    painter.setFont(font);
    painter.drawText(QRect(20, 100, 380, 30), Qt::AlignCenter, QStringLiteral("Voorstraat 12, Harlingen"));
    // Label and price share one rectangle, one aligned left and the other right, which puts them
    // on a single line. The sums agree: 35,00 plus 9% (3,15) makes 38,15, the 3815 cents that the
    // server later reports as read.
    painter.drawText(QRect(30, 200, 360, 30), Qt::AlignLeft, QStringLiteral("Broodjes lunch"));
    painter.drawText(QRect(30, 200, 360, 30), Qt::AlignRight, QStringLiteral("35,00"));
    painter.drawText(QRect(30, 240, 360, 30), Qt::AlignLeft, QStringLiteral("BTW 9%"));
    painter.drawText(QRect(30, 240, 360, 30), Qt::AlignRight, QStringLiteral("3,15"));
    painter.drawLine(30, 285, 390, 285);
    painter.drawText(QRect(30, 295, 360, 30), Qt::AlignLeft, QStringLiteral("Totaal EUR"));
    painter.drawText(QRect(30, 295, 360, 30), Qt::AlignRight, QStringLiteral("38,15"));
    // Painting ends before the image is encoded, so that all the drawing has landed in it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes into `bytes` through a pointer. `bytes` is declared first and therefore
    // outlives it.
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Drags local files over a widget and drops them, as the file manager does.
void dropFiles(QWidget* target, const QList<QUrl>& files) {
    ASSERT_NE(target, nullptr);
    QMimeData mime;
    mime.setUrls(files);
    // The position is in the target's own coordinates, which is what Qt expects for events sent
    // directly to a widget.
    const QPoint at = target->rect().center();
    // Enter, move and drop follow one another as in a real drag. The three share one QMimeData on
    // the stack, which is enough because sendEvent returns after the widget has handled the event.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // In a real drag, a widget that does not accept the enter gets no drop. Stopping here keeps
    // the test from dropping files where a person could not.
    ASSERT_TRUE(enter.isAccepted()) << "the drop target refuses the files";
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// The row of an item view whose text (display or accessible) passes the test, or -1.
int rowWhere(QAbstractItemView* view, const std::function<bool(const QString&)>& test) {
    // A null view counts as having no match, so a QPointer whose list has been destroyed can be
    // passed in while polling.
    if (view == nullptr || view->model() == nullptr) return -1;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Either text may match, because a row drawn by a delegate can carry its wording in the
        // accessible text alone. Column 0 of the top level is searched, and the first matching row
        // is returned.
        if (test(index.data(Qt::DisplayRole).toString()) || test(index.data(Qt::AccessibleTextRole).toString()))
            return row;
    }
    return -1;
}

// Counts the rows whose accessible text passes the test. The display text is not looked at, unlike
// in rowWhere, so compare these counts with each other and not with rowWhere's result. A missing
// view counts as 0 rows.
int rowsWhere(QAbstractItemView* view, const std::function<bool(const QString&)>& test) {
    if (view == nullptr || view->model() == nullptr) return 0;
    int count = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (test(view->model()->index(row, 0).data(Qt::AccessibleTextRole).toString())) ++count;
    }
    return count;
}

// Clicks the middle of a row, as returned by rowWhere. Its -1 for "not found" fails the assertion
// here instead of becoming a click at an invalid index.
void clickRow(QAbstractItemView* view, int row) {
    ASSERT_NE(view, nullptr);
    ASSERT_GE(row, 0);
    const QModelIndex index = view->model()->index(row, 0);
    // The click position comes from the row's rectangle in the viewport. A row scrolled out of
    // sight would have a rectangle outside it and the click would miss, so the row is brought into
    // view and the event loop gets a moment to settle.
    view->scrollTo(index);
    QTest::qWait(50);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// The message box open over the window, and a click on its button.
void answerQuestion(QWidget* window, const QString& button) {
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The search covers the children of the widget passed in, so the caller names the one that
        // the question belongs to: the main window when a quote is sent, the sheet when the
        // organisation is switched.
        for (auto* candidate : window->findChildren<QMessageBox*>()) {
            if (candidate->isVisible()) box = candidate;
        }
        return box != nullptr;
    }, 5s)) << "no question opened";
    QAbstractButton* answer = nullptr;
    for (auto* candidate : box->buttons()) {
        if (candidate->text() == button) answer = candidate;
    }
    ASSERT_NO_FATAL_FAILURE(click(answer));
}

}  // namespace

// Each block is one step with its own trace name. A failed ASSERT leaves the whole method, so
// later steps do not run, while a failed EXPECT is recorded and the walk goes on. The steps run in
// this order because the schedule at the end is made for the customer created at the start.
void ClientWalk::walkRecords() {
    const QString customerName = QStringLiteral("Atelier Wadden BV");
    std::string customerId;

    // A new customer from the contacts column, then a contact person on it.
    {
        SCOPED_TRACE("new customer");
        ASSERT_NO_FATAL_FAILURE(openSidebarItem(QStringLiteral("Contacten")));
        ASSERT_NO_FATAL_FAILURE(click(buttonNamed(window(), QStringLiteral("Nieuw contact"))));
        // Sheets delete themselves once closed.
        QPointer<QDialog> sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_NO_FATAL_FAILURE(typeInto(namedWidget<QLineEdit>(sheet, QStringLiteral("Bedrijfsnaam")), customerName));
        ASSERT_NO_FATAL_FAILURE(
            typeInto(namedWidget<QLineEdit>(sheet, QStringLiteral("Factuur-e-mail")), "facturen@atelierwadden.nl"));
        ASSERT_NO_FATAL_FAILURE(typeInto(namedWidget<QLineEdit>(sheet, QStringLiteral("Plaats")), "Harlingen"));
        shot("customer-new", sheet);
        ASSERT_NO_FATAL_FAILURE(click(buttonNamed(sheet, QStringLiteral("Bewaar"))));
        // Closed means either deleted, which turns the QPointer null, or still alive but hidden.
        // Both have to count, since deletion can come later than hiding.
        ASSERT_TRUE(waitUntil([&] { return sheet == nullptr || !sheet->isVisible(); }, 10s));
        // The new customer is selected: its detail shows beside the list.
        EXPECT_TRUE(waitUntil([&] { return showsText(window(), QStringLiteral("Contactpersonen")) &&
                                           showsText(window(), QStringLiteral("Harlingen")); }, 10s))
            << visibleTexts(window()).join(" | ").toStdString();
        // Saved on this device; the next pass takes it to the server.
        ASSERT_NO_FATAL_FAILURE(openAccountMenu(QStringLiteral("Nu synchroniseren")));
        // The test does not choose the customer's id, so it learns it from the accepted push by
        // looking for the company name. That id is what the contact person and the schedule are
        // checked against later.
        ASSERT_TRUE(waitUntil([&] { return !pushedIdWith(server, "customer", "companyName", customerName.toStdString()).empty(); }, 30s))
            << "the new customer was not pushed";
        customerId = pushedIdWith(server, "customer", "companyName", customerName.toStdString());
        const auto stored = server.entity("org-1", "customer", customerId);
        // This has to be fatal: the lines below read through `stored`, which holds nothing if the
        // server did not keep the customer.
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->payload.value("city", ""), "Harlingen");
        EXPECT_EQ(stored->payload.value("billingEmail", ""), "facturen@atelierwadden.nl");

        ASSERT_NO_FATAL_FAILURE(click(buttonNamed(window(), QStringLiteral("Contactpersoon toevoegen"))));
        QPointer<QDialog> person = openSheet();
        ASSERT_NE(person, nullptr);
        // Guards against picking up the customer's sheet a second time while it is closed but not
        // yet deleted. If it is already gone its pointer is null, and the check passes.
        ASSERT_NE(person.data(), sheet.data());
        ASSERT_NO_FATAL_FAILURE(typeInto(namedWidget<QLineEdit>(person, QStringLiteral("Naam")), "Fenna de Vries"));
        ASSERT_NO_FATAL_FAILURE(
            typeInto(namedWidget<QLineEdit>(person, QStringLiteral("E-mailadres")), "fenna@atelierwadden.nl"));
        shot("contact-person-new", person);
        ASSERT_NO_FATAL_FAILURE(click(buttonNamed(person, QStringLiteral("Bewaar"))));
        ASSERT_TRUE(waitUntil([&] { return person == nullptr || !person->isVisible(); }, 10s));
        EXPECT_TRUE(waitUntil([&] { return showsText(window(), QStringLiteral("Fenna de Vries")); }, 10s))
            << visibleTexts(window()).join(" | ").toStdString();
        // The list shows the new customer among the others.
        auto* list = namedWidget<QAbstractItemView>(window(), QStringLiteral("Contacten"));
        ASSERT_NE(list, nullptr);
        bool listed = false;
        for (int row = 0; row < list->model()->rowCount() && !listed; ++row) {
            // The name may sit in either role, depending on how the list presents its rows. Both
            // are compared in full, not as part of a longer text.
            listed = list->model()->index(row, 0).data(Qt::DisplayRole).toString() == customerName ||
                     list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString() == customerName;
        }
        EXPECT_TRUE(listed || showsText(window(), customerName));
        ASSERT_NO_FATAL_FAILURE(openAccountMenu(QStringLiteral("Nu synchroniseren")));
        ASSERT_TRUE(waitUntil([&] { return !pushedIdWith(server, "contact", "name", "Fenna de Vries").empty(); }, 30s))
            << "the contact person was not pushed";
        const auto contact = server.entity("org-1", "contact", pushedIdWith(server, "contact", "name", "Fenna de Vries"));
        ASSERT_TRUE(contact);
        EXPECT_EQ(contact->payload.value("contactId", ""), customerId);  // the customer it belongs to
        EXPECT_EQ(contact->payload.value("email", ""), "fenna@atelierwadden.nl");
        shot("customer-with-contact");
    }

    // An incoming payment without a linked invoice, linked to the open invoice
    // through the manual search of its detail.
    {
        SCOPED_TRACE("bank link");
        // The step needs an unlinked payment in the seeded books. Without this check a missing one
        // would show up later as a confusing timeout.
        ASSERT_FALSE(seed.unmatchedTransactionId.empty());
        const QString counterparty = QString::fromStdString(seed.unmatchedTransactionCounterparty);
        const QString invoiceNumber = QString::fromStdString(seed.openInvoiceNumber);
        // The stub returns the open invoice whatever was searched for, so this step tests the path
        // from search to link and not how the server searches. It presents the payment's
        // counterparty as the customer name.
        server.route("POST", "/api/native/v1/bank/match-search", [this](const RecordedRequest&) {
            return StandInReply::json(200, {{"results", nlohmann::json::array({
                {{"id", seed.openInvoiceId}, {"invoiceNumber", seed.openInvoiceNumber},
                 {"customerName", seed.unmatchedTransactionCounterparty},
                 {"totalCents", seed.openInvoiceTotalCents}, {"type", "invoice"}}})}});
        });
        ASSERT_NO_FATAL_FAILURE(openSidebarItem(QStringLiteral("Bank")));
        QPointer<QAbstractItemView> transactions;
        ASSERT_TRUE(waitUntil([&] {
            return (transactions = namedWidget<QAbstractItemView>(window(), QStringLiteral("Transacties"))) != nullptr;
        }, 10s)) << visibleTexts(window()).join(" | ").toStdString();
        // The row is recognised by the start and the end of its accessible text. The comma after
        // the name matters: a counterparty "Wad" would otherwise also match a row starting with
        // "Wadden, ".
        const auto unlinkedFromCounterparty = [&](const QString& text) {
            return text.startsWith(counterparty + QStringLiteral(", ")) && text.endsWith(QStringLiteral(", onbekend"));
        };
        ASSERT_TRUE(waitUntil([&] { return rowWhere(transactions, unlinkedFromCounterparty) >= 0; }, 10s))
            << "no unlinked payment of " << counterparty.toStdString();
        // The seed may hold more than one unlinked payment of this counterparty, so the test later
        // expects one fewer than now rather than none.
        const int unlinkedBefore = rowsWhere(transactions, unlinkedFromCounterparty);
        // The number of requests so far is taken before the click. The search below starts at that
        // index, so a suggestion fetched earlier for another payment is not mistaken for this one.
        const std::size_t suggestions = server.requests().size();
        ASSERT_NO_FATAL_FAILURE(clickRow(transactions, rowWhere(transactions, unlinkedFromCounterparty)));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("bankTransactionDetail")) != nullptr; }, 5s));
        // The transaction the detail shows is the one whose suggestion it asked for.
        std::string transactionId;
        ASSERT_TRUE(waitUntil([&] {
            const auto all = server.requests();
            for (std::size_t i = suggestions; i < all.size(); ++i) {
                const std::string& path = all[i].path;
                if (all[i].method == "GET" && path.ends_with("/suggestion")) {
                    const std::string prefix = "/api/native/v1/bank/transactions/";
                    // Cuts the id out from between the prefix and "/suggestion", which is 11
                    // characters long. For ".../transactions/tx-7/suggestion" the path has 48
                    // characters and the prefix 33, so 48 - 33 - 11 = 4 characters remain: "tx-7".
                    transactionId = path.substr(prefix.size(), path.size() - prefix.size() - 11);
                }
            }
            return !transactionId.empty();
        }, 5s));
        const std::string matchPath = "/api/native/v1/bank/transactions/" + transactionId + "/match";
        // This route can be set up only now, because its path contains the id just found, and it
        // has to be there before the search result is clicked. The id is captured by value since
        // the handler runs later.
        server.route("POST", matchPath, [this, transactionId](const RecordedRequest& request) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            // The link is written to the server's stored payment, not just acknowledged. The reply
            // is an empty object, so the list has to get the linked invoice from the changed
            // entity.
            changeEntity(server, "bankTransaction", transactionId,
                         {{"matchedInvoiceId", body.value("invoiceId", "")}, {"matchConfidence", 1.0},
                          {"matchedAt", "2026-12-16T10:00:00Z"}, {"updatedAt", "2026-12-16T10:00:00Z"}});
            return StandInReply::json(200, nlohmann::json::object());
        });
        QWidget* detail = find(QStringLiteral("bankTransactionDetail"));
        ASSERT_NO_FATAL_FAILURE(
            typeInto(namedWidget(detail, QStringLiteral("Zoek een factuur om te koppelen")), invoiceNumber));
        QWidget* result = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (result = namedWidget(detail, invoiceNumber)) != nullptr; }, 10s))
            << visibleTexts(detail).join(" | ").toStdString();
        shot("bank-link-search");
        ASSERT_NO_FATAL_FAILURE(click(result));
        // The wait comes first because front() on the next line needs at least one recorded
        // request.
        ASSERT_TRUE(repliesArrive(server, "POST", matchPath, 1, 10s));
        const auto body = server.requests("POST", matchPath).front().json();
        EXPECT_EQ(body.value("invoiceId", ""), seed.openInvoiceId);
        EXPECT_EQ(body.value("invoiceType", ""), "invoice");
        // Back on the list, the payment carries its invoice once the change is pulled.
        EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("bankTransactionDetail")) == nullptr; }, 10s));
        EXPECT_TRUE(waitUntil([&] {
            // The list is looked up again on each poll, since the widget found before the detail
            // opened may have been replaced. A missing list counts as 0 rows.
            transactions = namedWidget<QAbstractItemView>(window(), QStringLiteral("Transacties"));
            return rowsWhere(transactions, unlinkedFromCounterparty) == unlinkedBefore - 1;
        }, 20s))
            << "the link did not reach the device";
        EXPECT_EQ(server.entity("org-1", "bankTransaction", transactionId)->payload.value("matchedInvoiceId", ""),
                  seed.openInvoiceId);
        shot("bank-linked");
        // Empty handlers take the place of this step's own, so that its prepared answers do not
        // carry over into later steps.
        server.route("POST", "/api/native/v1/bank/match-search", {});
        server.route("POST", matchPath, {});
    }

    // A receipt photo dropped on the inbox: the server reads it, a person
    // corrects the amount.
    {
        SCOPED_TRACE("receipt");
        // The id is fixed beforehand, so the document and correction routes, which have it in
        // their paths, can be registered before the upload takes place.
        const std::string receiptId = "5e1f0000-0000-4000-8000-00000000aa01";
        const QByteArray photo = receiptPhoto();
        const QString path = folder.path() + QStringLiteral("/bon-bakkerij-wad.jpg");
        {
            // The inner scope closes the file, which writes out its buffer. The whole photo is
            // therefore on disk before the drop makes the client read it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(photo);
        }
        // The receipt as it stands before it is read: it has a status and a document path but no
        // sender, amount or date. Those are added further down.
        const nlohmann::json arrived{
            {"id", receiptId}, {"organizationId", "org-1"}, {"source", "upload"}, {"status", "verwerken"},
            {"receivedAt", "2026-12-16T10:05:00Z"}, {"pdfPath", "org-1/inbox/" + receiptId + ".jpg"},
            {"createdAt", "2026-12-16T10:05:00Z"}, {"updatedAt", "2026-12-16T10:05:00Z"}};
        server.route("POST", "/api/native/v1/mirabo/upload", [this, receiptId, arrived](const RecordedRequest&) {
            server.putEntity("org-1", "incomingInvoice", receiptId, arrived);
            return StandInReply::json(200, {{"ids", nlohmann::json::array({receiptId})}});
        });
        server.route("GET", "/api/native/v1/mirabo/" + receiptId + "/document", [photo](const RecordedRequest&) {
            return StandInReply::text(200, photo.toStdString(), "image/jpeg");
        });
        server.route("PATCH", "/api/native/v1/mirabo/" + receiptId, [this, receiptId](const RecordedRequest& request) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            nlohmann::json fields{{"updatedAt", "2026-12-16T10:07:00Z"}};
            // Of the client's correction, these four fields are copied if they are present. A
            // correction of the amount alone therefore leaves the sender and the date as they were
            // read.
            for (const char* field : {"extractedAmount", "extractedSenderCompany", "senderEmail", "extractedInvoiceDate"}) {
                if (body.is_object() && body.contains(field)) fields[field] = body[field];
            }
            changeEntity(server, "incomingInvoice", receiptId, fields);
            return StandInReply::json(200, nlohmann::json::object());
        });

        ASSERT_NO_FATAL_FAILURE(openSidebarItem(QStringLiteral("Mirabo")));
        QPointer<QAbstractItemView> inbox;
        ASSERT_TRUE(waitUntil([&] {
            return (inbox = namedWidget<QAbstractItemView>(window(), QStringLiteral("Inkomende facturen"))) != nullptr;
        }, 10s)) << visibleTexts(window()).join(" | ").toStdString();
        // The drop goes to the viewport, because that is the widget under the pointer in an item
        // view and the one that receives its drag events.
        ASSERT_NO_FATAL_FAILURE(dropFiles(inbox->viewport(), {QUrl::fromLocalFile(path)}));
        ASSERT_TRUE(repliesArrive(server, "POST", "/api/native/v1/mirabo/upload", 1, 20s));
        const auto upload = server.requests("POST", "/api/native/v1/mirabo/upload").front();
        bool carriesThePhoto = false;
        for (const auto& part : upload.formParts) {
            if (part.name == "file") {
                // The content is compared byte for byte, so a photo that was re-encoded or scaled
                // on its way would fail, as would a changed file name or type.
                carriesThePhoto = part.content == photo.toStdString() && part.filename == "bon-bakkerij-wad.jpg" &&
                                  part.contentType == "image/jpeg";
            }
        }
        EXPECT_TRUE(carriesThePhoto);
        EXPECT_TRUE(waitUntil([&] { return showsText(window(), QStringLiteral("Bon staat in de inbox")); }, 10s))
            << visibleTexts(window()).join(" | ").toStdString();
        shot("receipt-uploaded");

        // The server's reading finishes a little later; the next pass brings it.
        changeEntity(server, "incomingInvoice", receiptId,
                     {{"status", "nieuw"}, {"extractedSenderCompany", "Bakkerij Wad"}, {"extractedAmount", 3815},
                      {"currency", "EUR"}, {"extractedInvoiceDate", "2026-12-15"}, {"extractionSource", "ocr"},
                      {"extractionConfidence", 0.8}, {"updatedAt", "2026-12-16T10:06:00Z"}});
        ASSERT_NO_FATAL_FAILURE(openAccountMenu(QStringLiteral("Nu synchroniseren")));
        ASSERT_TRUE(waitUntil([&] { return rowWhere(inbox, [](const QString& t) { return t == "Bakkerij Wad"; }) >= 0; }, 20s))
            << "the read receipt is not listed";
        ASSERT_NO_FATAL_FAILURE(clickRow(inbox, rowWhere(inbox, [](const QString& t) { return t == "Bakkerij Wad"; })));
        QLineEdit* amount = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            amount = namedWidget<QLineEdit>(window(), QStringLiteral("Factuurbedrag"));
            // The field can exist before its value is filled in. Waiting for text as well keeps
            // the next check, and the typing after it, from racing with the loading.
            return amount != nullptr && !amount->text().isEmpty();
        }, 10s)) << visibleTexts(window()).join(" | ").toStdString();
        EXPECT_TRUE(amount->text().contains(QStringLiteral("38,15"))) << amount->text().toStdString();
        ASSERT_NO_FATAL_FAILURE(click(amount));
        // Selects the amount already there so that the typed one replaces it; otherwise the new
        // digits would end up among the old.
        QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(amount, QStringLiteral("39,15"));
        ASSERT_NO_FATAL_FAILURE(click(buttonNamed(window(), QStringLiteral("Opslaan"))));
        const std::string patchPath = "/api/native/v1/mirabo/" + receiptId;
        ASSERT_TRUE(repliesArrive(server, "PATCH", patchPath, 1, 10s));
        // Amounts travel as whole cents: "39,15" has to arrive as 3915. The 64-bit default also
        // sets the type the value is read as, and gives 0 if the field is missing.
        EXPECT_EQ(server.requests("PATCH", patchPath).front().json().value("extractedAmount", std::int64_t{0}), 3915);
        EXPECT_TRUE(waitUntil([&] { return namedWidget(window(), QStringLiteral("Opgeslagen")) != nullptr; }, 5s));
        shot("receipt-corrected");
        EXPECT_EQ(server.entity("org-1", "incomingInvoice", receiptId)->payload.value("extractedAmount", 0), 3915);
        server.route("POST", "/api/native/v1/mirabo/upload", {});
        server.route("PATCH", patchPath, {});
    }

    // A draft quote sent from its detail.
    {
        SCOPED_TRACE("quote");
        ASSERT_FALSE(seed.draftQuoteId.empty());
        const QString title = QString::fromStdString(seed.draftQuoteTitle);
        const std::string base = "/api/native/v1/proposals/" + seed.draftQuoteId;
        // Both routes have to be in place before the quote's detail is opened. They describe a
        // quote that has not been viewed: no events and zeros throughout.
        server.route("GET", base + "/timeline", [](const RecordedRequest&) {
            return StandInReply::json(200, nlohmann::json::array());
        });
        server.route("GET", base + "/stats", [](const RecordedRequest&) {
            return StandInReply::json(200, {{"totalOpens", 0}, {"uniqueSessions", 0}, {"uniqueRecipients", 0},
                                            {"blocksDwellTotalMs", 0}, {"bounceRate", 0.0}, {"sharedCount", 0}});
        });
        server.route("POST", base + "/send", [this](const RecordedRequest&) {
            // The server's copy becomes "verstuurd" when the send request arrives. The last check
            // of this step waits for the send button to disappear.
            changeEntity(server, "proposal", seed.draftQuoteId,
                         {{"status", "verstuurd"}, {"publishedAt", "2026-12-16T10:10:00Z"},
                          {"updatedAt", "2026-12-16T10:10:00Z"}});
            return StandInReply::json(200, {{"status", "verstuurd"}});
        });
        ASSERT_NO_FATAL_FAILURE(openSidebarItem(QStringLiteral("Offertes")));
        // The button is looked up inside the quote list, so that a "Concept" label elsewhere in
        // the window is not clicked by mistake.
        ASSERT_NO_FATAL_FAILURE(click(buttonNamed(find(QStringLiteral("proposalList")), QStringLiteral("Concept"))));
        QWidget* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = namedWidget(find(QStringLiteral("proposalList")), title)) != nullptr; }, 10s))
            << visibleTexts(window()).join(" | ").toStdString();
        ASSERT_NO_FATAL_FAILURE(click(row));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("proposalDetail")) != nullptr; }, 5s));
        // The detail rebuilds its buttons as its state arrives: the button is
        // looked up after the screenshot, right before the click.
        ASSERT_TRUE(waitUntil([&] {
            auto* ready = buttonNamed(find(QStringLiteral("proposalDetail")), QStringLiteral("Verstuur offerte"));
            return ready != nullptr && ready->isEnabled();
        }, 10s)) << visibleTexts(window()).join(" | ").toStdString();
        shot("quote-draft");
        QAbstractButton* send = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            send = buttonNamed(find(QStringLiteral("proposalDetail")), QStringLiteral("Verstuur offerte"));
            return send != nullptr && send->isEnabled();
        }, 10s));
        ASSERT_NO_FATAL_FAILURE(click(send));
        // The question is answered after the click on the send button has returned, so this step
        // needs a dialog that does not block inside the button's handler.
        ASSERT_NO_FATAL_FAILURE(answerQuestion(window(), QStringLiteral("Versturen")));
        ASSERT_TRUE(repliesArrive(server, "POST", base + "/send", 1, 10s));
        // One confirmed question must lead to exactly one request, as a second would send the
        // quote twice.
        EXPECT_EQ(server.count("POST", base + "/send"), 1u);
        EXPECT_TRUE(waitUntil([&] { return showsText(window(), QStringLiteral("Offerte verstuurd.")); }, 10s))
            << visibleTexts(window()).join(" | ").toStdString();
        EXPECT_TRUE(waitUntil([&] { return buttonNamed(window(), QStringLiteral("Verstuur offerte")) == nullptr; }, 20s))
            << "the sent quote still offers to be sent";
        shot("quote-sent");
        server.route("GET", base + "/timeline", {});
        server.route("GET", base + "/stats", {});
        server.route("POST", base + "/send", {});
    }

    // A recurring schedule for the new customer.
    {
        SCOPED_TRACE("schedule");
        // Schedules pushed before this step are counted first, so that the wait below ends on a
        // new one.
        const std::size_t before = acceptedChanges(server, "invoiceSchedule").size();
        ASSERT_NO_FATAL_FAILURE(openSidebarItem(QStringLiteral("Auto-factuur")));
        ASSERT_NO_FATAL_FAILURE(click(buttonNamed(window(), QStringLiteral("Nieuw schema"))));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("schedule.editor")) != nullptr; }, 5s));
        ASSERT_NO_FATAL_FAILURE(click(find(QStringLiteral("schedule.customerRow"))));
        QWidget* picker = nullptr;
        // A popup is a window of its own, so it is obtained from the application instead of by
        // name from the main window.
        ASSERT_TRUE(waitUntil([&] { return (picker = QApplication::activePopupWidget()) != nullptr; }, 5s));
        auto* popover = picker->findChild<CustomerPickerPopover*>();
        ASSERT_NE(popover, nullptr);
        ASSERT_NO_FATAL_FAILURE(typeInto(popover->searchField()->input(), "Atelier Wadden"));
        QListView* customers = popover->listView();
        // Both the popover's customers and the model behind the list have to be down to one. Until
        // the search has taken effect, row 0 could be another customer, and the click below would
        // choose that one.
        ASSERT_TRUE(waitUntil([&] {
            return popover->customers().size() == 1 && customers->model()->rowCount() == 1;
        }, 10s)) << popover->customers().size();
        QTest::mouseClick(customers->viewport(), Qt::LeftButton, {},
                          customers->visualRect(customers->model()->index(0, 0)).center());
        EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }, 3s));
        EXPECT_TRUE(waitUntil([&] { return showsText(window(), customerName); }, 3s));
        shot("schedule-new");
        ASSERT_NO_FATAL_FAILURE(click(find(QStringLiteral("schedule.save"))));
        // No synchronisation is started from the menu here, unlike for the customer and the
        // contact person. Saving has to lead to a push without it, within 30 seconds.
        ASSERT_TRUE(waitUntil([&] { return acceptedChanges(server, "invoiceSchedule").size() > before; }, 30s))
            << visibleTexts(window()).join(" | ").toStdString();
        const auto pushed = acceptedChanges(server, "invoiceSchedule").back();
        // Compares with the id learned in the first step, which shows that the picker passed on
        // the chosen customer and not just the name shown on the form.
        EXPECT_EQ(pushed["payload"].value("customerId", ""), customerId);
        EXPECT_TRUE(server.entity("org-1", "invoiceSchedule", pushed.value("entityId", "")).has_value());
        EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("schedule.editor")) == nullptr &&
                                           showsText(window(), customerName); }, 10s))
            << visibleTexts(window()).join(" | ").toStdString();
        shot("schedule-saved");
    }
}

// Gives the server a second organisation with its own books, switches to it through the account
// menu and checks that its records replace the first one's on the device and in the window. It
// belongs after walkRecords, since the last checks look for the customer made there and expect it
// to be gone.
void ClientWalk::walkOrganisationSwitch() {
    SCOPED_TRACE("organisation switch");
    // The user also keeps the books of a small second organisation.
    const QString otherName = QStringLiteral("Bakkerij Wad");
    server.addOrganization({"org-2", otherName.toStdString(), "finance", std::nullopt});
    const StandInSeedSummary other = seedRealisticOrganization(server, "org-2", 20261217, {10, 40, 12, 3, 3, 2, 4});
    // The name and address are set after the seeding, so that they win over whatever settings the
    // seed stored. The organisation has to be named here, as changeEntity otherwise works on
    // "org-1".
    changeEntity(server, "orgSettings", "settings-org-2",
                 {{"orgName", otherName.toStdString()}, {"orgEmail", "administratie@bakkerijwad.nl"}}, "org-2");

    ASSERT_NO_FATAL_FAILURE(openAccountMenu(QStringLiteral("Organisatie wisselen")));
    QPointer<QDialog> sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QAbstractButton* row = nullptr;
    // The row may appear before it can be clicked, so the wait covers both. The lookup is repeated
    // on each poll because the rows can be rebuilt meanwhile.
    ASSERT_TRUE(waitUntil([&] { return (row = buttonNamed(sheet, otherName)) != nullptr && row->isEnabled(); }, 10s))
        << visibleTexts(sheet).join(" | ").toStdString();
    // The current organisation is listed and cannot be chosen again.
    QAbstractButton* current = buttonNamed(sheet, QStringLiteral("Studio Noord"));
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->isEnabled());
    shot("organisation-switcher", sheet);
    row = buttonNamed(sheet, otherName);  // found again: the screenshot let the sheet redraw its rows
    ASSERT_NE(row, nullptr);
    ASSERT_NO_FATAL_FAILURE(click(row));
    ASSERT_NO_FATAL_FAILURE(answerQuestion(sheet, QStringLiteral("Wisselen")));
    // The time limit is generous because the sheet stays open until the switch is done. As before,
    // a deleted sheet and a hidden one both count as closed.
    ASSERT_TRUE(waitUntil([&] { return sheet == nullptr || !sheet->isVisible(); }, 30s))
        << visibleTexts(sheet).join(" | ").toStdString();
    ASSERT_TRUE(repliesArrive(server, "POST", "/api/auth/native/switch-org", 1, 10s));
    EXPECT_EQ(server.requests("POST", "/api/auth/native/switch-org").front().json().value("organizationId", ""), "org-2");

    // The other organisation's books arrive and the window shows them.
    ASSERT_TRUE(waitUntil([&] {
        // The customer store is requested again on each poll and may be null for a while, as the
        // switch can replace it. A null store simply means "not yet".
        const auto customers = environment().customers();
        // (The seeds number their records alike: the same id, another customer.)
        const auto customer = customers ? customers->fetchCustomer(other.firstCustomerId) : std::nullopt;
        return customer && customer->companyName == other.firstCustomerName;
    }, 60s)) << "the other organisation was not pulled";
    // The sidebar has to be present again before an item in it can be opened, since the switch may
    // rebuild the window's contents.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("sidebarList")) != nullptr; }, 10s));
    ASSERT_NO_FATAL_FAILURE(openSidebarItem(QStringLiteral("Contacten")));
    EXPECT_TRUE(waitUntil([&] { return showsText(window(), QString::fromStdString(other.firstCustomerName)); }, 10s))
        << visibleTexts(window()).join(" | ").toStdString();
    // This check does not wait, so it has to follow the one above: once the new customer is on
    // screen, the list has been refilled and an old name would be a real leftover.
    EXPECT_FALSE(showsText(window(), QStringLiteral("Atelier Wadden BV"))) << "the first organisation's customer is still listed";
    EXPECT_TRUE(waitUntil([&] { return showsText(window(), otherName); }, 10s)) << "the window does not name the organisation";
    shot("other-organisation");
}

}  // namespace brevanto::testing::walk
