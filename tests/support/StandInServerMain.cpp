// Runs the stand-in server by hand, for trying the client against it:
//   brevanto-standin [--demo | --realistic | --realistic-50k] [--onboarding] [port]
//     --demo        a demo organisation: customers, invoices in several
//                   statuses, bank transactions and notifications
//     --realistic   an organisation of realistic size: 2,000 customers,
//                   10,000 invoices over three years, 3,000 bank
//                   transactions, receipts, quotes, schedules (fixed seed)
//     --realistic-50k  the same variety at about 50,000 entities (3,500
//                   invoices), as the start-up benchmarks use
//     --onboarding  the hand-off page sends the browser down the sign-up road
// The first line of output is the server's address. Sign in through
// "<base>/native/handoff?device_id=<id>&platform=macos&app_version=0.1".
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

void seedDemo(brevanto::testing::StandInServer& server) {
    using nlohmann::json;
    const std::string org = "org-1";
    server.putEntity(org, "orgSettings", "settings-org-1",
                     {{"id", "settings-org-1"}, {"organizationId", org}, {"orgName", "Studio Noord"},
                      {"invoicePrefix", "2026-"}, {"paymentTermsDays", 14}, {"vatRateDefault", 21},
                      {"updatedAt", "2026-12-01T09:00:00Z"}});
    const char* customers[][3] = {{"c0a1d2e3-0000-4000-8000-000000000001", "Voorbeeld B.V.", "Amsterdam"},
                                  {"c0a1d2e3-0000-4000-8000-000000000002", "Bakkerij De Korenaar", "Utrecht"},
                                  {"c0a1d2e3-0000-4000-8000-000000000003", "Fietsenmaker Jansen", "Zwolle"}};
    for (const auto& [id, name, city] : customers) {
        server.putEntity(org, "customer", id,
                         {{"id", id}, {"organizationId", org}, {"companyName", name}, {"city", city},
                          {"country", "NL"}, {"createdAt", "2026-10-01T09:00:00Z"}, {"updatedAt", "2026-10-01T09:00:00Z"}});
    }
    struct Invoice {
        const char* id;
        const char* customer;
        const char* number;
        const char* status;
        const char* issue;
        const char* due;
        long long subtotal;
    };
    const Invoice invoices[] = {
        {"f1000000-0000-4000-8000-000000000001", customers[0][0], "2026-0041", "paid", "2026-10-02", "2026-10-16", 125000},
        {"f1000000-0000-4000-8000-000000000002", customers[1][0], "2026-0042", "sent", "2026-11-20", "2026-12-04", 48000},
        {"f1000000-0000-4000-8000-000000000003", customers[2][0], "2026-0043", "sent", "2026-12-08", "2026-12-22", 89500},
        {"f1000000-0000-4000-8000-000000000004", customers[0][0], "", "draft", "2026-12-15", "2026-12-29", 30000},
    };
    for (const auto& invoice : invoices) {
        json payload{{"id", invoice.id},           {"organizationId", org},         {"customerId", invoice.customer},
                     {"status", invoice.status},   {"issueDate", invoice.issue},    {"dueDate", invoice.due},
                     {"vatTreatment", "nl_21"},    {"subtotalCents", invoice.subtotal},
                     {"vatCents", invoice.subtotal * 21 / 100},
                     {"totalCents", invoice.subtotal + invoice.subtotal * 21 / 100},
                     {"createdAt", std::string(invoice.issue) + "T09:00:00Z"},
                     {"updatedAt", std::string(invoice.issue) + "T09:00:00Z"}};
        if (*invoice.number != '\0') payload["invoiceNumber"] = invoice.number;
        server.putEntity(org, "draftInvoice", invoice.id, payload);
    }
    server.putEntity(org, "bankAccount", "b0000000-0000-4000-8000-000000000001",
                     {{"id", "b0000000-0000-4000-8000-000000000001"}, {"organizationId", org},
                      {"iban", "NL91ABNA0417164300"}, {"name", "Zakelijke rekening"}, {"type", "checking"},
                      {"source", "import"}, {"createdAt", "2026-10-01T09:00:00Z"}, {"updatedAt", "2026-10-01T09:00:00Z"}});
    const char* transactions[][5] = {
        {"t0000000-0000-4000-8000-000000000001", "in", "151250", "Voorbeeld B.V.", "2026-10-12"},
        {"t0000000-0000-4000-8000-000000000002", "out", "4599", "Kantoorartikelen Online", "2026-12-03"},
        {"t0000000-0000-4000-8000-000000000003", "out", "12000", "Coworking De Werf", "2026-12-10"}};
    for (const auto& [id, direction, amount, counterparty, day] : transactions) {
        json payload{{"id", id}, {"organizationId", org}, {"source", "import"},
                     {"bankAccountId", "b0000000-0000-4000-8000-000000000001"}, {"direction", direction},
                     {"amountCents", std::stoll(amount)}, {"currency", "EUR"}, {"description", counterparty},
                     {"transactionDate", day}, {"counterpartyName", counterparty},
                     {"createdAt", std::string(day) + "T12:00:00Z"}, {"updatedAt", std::string(day) + "T12:00:00Z"}};
        // The payment of the paid invoice, and two business costs at 21 %.
        if (std::string(direction) == "in") {
            payload["matchedInvoiceId"] = invoices[0].id;
        } else {
            payload["category"] = "zakelijk";
            payload["vatRatePercent"] = 21;
        }
        server.putEntity(org, "bankTransaction", id, std::move(payload));
    }
    server.putEntity(org, "appNotification", "n0000000-0000-4000-8000-000000000001",
                     {{"id", "n0000000-0000-4000-8000-000000000001"}, {"organizationId", org}, {"kind", "invoice_paid"},
                      {"title", "Factuur 2026-0041 is betaald"}, {"body", "Voorbeeld B.V. betaalde € 1.512,50."},
                      {"link", "/invoices/f1000000-0000-4000-8000-000000000001"},
                      {"createdAt", "2026-12-16T08:30:00Z"}});
    server.putEntity(org, "appNotification", "n0000000-0000-4000-8000-000000000002",
                     {{"id", "n0000000-0000-4000-8000-000000000002"}, {"organizationId", org}, {"kind", "invoice_overdue"},
                      {"title", "Factuur 2026-0042 is verlopen"}, {"body", "Bakkerij De Korenaar heeft nog niet betaald."},
                      {"link", "/invoices/f1000000-0000-4000-8000-000000000002"},
                      {"createdAt", "2026-12-05T07:00:00Z"}, {"readAt", "2026-12-05T09:00:00Z"}});
}
}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    bool demo = false;
    bool realistic = false;
    brevanto::testing::StandInSeedSize size;
    bool onboarding = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--demo") {
            demo = true;
        } else if (argument == "--realistic") {
            realistic = true;
        } else if (argument == "--realistic-50k") {
            realistic = true;
            size = {2000, 3500, 3000, 200, 150, 40, 60};
        } else if (argument == "--onboarding") {
            onboarding = true;
        } else {
            try {
                port = std::stoi(argument);
            } catch (const std::exception&) {
                std::cerr << "usage: brevanto-standin [--demo | --realistic | --realistic-50k] [--onboarding] [port]\n";
                return 2;
            }
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        brevanto::testing::StandInServer server(port);
        server.addOrganization({"org-2", "Bakkerij De Korenaar", "member", std::nullopt});
        if (realistic) {
            const auto summary = brevanto::testing::seedRealisticOrganization(server, "org-1", 20261216, size);
            std::cerr << "Realistic organisation: " << summary.entities << " entities\n";
        } else if (demo) {
            seedDemo(server);
        } else {
            server.putEntity("org-1", "customer", "c0a1d2e3-0000-4000-8000-000000000001",
                             {{"id", "c0a1d2e3-0000-4000-8000-000000000001"}, {"companyName", "Voorbeeld B.V."}});
        }
        server.setHandoffToOnboarding(onboarding);
        std::cout << server.baseURL() << std::endl;
        std::cout << "Stand-in server at " << server.baseURL() << " (Ctrl-C stops it)" << std::endl;
        std::size_t shown = 0;
        while (stopRequested == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto requests = server.requests();
            for (; shown < requests.size(); ++shown) {
                // Method and path only: headers and bodies carry tokens. The
                // onboarding step reports carry nothing else than the step.
                std::cout << requests[shown].method << " " << requests[shown].path;
                if (requests[shown].path == "/api/native/onboarding/step") std::cout << " " << requests[shown].body;
                std::cout << std::endl;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
