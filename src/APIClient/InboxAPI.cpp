// The inbox assistant calls (InboxAPI): actions on one incoming
// invoice, the inbox settings and learned rules, the stored document and its
// thumbnail, document uploads and on-device readings.
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/InboxAPI.hpp"
#include "APIClient/InboxModels.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/PathSegment.hpp"

namespace brevanto {

namespace {
// Relative prefix without a leading slash, shared by the invoice, settings, rules and upload
// paths. It has internal linkage, and InboxCalls.cpp defines its own copy, so a changed path has
// to be changed in both.
constexpr std::string_view kMirabo = "api/native/v1/mirabo/";
constexpr std::string_view kUploadRefused = "Het bestand kon niet worden verwerkt.";

// Only the identifier is encoded; the suffix is appended as it stands because its slash must
// remain a separator. With id "a1" and "/archive" the result is "api/native/v1/mirabo/a1/archive";
// without a suffix the path names the invoice itself, as the PATCH and DELETE calls use it.
std::string incomingPath(const std::string& id, std::string_view suffix = {}) {
    return std::string(kMirabo) + PathSegment::encode(id) + std::string(suffix);
}

// Body for POST calls that have nothing to say but still send a JSON object, "{}". Built once on
// first use and handed out by const reference, so callers share one value that they cannot change.
const JSONValue& emptyObject() {
    static const JSONValue empty{JSONValue::Object{}};
    return empty;
}
}  // namespace

// The unnamed SessionWork argument is not read; it only makes the caller supply one. The calls
// that change an invoice, the settings or a rule ask for it, while the fetches, submitExtraction()
// and uploadMiraboDocument() do not. The request itself runs on the borrowed client_, which must
// outlive this object.
void InboxAPI::categorizeIncomingInvoice(SessionWork, const std::string& id, const std::string& category,
                                         const std::optional<std::string>& invoiceType, std::stop_token stop) const {
    const CategorizeIncomingInvoiceBody body{category, invoiceType};
    client_->performWithoutResult(client_->makeJSONRequest("POST", incomingPath(id, "/categorize"), encodeJSON(body)),
                                  stop);
}

void InboxAPI::updateIncomingInvoice(SessionWork, const std::string& id, const std::optional<std::string>& senderCompany,
                                     const std::optional<std::string>& senderEmail,
                                     const std::optional<std::int64_t>& amountCents,
                                     const std::optional<std::string>& invoiceDate, std::stop_token stop) const {
    // The values are matched by position. Company and e-mail have the same type, so swapping them
    // would still compile and send each under the other's name.
    const UpdateIncomingInvoiceBody body{senderCompany, senderEmail, amountCents, invoiceDate};
    client_->performWithoutResult(client_->makeJSONRequest("PATCH", incomingPath(id), encodeJSON(body)), stop);
}

// Returns a flag from the decoded reply, so a call that succeeds can still answer false; failures
// of the request are not folded into that flag.
bool InboxAPI::reextractIncomingInvoice(SessionWork, const std::string& id, std::stop_token stop) const {
    return client_
        ->send<ReextractIncomingInvoiceResp>(
            client_->makeJSONRequest("POST", incomingPath(id, "/reextract"), emptyObject()), stop)
        .dispatched;
}

void InboxAPI::setIncomingInvoiceType(SessionWork, const std::string& id, const std::string& invoiceType,
                                      std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("invoiceType", invoiceType);
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", incomingPath(id, "/invoice-type"), JSONValue(std::move(body))), stop);
}

// Unlike the calls without a result, this one decodes the reply, because the caller needs the
// identifier of the invoice that was created.
std::string InboxAPI::createReverseBillingInvoice(SessionWork, const std::string& id, std::stop_token stop) const {
    return client_
        ->send<CreateReverseBillingInvoiceResp>(
            client_->makeJSONRequest("POST", incomingPath(id, "/reverse-billing"), emptyObject()), stop)
        .invoiceId;
}

void InboxAPI::resolveOrderConfirmation(SessionWork, const std::string& id, const std::string& action,
                                        const std::optional<std::string>& preset,
                                        const std::optional<std::string>& linkedId, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("action", action);
    // Absent options are left out of the object altogether, not written as null. With action
    // "link", no preset and linkedId "7" the body holds just "action" and "linkedId".
    if (preset) body.emplace("preset", *preset);
    if (linkedId) body.emplace("linkedId", *linkedId);
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", incomingPath(id, "/order-confirmation"), JSONValue(std::move(body))), stop);
}

NativeMiraboSettings InboxAPI::fetchMiraboSettings(std::stop_token stop) const {
    return client_->get<NativeMiraboSettings>(client_->makeRequest("GET", std::string(kMirabo) + "settings"), true,
                                              stop);
}

void InboxAPI::updateMiraboSettings(SessionWork, const std::optional<std::string>& folderZakelijk,
                                    const std::optional<std::string>& folderPrive,
                                    const std::optional<std::string>& folderGemengd, std::stop_token stop) const {
    // The three folders are optional strings in a fixed order: zakelijk, prive, gemengd. The
    // compiler does not notice a swap, so keep this list in step with the body's fields.
    const UpdateMiraboSettingsBody body{folderZakelijk, folderPrive, folderGemengd};
    client_->performWithoutResult(
        client_->makeJSONRequest("PATCH", std::string(kMirabo) + "settings", encodeJSON(body)), stop);
}

// Rules live under "rules/" and not directly under the prefix, so incomingPath() does not fit and
// the identifier is encoded here.
void InboxAPI::deleteMiraboRule(SessionWork, const std::string& ruleId, std::stop_token stop) const {
    client_->performWithoutResult(
        client_->makeRequest("DELETE", std::string(kMirabo) + "rules/" + PathSegment::encode(ruleId)), stop);
}

void InboxAPI::archiveIncomingInvoice(SessionWork, const std::string& id, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeJSONRequest("POST", incomingPath(id, "/archive"), emptyObject()), stop);
}

void InboxAPI::deleteIncomingInvoice(SessionWork, const std::string& id, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("DELETE", incomingPath(id)), stop);
}

ConditionalData InboxAPI::fetchIncomingInvoiceDocument(const std::string& id,
                                                       const std::optional<std::string>& entityTag,
                                                       std::stop_token stop) const {
    HTTPRequest request = client_->makeRequest("GET", incomingPath(id, "/document"));
    // The same tag goes into the request and later to result(), so the reply is interpreted
    // against the tag that was really sent.
    ConditionalDownload::setEntityTag(request, entityTag);
    // The limit belongs to this one request and has to be set before perform() runs it.
    request.maximumReplyBytes = kFileReplyLimit;
    return ConditionalDownload::result(client_->perform(request, stop), entityTag);
}

ConditionalData InboxAPI::fetchIncomingInvoiceThumbnail(const std::string& id,
                                                        const std::optional<std::string>& entityTag,
                                                        std::stop_token stop) const {
    // Uses the document's path with an extra query item, so the two variants differ only in the
    // query. An entity tag should be kept per variant, since each is a different representation.
    HTTPRequest request = client_->makeRequest("GET", incomingPath(id, "/document"), {{"variant", "thumbnail"}});
    ConditionalDownload::setEntityTag(request, entityTag);
    request.maximumReplyBytes = kFileReplyLimit;
    return ConditionalDownload::result(client_->perform(request, stop), entityTag);
}

ExtractionSubmissionResponse InboxAPI::submitExtraction(const std::string& id,
                                                        const ExtractionSubmissionDTO& submission,
                                                        std::stop_token stop) const {
    // The submission is encoded as a whole and the decoded reply is returned as it is; nothing is
    // checked or filled in here.
    return client_->send<ExtractionSubmissionResponse>(
        client_->makeJSONRequest("POST", incomingPath(id, "/extraction"), encodeJSON(submission)), stop);
}

std::vector<std::string> InboxAPI::uploadMiraboDocument(const std::string& data, const std::string& fileName,
                                                        const std::string& mimeType, const std::string& source,
                                                        bool needsServerExtraction, std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::brevantoBoundaryPrefix);
    form.addField("source", source);
    // Form fields are text, so the flag travels as the word "true" or "false". It is sent in both
    // cases, never omitted.
    form.addField("needsServerExtraction", needsServerExtraction ? "true" : "false");
    form.addFile("file", fileName, mimeType, data);
    HTTPRequest request = client_->makeRequest("POST", std::string(kMirabo) + "upload");
    // The header and the body come from the same form object because the boundary named in the
    // header must be the one that separates the parts. Add further parts before this point.
    request.headers.set("Content-Type", form.contentType());
    request.body = form.body();
    const HTTPResponse response = client_->perform(request, stop);
    // perform() is used here so that the status can be examined with this call's own message for
    // 413 (content too large) and 415 (unsupported media type). It must come before decoding, as
    // an error reply need not have the shape of MiraboUploadResponse.
    FeatureCallStatus::throwForStatus(response, {413, 415}, kUploadRefused);
    return decodeJSONText<MiraboUploadResponse>(response.body).ids;
}

}  // namespace brevanto
