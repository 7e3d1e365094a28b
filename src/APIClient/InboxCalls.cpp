// The inbox assistant calls of SyncAPIClient: actions on one incoming
// invoice, the inbox settings and learned rules, the stored document and its
// thumbnail, document uploads and on-device readings.
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/InboxModels.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/PathSegment.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

namespace {
// Internal to this source file; InboxAPI.cpp holds constants of the same name and value. The two
// sets of calls reach the same addresses only as long as both are edited together.
constexpr std::string_view kMirabo = "api/native/v1/mirabo/";
constexpr std::string_view kUploadRefused = "Het bestand kon niet worden verwerkt.";

// Joins prefix, encoded identifier and suffix. The suffix brings its own leading slash: "b2" with
// "/document" gives "api/native/v1/mirabo/b2/document". The identifier is encoded so that special
// characters in it stay within one path segment. The suffix is converted explicitly because a
// std::string and a std::string_view do not simply add up.
std::string incomingPath(const std::string& id, std::string_view suffix = {}) {
    return std::string(kMirabo) + PathSegment::encode(id) + std::string(suffix);
}

// Gives the action calls an empty JSON object to send, as opposed to no body at all. The
// function-local static is initialised once, even when several threads make their first call
// together.
const JSONValue& emptyObject() {
    static const JSONValue empty{JSONValue::Object{}};
    return empty;
}
}  // namespace

// These members take no SessionWork argument, unlike their namesakes in InboxAPI, and call the
// request functions of this same object. Path, method and body are otherwise the same in both.
void SyncAPIClient::categorizeIncomingInvoice(const std::string& id, const std::string& category,
                                              const std::optional<std::string>& invoiceType,
                                              std::stop_token stop) const {
    const CategorizeIncomingInvoiceBody body{category, invoiceType};
    performWithoutResult(makeJSONRequest("POST", incomingPath(id, "/categorize"), encodeJSON(body)), stop);
}

// A PATCH on the invoice's own path, without a suffix. How an absent optional is written is
// decided by the encoding of the body type, not here.
void SyncAPIClient::updateIncomingInvoice(const std::string& id, const std::optional<std::string>& senderCompany,
                                          const std::optional<std::string>& senderEmail,
                                          const std::optional<std::int64_t>& amountCents,
                                          const std::optional<std::string>& invoiceDate, std::stop_token stop) const {
    // Order matters: sender company, sender e-mail, amount, date. The amount is an integer count
    // of cents, so 12.50 is passed as 1250.
    const UpdateIncomingInvoiceBody body{senderCompany, senderEmail, amountCents, invoiceDate};
    performWithoutResult(makeJSONRequest("PATCH", incomingPath(id), encodeJSON(body)), stop);
}

// The result is the reply's own flag. A false therefore means that the server answered without
// dispatching, not that the request failed.
bool SyncAPIClient::reextractIncomingInvoice(const std::string& id, std::stop_token stop) const {
    return send<ReextractIncomingInvoiceResp>(makeJSONRequest("POST", incomingPath(id, "/reextract"), emptyObject()),
                                              stop)
        .dispatched;
}

void SyncAPIClient::setIncomingInvoiceType(const std::string& id, const std::string& invoiceType,
                                           std::stop_token stop) const {
    // Built by hand as a one-entry object; the value is passed on unchecked, so the caller must
    // supply a type the server accepts.
    JSONValue::Object body;
    body.emplace("invoiceType", invoiceType);
    performWithoutResult(makeJSONRequest("POST", incomingPath(id, "/invoice-type"), JSONValue(std::move(body))), stop);
}

// Sends "{}" because the path already says which invoice is meant, and hands back only the
// identifier from the reply.
std::string SyncAPIClient::createReverseBillingInvoice(const std::string& id, std::stop_token stop) const {
    return send<CreateReverseBillingInvoiceResp>(
               makeJSONRequest("POST", incomingPath(id, "/reverse-billing"), emptyObject()), stop)
        .invoiceId;
}

void SyncAPIClient::resolveOrderConfirmation(const std::string& id, const std::string& action,
                                             const std::optional<std::string>& preset,
                                             const std::optional<std::string>& linkedId, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("action", action);
    // Each optional key appears only when its value is present. An empty string counts as present
    // and is sent, so pass nullopt to leave a key out.
    if (preset) body.emplace("preset", *preset);
    if (linkedId) body.emplace("linkedId", *linkedId);
    performWithoutResult(makeJSONRequest("POST", incomingPath(id, "/order-confirmation"), JSONValue(std::move(body))),
                         stop);
}

NativeMiraboSettings SyncAPIClient::fetchMiraboSettings(std::stop_token stop) const {
    return get<NativeMiraboSettings>(makeRequest("GET", std::string(kMirabo) + "settings"), true, stop);
}

void SyncAPIClient::updateMiraboSettings(const std::optional<std::string>& folderZakelijk,
                                         const std::optional<std::string>& folderPrive,
                                         const std::optional<std::string>& folderGemengd,
                                         std::stop_token stop) const {
    // Positional again, with three values of one type; a reordered field in the body type would
    // silently send a folder under the wrong key.
    const UpdateMiraboSettingsBody body{folderZakelijk, folderPrive, folderGemengd};
    performWithoutResult(makeJSONRequest("PATCH", std::string(kMirabo) + "settings", encodeJSON(body)), stop);
}

// The rule identifier is encoded like an invoice identifier but placed after "rules/", which keeps
// rules apart from invoices under the shared prefix.
void SyncAPIClient::deleteMiraboRule(const std::string& ruleId, std::stop_token stop) const {
    performWithoutResult(makeRequest("DELETE", std::string(kMirabo) + "rules/" + PathSegment::encode(ruleId)), stop);
}

// Archiving is a POST to a sub-path, whereas deleteIncomingInvoice() sends DELETE to the invoice
// itself and has no body.
void SyncAPIClient::archiveIncomingInvoice(const std::string& id, std::stop_token stop) const {
    performWithoutResult(makeJSONRequest("POST", incomingPath(id, "/archive"), emptyObject()), stop);
}

void SyncAPIClient::deleteIncomingInvoice(const std::string& id, std::stop_token stop) const {
    performWithoutResult(makeRequest("DELETE", incomingPath(id)), stop);
}

ConditionalData SyncAPIClient::fetchIncomingInvoiceDocument(const std::string& id,
                                                            const std::optional<std::string>& entityTag,
                                                            std::stop_token stop) const {
    HTTPRequest request = makeRequest("GET", incomingPath(id, "/document"));
    // Must precede perform(), as it alters the request. The tag is handed to result() as well,
    // which needs to know what the caller already had.
    ConditionalDownload::setEntityTag(request, entityTag);
    // Set per request, so other calls keep whatever limit makeRequest() gave them.
    request.maximumReplyBytes = kFileReplyLimit;
    return ConditionalDownload::result(perform(request, stop), entityTag);
}

ConditionalData SyncAPIClient::fetchIncomingInvoiceThumbnail(const std::string& id,
                                                             const std::optional<std::string>& entityTag,
                                                             std::stop_token stop) const {
    // The thumbnail has no path of its own: the "variant" query item selects it. A tag received
    // for the full document does not belong here.
    HTTPRequest request = makeRequest("GET", incomingPath(id, "/document"), {{"variant", "thumbnail"}});
    ConditionalDownload::setEntityTag(request, entityTag);
    request.maximumReplyBytes = kFileReplyLimit;
    return ConditionalDownload::result(perform(request, stop), entityTag);
}

// Takes readings made on the device; the invoice is identified by the path alone, so the id
// argument must be the one the submission was made for.
ExtractionSubmissionResponse SyncAPIClient::submitExtraction(const std::string& id,
                                                             const ExtractionSubmissionDTO& submission,
                                                             std::stop_token stop) const {
    return send<ExtractionSubmissionResponse>(
        makeJSONRequest("POST", incomingPath(id, "/extraction"), encodeJSON(submission)), stop);
}

std::vector<std::string> SyncAPIClient::uploadMiraboDocument(const std::string& data, const std::string& fileName,
                                                             const std::string& mimeType, const std::string& source,
                                                             bool needsServerExtraction, std::stop_token stop) const {
    // The form collects the parts in the order they are added: the two text fields first, the file
    // last.
    MultipartFormBuilder form(MultipartFormBuilder::brevantoBoundaryPrefix);
    form.addField("source", source);
    form.addField("needsServerExtraction", needsServerExtraction ? "true" : "false");
    form.addFile("file", fileName, mimeType, data);
    HTTPRequest request = makeRequest("POST", std::string(kMirabo) + "upload");
    // The content type carries the boundary this form used, so a fixed "multipart/form-data"
    // without it would leave the server unable to split the body.
    request.headers.set("Content-Type", form.contentType());
    request.body = form.body();
    const HTTPResponse response = perform(request, stop);
    // Turns 413 and 415 into the refusal text and stops here on a refused upload, so only an
    // accepted reply reaches the decoder.
    FeatureCallStatus::throwForStatus(response, {413, 415}, kUploadRefused);
    // One upload can yield several identifiers, hence a list. It is returned as decoded, so
    // callers should be ready for an empty one.
    return decodeJSONText<MiraboUploadResponse>(response.body).ids;
}

}  // namespace brevanto
