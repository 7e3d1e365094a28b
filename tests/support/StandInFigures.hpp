#pragma once
// The figures the service computes from an organisation's records, for the
// stand-in's dashboard and VAT routes: the dashboard summary, the briefing
// and the VAT position of a quarter, as the JSON bodies those routes answer.
//
// They follow the client's own rules where the client computes the same
// figure locally (DashboardRepository, DashboardChartsRepository), so that the
// dashboard shows the same amounts from the server as from its database:
// revenue is the subtotal of regular invoices that were sent (or got further),
// counted in the month of their issue date; what is open is an open invoice's
// total less its payments, overdue once its due date lies before today.
// Calendar days are Amsterdam days.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "Support/Calendar.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {

// One organisation's stored records, by (entity type, entity id).
using StandInEntities = std::map<std::pair<std::string, std::string>, StandInEntity>;

// What the figures are made of, read from the records: the invoices with
// their lines and payments, the bank transactions and the receipts. Reading
// every record's JSON is the costly part of a figure (some 100 ms at 50,000
// records), so the server keeps one reading while the records stay as they
// are, as a service keeps its figures' tables.
struct StandInBooks;
std::shared_ptr<const StandInBooks> readBooks(const StandInEntities& entities);

// "GET /api/native/v1/dashboard/summary" at the moment `now`.
nlohmann::json dashboardSummaryJSON(const StandInBooks& books, TimePoint now);
nlohmann::json dashboardSummaryJSON(const StandInEntities& entities, TimePoint now);

// "GET /api/native/v1/dashboard/briefing" at the moment `now`: a greeting,
// the day, an insight and the overdue invoices, written from the figures
// (never by a language model).
nlohmann::json dashboardBriefingJSON(const StandInBooks& books, TimePoint now);
nlohmann::json dashboardBriefingJSON(const StandInEntities& entities, TimePoint now);

// "GET /api/native/v1/btw/summary" of a quarter (1 to 4). Turnover and VAT
// due (boxes 1a, 1b, 1e) come from the regular invoices issued in the quarter
// that were sent or got further; input VAT (box 5b) from the business receipts
// that were booked and the business bank payments that carry a VAT rate.
nlohmann::json btwQuarterJSON(const StandInBooks& books, int year, int quarter);
nlohmann::json btwQuarterJSON(const StandInEntities& entities, int year, int quarter);

// "€ 1.234,56", "-€ 12,00": an amount as the service writes it in its texts.
std::string euroText(std::int64_t cents);

}  // namespace brevanto::testing
