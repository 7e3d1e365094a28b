// The stand-in server's answers to an invoice's actions in the walks: the
// call's reply, and the changed invoice (with its new payment) in the entity
// store for the next pull.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Support/Calendar.hpp"
#include "support/Days.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing::walk {

inline std::string actionPath(const std::string& invoiceId, const std::string& action) {
    return "/api/native/v1/invoices/" + invoiceId + action;
}

// Now, as the client and the stand-in of the walk read it.
inline std::string nowStamp() { return formatMoment(seedDayClock().now()); }

inline void routeSend(StandInServer& server, const std::string& org, const std::string& invoiceId, const std::string& number) {
    server.route("POST", actionPath(invoiceId, "/send"), [&server, org, invoiceId, number](const RecordedRequest&) {
        auto invoice = server.entity(org, "draftInvoice", invoiceId);
        if (!invoice) return StandInReply::json(404, {{"error", "Factuur niet gevonden"}});
        nlohmann::json payload = invoice->payload;
        payload["id"] = invoiceId;  // a pulled record carries its own id
        payload["status"] = "sent";
        payload["invoiceNumber"] = number;
        payload["sentAt"] = nowStamp();
        payload["updatedAt"] = nowStamp();
        server.putEntity(org, "draftInvoice", invoiceId, payload);
        return StandInReply::json(200, {{"id", invoiceId}, {"status", "sent"}, {"invoiceNumber", number},
                                        {"sentAt", payload["sentAt"]}, {"totalCents", payload.value("totalCents", 0)}});
    });
}

// What an action on an invoice starts from: the stored invoice and the
// request's body with its amount; nothing when either is missing.
struct ActionInput {
    StandInEntity invoice;
    nlohmann::json body;
    std::int64_t amount = 0;
};
inline std::optional<ActionInput> actionInput(const StandInServer& server, const std::string& org, const std::string& invoiceId,
                                       const RecordedRequest& request, const char* amountKey) {
    auto invoice = server.entity(org, "draftInvoice", invoiceId);
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!invoice || !body.is_object() || !body[amountKey].is_number_integer()) return std::nullopt;
    const std::int64_t amount = body[amountKey];
    return ActionInput{std::move(*invoice), std::move(body), amount};
}

// A payment: the payment record, and the invoice paid once the payment
// covers what was still open.
inline void routePayment(StandInServer& server, const std::string& org, const std::string& invoiceId, std::int64_t outstanding) {
    server.route("POST", actionPath(invoiceId, "/payments"), [&server, org, invoiceId, outstanding](const RecordedRequest& request) {
        const auto input = actionInput(server, org, invoiceId, request, "amountCents");
        if (!input) return StandInReply::json(422, {{"error", "Betaling ongeldig"}});
        const auto& [invoice, body, amount] = *input;
        const std::string paymentId = "walk-payment-" + invoiceId;
        server.putEntity(org, "invoicePayment", paymentId,
                         {{"id", paymentId}, {"invoiceId", invoiceId}, {"organizationId", org}, {"amountCents", amount},
                          {"paymentDate", body.value("paymentDate", "")}, {"method", body.value("method", "")},
                          {"createdAt", nowStamp()}});
        nlohmann::json payload = invoice.payload;
        payload["id"] = invoiceId;
        const bool paid = amount >= outstanding;
        payload["status"] = paid ? "paid" : "partiallyPaid";
        if (paid) payload["paidAt"] = nowStamp();
        payload["updatedAt"] = nowStamp();
        server.putEntity(org, "draftInvoice", invoiceId, payload);
        nlohmann::json reply{{"id", invoiceId}, {"status", payload["status"]}, {"totalCents", payload.value("totalCents", 0)}};
        if (paid) reply["paidAt"] = payload["paidAt"];
        return StandInReply::json(200, reply);
    });
}

}  // namespace brevanto::testing::walk
