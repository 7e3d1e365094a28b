// The invoice action calls on the wire and their status rules.
#include <gtest/gtest.h>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "FeatureCallFixture.hpp"
#include "Support/Calendar.hpp"

namespace brevanto::testing {
namespace {

// One reply that every invoice action's record decodes from.
const nlohmann::json anyReply = {
    {"id", "inv-1"},   {"status", "sent"}, {"totalCents", 12100}, {"level", "reminder_1"},
    {"reminderId", "r-1"}, {"text", "Beste klant"}, {"isGmail", false}, {"aliases", nlohmann::json::array()},
    {"events", nlohmann::json::array()}, {"attachments", nlohmann::json::array()},
};

// Adds nothing to the shared fixture but a suite name of its own. gtest constructs a fresh fixture
// object for each test, and the refused-identifier test counts on starting with no recorded
// requests.
class InvoiceActionCallsTest : public FeatureCallTest {};

// All rows share one reply because only the request is under test here. The expected bodies list
// their keys alphabetically, the order in which nlohmann's default object type writes them, and
// not in the order of the arguments.
TEST_F(InvoiceActionCallsTest, EveryActionSendsItsMethodPathAndBody) {
    const StandInReply ok = StandInReply::json(200, anyReply);
    // The last two fields are unset and must stay out of the JSON, so only body, recipientEmail
    // and subject are expected in the send and resend rows.
    const SendBody sendBody{"klant@example.nl", "Factuur", "Hierbij", std::nullopt, std::nullopt};
    // The amount is in cents, so 5000 is 50.00. The unset fourth field is left out of the body.
    const PaymentBody payment{5000, "2026-01-15", "ideal", std::nullopt};
    // 09:00 in Amsterdam on a winter day is 08:00 UTC.
    const auto nineInAmsterdam = startOfAmsterdamDay(*parseDay("2026-01-15")) + std::chrono::hours(9);
    const std::string prefix = "/api/native/v1/invoices/";
    // Values pass through without being tidied: an empty reason is sent as "", and a credit of
    // -2500 keeps its sign. A missing template is an explicit null, while missing reminder fields
    // are left out. The planned moment is written in UTC with whole seconds, but the paid moment
    // is a string sent exactly as given. In the last row "../orgs x" becomes "..%2Forgs%20x": with
    // the slash escaped, the identifier remains one path segment under invoices.
    expectWire({
        {"send", [&](const SyncAPIClient& c) { c.invoiceActions().sendInvoice(sessionWork(), "inv-1", sendBody); }, "POST",
         prefix + "inv-1/send", R"({"body":"Hierbij","recipientEmail":"klant@example.nl","subject":"Factuur"})", ok},
        {"resend", [&](const SyncAPIClient& c) { c.invoiceActions().resendInvoice(sessionWork(), "inv-1", sendBody); }, "POST",
         prefix + "inv-1/resend", R"({"body":"Hierbij","recipientEmail":"klant@example.nl","subject":"Factuur"})", ok},
        {"mark paid without moment",
         [](const SyncAPIClient& c) { c.invoiceActions().markInvoicePaid("inv-1", std::nullopt); }, "POST",
         prefix + "inv-1/mark-paid", "{}", ok},
        {"mark paid at a moment",
         [](const SyncAPIClient& c) { c.invoiceActions().markInvoicePaid("inv-1", "2026-01-15T10:00:00.000Z"); },
         "POST", prefix + "inv-1/mark-paid", R"({"paidAt":"2026-01-15T10:00:00.000Z"})", ok},
        {"payment", [&](const SyncAPIClient& c) { c.invoiceActions().registerPayment(sessionWork(), "inv-1", payment); }, "POST",
         prefix + "inv-1/payments", R"({"amountCents":5000,"method":"ideal","paymentDate":"2026-01-15"})", ok},
        {"timeline", [](const SyncAPIClient& c) { c.invoiceActions().fetchInvoiceTimeline("inv-1"); }, "GET",
         prefix + "inv-1/timeline", std::nullopt, ok},
        {"reopen with an empty reason", [](const SyncAPIClient& c) { c.invoiceActions().reopenInvoice(sessionWork(), "inv-1", ""); },
         "POST", prefix + "inv-1/reopen", R"({"reason":""})", ok},
        {"cancel",
         [](const SyncAPIClient& c) { c.invoiceActions().cancelInvoice(sessionWork(), "inv-1", "Dubbel verstuurd", "ANNULEER"); },
         "POST", prefix + "inv-1/cancel", R"({"confirmText":"ANNULEER","reason":"Dubbel verstuurd"})", ok},
        {"no template", [](const SyncAPIClient& c) { c.invoiceActions().setInvoiceTemplate(sessionWork(), "inv-1", std::nullopt); },
         "POST", prefix + "inv-1/set-template", R"({"templateId":null})", ok},
        {"a template", [](const SyncAPIClient& c) { c.invoiceActions().setInvoiceTemplate(sessionWork(), "inv-1", "tpl-2"); }, "POST",
         prefix + "inv-1/set-template", R"({"templateId":"tpl-2"})", ok},
        {"credit note, amount unchanged",
         [](const SyncAPIClient& c) { c.invoiceActions().createCreditNote(sessionWork(), "inv-1", -2500); }, "POST",
         prefix + "inv-1/credit-note", R"({"creditAmountCents":-2500})", ok},
        {"planned send",
         [&](const SyncAPIClient& c) { c.invoiceActions().scheduleInvoiceSend(sessionWork(), "inv-1", "klant@example.nl", "Factuur", "Hierbij", nineInAmsterdam, std::nullopt); },
         "POST", prefix + "inv-1/schedule",
         R"({"body":"Hierbij","recipientEmail":"klant@example.nl","scheduledAt":"2026-01-15T08:00:00Z","subject":"Factuur"})",
         ok},
        {"reminder with only a level",
         [](const SyncAPIClient& c) { c.invoiceActions().sendReminder(sessionWork(), "inv-1", "reminder_2", std::nullopt, std::nullopt, std::nullopt, std::nullopt); },
         "POST", prefix + "inv-1/reminders", R"({"level":"reminder_2"})", ok},
        {"reminder with everything",
         [](const SyncAPIClient& c) { c.invoiceActions().sendReminder(sessionWork(), "inv-1", "reminder_final", "k@x.nl", "S", "B", "ik@x.nl"); },
         "POST", prefix + "inv-1/reminders",
         R"({"body":"B","fromEmail":"ik@x.nl","level":"reminder_final","recipientEmail":"k@x.nl","subject":"S"})", ok},
        {"e-mail preview", [](const SyncAPIClient& c) { c.invoiceActions().previewInvoiceEmail("inv-1", "Tot ziens"); },
         "POST", prefix + "inv-1/preview-email", R"({"message":"Tot ziens"})", ok},
        {"gmail aliases", [](const SyncAPIClient& c) { c.invoiceActions().fetchGmailAliases(); }, "GET",
         "/api/native/v1/email/gmail-aliases", std::nullopt, ok},
        {"an identifier that is not a plain segment",
         [&](const SyncAPIClient& c) { c.invoiceActions().sendInvoice(sessionWork(), "../orgs x", sendBody); }, "POST",
         prefix + "..%2Forgs%20x/send", R"({"body":"Hierbij","recipientEmail":"klant@example.nl","subject":"Factuur"})",
         ok},
    });
}

// Escaping cannot help with these two identifiers. The dots of ".." are legal URL characters, so
// it would remain a step up to the parent path, and an empty identifier would leave a segment with
// nothing in it. Both are therefore rejected with an exception, while "../orgs x" in the table
// above is accepted because its slash can be escaped.
TEST_F(InvoiceActionCallsTest, RefusedIdentifiersSendNothing) {
    const auto c = client();
    EXPECT_THROW(c.invoiceActions().markInvoicePaid("..", std::nullopt), InvalidPathSegmentError);
    EXPECT_THROW(c.invoiceActions().fetchInvoicePreviewPDF("", std::nullopt), InvalidPathSegmentError);
    // Shows that the exceptions come before any traffic, not after a request has already reached
    // the server.
    EXPECT_TRUE(server.requests().empty());
}

// Both files go up in one request under the same field name, "files", so their order in the form
// is what tells them apart besides the filename.
TEST_F(InvoiceActionCallsTest, AttachmentsGoUpAsOnePartPerFileInListOrder) {
    // The sizes in the reply match the contents sent below: "PDF" is 3 bytes and "PN" is 2.
    server.enqueue("POST", "/api/native/v1/invoices/attachments",
                   StandInReply::json(200, {{"attachments",
                                             {{{"key", "k1"}, {"filename", "a.pdf"}, {"contentType", "application/pdf"},
                                               {"size", 3}},
                                              {{"key", "k2"}, {"filename", "b.png"}, {"contentType", "image/png"},
                                               {"size", 2}}}}}));
    const auto uploaded = client().invoiceActions().uploadInvoiceAttachments(
        {{"PDF", "a.pdf", "application/pdf"}, {"PN", "b.png", "image/png"}});
    // An ASSERT rather than an EXPECT, because the next line indexes the second element and must
    // not run on a shorter list.
    ASSERT_EQ(uploaded.size(), 2u);
    EXPECT_EQ(uploaded[1].key, "k2");

    // This upload uses a different boundary prefix from the inbox upload, so the two forms cannot
    // share one expected prefix.
    const auto form = lastForm("brevanto-");
    const std::string& b = form.boundary;
    // The form holds file parts only, without the text fields of the inbox upload. Each part has
    // its own filename and Content-Type, a blank line, the raw content and a line break before the
    // next boundary; the closing one ends in "--".
    EXPECT_EQ(form.body, "--" + b +
                             "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.pdf\"\r\n"
                             "Content-Type: application/pdf\r\n\r\nPDF\r\n--" +
                             b +
                             "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"b.png\"\r\n"
                             "Content-Type: image/png\r\n\r\nPN\r\n--" +
                             b + "--\r\n");
    // The server's own form parser reads the same two parts.
    const auto parts = lastRequest().formParts;
    // Stops the test before parts[1] is read if the parser found fewer than two parts.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].filename, "a.pdf");
    EXPECT_EQ(parts[1].content, "PN");
}

// Three rules meet here. Actions turn 409 and 422 into a conflict, plain reads turn 404 and 403
// into notFound and forbidden, and the PDF download reports those same two statuses as httpError
// with the number.
TEST_F(InvoiceActionCallsTest, StatusesMapByEachCallsOwnRule) {
    // Despite its name this lambda marks the invoice as paid; it stands for the rule that the
    // actions follow. Its 422 row has "<html>" as the body, from which no message can be read, so
    // the fixed Dutch sentence is used. An empty 200 fails to decode because the call expects a
    // record.
    const auto send = [](const SyncAPIClient& c) { c.invoiceActions().markInvoicePaid("inv-1", std::nullopt); };
    const auto timeline = [](const SyncAPIClient& c) { c.invoiceActions().fetchInvoiceTimeline("inv-1"); };
    const auto setTemplate = [](const SyncAPIClient& c) { c.invoiceActions().setInvoiceTemplate(sessionWork(), "inv-1", "t"); };
    // For attachments a 413 is a plain httpError and its text is lost, whereas the inbox upload
    // turns the same status into a conflict with the text. Changing one rule must leave the other
    // alone.
    const auto attach = [](const SyncAPIClient& c) { c.invoiceActions().uploadInvoiceAttachments({{"x", "x.pdf", "application/pdf"}}); };
    // The quoted tag makes the download conditional, as with the inbox document.
    const auto preview = [](const SyncAPIClient& c) { c.invoiceActions().fetchInvoicePreviewPDF("inv-1", "\"t\""); };
    const std::string paid = "/api/native/v1/invoices/inv-1/mark-paid";
    const std::string events = "/api/native/v1/invoices/inv-1/timeline";
    const std::string templ = "/api/native/v1/invoices/inv-1/set-template";
    const std::string files = "/api/native/v1/invoices/attachments";
    const std::string pdf = "/api/native/v1/invoices/inv-1/preview-pdf";
    // Retry-After is read as a number of seconds: "30" gives rateLimited(30). A value that is not
    // a number, such as "soon", still counts as rate limiting but leaves the waiting time unset,
    // so callers must handle the absence.
    expectOutcomes({
        {"refused with the server's text", send, "POST", paid, refusal(409, "Factuur is al betaald."),
         APIError::conflict("Factuur is al betaald.")},
        {"refused without a text", send, "POST", paid, status(422, "<html>"),
         APIError::conflict("De actie kon niet worden uitgevoerd.")},
        {"a 400 is no refusal", send, "POST", paid, refusal(400, "x"), APIError::httpError(400)},
        {"rate limited", send, "POST", paid, status(429).withHeader("Retry-After", "30"),
         APIError::rateLimited(30)},
        {"an empty success does not decode", send, "POST", paid, status(200), DecodingFails{}},
        {"a read's 404 is notFound", timeline, "GET", events, refusal(404, "weg"), APIError::notFound()},
        {"a read's 403 is forbidden", timeline, "GET", events, refusal(403, "nee"), APIError::forbidden()},
        {"a template reply without id fails", setTemplate, "POST", templ, StandInReply::json(200, {{"ok", true}}),
         DecodingFails{}},
        {"attachments follow the send rule: 413", attach, "POST", files, refusal(413, "te groot"),
         APIError::httpError(413)},
        {"attachments follow the send rule: 409", attach, "POST", files, refusal(409, "Te veel bijlagen."),
         APIError::conflict("Te veel bijlagen.")},
        {"a preview's 404 is httpError", preview, "GET", pdf, refusal(404, "x"), APIError::httpError(404)},
        {"a preview's 403 is httpError", preview, "GET", pdf, status(403), APIError::httpError(403)},
        {"a preview's 429", preview, "GET", pdf, status(429).withHeader("Retry-After", "soon"),
         APIError::rateLimited(std::nullopt)},
    });
}

}  // namespace
}  // namespace brevanto::testing
