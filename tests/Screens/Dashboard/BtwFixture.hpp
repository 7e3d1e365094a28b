#pragma once
// The VAT overview against the stand-in server: a signed-in client, a fixed
// today and a scripted quarter summary whose figures follow the asked quarter.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Screens/Dashboard/DashboardEnvironment.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {

inline constexpr const char* kSummaryPath = "/api/native/v1/btw/summary";
inline constexpr const char* kExportPath = "/api/native/v1/btw/export";
inline constexpr const char* kDevice = "7d1c2a9e-5b0f-4c3e-8a11-3f2d6e9b0c44";

inline std::string ratePath(const std::string& transactionId) {
    return "/api/native/v1/btw/overige-kosten/" + transactionId + "/vat-rate";
}

// A summary of a quarter; other costs tx-1 (12100 at 21 %) and tx-2.
inline nlohmann::json summaryJson(std::int64_t year, std::int64_t quarter, std::int64_t perSaldo = -12345) {
    // Amounts are in cents, so 1000000 is 10.000,00 euro; the count is a plain number of invoices.
    auto rubriek = [](const char* label, std::int64_t omzet, std::int64_t btw, std::int64_t count) {
        return nlohmann::json{{"label", label}, {"omzetCents", omzet}, {"btwCents", btw}, {"invoiceCount", count}};
    };
    // The totals add up: 1000000 + 50000 = 1050000 turnover, 210000 + 4500 = 214500 VAT due, and
    // 214500 - 226845 = -12345, the default perSaldo. Passing another perSaldo changes that field
    // alone. tx-2 has no counterpartyName, which gives the tests a row without a name.
    return {{"year", year},
            {"quarter", quarter},
            {"rubriek1a", rubriek("1a Leveringen/diensten belast met hoog tarief", 1000000, 210000, 3)},
            {"rubriek1b", rubriek("1b Leveringen/diensten belast met laag tarief", 50000, 4500, 1)},
            {"rubriek1e", rubriek("1e Leveringen/diensten belast met 0% of niet bij u belast", 0, 0, 0)},
            {"rubriek5b", {{"label", "5b Voorbelasting"}, {"btwCents", 226845}}},
            {"totalOmzet", 1050000},
            {"totalBtwAf", 214500},
            {"totalVoorbelasting", 226845},
            {"perSaldo", perSaldo},
            {"warnings", {"<b>Controleer</b> rubriek 1e"}},
            {"overigeKosten",
             {{{"transactionId", "tx-1"}, {"counterpartyName", "Drukkerij <Noord>"}, {"amountCents", 12100},
               {"vatRatePercent", 21}, {"btwCents", 2100}, {"transactionDate", "2025-02-03"}},
              {{"transactionId", "tx-2"}, {"amountCents", 5450}, {"vatRatePercent", 9}, {"btwCents", 450},
               {"transactionDate", "2025-02-10"}}}},
            {"missingInvoices",
             {{{"counterpartyName", "KPN"}, {"amountCents", 3500}, {"transactionDate", "2025-01-15"}}}}};
}

// A moment given as Amsterdam wall-clock time.
inline TimePoint amsterdam(int year, unsigned month, unsigned day, int hour = 12) {
    using namespace std::chrono;
    // The hours are counted from local midnight. The default of noon stays well away from both day
    // edges, where another time zone would give another date.
    return startOfAmsterdamDay(CalendarDay{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}) +
           hours(hour);
}

class BtwTest : public ui::test::ScreenTest {
protected:
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> apiClient;
    ManualClock clock{amsterdam(2025, 2, 14)};

    void SetUp() override {
        ScreenTest::SetUp();
        const auto tokens = server.issueTokens("org-1", kDevice);
        // The store is filled before the client gets it, so the first request can already go out
        // signed in.
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        apiClient = std::make_shared<SyncAPIClient>(server.baseURL(), store, kDevice,
                                                    std::make_shared<CurlHTTPTransport>());
        // The summary of whatever quarter is asked for.
        server.route("GET", kSummaryPath, [](const RecordedRequest& request) {
            // Both stay 0 when the query lacks them, so a request without its quarter shows up as
            // quarter 0 in the summary.
            std::int64_t year = 0;
            std::int64_t quarter = 0;
            for (const auto& [name, value] : request.queryItems()) {
                if (name == "year") year = std::stoll(value);
                if (name == "quarter") quarter = std::stoll(value);
            }
            return StandInReply::json(200, summaryJson(year, quarter));
        });
    }

    std::function<std::shared_ptr<const SyncAPIClient>()> clientSource() {
        // The lambda holds its own shared_ptr: the source keeps handing out this client even if
        // apiClient is later replaced.
        return [client = apiClient] { return client; };
    }
    // The environment the BTW screen takes: the stand-in server's client and the test's clock.
    DashboardEnvironment btwEnvironment() {
        DashboardEnvironment environment;
        environment.client = clientSource();
        // A borrowed pointer to the fixture's member, so whatever is built from this environment
        // must be gone before the fixture is.
        environment.clock = &clock;
        return environment;
    }

};

}  // namespace brevanto::testing
