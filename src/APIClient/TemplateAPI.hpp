/*
 * Offers typed calls for previewing, listing and changing e-mail templates, for managing layout
 * templates and for the variables used with them. A caller gets a TemplateAPI from a client, and
 * each call builds a request and runs it through that same client. The object keeps nothing but a
 * pointer to the client, so no call depends on an earlier one made through it. Calls that change
 * something take a SessionWork value, while the preview and the fetches do not.
 */
#pragma once
// The e-mail template, layout template and variable calls.
//
// Reached as client.templates() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in TemplateAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

// A light view on a client: copying it copies one pointer, and the copies work through the same
// client.
class TemplateAPI {
public:
    // Taking a reference means there is always a client to point to, but it does not extend that
    // client's life. The client must outlive this object and its copies.
    explicit TemplateAPI(const SyncAPIClient& client) : client_(&client) {}

    NativeEmailTemplatePreview previewEmailTemplate(const std::string& body, const std::optional<std::string>& style,
                                                    const std::optional<std::string>& type,
                                                    const std::optional<std::string>& language,
                                                    std::stop_token stop = {}) const;
    std::vector<NativeEmailTemplate> fetchEmailTemplates(std::stop_token stop = {}) const;
    NativeEmailTemplate createEmailTemplate(SessionWork, const std::string& name, const std::string& type,
                                            const std::string& language, const std::optional<std::string>& subject,
                                            const std::optional<std::string>& body,
                                            const std::optional<std::string>& invoiceTemplateId,
                                            const std::optional<std::string>& style, std::stop_token stop = {}) const;
    // The reply's record is returned, so a caller can replace its own copy with it instead of
    // merging the patch by hand.
    NativeEmailTemplate updateEmailTemplate(SessionWork, const std::string& id, const EmailTemplatePatch& patch,
                                            std::stop_token stop = {}) const;
    void deleteEmailTemplate(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    NativeEmailTemplate setDefaultEmailTemplate(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    void renameInvoiceTemplate(SessionWork, const std::string& id, const std::string& name, std::stop_token stop = {}) const;
    void deleteInvoiceTemplate(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    // The copy's identifier.
    std::string duplicateInvoiceTemplate(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    // An absent docType is accepted and still leads to a request, so it is not a way to skip the
    // call.
    void setTemplateDefaultFor(SessionWork, const std::string& id, const std::optional<std::string>& docType,
                               std::stop_token stop = {}) const;
    void setDefaultTemplateForNew(SessionWork, const std::optional<std::string>& templateId, std::stop_token stop = {}) const;
    void createOrgVariable(SessionWork, const std::string& key, const std::string& label, const std::string& kind,
                           const std::optional<std::string>& description, std::stop_token stop = {}) const;
    void updateOrgVariable(SessionWork, const std::string& id, const std::optional<std::string>& label,
                           const std::optional<std::string>& description, std::stop_token stop = {}) const;
    void deleteOrgVariable(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    std::vector<NativeBuiltinVarGroup> fetchBuiltinVariables(std::stop_token stop = {}) const;

private:
    // Not owned and never reassigned by the calls, which are const and use it only to build and
    // run requests.
    const SyncAPIClient* client_;
};

// Defined here because returning a TemplateAPI by value needs the complete class, so code that
// calls templates() must include this header. It is inline so that several source files can do so
// without duplicate definitions.
inline TemplateAPI SyncAPIClient::templates() const { return TemplateAPI(*this); }

}  // namespace brevanto
