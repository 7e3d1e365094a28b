// The e-mail template, layout template and variable calls (TemplateAPI).
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/PathSegment.hpp"
#include "APIClient/TemplateAPI.hpp"
#include "APIClient/TemplateModels.hpp"

namespace brevanto {

namespace {
// The e-mail templates and the layout templates are separate collections, so an id from one must
// not be used with the other's prefix.
constexpr std::string_view kEmailTemplates = "api/native/v1/email-templates";
constexpr std::string_view kTemplates = "api/native/v1/templates";
constexpr std::string_view kOrgVariables = "api/native/v1/org-variables";

// Takes the prefix as an argument because three collections share the same shape of path. Only the
// id is encoded; the suffix must already be valid path text with its leading slash. For
// kTemplates, "t1" and "/duplicate" it gives "api/native/v1/templates/t1/duplicate".
std::string itemPath(std::string_view prefix, const std::string& id, std::string_view suffix = {}) {
    return std::string(prefix) + "/" + PathSegment::encode(id) + std::string(suffix);
}

// An absent value leaves the key out altogether and does not write a null, so the request says
// nothing about that field. A present but empty string is still written, which keeps "make it
// empty" distinct from "not given".
void putIfGiven(JSONValue::Object& object, std::string_view key, const std::optional<std::string>& value) {
    if (value) object.emplace(std::string(key), *value);
}

// Body for the POST calls that have nothing to say beyond their path. The object is built once and
// handed out by const reference, so no caller can alter what the next one sends.
const JSONValue& emptyObject() {
    static const JSONValue empty{JSONValue::Object{}};
    return empty;
}
}  // namespace

// Works on the text passed in and needs no template id, so unsaved text can be previewed. It is a
// POST because it carries a body, yet it takes no SessionWork, unlike the calls here that change
// something.
NativeEmailTemplatePreview TemplateAPI::previewEmailTemplate(const std::string& body,
                                                             const std::optional<std::string>& style,
                                                             const std::optional<std::string>& type,
                                                             const std::optional<std::string>& language,
                                                             std::stop_token stop) const {
    JSONValue::Object object;
    object.emplace("body", body);
    // With only a style of "plain" given, the object holds "body" and "style" and has no "type" or
    // "language" key.
    putIfGiven(object, "style", style);
    putIfGiven(object, "type", type);
    putIfGiven(object, "language", language);
    return client_->send<NativeEmailTemplatePreview>(
        client_->makeJSONRequest("POST", std::string(kEmailTemplates) + "/preview", JSONValue(std::move(object))),
        stop);
}

std::vector<NativeEmailTemplate> TemplateAPI::fetchEmailTemplates(std::stop_token stop) const {
    return client_->get<std::vector<NativeEmailTemplate>>(client_->makeRequest("GET", kEmailTemplates), true, stop);
}

// Posts to the collection itself, as there is no id yet; the id is found in the returned record,
// which is decoded from the reply.
NativeEmailTemplate TemplateAPI::createEmailTemplate(SessionWork, const std::string& name, const std::string& type,
                                                     const std::string& language,
                                                     const std::optional<std::string>& subject,
                                                     const std::optional<std::string>& body,
                                                     const std::optional<std::string>& invoiceTemplateId,
                                                     const std::optional<std::string>& style,
                                                     std::stop_token stop) const {
    JSONValue::Object object;
    object.emplace("name", name);
    object.emplace("type", type);
    object.emplace("language", language);
    // The three fields above are always sent, even when empty; these four appear only when the
    // caller gave them.
    putIfGiven(object, "subject", subject);
    putIfGiven(object, "body", body);
    putIfGiven(object, "invoiceTemplateId", invoiceTemplateId);
    putIfGiven(object, "style", style);
    return client_->send<NativeEmailTemplate>(
        client_->makeJSONRequest("POST", kEmailTemplates, JSONValue(std::move(object))), stop);
}

// The body comes from encoding the patch as a whole, not from putIfGiven, because two of its
// fields use a different kind of table entry in EmailTemplatePatch::codingFields. The patch is
// sent without asking isEmpty(), so a caller that wants to skip a request without changes has to
// ask first.
NativeEmailTemplate TemplateAPI::updateEmailTemplate(SessionWork, const std::string& id, const EmailTemplatePatch& patch,
                                                     std::stop_token stop) const {
    return client_->send<NativeEmailTemplate>(
        client_->makeJSONRequest("PATCH", itemPath(kEmailTemplates, id), encodeJSON(patch)), stop);
}

void TemplateAPI::deleteEmailTemplate(SessionWork, const std::string& id, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("DELETE", itemPath(kEmailTemplates, id)), stop);
}

// Returns the template as the reply describes it. Other templates the caller already holds are not
// refreshed, so their isDefault values may be out of date afterwards.
NativeEmailTemplate TemplateAPI::setDefaultEmailTemplate(SessionWork, const std::string& id, std::stop_token stop) const {
    return client_->send<NativeEmailTemplate>(
        client_->makeJSONRequest("POST", itemPath(kEmailTemplates, id, "/set-default"), emptyObject()), stop);
}

// Uses the layout template collection, as do the other invoice template calls, and sends the name
// as the only key.
void TemplateAPI::renameInvoiceTemplate(SessionWork, const std::string& id, const std::string& name, std::stop_token stop) const {
    JSONValue::Object object;
    object.emplace("name", name);
    client_->performWithoutResult(
        client_->makeJSONRequest("PATCH", itemPath(kTemplates, id), JSONValue(std::move(object))), stop);
}

void TemplateAPI::deleteInvoiceTemplate(SessionWork, const std::string& id, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("DELETE", itemPath(kTemplates, id)), stop);
}

// The reply is decoded into a small record of which only the id is passed on; a caller that needs
// the copy's other fields has to fetch them separately.
std::string TemplateAPI::duplicateInvoiceTemplate(SessionWork, const std::string& id, std::stop_token stop) const {
    return client_
        ->send<DuplicateInvoiceTemplateResp>(
            client_->makeJSONRequest("POST", itemPath(kTemplates, id, "/duplicate"), emptyObject()), stop)
        .id;
}

// The template is named in the path and the document type in the body. The optional goes into a
// body type of its own, so how an absent docType is written follows from that type's encoding and
// not from putIfGiven.
void TemplateAPI::setTemplateDefaultFor(SessionWork, const std::string& id, const std::optional<std::string>& docType,
                                        std::stop_token stop) const {
    const SetTemplateDefaultForBody body{docType};
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", itemPath(kTemplates, id, "/default-for"), encodeJSON(body)), stop);
}

// The template id is optional here and therefore travels in the body, where it can be absent; a
// path segment could not express that. It also needs no path encoding.
void TemplateAPI::setDefaultTemplateForNew(SessionWork, const std::optional<std::string>& templateId, std::stop_token stop) const {
    const SetDefaultTemplateForNewBody body{templateId};
    client_->performWithoutResult(
        client_->makeJSONRequest("POST", std::string(kTemplates) + "/default-for-new", encodeJSON(body)), stop);
}

// The reply is not returned, so the new variable's id, which the update and delete calls need,
// does not come from this call.
void TemplateAPI::createOrgVariable(SessionWork, const std::string& key, const std::string& label, const std::string& kind,
                                    const std::optional<std::string>& description, std::stop_token stop) const {
    JSONValue::Object object;
    object.emplace("key", key);
    object.emplace("label", label);
    object.emplace("kind", kind);
    putIfGiven(object, "description", description);
    client_->performWithoutResult(client_->makeJSONRequest("POST", kOrgVariables, JSONValue(std::move(object))), stop);
}

// Covers the label and description only; key and kind cannot be changed through this call. An
// absent argument is left out of the body, so passing a label alone sends just {"label": ...}, and
// passing neither sends an empty object.
void TemplateAPI::updateOrgVariable(SessionWork, const std::string& id, const std::optional<std::string>& label,
                                    const std::optional<std::string>& description, std::stop_token stop) const {
    JSONValue::Object object;
    putIfGiven(object, "label", label);
    putIfGiven(object, "description", description);
    client_->performWithoutResult(
        client_->makeJSONRequest("PATCH", itemPath(kOrgVariables, id), JSONValue(std::move(object))), stop);
}

// Expects the variable's id, not the key that createOrgVariable was given.
void TemplateAPI::deleteOrgVariable(SessionWork, const std::string& id, std::stop_token stop) const {
    client_->performWithoutResult(client_->makeRequest("DELETE", itemPath(kOrgVariables, id)), stop);
}

// The reply wraps the list in an object, so it is decoded into a wrapper record first and only its
// groups are returned. The path is written out because it lies outside the three collections
// above.
std::vector<NativeBuiltinVarGroup> TemplateAPI::fetchBuiltinVariables(std::stop_token stop) const {
    return client_
        ->get<FetchBuiltinVariablesResp>(client_->makeRequest("GET", "api/native/v1/variables/builtins"), true, stop)
        .groups;
}

}  // namespace brevanto
