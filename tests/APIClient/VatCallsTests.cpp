// The VAT return calls on the wire, their records and their status rules.
#include <gtest/gtest.h>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/VatAPI.hpp"
#include "APIClient/VatModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Covers the VAT return calls: fetching a quarter's summary, exporting it as a file and changing
// the rate of one cost line. A single sample reply feeds the wire test and the decoding tests,
// which alter a copy of it to break one field at a time. The export differs from the others in
// that its result is raw file data plus a name, taken from a reply header or made from the
// quarter.
class VatCallsTest : public FeatureCallTest {
protected:
    static constexpr const char* exportPath = "/api/native/v1/btw/export";
};

// Amounts are whole cents. The sample cost line is consistent with itself: 1210 including 21
// percent holds 210 of VAT over 1000. Its triple braces matter, because nlohmann::json turns a
// list of string-keyed pairs into an object, and the extra pair of braces makes that object the
// single element of an array.
nlohmann::json summaryReply() {
    const nlohmann::json rubriek = {{"label", "1a"}, {"omzetCents", 100000}, {"btwCents", 21000}, {"invoiceCount", 3}};
    return {{"year", 2025}, {"quarter", 4}, {"rubriek1a", rubriek}, {"rubriek1b", rubriek}, {"rubriek1e", rubriek},
            {"rubriek5b", {{"label", "5b"}, {"btwCents", 4000}}}, {"totalOmzet", 100000}, {"totalBtwAf", 21000},
            {"totalVoorbelasting", 4000}, {"perSaldo", -500}, {"warnings", {"Controleer 1e"}},
            {"overigeKosten",
             {{{"transactionId", "tx-1"}, {"amountCents", 1210}, {"vatRatePercent", 21}, {"btwCents", 210},
               {"transactionDate", "2025-11-02"}}}},
            {"missingInvoices", {{{"counterpartyName", "KPN"}, {"amountCents", 3500}, {"transactionDate", "2025-10-01"}}}}};
}

// Query order is fixed as year, then quarter, while the export body has its keys in alphabetical
// order. The space in "tx 1" must be sent as "%20" inside the path.
TEST_F(VatCallsTest, CallsOnTheWire) {
    // The rate change answers with one cost line, so the first element of the sample serves as its
    // reply.
    const nlohmann::json kosten = summaryReply()["overigeKosten"][0];
    expectWire({
        {"summary: year, then quarter", [](const SyncAPIClient& c) { c.vat().fetchBtwSummary(2025, 4); }, "GET",
         "/api/native/v1/btw/summary?year=2025&quarter=4", std::nullopt, StandInReply::json(200, summaryReply())},
        {"export", [](const SyncAPIClient& c) { c.vat().exportBtwReturn(2025, 3); }, "POST", exportPath,
         R"({"quarter":3,"year":2025})", status(200, "a;b")},
        {"rate change", [](const SyncAPIClient& c) { c.vat().setOverigeKostenVatRate(sessionWork(), "tx 1", 9); }, "POST",
         "/api/native/v1/btw/overige-kosten/tx%201/vat-rate", R"({"vatRatePercent":9})",
         StandInReply::json(200, kosten)},
    });
}

TEST_F(VatCallsTest, TheSummaryDecodesAsItMay) {
    // The reply is queued under the bare path, although the call adds year and quarter as a query.
    server.enqueue("GET", "/api/native/v1/btw/summary", StandInReply::json(200, summaryReply()));
    const auto summary = client().vat().fetchBtwSummary(2025, 4);
    // The balance is taken from the reply and not recalculated: 21000 minus 4000 would give 17000,
    // not -500. A negative balance must survive decoding.
    EXPECT_EQ(summary.perSaldo, -500);
    ASSERT_EQ(summary.overigeKosten.size(), 1u);
    // The sample cost line has no counterpartyName, which is allowed and decodes to an empty
    // optional.
    EXPECT_EQ(summary.overigeKosten[0].counterpartyName, std::nullopt);

    const auto fetch = [](const SyncAPIClient& c) { c.vat().fetchBtwSummary(2025, 4); };
    // Builds a fresh sample per row, so a change made for one row cannot leak into the next.
    auto changed = [](std::function<void(nlohmann::json&)> change) {
        auto reply = summaryReply();
        change(reply);
        return StandInReply::json(200, reply);
    };
    // The warnings list is required: leaving it out and sending null both fail, instead of passing
    // for a summary without warnings.
    expectOutcomes({
        {"no warnings", fetch, "GET", "/api/native/v1/btw/summary", changed([](auto& r) { r.erase("warnings"); }),
         DecodingFails{}},
        {"null warnings", fetch, "GET", "/api/native/v1/btw/summary", changed([](auto& r) { r["warnings"] = nullptr; }),
         DecodingFails{}},
    });
}

// The name in the header is used only when it is quoted and not empty; otherwise quarter 4 of 2025
// gives "btw-aangifte-Q4-2025.csv". Slashes in a given name become hyphens while dots stay, so
// "../../.bashrc" turns into "..-..-.bashrc" and can no longer point into another folder.
TEST_F(VatCallsTest, TheExportIsNamedByItsReplyOrByTheQuarter) {
    struct Case {
        std::optional<std::string> disposition;
        std::string name;
    };
    const std::vector<Case> cases{
        {std::nullopt, "btw-aangifte-Q4-2025.csv"},
        {"attachment; filename=\"aangifte.csv\"", "aangifte.csv"},
        {"attachment; filename=aangifte.csv", "btw-aangifte-Q4-2025.csv"},
        {"attachment; filename=\"../../.bashrc\"", "..-..-.bashrc"},
        {"attachment; filename=\"\"", "btw-aangifte-Q4-2025.csv"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.disposition.value_or("<none>"));
        auto reply = StandInReply::text(200, "rubriek;omzet\n1a;100", "text/csv");
        // The first row sends no header at all, which is a different case from a header with an
        // empty file name.
        if (row.disposition) reply.headers.emplace_back("Content-Disposition", *row.disposition);
        server.enqueue("POST", exportPath, std::move(reply));
        // Compares the content along with the name, so the CSV text must come through unchanged.
        // The parentheses keep the braces' comma out of the macro's argument list.
        EXPECT_EQ(client().vat().exportBtwReturn(2025, 4), (NamedFileData{"rubriek;omzet\n1a;100", row.name}));
    }
}

// For the export only 422 becomes a conflict, with the server's sentence or a fixed one when the
// reply is no JSON; 400 and 404 stay httpError. A 429 without a Retry-After header gives
// rateLimited with no waiting time. The rate change follows the rule for changes, where a 404 is a
// conflict.
TEST_F(VatCallsTest, StatusesMapByEachCallsOwnRule) {
    const auto exportCall = [](const SyncAPIClient& c) { c.vat().exportBtwReturn(2025, 4); };
    const auto rate = [](const SyncAPIClient& c) { c.vat().setOverigeKostenVatRate(sessionWork(), "tx-1", 0); };
    const std::string ratePath = "/api/native/v1/btw/overige-kosten/tx-1/vat-rate";
    expectOutcomes({
        {"export 422 with text", exportCall, "POST", exportPath, refusal(422, "Kwartaal nog niet afgesloten."),
         APIError::conflict("Kwartaal nog niet afgesloten.")},
        {"export 422 without JSON", exportCall, "POST", exportPath, status(422, "no"),
         APIError::conflict("Ongeldige periode.")},
        {"export 400", exportCall, "POST", exportPath, refusal(400, "x"), APIError::httpError(400)},
        {"export 404", exportCall, "POST", exportPath, status(404), APIError::httpError(404)},
        {"export 429", exportCall, "POST", exportPath, status(429), APIError::rateLimited(std::nullopt)},
        {"rate change 404 is conflict", rate, "POST", ratePath, status(404),
         APIError::conflict("De actie kon niet worden uitgevoerd.")},
    });
}

}  // namespace
}  // namespace brevanto::testing
