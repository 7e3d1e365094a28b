// The VAT return calls (VatAPI).
#include "APIClient/VatModels.hpp"

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/FeatureCallStatus.hpp"
#include "APIClient/PathSegment.hpp"
#include "APIClient/VatAPI.hpp"

namespace brevanto {

// The table is a local static: it is built once, on the first call, even when threads race for it,
// and later calls return the same object. The other tables here work alike.
const CodingFields<BtwRubriek>& BtwRubriek::codingFields() {
    static const CodingFields<BtwRubriek> fields{
        field::required<&BtwRubriek::label>("label"),
        field::required<&BtwRubriek::omzetCents>("omzetCents"),
        field::required<&BtwRubriek::btwCents>("btwCents"),
        field::required<&BtwRubriek::invoiceCount>("invoiceCount"),
    };
    return fields;
}

// This section carries VAT only, so it has no turnover or invoice count and cannot share
// BtwRubriek's table.
const CodingFields<Btw5bRubriek>& Btw5bRubriek::codingFields() {
    static const CodingFields<Btw5bRubriek> fields{
        field::required<&Btw5bRubriek::label>("label"),
        field::required<&Btw5bRubriek::btwCents>("btwCents"),
    };
    return fields;
}

// counterpartyName is the one optional field: a transaction without a name still decodes.
const CodingFields<BtwOverigeKosten>& BtwOverigeKosten::codingFields() {
    static const CodingFields<BtwOverigeKosten> fields{
        field::required<&BtwOverigeKosten::transactionId>("transactionId"),
        field::optional<&BtwOverigeKosten::counterpartyName>("counterpartyName"),
        field::required<&BtwOverigeKosten::amountCents>("amountCents"),
        field::required<&BtwOverigeKosten::vatRatePercent>("vatRatePercent"),
        field::required<&BtwOverigeKosten::btwCents>("btwCents"),
        field::required<&BtwOverigeKosten::transactionDate>("transactionDate"),
    };
    return fields;
}

// Unlike in BtwOverigeKosten the counterparty's name is required here, and there is no transaction
// id to identify a record by.
const CodingFields<BtwMissingInvoice>& BtwMissingInvoice::codingFields() {
    static const CodingFields<BtwMissingInvoice> fields{
        field::required<&BtwMissingInvoice::counterpartyName>("counterpartyName"),
        field::required<&BtwMissingInvoice::amountCents>("amountCents"),
        field::required<&BtwMissingInvoice::transactionDate>("transactionDate"),
    };
    return fields;
}

// The strings are the keys in the server's JSON and stand apart from the member names, so renaming
// a member must leave its string as it is. The sections and lists hold records that have tables of
// their own.
const CodingFields<BtwQuarterSummary>& BtwQuarterSummary::codingFields() {
    static const CodingFields<BtwQuarterSummary> fields{
        field::required<&BtwQuarterSummary::year>("year"),
        field::required<&BtwQuarterSummary::quarter>("quarter"),
        field::required<&BtwQuarterSummary::rubriek1a>("rubriek1a"),
        field::required<&BtwQuarterSummary::rubriek1b>("rubriek1b"),
        field::required<&BtwQuarterSummary::rubriek1e>("rubriek1e"),
        field::required<&BtwQuarterSummary::rubriek5b>("rubriek5b"),
        field::required<&BtwQuarterSummary::totalOmzet>("totalOmzet"),
        field::required<&BtwQuarterSummary::totalBtwAf>("totalBtwAf"),
        field::required<&BtwQuarterSummary::totalVoorbelasting>("totalVoorbelasting"),
        field::required<&BtwQuarterSummary::perSaldo>("perSaldo"),
        field::required<&BtwQuarterSummary::warnings>("warnings"),
        field::required<&BtwQuarterSummary::overigeKosten>("overigeKosten"),
        field::required<&BtwQuarterSummary::missingInvoices>("missingInvoices"),
    };
    return fields;
}

const CodingFields<ExportBtwReturnBody>& ExportBtwReturnBody::codingFields() {
    static const CodingFields<ExportBtwReturnBody> fields{
        field::required<&ExportBtwReturnBody::year>("year"),
        field::required<&ExportBtwReturnBody::quarter>("quarter"),
    };
    return fields;
}

// Only the rate is in the body; the transaction it applies to is named in the path.
const CodingFields<SetOverigeKostenVatRateBody>& SetOverigeKostenVatRateBody::codingFields() {
    static const CodingFields<SetOverigeKostenVatRateBody> fields{
        field::required<&SetOverigeKostenVatRateBody::vatRatePercent>("vatRatePercent"),
    };
    return fields;
}

namespace VatTexts {
// The quarter comes before the year in the name, the reverse of the parameter order. Neither
// number is checked or padded.
std::string defaultExportName(std::int64_t year, std::int64_t quarter) {
    return "btw-aangifte-Q" + std::to_string(quarter) + "-" + std::to_string(year) + ".csv";
}
}  // namespace VatTexts

// Year and quarter travel as query text and are not range-checked here.
BtwQuarterSummary VatAPI::fetchBtwSummary(std::int64_t year, std::int64_t quarter, std::stop_token stop) const {
    const auto request = client_->makeRequest("GET", "api/native/v1/btw/summary",
                                              {{"year", std::to_string(year)}, {"quarter", std::to_string(quarter)}});
    return client_->get<BtwQuarterSummary>(request, true, stop);
}

NamedFileData VatAPI::exportBtwReturn(std::int64_t year, std::int64_t quarter, std::stop_token stop) const {
    // The values fill the struct by position, so this line depends on year being declared before
    // quarter.
    const ExportBtwReturnBody body{year, quarter};
    const HTTPResponse response =
        client_->perform(client_->makeJSONRequest("POST", "api/native/v1/btw/export", encodeJSON(body)), stop);
    // The reply is a file and not JSON, so perform() is used directly and the status has to be
    // checked here before the body is taken. A 422 is reported with the invalid period text.
    FeatureCallStatus::throwForStatus(response, {422}, VatTexts::invalidPeriod);
    // The name built from the requested period is passed along as the default for the file name.
    return {response.body, NamedFile::fromReply(response, VatTexts::defaultExportName(year, quarter))};
}

// The SessionWork argument has no name and is not read; it only obliges the caller to supply one.
BtwOverigeKosten VatAPI::setOverigeKostenVatRate(SessionWork, const std::string& transactionId, std::int64_t vatRatePercent,
                                                 std::stop_token stop) const {
    const SetOverigeKostenVatRateBody body{vatRatePercent};
    // The id is a single segment in the middle of the path. It is encoded because a slash inside
    // it would otherwise split it and shift "/vat-rate".
    const auto path = "api/native/v1/btw/overige-kosten/" + PathSegment::encode(transactionId) + "/vat-rate";
    // The result is the record from the server's reply; no VAT amount is computed here from the
    // new rate.
    return client_->send<BtwOverigeKosten>(client_->makeJSONRequest("POST", path, encodeJSON(body)), stop);
}

}  // namespace brevanto
