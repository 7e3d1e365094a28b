// The inbox assistant calls on the wire, the document downloads and the
// document upload, with their status rules.
#include <gtest/gtest.h>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/InboxAPI.hpp"
#include "APIClient/InboxModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

class InboxCallsTest : public FeatureCallTest {};

// The fifth value of a row is the expected body. There, std::nullopt stands for a request without
// a body, while "{}" is a JSON object without fields, so archive has to send an object and delete
// has to send nothing.
TEST_F(InboxCallsTest, CallsOnTheWire) {
    const std::string m = "/api/native/v1/mirabo/";
    // Enough for calls with no reply record to decode. The reextract and reverse-billing rows
    // return JSON instead, because those calls fail when "dispatched" or "invoiceId" is absent, as
    // the status test below shows.
    const auto done = status(204);
    // Optional arguments that are not set are left out of the body rather than sent as null, so
    // the server can tell an untouched field from a changed one. Setting only the amount to 12345
    // gives {"extractedAmount":12345}, a whole number of cents with no sender or other field
    // beside it.
    expectWire({
        {"categorise",
         [](const SyncAPIClient& c) { c.inbox().categorizeIncomingInvoice(sessionWork(), "in-1", "zakelijk", std::nullopt); }, "POST",
         m + "in-1/categorize", R"({"category":"zakelijk"})", done},
        {"categorise with type",
         [](const SyncAPIClient& c) { c.inbox().categorizeIncomingInvoice(sessionWork(), "in-1", "prive", "credit"); }, "POST",
         m + "in-1/categorize", R"({"category":"prive","invoiceType":"credit"})", done},
        {"edit only the sender",
         [](const SyncAPIClient& c) { c.inbox().updateIncomingInvoice(sessionWork(), "in-1", "KPN", std::nullopt, std::nullopt, std::nullopt); },
         "PATCH", m + "in-1", R"({"extractedSenderCompany":"KPN"})", done},
        {"edit the amount in cents",
         [](const SyncAPIClient& c) { c.inbox().updateIncomingInvoice(sessionWork(), "in-1", std::nullopt, std::nullopt, 12345, std::nullopt); },
         "PATCH", m + "in-1", R"({"extractedAmount":12345})", done},
        {"edit nothing",
         [](const SyncAPIClient& c) {
             // With all four fields unset the PATCH still goes out, carrying an empty object; the
             // call does not skip the request.
             c.inbox().updateIncomingInvoice(sessionWork(), "in-1", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
         },
         "PATCH", m + "in-1", "{}", done},
        {"read again", [](const SyncAPIClient& c) { c.inbox().reextractIncomingInvoice(sessionWork(), "in-1"); }, "POST",
         m + "in-1/reextract", "{}", StandInReply::json(200, {{"dispatched", true}})},
        {"document type", [](const SyncAPIClient& c) { c.inbox().setIncomingInvoiceType(sessionWork(), "in-1", "reverse_billing"); },
         "POST", m + "in-1/invoice-type", R"({"invoiceType":"reverse_billing"})", done},
        {"pass-through invoice", [](const SyncAPIClient& c) { c.inbox().createReverseBillingInvoice(sessionWork(), "in-1"); }, "POST",
         m + "in-1/reverse-billing", "{}", StandInReply::json(200, {{"invoiceId", "inv-9"}})},
        {"dismiss",
         [](const SyncAPIClient& c) { c.inbox().resolveOrderConfirmation(sessionWork(), "in-1", "dismiss", std::nullopt, std::nullopt); },
         "POST", m + "in-1/order-confirmation", R"({"action":"dismiss"})", done},
        {"snooze",
         [](const SyncAPIClient& c) { c.inbox().resolveOrderConfirmation(sessionWork(), "in-1", "snooze", "2w", std::nullopt); },
         "POST", m + "in-1/order-confirmation", R"({"action":"snooze","preset":"2w"})", done},
        {"link",
         [](const SyncAPIClient& c) { c.inbox().resolveOrderConfirmation(sessionWork(), "in-1", "link", std::nullopt, "in-2"); },
         "POST", m + "in-1/order-confirmation", R"({"action":"link","linkedId":"in-2"})", done},
        {"settings", [](const SyncAPIClient& c) { c.inbox().fetchMiraboSettings(); }, "GET", m + "settings",
         std::nullopt},
        {"only the zakelijk folder",
         [](const SyncAPIClient& c) { c.inbox().updateMiraboSettings(sessionWork(), "{jaar}/zakelijk", std::nullopt, std::nullopt); },
         "PATCH", m + "settings", R"({"miraboFolderZakelijk":"{jaar}/zakelijk"})", done},
        {"delete rule", [](const SyncAPIClient& c) { c.inbox().deleteMiraboRule(sessionWork(), "rule-1"); }, "DELETE",
         m + "rules/rule-1", std::nullopt, done},
        {"archive", [](const SyncAPIClient& c) { c.inbox().archiveIncomingInvoice(sessionWork(), "in-1"); }, "POST",
         m + "in-1/archive", "{}", done},
        {"delete", [](const SyncAPIClient& c) { c.inbox().deleteIncomingInvoice(sessionWork(), "in-1"); }, "DELETE", m + "in-1",
         std::nullopt, done},
        {"document", [](const SyncAPIClient& c) { c.inbox().fetchIncomingInvoiceDocument("in-1", std::nullopt); },
         "GET", m + "in-1/document", std::nullopt, status(200, "%PDF")},
        {"thumbnail", [](const SyncAPIClient& c) { c.inbox().fetchIncomingInvoiceThumbnail("in-1", std::nullopt); },
         "GET", m + "in-1/document?variant=thumbnail", std::nullopt, status(200, "PNG")},
    });
}

// Compares the body with the encoder's own text for the same struct. This proves that the
// submission is sent as it is, without a wrapper object, but it does not pin the field names.
TEST_F(InboxCallsTest, AnOnDeviceReadingIsSubmittedAsItsRecord) {
    ExtractionSubmissionDTO submission;
    submission.source = "device-fm";
    submission.confidence = 0.5;
    // An empty object is a successful status with a record that may lack required fields, which is
    // why the call below may throw while decoding.
    server.enqueue("POST", "/api/native/v1/mirabo/in-1/extraction", StandInReply::json(200, nlohmann::json::object()));
    // The request has been recorded by the time its reply can fail to decode, so catching
    // DecodingError takes nothing from the checks below. An unrelated exception still escapes and
    // fails the test.
    try {
        client().inbox().submitExtraction("in-1", submission);
    } catch (const DecodingError&) {
        // the reply record is the models' to check
    }
    const auto sent = lastRequest();
    EXPECT_EQ(sent.target, "/api/native/v1/mirabo/in-1/extraction");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, encodeJSONText(submission));
}

// Compares the whole multipart body byte for byte, so a change in part order, header text or line
// endings shows up here.
TEST_F(InboxCallsTest, TheUploadFormHasSourceFlagAndFile) {
    const std::string path = "/api/native/v1/mirabo/upload";
    // Both values are needed because the flag travels as the text "true" or "false" in a form
    // part, not as JSON.
    for (const bool needsServer : {true, false}) {
        server.enqueue("POST", path, StandInReply::json(200, {{"ids", {"in-7", "in-8"}}}));
        EXPECT_EQ(client().inbox().uploadMiraboDocument("PDF", "bon.pdf", "application/pdf", "file", needsServer),
                  (std::vector<std::string>{"in-7", "in-8"}));
        // Only the prefix of the boundary is fixed here. The full value is taken from the request,
        // and the expected body is built around it.
        const auto form = lastForm("BrevantoBoundary-");
        const std::string& b = form.boundary;
        // Every part opens with "--" and the boundary, and a blank line divides its headers from
        // its content. The two text parts come first and carry no Content-Type; the file part
        // comes last. The final boundary has an extra "--" that ends the form.
        EXPECT_EQ(form.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"source\"\r\n\r\nfile\r\n--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"needsServerExtraction\"\r\n\r\n" +
                                 (needsServer ? "true" : "false") + "\r\n--" + b +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bon.pdf\"\r\n"
                                 "Content-Type: application/pdf\r\n\r\nPDF\r\n--" +
                                 b + "--\r\n");
    }
    // An empty id list is a valid success, not a decoding failure. It is spelled json::array()
    // because bare braces would not produce an empty JSON array.
    server.enqueue("POST", path, StandInReply::json(200, {{"ids", nlohmann::json::array()}}));
    EXPECT_TRUE(client().inbox().uploadMiraboDocument("PDF", "bon.pdf", "application/pdf", "file", false).empty());
}

// Upload turns 413 and 415 into a conflict that carries the server's text, or a fixed Dutch
// sentence when the reply has none. For 400 and 404 it reports only the status number, even though
// those replies have a text.
TEST_F(InboxCallsTest, StatusesMapByEachCallsOwnRule) {
    const std::string m = "/api/native/v1/mirabo/";
    const auto upload = [](const SyncAPIClient& c) { c.inbox().uploadMiraboDocument("x", "a.pdf", "application/pdf", "file", true); };
    // The quoted tag makes this a conditional download, so 304 means the caller's copy is still
    // current and counts as success. The wire test passes std::nullopt and gets the full document.
    const auto document = [](const SyncAPIClient& c) { c.inbox().fetchIncomingInvoiceDocument("in-1", "\"d1\""); };
    // Its row answers 200 with "id" instead of "invoiceId": a success status is not enough without
    // the field the call needs.
    const auto reverse = [](const SyncAPIClient& c) { c.inbox().createReverseBillingInvoice(sessionWork(), "in-1"); };
    const auto reread = [](const SyncAPIClient& c) { c.inbox().reextractIncomingInvoice(sessionWork(), "in-1"); };
    const auto archive = [](const SyncAPIClient& c) { c.inbox().archiveIncomingInvoice(sessionWork(), "in-1"); };
    expectOutcomes({
        {"upload 413 with text", upload, "POST", m + "upload", refusal(413, "Maximaal 25 MB."),
         APIError::conflict("Maximaal 25 MB.")},
        {"upload 415 empty", upload, "POST", m + "upload", status(415),
         APIError::conflict("Het bestand kon niet worden verwerkt.")},
        {"upload 400", upload, "POST", m + "upload", refusal(400, "x"), APIError::httpError(400)},
        {"upload 404", upload, "POST", m + "upload", refusal(404, "x"), APIError::httpError(404)},
        {"document 304", document, "GET", m + "in-1/document", StandInReply::text(304, ""), Succeeds{}},
        {"document 404", document, "GET", m + "in-1/document", status(404), APIError::httpError(404)},
        {"document 403", document, "GET", m + "in-1/document", status(403), APIError::httpError(403)},
        {"pass-through without invoiceId", reverse, "POST", m + "in-1/reverse-billing",
         StandInReply::json(200, {{"id", "x"}}), DecodingFails{}},
        {"re-read without dispatched", reread, "POST", m + "in-1/reextract", StandInReply::json(200, {}),
         DecodingFails{}},
        {"archive refused", archive, "POST", m + "in-1/archive", refusal(409, "Al gearchiveerd."),
         APIError::conflict("Al gearchiveerd.")},
    });
}

}  // namespace
}  // namespace brevanto::testing
