// The bank calls (BankAPI).
#include "APIClient/BankModels.hpp"

#include "APIClient/BankAPI.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/MultipartFormBuilder.hpp"
#include "APIClient/PathSegment.hpp"

namespace brevanto {

// The three members that isUsable() tests are the optional ones, so a suggestion without a
// confidence or a document can still be represented here and is turned down there.
const CodingFields<BankMatchSuggestion>& BankMatchSuggestion::codingFields() {
    static const CodingFields<BankMatchSuggestion> fields{
        field::optional<&BankMatchSuggestion::invoiceId>("invoiceId"),
        field::optional<&BankMatchSuggestion::incomingInvoiceId>("incomingInvoiceId"),
        field::optional<&BankMatchSuggestion::confidence>("confidence"),
        field::required<&BankMatchSuggestion::matchReason>("matchReason"),
        field::required<&BankMatchSuggestion::isPartial>("isPartial"),
    };
    return fields;
}

// Uses the same two keys as BankImportResult, but the types are separate, so a change to the sync
// reply needs no change to the import reply.
const CodingFields<BankSyncResult>& BankSyncResult::codingFields() {
    static const CodingFields<BankSyncResult> fields{
        field::required<&BankSyncResult::imported>("imported"),
        field::required<&BankSyncResult::skipped>("skipped"),
    };
    return fields;
}

const CodingFields<BankImportResult>& BankImportResult::codingFields() {
    static const CodingFields<BankImportResult> fields{
        field::required<&BankImportResult::imported>("imported"),
        field::required<&BankImportResult::skipped>("skipped"),
    };
    return fields;
}

// The key type fills the value that later goes out as invoiceType in MatchBankTransactionBody.
// totalCents is a whole number of cents, so 12150 stands for 121.50.
const CodingFields<BankInvoiceSearchResult>& BankInvoiceSearchResult::codingFields() {
    static const CodingFields<BankInvoiceSearchResult> fields{
        field::required<&BankInvoiceSearchResult::id>("id"),
        field::required<&BankInvoiceSearchResult::invoiceNumber>("invoiceNumber"),
        field::optional<&BankInvoiceSearchResult::customerName>("customerName"),
        field::required<&BankInvoiceSearchResult::totalCents>("totalCents"),
        field::required<&BankInvoiceSearchResult::type>("type"),
    };
    return fields;
}

// Only counterpartyIban is optional, as a rule may rest on its pattern alone. createdAt stays text
// and is not parsed into a date.
const CodingFields<BankIgnoreRule>& BankIgnoreRule::codingFields() {
    static const CodingFields<BankIgnoreRule> fields{
        field::required<&BankIgnoreRule::id>("id"),
        field::required<&BankIgnoreRule::counterpartyPattern>("counterpartyPattern"),
        field::optional<&BankIgnoreRule::counterpartyIban>("counterpartyIban"),
        field::required<&BankIgnoreRule::isInternalTransfer>("isInternalTransfer"),
        field::required<&BankIgnoreRule::matchCount>("matchCount"),
        field::required<&BankIgnoreRule::createdAt>("createdAt"),
    };
    return fields;
}

// Has no optional keys. The pattern read here has the same form as the one
// ActivateBankRuleSuggestionBody carries, so it must be kept exactly as received.
const CodingFields<BankSmartRuleSuggestion>& BankSmartRuleSuggestion::codingFields() {
    static const CodingFields<BankSmartRuleSuggestion> fields{
        field::required<&BankSmartRuleSuggestion::type>("type"),
        field::required<&BankSmartRuleSuggestion::label>("label"),
        field::required<&BankSmartRuleSuggestion::description>("description"),
        field::required<&BankSmartRuleSuggestion::pattern>("pattern"),
        field::required<&BankSmartRuleSuggestion::transactionCount>("transactionCount"),
        field::required<&BankSmartRuleSuggestion::enabled>("enabled"),
    };
    return fields;
}

// Both keys hold lists whose elements have tables of their own, BankIgnoreRule and
// BankSmartRuleSuggestion; a key added to an element belongs in those tables, not in this one.
const CodingFields<BankRulesResponse>& BankRulesResponse::codingFields() {
    static const CodingFields<BankRulesResponse> fields{
        field::required<&BankRulesResponse::rules>("rules"),
        field::required<&BankRulesResponse::suggestions>("suggestions"),
    };
    return fields;
}

const CodingFields<MatchBankTransactionBody>& MatchBankTransactionBody::codingFields() {
    static const CodingFields<MatchBankTransactionBody> fields{
        field::required<&MatchBankTransactionBody::invoiceId>("invoiceId"),
        field::optional<&MatchBankTransactionBody::invoiceType>("invoiceType"),
    };
    return fields;
}
// createRule is optional so that "no rule" can be told by the key's absence;
// categorizeBankTransaction sees to it that false is never stored.
const CodingFields<CategorizeBankTransactionBody>& CategorizeBankTransactionBody::codingFields() {
    static const CodingFields<CategorizeBankTransactionBody> fields{
        field::required<&CategorizeBankTransactionBody::category>("category"),
        field::optional<&CategorizeBankTransactionBody::createRule>("createRule"),
        field::optional<&CategorizeBankTransactionBody::counterpartyPattern>("counterpartyPattern"),
    };
    return fields;
}
const CodingFields<SearchBankMatchCandidatesBody>& SearchBankMatchCandidatesBody::codingFields() {
    static const CodingFields<SearchBankMatchCandidatesBody> fields{
        field::required<&SearchBankMatchCandidatesBody::query>("query"),
        field::optional<&SearchBankMatchCandidatesBody::direction>("direction"),
    };
    return fields;
}
// Both keys are optional, which lets a PATCH name just the field that changes.
const CodingFields<UpdateBankAccountBody>& UpdateBankAccountBody::codingFields() {
    static const CodingFields<UpdateBankAccountBody> fields{
        field::optional<&UpdateBankAccountBody::name>("name"),
        field::optional<&UpdateBankAccountBody::type>("type"),
    };
    return fields;
}
const CodingFields<CreateBankIgnoreRuleBody>& CreateBankIgnoreRuleBody::codingFields() {
    static const CodingFields<CreateBankIgnoreRuleBody> fields{
        field::required<&CreateBankIgnoreRuleBody::counterpartyPattern>("counterpartyPattern"),
    };
    return fields;
}
const CodingFields<ActivateBankRuleSuggestionBody>& ActivateBankRuleSuggestionBody::codingFields() {
    static const CodingFields<ActivateBankRuleSuggestionBody> fields{
        field::required<&ActivateBankRuleSuggestionBody::pattern>("pattern"),
    };
    return fields;
}
// Wraps the list because the reply is an object with a results key; searchBankMatchCandidates
// takes the list out again, so callers never meet this type.
const CodingFields<SearchBankMatchCandidatesResp>& SearchBankMatchCandidatesResp::codingFields() {
    static const CodingFields<SearchBankMatchCandidatesResp> fields{
        field::required<&SearchBankMatchCandidatesResp::results>("results"),
    };
    return fields;
}
const CodingFields<ActivateBankRuleSuggestionResp>& ActivateBankRuleSuggestionResp::codingFields() {
    static const CodingFields<ActivateBankRuleSuggestionResp> fields{
        field::required<&ActivateBankRuleSuggestionResp::count>("count"),
    };
    return fields;
}

namespace {
// Only the id is encoded. The suffix is appended as it stands, so it must bring its own leading
// slash and hold nothing that needs encoding: id "tx1" with "/match" gives
// "api/native/v1/bank/transactions/tx1/match".
std::string transactionPath(const std::string& transactionId, std::string_view suffix) {
    return "api/native/v1/bank/transactions/" + PathSegment::encode(transactionId) + std::string(suffix);
}
}  // namespace

// A read, so it takes no SessionWork, unlike the calls that change something. The result may name
// no document at all; check isUsable() before offering it.
BankMatchSuggestion BankAPI::fetchBankMatchSuggestion(const std::string& transactionId, std::stop_token stop) const {
    return client_->get<BankMatchSuggestion>(client_->makeRequest("GET", transactionPath(transactionId, "/suggestion")),
                                             true, stop);
}

void BankAPI::matchBankTransaction(SessionWork, const std::string& transactionId, const std::string& invoiceId,
                                   const std::optional<std::string>& invoiceType, std::stop_token stop) const {
    // Filled by position, so the order must follow the members of MatchBankTransactionBody; both
    // values are text, and a swapped member order could go unnoticed. An invoiceType of nullopt
    // leaves that key out.
    const MatchBankTransactionBody body{invoiceId, invoiceType};
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", transactionPath(transactionId, "/match"), encodeJSON(body)), stop);
}

// The path says everything the call needs, so the body is an empty JSON object. It names no
// invoice: the link is undone from the transaction's side.
void BankAPI::unmatchBankTransaction(SessionWork, const std::string& transactionId, std::stop_token stop) const {
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", transactionPath(transactionId, "/unmatch"), JSONValue(JSONValue::Object{})),
        stop);
}

void BankAPI::categorizeBankTransaction(SessionWork, const std::string& transactionId, const std::string& category, bool createRule,
                                        const std::optional<std::string>& counterpartyPattern,
                                        std::stop_token stop) const {
    // Turns the plain bool into true or nullopt, never false. With category "fuel" and createRule
    // false the body holds just the category, plus counterpartyPattern if one was given; with true
    // it also holds createRule.
    const CategorizeBankTransactionBody body{category, createRule ? std::optional<bool>(true) : std::nullopt,
                                             counterpartyPattern};
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", transactionPath(transactionId, "/categorize"), encodeJSON(body)), stop);
}

std::vector<BankInvoiceSearchResult> BankAPI::searchBankMatchCandidates(const std::string& query,
                                                                        const std::optional<std::string>& direction,
                                                                        std::stop_token stop) const {
    const SearchBankMatchCandidatesBody body{query, direction};
    const auto request = client_->makeJSONRequest("POST", "api/native/v1/bank/match-search", encodeJSON(body));
    // Goes through get although the request is a POST, because searching changes nothing and its
    // failures should be reported as those of a read. Using send here would change which errors
    // callers see.
    return client_->get<SearchBankMatchCandidatesResp>(request, true, stop).results;
}

// Takes the file's contents in data, not a path. It calls perform itself rather than send, since
// the body is a multipart form and two statuses need their own message; that makes the status
// check and the decoding this method's job.
BankImportResult BankAPI::importBankStatement(SessionWork, const std::string& data, const std::string& fileName,
                                              const std::string& mimeType, std::stop_token stop) const {
    MultipartFormBuilder form(MultipartFormBuilder::brevantoBoundaryPrefix);
    form.addFile("file", fileName, mimeType, data);
    HTTPRequest request = client_->makeRequest("POST", "api/native/v1/bank/import");
    // The header must come from the same form object as the body: it names the boundary that
    // separates the parts, and with another boundary the server could not find the file.
    request.headers.set("Content-Type", form.contentType());
    request.body = form.body();
    const HTTPResponse response = client_->perform(request, stop);
    // Has to run before decoding, because a refused upload need not answer with the two counts.
    // Statuses 400 and 415 carry the statement message, so the user learns that the file was the
    // problem.
    FeatureCallStatus::throwForStatus(response, {400, 415}, BankTexts::statementRefused);
    return decodeJSONText<BankImportResult>(response.body);
}

// Sends an empty object, as there is nothing to choose, and returns the imported and skipped
// counts from the reply rather than the transactions themselves.
BankSyncResult BankAPI::syncBankNow(SessionWork, std::stop_token stop) const {
    return client_->send<BankSyncResult>(
        client_->makeJSONRequest("POST", "api/native/v1/bank/sync-now", JSONValue(JSONValue::Object{})), stop);
}

void BankAPI::updateBankAccount(SessionWork, const std::string& accountId, const std::optional<std::string>& name,
                                const std::optional<std::string>& type, std::stop_token stop) const {
    // An argument of nullopt leaves its key out of the body, while an empty string is a value and
    // is sent. Passing only a name thus sends no type.
    const UpdateBankAccountBody body{name, type};
    client_->performWithoutResult(
        client_->makeJSONRequest("PATCH", "api/native/v1/bank/accounts/" + PathSegment::encode(accountId),
                                 encodeJSON(body)),
        stop);
}

// One request brings both the existing rules and the suggestions, so a caller showing the two
// lists gets them from the same reply.
BankRulesResponse BankAPI::fetchBankRules(std::stop_token stop) const {
    return client_->get<BankRulesResponse>(client_->makeRequest("GET", "api/native/v1/bank/rules"), true, stop);
}

// Gives back nothing, not even the new rule's id; a caller that wants to show or delete the rule
// has to call fetchBankRules again.
void BankAPI::createBankIgnoreRule(SessionWork, const std::string& counterpartyPattern, std::stop_token stop) const {
    const CreateBankIgnoreRuleBody body{counterpartyPattern};
    client_->performWithoutResult(client_->makeJSONRequest("POST", "api/native/v1/bank/rules", encodeJSON(body)), stop);
}

// Encoding keeps the id within a single path segment, so a slash inside it cannot make the request
// address another path. The request carries no JSON body.
void BankAPI::deleteBankRule(SessionWork, const std::string& ruleId, std::stop_token stop) const {
    client_->performWithoutResult(
        client_->makeRequest("DELETE", "api/native/v1/bank/rules/" + PathSegment::encode(ruleId)), stop);
}

// The suggestion is picked by its pattern, as BankSmartRuleSuggestion has no id. The reply's
// wrapper is dropped and just its count is returned.
std::int64_t BankAPI::activateBankRuleSuggestion(SessionWork, const std::string& pattern, std::stop_token stop) const {
    const ActivateBankRuleSuggestionBody body{pattern};
    return client_
        ->send<ActivateBankRuleSuggestionResp>(
            client_->makeJSONRequest("POST", "api/native/v1/bank/rules/activate", encodeJSON(body)), stop)
        .count;
}

}  // namespace brevanto
