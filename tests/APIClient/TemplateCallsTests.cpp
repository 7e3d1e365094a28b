// The e-mail template, layout template and variable calls on the wire.
#include <gtest/gtest.h>

#include "APIClient/TemplateAPI.hpp"
#include "APIClient/TemplateModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Checks the e-mail template, layout template and organisation variable calls, mostly by the exact
// JSON they send. The central concern is how an absent value travels: depending on the call it is
// left out of the body or written as null. A second test covers what comes back, namely the id of
// a copied layout and the errors that a bad reply or a refusal turns into.
class TemplateCallsTest : public FeatureCallTest {};

// Three forms of "nothing" must stay apart. An optional argument of std::nullopt drops its key
// when a template is created or previewed, yet setTemplateDefaultFor and setDefaultTemplateForNew
// send it as an explicit null. An empty string is a value, so a subject of "" is sent as
// "subject":"". A call with nothing to say may still send "{}", as set-default and duplicate do,
// while the deletes send no body.
TEST_F(TemplateCallsTest, CallsOnTheWire) {
    const std::string e = "/api/native/v1/email-templates";
    const std::string t = "/api/native/v1/templates";
    const std::string v = "/api/native/v1/org-variables";
    // Used for calls that read nothing from the reply. Rows whose call decodes a result name a
    // JSON reply instead, such as the array for the list or the id for a copied layout.
    const auto done = status(204);
    EmailTemplatePatch clearStyle;
    // Assigning nullptr is not the same as leaving the field unset: it makes the patch send
    // "style":null, which asks for the style to be cleared. A patch that never touches the field
    // omits the key, as the rename below shows.
    clearStyle.style = nullptr;
    EmailTemplatePatch rename;
    // Only the name is set, so the expected body is {"name":"Herinnering"}; a stray "style":null
    // here would wipe the style during a plain rename.
    rename.name = "Herinnering";
    // The two patches are captured by reference, so they have to stay alive until this call has
    // run its rows.
    expectWire({
        {"preview with only a body",
         [](const SyncAPIClient& c) { c.templates().previewEmailTemplate("Beste {klant}", std::nullopt, std::nullopt, std::nullopt); },
         "POST", e + "/preview", R"({"body":"Beste {klant}"})"},
        {"preview with everything",
         [](const SyncAPIClient& c) { c.templates().previewEmailTemplate("b", "modern", "invoice", "nl"); }, "POST",
         e + "/preview", R"({"body":"b","language":"nl","style":"modern","type":"invoice"})"},
        {"list", [](const SyncAPIClient& c) { c.templates().fetchEmailTemplates(); }, "GET", e, std::nullopt,
         StandInReply::json(200, nlohmann::json::array())},
        {"create with the three required keys",
         [](const SyncAPIClient& c) { c.templates().createEmailTemplate(sessionWork(), "Standaard", "invoice", "nl", std::nullopt, std::nullopt, std::nullopt, std::nullopt); },
         "POST", e, R"({"language":"nl","name":"Standaard","type":"invoice"})"},
        {"create with an empty subject",
         [](const SyncAPIClient& c) { c.templates().createEmailTemplate(sessionWork(), "S", "invoice", "en", "", "B", "tpl-1", "modern"); },
         "POST", e,
         R"({"body":"B","invoiceTemplateId":"tpl-1","language":"en","name":"S","style":"modern","subject":"","type":"invoice"})"},
        {"patch clearing the style",
         [&](const SyncAPIClient& c) { c.templates().updateEmailTemplate(sessionWork(), "et-1", clearStyle); }, "PATCH", e + "/et-1",
         R"({"style":null})"},
        {"patch keeping the style", [&](const SyncAPIClient& c) { c.templates().updateEmailTemplate(sessionWork(), "et-1", rename); },
         "PATCH", e + "/et-1", R"({"name":"Herinnering"})"},
        {"patch changing nothing",
         [](const SyncAPIClient& c) { c.templates().updateEmailTemplate(sessionWork(), "et-1", EmailTemplatePatch{}); }, "PATCH",
         e + "/et-1", "{}"},
        {"delete", [](const SyncAPIClient& c) { c.templates().deleteEmailTemplate(sessionWork(), "et-1"); }, "DELETE", e + "/et-1",
         std::nullopt, done},
        {"set default", [](const SyncAPIClient& c) { c.templates().setDefaultEmailTemplate(sessionWork(), "et-1"); }, "POST",
         e + "/et-1/set-default", "{}"},
        {"rename layout", [](const SyncAPIClient& c) { c.templates().renameInvoiceTemplate(sessionWork(), "tpl-1", "Strak"); },
         "PATCH", t + "/tpl-1", R"({"name":"Strak"})", done},
        {"delete layout", [](const SyncAPIClient& c) { c.templates().deleteInvoiceTemplate(sessionWork(), "tpl-1"); }, "DELETE",
         t + "/tpl-1", std::nullopt, done},
        {"duplicate layout", [](const SyncAPIClient& c) { c.templates().duplicateInvoiceTemplate(sessionWork(), "tpl-1"); }, "POST",
         t + "/tpl-1/duplicate", "{}", StandInReply::json(200, {{"id", "tpl-2"}})},
        {"default for no type",
         [](const SyncAPIClient& c) { c.templates().setTemplateDefaultFor(sessionWork(), "tpl-1", std::nullopt); }, "POST",
         t + "/tpl-1/default-for", R"({"docType":null})", done},
        {"default for quotes", [](const SyncAPIClient& c) { c.templates().setTemplateDefaultFor(sessionWork(), "tpl-1", "proposal"); },
         "POST", t + "/tpl-1/default-for", R"({"docType":"proposal"})", done},
        {"no default for new", [](const SyncAPIClient& c) { c.templates().setDefaultTemplateForNew(sessionWork(), std::nullopt); },
         "POST", t + "/default-for-new", R"({"templateId":null})", done},
        {"create variable",
         [](const SyncAPIClient& c) { c.templates().createOrgVariable(sessionWork(), "kvk", "KvK", "text", std::nullopt); }, "POST", v,
         R"({"key":"kvk","kind":"text","label":"KvK"})", done},
        {"update variable with nothing",
         [](const SyncAPIClient& c) { c.templates().updateOrgVariable(sessionWork(), "var-1", std::nullopt, std::nullopt); }, "PATCH",
         v + "/var-1", "{}", done},
        {"delete variable", [](const SyncAPIClient& c) { c.templates().deleteOrgVariable(sessionWork(), "var-1"); }, "DELETE",
         v + "/var-1", std::nullopt, done},
        {"built-ins", [](const SyncAPIClient& c) { c.templates().fetchBuiltinVariables(); }, "GET",
         "/api/native/v1/variables/builtins", std::nullopt, StandInReply::json(200, {{"groups", nlohmann::json::array()}})},
    });
}

// Starts with the good path of a copy, then runs the replies that must fail. The copy is the one
// layout call here whose reply carries data the caller needs.
TEST_F(TemplateCallsTest, RepliesAndStatuses) {
    server.enqueue("POST", "/api/native/v1/templates/tpl-1/duplicate", StandInReply::json(200, {{"id", "tpl-2"}}));
    // The result is the id from the reply, "tpl-2", and not the id of the layout that was copied.
    EXPECT_EQ(client().templates().duplicateInvoiceTemplate(sessionWork(), "tpl-1"), "tpl-2");

    // Run against a 200 reply without an "id" key, where success by status is not enough: the call
    // must end in a decoding failure and not return an empty id.
    const auto duplicate = [](const SyncAPIClient& c) { c.templates().duplicateInvoiceTemplate(sessionWork(), "tpl-1"); };
    // A 404 on this change is a conflict that passes on the server's sentence, whereas the same
    // status on the built-ins fetch is a plain notFound.
    const auto remove = [](const SyncAPIClient& c) { c.templates().deleteInvoiceTemplate(sessionWork(), "tpl-1"); };
    const auto builtins = [](const SyncAPIClient& c) { c.templates().fetchBuiltinVariables(); };
    expectOutcomes({
        {"a copy without id", duplicate, "POST", "/api/native/v1/templates/tpl-1/duplicate",
         StandInReply::json(200, {{"ok", true}}), DecodingFails{}},
        {"delete 404 is conflict", remove, "DELETE", "/api/native/v1/templates/tpl-1", refusal(404, "In gebruik."),
         APIError::conflict("In gebruik.")},
        {"built-ins 404 is notFound", builtins, "GET", "/api/native/v1/variables/builtins", status(404),
         APIError::notFound()},
    });
}

}  // namespace
}  // namespace brevanto::testing
