// The quote calls (QuoteAPI).
#include "APIClient/QuoteModels.hpp"

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/PathSegment.hpp"
#include "APIClient/QuoteAPI.hpp"

namespace brevanto {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid; C++ makes that first construction thread-safe. Each key is a string apart from the
// member pointer, so renaming a member leaves the wire name as it was.
const CodingFields<ProposalTimelineItem>& ProposalTimelineItem::codingFields() {
    static const CodingFields<ProposalTimelineItem> fields{
        field::required<&ProposalTimelineItem::id>("id"),
        field::required<&ProposalTimelineItem::ts>("ts"),
        field::required<&ProposalTimelineItem::category>("category"),
        field::required<&ProposalTimelineItem::kind>("kind"),
        field::required<&ProposalTimelineItem::description>("description"),
        field::optional<&ProposalTimelineItem::actorName>("actorName"),
    };
    return fields;
}

// Only lastViewedAt is bound as optional, in step with its std::optional member. The other six are
// plain numbers bound as required.
const CodingFields<ProposalStats>& ProposalStats::codingFields() {
    static const CodingFields<ProposalStats> fields{
        field::required<&ProposalStats::totalOpens>("totalOpens"),
        field::required<&ProposalStats::uniqueSessions>("uniqueSessions"),
        field::required<&ProposalStats::uniqueRecipients>("uniqueRecipients"),
        field::optional<&ProposalStats::lastViewedAt>("lastViewedAt"),
        field::required<&ProposalStats::blocksDwellTotalMs>("blocksDwellTotalMs"),
        field::required<&ProposalStats::bounceRate>("bounceRate"),
        field::required<&ProposalStats::sharedCount>("sharedCount"),
    };
    return fields;
}

const CodingFields<ProposalRemindResponse>& ProposalRemindResponse::codingFields() {
    static const CodingFields<ProposalRemindResponse> fields{
        field::required<&ProposalRemindResponse::sent>("sent"),
        field::required<&ProposalRemindResponse::total>("total"),
        field::required<&ProposalRemindResponse::failed>("failed"),
    };
    return fields;
}

const CodingFields<ProposalTemplateSummary>& ProposalTemplateSummary::codingFields() {
    static const CodingFields<ProposalTemplateSummary> fields{
        field::required<&ProposalTemplateSummary::id>("id"),
        field::required<&ProposalTemplateSummary::name>("name"),
        field::optional<&ProposalTemplateSummary::description>("description"),
    };
    return fields;
}

const CodingFields<SendProposalResponse>& SendProposalResponse::codingFields() {
    static const CodingFields<SendProposalResponse> fields{field::required<&SendProposalResponse::status>("status")};
    return fields;
}
const CodingFields<FetchProposalTemplatesResp>& FetchProposalTemplatesResp::codingFields() {
    static const CodingFields<FetchProposalTemplatesResp> fields{
        field::required<&FetchProposalTemplatesResp::templates>("templates")};
    return fields;
}
const CodingFields<CreateProposalResp>& CreateProposalResp::codingFields() {
    static const CodingFields<CreateProposalResp> fields{field::required<&CreateProposalResp::id>("id")};
    return fields;
}
const CodingFields<DuplicateProposalResp>& DuplicateProposalResp::codingFields() {
    static const CodingFields<DuplicateProposalResp> fields{field::required<&DuplicateProposalResp::id>("id")};
    return fields;
}

namespace {
constexpr std::string_view kProposals = "api/native/v1/proposals";

// Only the id is encoded. The suffix is appended as it stands, so it must be fixed text that
// brings its own slash: id "a/b" with "/stats" gives "api/native/v1/proposals/a%2Fb/stats". An
// empty id throws here, before a request exists, so a call meant for one quote cannot fall back to
// the path of the whole collection.
std::string proposalPath(const std::string& id, std::string_view suffix = {}) {
    return std::string(kProposals) + "/" + PathSegment::encode(id) + std::string(suffix);
}

// Takes the request by value and returns the changed copy. The body must already be valid JSON,
// because nothing here escapes or checks it.
HTTPRequest withLiteralBody(HTTPRequest request, std::string_view body) {
    request.headers.set("Content-Type", "application/json");
    request.body = std::string(body);
    return request;
}
}  // namespace

// The reply is decoded straight into a vector, so the server's JSON is a bare array here, unlike
// the template list, which comes wrapped in an object.
std::vector<ProposalTimelineItem> QuoteAPI::fetchProposalTimeline(const std::string& id, std::stop_token stop) const {
    return client_->get<std::vector<ProposalTimelineItem>>(client_->makeRequest("GET", proposalPath(id, "/timeline")),
                                                           true, stop);
}

ProposalStats QuoteAPI::fetchProposalStats(const std::string& id, std::stop_token stop) const {
    return client_->get<ProposalStats>(client_->makeRequest("GET", proposalPath(id, "/stats")), true, stop);
}

ProposalRemindResponse QuoteAPI::remindProposal(SessionWork, const std::string& id, const std::optional<std::string>& type,
                                                std::stop_token stop) const {
    JSONValue::Object body;
    // Tests presence, not content: a type that holds an empty text is still sent, and only an
    // absent one leaves the key out.
    if (type) body.emplace("type", *type);
    return client_->send<ProposalRemindResponse>(
        client_->makeJSONRequest("POST", proposalPath(id, "/remind"), JSONValue(std::move(body))), stop);
}

void QuoteAPI::resendProposalInvite(SessionWork, const std::string& id, const std::string& recipientId, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("recipientId", recipientId);
    // No reply record is decoded: performWithoutResult only judges the status. There 403, 404, 409
    // and 422 all become a conflict that carries the server's text, or a fixed one when the body
    // holds none.
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", proposalPath(id, "/resend-invite"), JSONValue(std::move(body))), stop);
}

std::string QuoteAPI::sendProposal(SessionWork, const std::string& id, std::stop_token stop) const {
    // The call has no arguments besides the id, yet the POST still carries an empty JSON object
    // and its content type.
    const auto request = withLiteralBody(client_->makeRequest("POST", proposalPath(id, "/send")), "{}");
    return client_->send<SendProposalResponse>(request, stop).status;
}

std::vector<ProposalTemplateSummary> QuoteAPI::fetchProposalTemplates(std::stop_token stop) const {
    // Shares its path with createProposal, and the method alone tells them apart. The wrapper
    // record is dropped and only its list is handed on.
    return client_->get<FetchProposalTemplatesResp>(client_->makeRequest("GET", kProposals), true, stop).templates;
}

std::string QuoteAPI::createProposal(SessionWork, const std::optional<std::string>& title,
                                     const std::optional<std::string>& contactId,
                                     const std::optional<std::string>& fromTemplateId, std::stop_token stop) const {
    // Each key is added only when its value is given, so the server can tell "not given" from an
    // empty text. With only a title "Dak" the body is {"title":"Dak"}.
    JSONValue::Object body;
    if (title) body.emplace("title", *title);
    if (contactId) body.emplace("contactId", *contactId);
    if (fromTemplateId) body.emplace("fromTemplateId", *fromTemplateId);
    return client_
        ->send<CreateProposalResp>(client_->makeJSONRequest("POST", kProposals, JSONValue(std::move(body))), stop)
        .id;
}

// Duplicating, archiving and unarchiving share one PATCH on the quote's own path, and only the
// word in the body selects the effect. Id "q 1" with "archive" gives a PATCH of
// "api/native/v1/proposals/q%201" with {"action":"archive"}.
HTTPRequest QuoteAPI::makeProposalActionRequest(const std::string& id, std::string_view action) const {
    // The action words are fixed ("duplicate", "archive", "unarchive"), so
    // the text needs no escaping.
    return withLiteralBody(client_->makeRequest("PATCH", proposalPath(id)),
                           "{\"action\":\"" + std::string(action) + "\"}");
}

// The only one of the three actions whose reply is decoded, since the caller needs the id of the
// copy. The id passed in remains that of the source quote.
std::string QuoteAPI::duplicateProposal(SessionWork, const std::string& id, std::stop_token stop) const {
    return client_->send<DuplicateProposalResp>(makeProposalActionRequest(id, "duplicate"), stop).id;
}

void QuoteAPI::archiveProposal(SessionWork, const std::string& id, std::stop_token stop) const {
    client_->performWithoutResult(makeProposalActionRequest(id, "archive"), stop);
}

void QuoteAPI::unarchiveProposal(SessionWork, const std::string& id, std::stop_token stop) const {
    client_->performWithoutResult(makeProposalActionRequest(id, "unarchive"), stop);
}

// Sends no body; the quote is named by the path alone. After a 401, perform may renew the tokens
// and send this same request a second time, as it does for the other calls that go through it.
void QuoteAPI::deleteProposal(SessionWork, const std::string& id, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("DELETE", proposalPath(id)), stop);
}

ConditionalData QuoteAPI::fetchProposalPDF(const std::string& id, const std::optional<std::string>& entityTag,
                                           std::stop_token stop) const {
    HTTPRequest request = client_->makeRequest("GET", proposalPath(id, "/pdf"));
    // The tag has to be on the request before perform runs, since perform sends copies of it,
    // including the repeat after a token renewal.
    ConditionalDownload::setEntityTag(request, entityTag);
    request.maximumReplyBytes = kFileReplyLimit;
    // perform returns the reply whatever its status, so the status is sorted out in result. The
    // tag is passed again because a 304 answers with the tag that was sent.
    return ConditionalDownload::result(client_->perform(request, stop), entityTag);
}

}  // namespace brevanto

// Covers the same three fields as operator==, so equal summaries get equal hashes; a field added
// to the record is compared at once but is hashed only when mixed in here. Each mix depends on the
// seed so far, which makes the order of the fields part of the result.
std::size_t std::hash<brevanto::ProposalTemplateSummary>::operator()(
    const brevanto::ProposalTemplateSummary& summary) const noexcept {
    std::size_t seed = std::hash<std::string>{}(summary.id);
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(summary.name));
    // The presence flag goes in before the text, so an absent description and an empty one feed
    // different input, just as operator== tells them apart.
    mix(summary.description.has_value());
    if (summary.description) mix(std::hash<std::string>{}(*summary.description));
    return seed;
}
