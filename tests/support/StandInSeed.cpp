/*
 * Fills a test server with a made-up but consistent Dutch business and registers the HTTP answers
 * that go with it. One seeded generator makes the random choices, in a fixed order: customers come
 * first, invoices refer to them, and the payments collected from those invoices feed the bank
 * transactions and the notifications. A summary gathers ids, titles and amounts on the way, so
 * that a test can find a fitting record without searching. Once the entities are stored, the
 * settings routes are built by reading them back from the server. The demo variant runs the same
 * seeding with a fixed seed, then adds templates and per-record answers such as drawn PDFs, photos
 * and match suggestions.
 */
#include "support/StandInSeed.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "Domain/Money.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

using nlohmann::json;

// SplitMix64: small, fast and the same everywhere.
class Draw {
public:
    // A seed of zero works too, because next() adds a nonzero constant to the state before it
    // mixes.
    explicit Draw(std::uint64_t seed) : state_(seed) {}
    // Steps the state by a fixed odd constant and mixes a copy of it, so the state itself never
    // holds mixed bits. The arithmetic is unsigned 64-bit and wraps by definition, which the
    // multiplications rely on.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A whole number in [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high) {
        // Both ends are included: for 1 to 6 the span is 6, the remainder is 0 to 5 and the result
        // 1 to 6. The caller must keep high at or above low, since a span of zero would divide by
        // zero. A range of one value, such as 23 to 23, still uses up a draw.
        return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // Takes one draw whatever the percentage: 0 is never true, 100 always is, and 15 is true for
    // the values 1 to 15.
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        // The index comes from the array's length, so lengthening a list changes what later runs
        // pick from it, even when the old entries stay in place. The array must not be empty.
        return items[static_cast<std::size_t>(between(0, N - 1))];
    }

private:
    // The whole state of the generator; each call of next() moves it on, so the number of draws
    // made so far decides the next value.
    std::uint64_t state_;
};

// Days since 1970-01-01 to "YYYY-MM-DD" (proleptic Gregorian).
std::string dayText(std::int64_t days) {
    // Moves the zero point from 1970-01-01 to 0000-03-01. With years that start in March the leap
    // day comes last, so the month arithmetic below needs no leap year case.
    days += 719468;
    // An era is 400 years or 146097 days. The correction for negative values makes the division
    // round down instead of towards zero, so that doe stays within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. For day 0 of 1970, doe is 135080 and this
    // gives (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and 153 days span five of them. For 1970-01-01 doy is 306, so
    // mp is 10, which is January, and the day below is 306 - 306 + 1 = 1.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year before, so they get one year added: 369 + 4 *
    // 400 + 1 = 1970.
    const auto y = static_cast<long long>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", y, m, d);
    return text;
}

// Days since 1970-01-01 of a calendar day.
std::int64_t dayNumber(const CalendarDay& day) { return std::chrono::sys_days(day).time_since_epoch().count(); }

// "yyyy-MM-ddTHH:mm:00Z" of a day number.
std::string momentOf(std::int64_t day, int hour, int minute = 0) {
    // The hour and minute are printed as given and do not carry over, so callers must keep them
    // within a real day.
    char text[32];
    std::snprintf(text, sizeof text, "T%02d:%02d:00Z", hour, minute);
    return dayText(day) + text;
}

// A layout template to store; language and kind end up in its "language" and "defaultFor" fields.
// The pointers refer to string literals, so nothing here owns memory.
struct StandInTemplate {
    const char* name;
    const char* language;
    const char* kind;
};

// Builds a fixed id from a block number per entity type and a counter, so kind 0x10 and number 1
// give "5eed0010-0000-4000-8000-000000000001". Neither the seed nor the organisation enters into
// it. Ids stay unique within an organisation as long as each type keeps its own kind and no number
// is used twice.
std::string uuid(unsigned kind, std::uint64_t number) {
    char text[40];
    // The number is padded to twelve hexadecimal digits, not cut to them, so a counter must stay
    // below 2 to the power 48 to keep the usual length.
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012llx", 0x5eed0000u + kind,
                  static_cast<unsigned long long>(number));
    return text;
}

// The order and length of this list and the ones below are part of what a seed produces: an index
// is a draw modulo the length, so adding, removing or moving an entry changes the names that tests
// see.
const std::array<const char*, 40> kFirstNames{
    "Sanne", "Daan",  "Emma",   "Lucas", "Julia",  "Sem",    "Tess",  "Milan",  "Lotte", "Levi",
    "Fleur", "Thijs", "Anouk",  "Bram",  "Noor",   "Ruben",  "Eva",   "Jesse",  "Iris",  "Stijn",
    "Femke", "Joris", "Lieke",  "Koen",  "Maaike", "Pieter", "Ilse",  "Wouter", "Esmée", "Gijs",
    "Marloes", "Sven", "Roos",  "Hidde", "Yara",   "Teun",   "Merel", "Floris", "Sophie", "Jurre"};
const std::array<const char*, 40> kLastNames{
    "de Jong",   "Jansen",    "de Vries",  "van den Berg", "van Dijk",   "Bakker",     "Janssen",  "Visser",
    "Smit",      "Meijer",    "de Boer",   "Mulder",       "de Groot",   "Bos",        "Vos",      "Peters",
    "Hendriks",  "van Leeuwen", "Dekker",  "Brouwer",      "de Wit",     "Dijkstra",   "Smits",    "de Graaf",
    "van der Meer", "van der Linden", "Kok", "Jacobs",     "de Haan",    "Vermeulen",  "van den Heuvel", "van der Veen",
    "van den Broek", "de Bruijn", "de Bruin", "van der Heijden", "Schouten", "van Beek", "Willems", "van Vliet"};
const std::array<const char*, 24> kTrades{
    "Bakkerij",   "Architectenbureau", "Fietsenmaker", "Tandartspraktijk", "Bloemisterij", "Installatiebedrijf",
    "Reclamebureau", "Vertaalbureau", "Kapsalon",      "Boekhandel",       "Timmerbedrijf", "Fotostudio",
    "Adviesbureau", "Webbureau",      "Dierenkliniek", "Schildersbedrijf", "Koffiebranderij", "Drukkerij",
    "Brouwerij",  "Yogastudio",       "Hoveniersbedrijf", "Makelaardij",   "Catering",      "Loodgietersbedrijf"};
// Entries repeat to weigh the choice: of the twelve, four are " B.V." and five are empty, for a
// business without a legal form. The leading space belongs to the text, because it is joined
// straight onto the last name.
const std::array<const char*, 12> kForms{" B.V.", " B.V.", "", "", " V.O.F.", "", " B.V.", " & Zonen", "", " B.V.",
                                         " Holding B.V.", ""};
const std::array<const char*, 30> kStreets{
    "Kerkstraat",   "Dorpsstraat", "Molenweg",     "Stationsweg", "Schoolstraat", "Kastanjelaan", "Beukenlaan",
    "Eikenlaan",    "Julianastraat", "Wilhelminastraat", "Nieuwstraat", "Prinsengracht", "Herengracht",
    "Oude Gracht",  "Marktplein",  "Havenstraat",  "Parallelweg", "Industrieweg", "Lindelaan", "Burgemeester de Vlugtlaan",
    "Van Goghstraat", "Rembrandtlaan", "Sint Jansstraat", "Voorstraat", "Achterweg", "Zuiderzeeweg", "Vondelstraat",
    "Spoorlaan", "Koningsweg", "Emmastraat"};
// A city with the start of its postcodes.
struct City {
    const char* name;
    // Seeding adds 0 to 80 to this number, so 1012 yields postcodes from 1012 to 1092.
    int postcode;  // the first four digits
};
const std::array<City, 24> kCities{{{"Amsterdam", 1012}, {"Rotterdam", 3011}, {"Den Haag", 2511}, {"Utrecht", 3511},
                                    {"Eindhoven", 5611}, {"Groningen", 9711}, {"Tilburg", 5038}, {"Almere", 1315},
                                    {"Breda", 4811},     {"Nijmegen", 6511},  {"Arnhem", 6811},  {"Haarlem", 2011},
                                    {"Enschede", 7511},  {"Amersfoort", 3811}, {"Zwolle", 8011}, {"Leiden", 2311},
                                    {"Maastricht", 6211}, {"Dordrecht", 3311}, {"Zoetermeer", 2711}, {"Deventer", 7411},
                                    {"Delft", 2611},     {"Alkmaar", 1811},   {"Leeuwarden", 8911}, {"'s-Hertogenbosch", 5211}}};
// Four capital letters each, the form dutchIban needs to turn them into digits.
const std::array<const char*, 8> kBanks{"ABNA", "INGB", "RABO", "SNSB", "TRIO", "ASNB", "KNAB", "BUNQ"};
// A kind of work an invoice line, a quote or a fixed schedule can be about. The price bounds are
// inclusive and count per hour, per piece or for the whole job, depending on the mode.
struct Work {
    const char* description;
    // Must be a text that fromRaw knows as a LineMode; any other would be reckoned as fixed while
    // the stored line keeps the text.
    const char* mode;  // hours_rate, qty_price or fixed
    std::int64_t lowCents;
    std::int64_t highCents;
};
// Prices are in cents, so a translated word costs 8 to 18 cents. Travel costs have equal bounds,
// which pins them to 23 cents a unit.
const std::array<Work, 16> kWork{{{"Ontwerp huisstijl", "fixed", 45000, 250000},
                                   {"Advieswerkzaamheden", "hours_rate", 7500, 14500},
                                   {"Ontwikkeling website", "hours_rate", 8500, 12500},
                                   {"Fotografie productshoot", "fixed", 35000, 120000},
                                   {"Vertaling NL-EN", "qty_price", 8, 18},
                                   {"Drukwerk flyers A5", "qty_price", 12, 45},
                                   {"Projectbegeleiding", "hours_rate", 6500, 11000},
                                   {"Hosting en onderhoud", "fixed", 2500, 15000},
                                   {"Workshop op locatie", "fixed", 60000, 180000},
                                   {"Reiskosten", "qty_price", 23, 23},
                                   {"Copywriting", "hours_rate", 6000, 9500},
                                   {"Licentie beeldmateriaal", "fixed", 4900, 29900},
                                   {"Illustraties", "qty_price", 7500, 35000},
                                   {"Strategiesessie", "hours_rate", 9500, 17500},
                                   {"Videomontage", "hours_rate", 7000, 10500},
                                   {"Beheer sociale media", "fixed", 30000, 90000}}};
// Shared by the outgoing bank transactions and the receipts, so the same supplier can turn up in
// both.
const std::array<const char*, 14> kSuppliers{
    "Kantoorartikelen Online", "Coworking De Werf", "NS Zakelijk",      "KPN Zakelijk",  "Bol.com zakelijk",
    "Adobe Systems Benelux",   "Shell Tankstation", "Albert Heijn",     "Drukkerij Peters", "Hosting Noord B.V.",
    "Koffie & Co",             "Parkeren Utrecht",  "Ziggo Zakelijk",   "Belastingdienst"};

// The part of a customer that later steps need again: invoices, quotes and schedules copy the id,
// name and address from here, and bank payments take the name and account number.
struct Customer {
    std::string id;
    std::string name;
    std::string email;
    std::string iban;
    // Makes the customer Belgian with English as language, and its invoices "verlegd".
    bool reverseCharge = false;
};

// Makes a text fit for a mail address by dropping everything but ASCII letters and digits: "van
// den Berg" becomes "vandenberg", and "Esmée" becomes "esme" because both bytes of the accented
// letter fall away.
std::string lowerAscii(std::string text) {
    std::string out;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    }
    // A text with nothing usable in it would leave an address without a name before the "@", hence
    // a fixed word.
    return out.empty() ? std::string("klant") : out;
}

// Gives the VAT in cents over an amount without VAT. A treatment other than the two named rates
// counts as 0 percent.
std::int64_t vatOf(std::int64_t subtotal, const std::string& treatment) {
    const int rate = treatment == "nl_21" ? 21 : treatment == "nl_9" ? 9 : 0;
    // Half away from zero, as the client rounds.
    const std::int64_t scaled = subtotal * rate;
    // Integer division cuts towards zero, so half of the divisor is added to the size of the
    // amount and the sign put back afterwards. For 1050 cents at 21 percent, 22050 + 50 over 100
    // gives 221, and -1050 gives -221.
    return scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100);
}

}  // namespace

// Declared ahead because seedRealisticOrganization calls it before its definition further down.
void answerSettingsReads(StandInServer& server, const std::string& org, const StandInSeedSummary& summary,
                         std::int64_t today);

// Searches the list from the front, and answers 0 for a type that was never counted rather than
// failing.
int StandInSeedSummary::count(const std::string& entityType) const {
    for (const auto& [type, n] : counts) {
        if (type == entityType) return n;
    }
    return 0;
}

// Computes the two check digits so that the number passes ibanChecks. The bank code must consist
// of capital letters, since other characters would be taken for digits.
std::string dutchIban(const std::string& bankCode, std::uint64_t account) {
    char digits[32];
    // The remainder keeps the account within ten digits, so a raw 64-bit draw can be passed in;
    // shorter numbers get leading zeros, as 417164300 becomes 0417164300.
    std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(account % 10000000000ULL));
    std::string bban = bankCode + digits;
    // Letters as 10..35, then the country and "00", taken mod 97.
    std::string numeric;
    for (char c : bban + "NL00") {
        if (c >= 'A' && c <= 'Z') numeric += std::to_string(c - 'A' + 10);
        else numeric += c;
    }
    int remainder = 0;
    // The number is far too long for an integer type, so the remainder is carried from digit to
    // digit and never exceeds 96.
    for (char c : numeric) remainder = (remainder * 10 + (c - '0')) % 97;
    char check[8];
    // For "ABNA" and 0417164300 the remainder is 7, so the check digits are 98 - 7 = 91. The
    // remainder lies in 0 to 96, which keeps the result between 02 and 98 and so always two
    // digits.
    std::snprintf(check, sizeof check, "%02d", 98 - remainder);
    return std::string("NL") + check + bban;
}

// Checks the characters and the check digits, not the length that belongs to a country. Spaces and
// small letters make it answer false.
bool ibanChecks(const std::string& iban) {
    // The rearrangement below needs the four leading characters and at least one after them;
    // substr would throw on a text shorter than four.
    if (iban.size() < 5) return false;
    const std::string moved = iban.substr(4) + iban.substr(0, 4);
    int remainder = 0;
    for (char c : moved) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
        else if (c >= '0' && c <= '9') value = c - '0';
        else return false;
        // A letter stands for two digits, so the remainder shifts by 100 instead of 10. This is
        // the same as writing out the digits first, the way dutchIban does.
        remainder = value >= 10 ? (remainder * 100 + value) % 97 : (remainder * 10 + value) % 97;
    }
    // The check digits were chosen to bring the whole number to 1 modulo 97, so a single mistyped
    // digit gives another remainder.
    return remainder == 1;
}

// All random choices come from one generator in the order written here, so an added, removed or
// moved draw changes every choice after it. That is why several values below are drawn even where
// a later rule overrides them. Entities go to the server as they are made, and the summary is
// returned by value.
StandInSeedSummary seedRealisticOrganization(StandInServer& server, const std::string& org, std::uint64_t seed,
                                             StandInSeedSize size, CalendarDay todayDay) {
    Draw draw(seed);
    // Every date is laid out from today: the draws do not depend on it, so a
    // seed gives the same organisation, moved to the day.
    const std::int64_t today = dayNumber(todayDay);
    // The start of the business: its settings, templates and bank account are dated here. Invoices
    // do not follow this date but reach back as far as size.historyDays says.
    const std::int64_t firstDay = today - 3 * 365;
    StandInSeedSummary summary;
    summary.organizationId = org;
    // Maps an entity type to its place in summary.counts, which keeps the types in the order they
    // were first stored while the lookup stays quick.
    std::map<std::string, int> index;
    // The one way an entity is stored in this function: it writes the id into the payload and
    // keeps the summary's totals in step. Calling the server directly would leave the counts
    // behind.
    const auto put = [&](const std::string& type, const std::string& id, json payload) {
        payload["id"] = id;
        server.putEntity(org, type, id, std::move(payload));
        // The position is computed before the insertion but kept only for a new type. For a known
        // type try_emplace leaves the old position alone and added is false.
        const auto [found, added] = index.try_emplace(type, static_cast<int>(summary.counts.size()));
        if (added) summary.counts.emplace_back(type, 0);
        ++summary.counts[static_cast<std::size_t>(found->second)].second;
        ++summary.entities;
    };
    const auto stamp = [](std::int64_t day, int hour = 9) { return momentOf(day, hour); };
    // Used for the settings, the bank account and each transaction, so that these all name the
    // same account.
    const std::string ownIban = dutchIban("ABNA", 417164300);

    // The id contains the organisation, unlike the ids from uuid. The payment term of 14 days
    // agrees with the due dates given to the invoices below.
    put("orgSettings", "settings-" + org,
        {{"organizationId", org}, {"orgName", "Studio Noord"}, {"vatNumber", "NL853746219B01"},
         {"kvkNumber", "74125836"}, {"addressStreet", "Oude Gracht 112"}, {"addressCity", "Utrecht"},
         {"addressPostal", "3511 AX"}, {"orgEmail", "facturen@studionoord.nl"}, {"orgPhone", "030 231 45 67"},
         {"iban", ownIban}, {"bic", "ABNANL2A"}, {"invoicePrefix", "F"}, {"invoiceSeqNum", size.invoices},
         {"invoiceSeqPadding", 5}, {"vatRateDefault", 21}, {"paymentTermsDays", 14}, {"defaultHourlyRate", 9500},
         {"defaultLanguage", "nl"}, {"currency", "EUR"}, {"timezone", "Europe/Amsterdam"},
         {"updatedAt", stamp(firstDay)}});

    // Templates, e-mail templates and variables.
    // Invoices and credit notes, in Dutch and in English, each laid out with
    // the built-in layout (the demo adds an English credit note and a quote).
    const std::array<StandInTemplate, 3> templates{{{"Standaard", "nl", "factuur"},
                                                    {"Engels", "en", "factuur"},
                                                    {"Minimalistisch", "nl", "creditnota"}}};
    // The numbers 1 to 3 of block 0x10 are taken here, and seedDemoOrganization continues at 4, so
    // a template added to this list would need that start moved. Only the first is marked as the
    // default for new invoices.
    for (std::size_t i = 0; i < templates.size(); ++i) {
        put("invoiceTemplate", uuid(0x10, i + 1),
            {{"orgId", org}, {"name", templates[i].name}, {"config", std::string(defaultLayoutJSON)},
             {"language", templates[i].language}, {"defaultFor", templates[i].kind},
             {"isDefaultForNew", i == 0}, {"createdAt", stamp(firstDay)}, {"updatedAt", stamp(firstDay)}});
    }
    const std::array<std::array<const char*, 3>, 3> emailTemplates{{
        {"invoice", "Factuur {{factuurnummer}}", "Beste {{klant_naam}},\n\nHierbij de factuur. Graag binnen {{betaaltermijn}} dagen betalen.\n\nMet vriendelijke groet,\nStudio Noord"},
        {"reminder", "Herinnering factuur {{factuurnummer}}", "Beste {{klant_naam}},\n\nWe hebben de betaling nog niet ontvangen.\n\nMet vriendelijke groet,\nStudio Noord"},
        {"proposal", "Offerte {{offertetitel}}", "Beste {{klant_naam}},\n\nHierbij onze offerte.\n\nMet vriendelijke groet,\nStudio Noord"},
    }};
    for (std::size_t i = 0; i < emailTemplates.size(); ++i) {
        // The first text of a row serves both as the type and as the end of the name. The
        // placeholders in double braces are stored as they stand, nothing here fills them in.
        put("emailTemplate", uuid(0x11, i + 1),
            {{"organizationId", org}, {"name", std::string("Standaard ") + emailTemplates[i][0]},
             {"type", emailTemplates[i][0]}, {"language", "nl"}, {"subject", emailTemplates[i][1]},
             {"body", emailTemplates[i][2]}, {"isDefault", true}, {"createdAt", stamp(firstDay)},
             {"updatedAt", stamp(firstDay)}});
    }
    const std::array<std::array<const char*, 3>, 3> variables{
        {{"projectcode", "Projectcode", "PRJ-0000"}, {"kostenplaats", "Kostenplaats", "Algemeen"},
         {"contactpersoon", "Contactpersoon", "Sanne de Vries"}}};
    for (std::size_t i = 0; i < variables.size(); ++i) {
        put("orgVariable", uuid(0x12, i + 1),
            {{"organizationId", org}, {"key", variables[i][0]}, {"label", variables[i][1]}, {"kind", "text"},
             {"defaultValue", variables[i][2]}, {"isBuiltin", false}, {"createdAt", stamp(firstDay)},
             {"updatedAt", stamp(firstDay)}});
    }

    // Customers, each with one to three contact persons.
    std::vector<Customer> customers;
    // Sized in advance, and not grown after this loop: the payments collected later keep pointers
    // to these elements.
    customers.reserve(static_cast<std::size_t>(size.customers));
    // Runs on across all customers, so contact ids do not start again at 1 for the next one.
    std::uint64_t contactNumber = 0;
    for (int i = 0; i < size.customers; ++i) {
        Customer customer;
        customer.id = uuid(0x20, static_cast<std::uint64_t>(i) + 1);
        // Kept in a variable because the company name, the mail domain and the first contact all
        // use it, which makes them look as if they belong together.
        const std::string last = draw.pick(kLastNames);
        const bool person = draw.chance(15);
        customer.name = person ? std::string(draw.pick(kFirstNames)) + " " + last
                               : std::string(draw.pick(kTrades)) + " " + last + draw.pick(kForms);
        const City& city = draw.pick(kCities);
        // The number keeps customers with the same last name apart. It repeats after 97 customers,
        // so a domain is likely but not certain to be unique in a large organisation.
        const std::string domain = lowerAscii(last) + std::to_string(i % 97) + ".nl";
        customer.email = "administratie@" + domain;
        customer.iban = dutchIban(draw.pick(kBanks), draw.next());
        // A private person is never given reverse charge, and takes no draw for it either, because
        // the right side is skipped.
        customer.reverseCharge = !person && draw.chance(4);
        char postcode[24];
        std::snprintf(postcode, sizeof postcode, "%04d %c%c", city.postcode + static_cast<int>(draw.between(0, 80)),
                      static_cast<char>('A' + draw.between(0, 25)), static_cast<char>('A' + draw.between(0, 25)));
        // Runs from 1125 to 90 days before today: the start is 1095 + 30 days back, and at most
        // 1035 days are added. No customer is therefore younger than 90 days.
        const std::int64_t created = firstDay - 30 + draw.between(0, 3 * 365 - 60);
        // Several fields draw while the payload is built. A braced list is evaluated from left to
        // right, so the order of the fields is also the order of the draws, and moving such a
        // field changes the organisation.
        json payload{{"organizationId", org},
                     {"companyName", customer.name},
                     {"street", draw.pick(kStreets)},
                     {"houseNumber", std::to_string(draw.between(1, 240))},
                     {"postcode", postcode},
                     {"city", city.name},
                     {"country", customer.reverseCharge ? "BE" : "NL"},
                     {"language", customer.reverseCharge ? "en" : "nl"},
                     {"contactType", person ? "person" : "company"},
                     {"billingEmail", customer.email},
                     {"knownIban", customer.iban},
                     {"archived", draw.chance(3)},
                     {"createdAt", stamp(created)},
                     {"updatedAt", stamp(created)}};
        // Companies alone carry a trade register number and a VAT number. The lower bounds keep
        // both at their full count of digits without padding.
        if (!person) {
            char kvk[24];
            std::snprintf(kvk, sizeof kvk, "%08lld", static_cast<long long>(draw.between(10000000, 99999999)));
            payload["kvkNumber"] = kvk;
            char vat[32];
            std::snprintf(vat, sizeof vat, "NL%09lldB01", static_cast<long long>(draw.between(100000000, 999999999)));
            payload["vatNumber"] = vat;
        }
        put("customer", customer.id, std::move(payload));
        const int contacts = static_cast<int>(draw.between(1, 3));
        // The first contact shares the customer's last name and receives the invoices; the others
        // draw a last name of their own. As a customer has at least one contact, it has exactly
        // one primary contact.
        for (int c = 0; c < contacts; ++c) {
            const std::string first = draw.pick(kFirstNames);
            put("contact", uuid(0x21, ++contactNumber),
                {{"contactId", customer.id},
                 {"name", first + " " + (c == 0 ? last : std::string(draw.pick(kLastNames)))},
                 {"email", lowerAscii(first) + "@" + domain},
                 {"phone", "06 " + std::to_string(draw.between(10000000, 99999999))},
                 {"isPrimary", c == 0},
                 {"isInvoiceContact", c == 0},
                 {"createdAt", stamp(created)}});
        }
        // Comes last because it empties the local customer, whose id the contacts above still
        // read.
        customers.push_back(std::move(customer));
    }
    // Leaves both texts empty for an organisation without customers.
    if (!customers.empty()) {
        summary.firstCustomerId = customers.front().id;
        summary.firstCustomerName = customers.front().name;
    }

    // Invoices over three years, numbered in issue order, with their lines,
    // payments, reminders and credit notes.
    struct Paid {
        std::string invoiceId;
        std::string number;
        // Points into the customers vector, so that vector must neither grow nor go away while
        // this list is in use.
        const Customer* customer;
        std::int64_t cents;
        std::int64_t day;
    };
    std::vector<Paid> paid;
    std::vector<std::int64_t> issueDays(static_cast<std::size_t>(size.invoices));
    const std::int64_t firstIssueDay = today - size.historyDays;
    // All issue days are drawn before any invoice is made. Sorting them then lets the loop give
    // out numbers in date order.
    for (auto& day : issueDays) day = firstIssueDay + draw.between(0, today - firstIssueDay);
    std::sort(issueDays.begin(), issueDays.end());
    // The newest two (a draft, and one sent and waiting) are of this quarter,
    // so that its VAT return has something in it also in a quarter's first days.
    const CalendarDay quarterStart{todayDay.year(),
                                   std::chrono::month{(static_cast<unsigned>(todayDay.month()) - 1) / 3 * 3 + 1},
                                   std::chrono::day{1}};
    // Starts at the first invoice when there are fewer than two. Raising the last two days to the
    // same floor cannot break the sorted order, so numbering stays in step with the dates.
    for (std::size_t i = issueDays.size() >= 2 ? issueDays.size() - 2 : 0; i < issueDays.size(); ++i)
        issueDays[i] = std::max(issueDays[i], dayNumber(quarterStart));
    std::uint64_t lineNumber = 0;
    std::uint64_t paymentNumber = 0;
    std::uint64_t reminderNumber = 0;
    std::uint64_t creditNumber = 0;
    int sequence = 0;
    // Without customers there is nobody to bill, and the draw below would have an empty range, so
    // the loop is skipped altogether.
    for (int i = 0; i < size.invoices && !customers.empty(); ++i) {
        const std::int64_t issued = issueDays[static_cast<std::size_t>(i)];
        const std::int64_t age = today - issued;
        const Customer& customer = customers[static_cast<std::size_t>(draw.between(0, size.customers - 1))];
        const std::string id = uuid(0x30, static_cast<std::uint64_t>(i) + 1);
        // Customers with reverse charge settle it without a draw; for the others about one invoice
        // in eight is at the low rate.
        const std::string treatment = customer.reverseCharge ? "verlegd" : draw.chance(12) ? "nl_9" : "nl_21";
        // Recent invoices are still open; old ones are almost all paid.
        std::string status;
        // Drawn even when the status is taken from the fixed list or forced below, so the later
        // draws do not depend on which rule decides.
        const int roll = static_cast<int>(draw.between(1, 100));
        // The limits add up, so a roll of 50 is above 40 but not above 55 and gives "finalized".
        // The shares here are 40 draft, 15 finalized, 25 sent, 12 viewed and 8 delivered.
        if (age < 10) status = roll <= 40 ? "draft" : roll <= 55 ? "finalized" : roll <= 80 ? "sent" : roll <= 92 ? "viewed" : "delivered";
        else if (age < 45) status = roll <= 5 ? "draft" : roll <= 45 ? "sent" : roll <= 55 ? "viewed" : roll <= 65 ? "partiallyPaid" : roll <= 75 ? "overdue" : "paid";
        else status = roll <= 2 ? "cancelled" : roll <= 6 ? "overdue" : roll <= 8 ? "partiallyPaid" : roll <= 10 ? "credited" : "paid";
        if (size.everyStatus) {
            static constexpr std::array<const char*, 18> lifetime{
                "paid",          "credited", "paid",      "cancelled", "paid",          "overdue",
                "partiallyPaid", "paid",     "overdue",   "sent",      "viewed",        "delivered",
                "partiallyPaid", "sent",     "finalized", "draft",     "sent",          "draft"};
            // Spreads the list evenly over the invoices from oldest to newest. With 36 of them
            // each entry serves two: number 9 gets 9 * 18 / 36 = 4, which is "paid". Multiplying
            // before dividing is what keeps the index from being 0 all along. With fewer than 18
            // invoices some entries are passed over.
            status = lifetime[static_cast<std::size_t>(i) * lifetime.size() / static_cast<std::size_t>(size.invoices)];
        }
        // The newest invoice is always a draft still being written.
        if (i == size.invoices - 1) status = "draft";
        // and the one before it sent and waiting for its payment.
        if (i == size.invoices - 2) status = "sent";
        const bool draft = status == "draft";
        const int lines = static_cast<int>(draw.between(1, 20));
        // The totals as the client computes them from the lines: each line
        // rounded, its VAT rounded on its own, then added up.
        const VatTreatment vatTreatment = fromRaw<VatTreatment>(treatment).value_or(VatTreatment::nl21);
        std::int64_t subtotal = 0;
        std::int64_t vat = 0;
        for (int l = 0; l < lines; ++l) {
            const Work& work = draw.pick(kWork);
            // For hourly work this is the rate, for pieces the price of one, and for a fixed job
            // the whole amount, in cents.
            const std::int64_t price = draw.between(work.lowCents, work.highCents);
            const LineMode mode = fromRaw<LineMode>(work.mode).value_or(LineMode::fixed);
            // A fixed job keeps this value, which is a quantity of exactly one.
            std::int64_t quantity = 100;  // hundredths
            // In steps of a quarter of an hour: a draw of 10 gives 250 hundredths or 2.5 hours,
            // and the range is half an hour to 20 hours.
            if (mode == LineMode::hoursRate) quantity = draw.between(2, 80) * 25;
            // Words, flyers and kilometres by the hundred; illustrations a few at a time.
            else if (mode == LineMode::qtyPrice) quantity = draw.between(1, price < 1000 ? 2000 : 12) * 100;
            // Now and then a line at the low rate on an invoice at the high one
            // (printed matter, say): chosen by position, so no draw changes.
            std::optional<VatTreatment> lineTreatment;
            // Lines count from 0, so this is the second line of the first, fourth and seventh
            // invoice and so on, provided the invoice has two lines and is at the high rate.
            if (vatTreatment == VatTreatment::nl21 && l == 1 && i % 3 == 0) lineTreatment = VatTreatment::nl9;
            // The separate amount is passed for fixed lines alone; the other modes leave it empty
            // and supply a quantity and a price.
            const CalcLine calc{mode, quantity, price, mode == LineMode::fixed ? std::optional(price) : std::nullopt,
                                lineTreatment};
            const LineTotals line = calc.totals(vatTreatment);
            // The invoice totals are sums of the stored line amounts, so lines and invoice agree
            // to the cent. Taking VAT over the subtotal instead could differ by some cents, and
            // would miss the lines at another rate.
            subtotal += line.exclCents;
            vat += line.vatCents;
            json linePayload{{"invoiceId", id}, {"sortOrder", l}, {"description", work.description}, {"lineMode", work.mode},
                             {"quantityHundredths", quantity}, {"unitPriceCents", price}, {"amountCents", line.exclCents},
                             {"lineTotalCents", line.exclCents}, {"createdAt", stamp(issued)}, {"updatedAt", stamp(issued)}};
            // Left out for a line that follows its invoice.
            if (lineTreatment) linePayload["vatTreatmentOverride"] = std::string(raw(*lineTreatment));
            put("invoiceLine", uuid(0x31, ++lineNumber), std::move(linePayload));
        }
        const std::int64_t total = subtotal + vat;
        json payload{{"organizationId", org},      {"customerId", customer.id},     {"status", status},
                     {"issueDate", dayText(issued)}, {"dueDate", dayText(issued + 14)}, {"vatTreatment", treatment},
                     {"subtotalCents", subtotal},  {"vatCents", vat},               {"totalCents", total},
                     {"invoiceType", "regular"},   {"invoiceEmail", customer.email}, {"createdAt", stamp(issued)},
                     {"updatedAt", stamp(issued)}};
        // Stays empty for a draft, which has not been given an invoice number yet.
        std::string number;
        if (draft) {
            payload["localDraftNumber"] = "Concept " + std::to_string(i + 1);
        } else {
            char text[32];
            // The sequence moves on for issued invoices only, so a draft in between leaves no gap:
            // if the third invoice is a draft after two issued ones, the fourth becomes F00003.
            std::snprintf(text, sizeof text, "F%05d", ++sequence);
            number = text;
            payload["invoiceNumber"] = number;
            // A finalized invoice has its number but has not gone out, so it carries no moment of
            // sending.
            if (status != "finalized") payload["sentAt"] = stamp(issued, 10);
        }
        std::int64_t received = 0;
        // Drawn for every invoice, paid or not, so the status does not shift the draws that
        // follow.
        std::int64_t paidDay = issued + draw.between(1, 30);
        if (paidDay > today) paidDay = today;
        // A credited invoice counts as fully paid first; its credit note then cancels the amount.
        if (status == "paid" || status == "credited") received = total;
        // Integer division rounds down, so of 10001 cents 5000 are received and 5001 stay open.
        if (status == "partiallyPaid") received = total / 2;
        if (status == "paid") payload["paidAt"] = stamp(paidDay, 14);
        put("draftInvoice", id, std::move(payload));
        // A later draft overwrites an earlier one. As the last invoice is always a draft, this
        // ends as the id of the newest invoice.
        if (draft) summary.draftInvoiceId = id;
        if (received != 0) {
            put("invoicePayment", uuid(0x32, ++paymentNumber),
                {{"invoiceId", id}, {"organizationId", org}, {"amountCents", received}, {"paymentDate", dayText(paidDay)},
                 {"method", "bank"}, {"createdAt", stamp(paidDay, 14)}});
            // The list follows the issue order of the invoices, not the day of payment. The bank
            // and the notifications count back from its end.
            paid.push_back({id, number, &customer, received, paidDay});
        }
        // An overdue invoice always has a reminder, a partly paid one about half the time. The
        // draw is made only in the second case.
        if (status == "overdue" || (status == "partiallyPaid" && draw.chance(50))) {
            put("invoiceReminder", uuid(0x33, ++reminderNumber),
                {{"organizationId", org}, {"invoiceId", id}, {"level", 1}, {"recipientEmail", customer.email},
                 {"sentAt", stamp(issued + 21, 8)}});
        }
        // The credit note takes the invoice's digits with another letter, so F00012 gives C00012,
        // and its amounts are the invoice's with the sign turned. It is dated five days after the
        // payment, but not beyond today.
        if (status == "credited") {
            put("creditNote", uuid(0x34, ++creditNumber),
                {{"organizationId", org}, {"customerId", customer.id},
                 {"invoiceNumber", "C" + number.substr(1)}, {"status", "sent"},
                 {"issueDate", dayText(std::min(paidDay + 5, today))}, {"dueDate", dayText(std::min(paidDay + 5, today))},
                 {"vatTreatment", treatment}, {"subtotalCents", -subtotal}, {"vatCents", -vat}, {"totalCents", -total},
                 {"creditedInvoiceId", id}, {"sentAt", stamp(std::min(paidDay + 5, today), 10)},
                 {"createdAt", stamp(std::min(paidDay + 5, today))}, {"updatedAt", stamp(std::min(paidDay + 5, today))}});
        }
        // The newest partly paid invoice wins. These fields keep their initial values when no
        // invoice has that status.
        if (status == "partiallyPaid") {
            summary.partlyPaidInvoiceId = id;
            summary.partlyPaidInvoiceNumber = number;
            summary.partlyPaidOutstandingCents = total - received;
        }
        // Once there are two or more invoices this ends at the last but one, which is forced to
        // "sent"; the newest is a draft and does not overwrite it.
        if (status == "sent" || status == "viewed") {
            summary.openInvoiceId = id;
            summary.openInvoiceNumber = number;
            summary.openInvoiceTotalCents = total;
        }
    }

    // The business account: incoming payments of paid invoices (most of them
    // matched), then expenses and a few transfers.
    const std::string accountId = uuid(0x40, 1);
    put("bankAccount", accountId,
        {{"organizationId", org}, {"iban", ownIban}, {"name", "Zakelijke rekening"}, {"type", "checking"},
         {"source", "import"}, {"createdAt", stamp(firstDay)}, {"updatedAt", stamp(firstDay)}});
    std::uint64_t transactionNumber = 0;
    // At most two thirds of the transactions are incoming, and no more than there are payments.
    // With 50 transactions and 40 payments that is 33 incoming, which leaves 17 expenses.
    const int incoming = std::min(static_cast<int>(paid.size()), size.bankTransactions * 2 / 3);
    for (int i = 0; i < incoming; ++i) {
        // The latest payments: a bank import covers the recent months.
        const Paid& payment = paid[paid.size() - static_cast<std::size_t>(incoming) + static_cast<std::size_t>(i)];
        json payload{{"organizationId", org}, {"source", "import"}, {"bankAccountId", accountId},
                     {"accountIban", ownIban}, {"direction", "in"}, {"amountCents", payment.cents},
                     {"currency", "EUR"}, {"description", payment.number.empty() ? "Betaling" : "Factuur " + payment.number},
                     {"transactionDate", dayText(payment.day)}, {"counterpartyIban", payment.customer->iban},
                     {"counterpartyName", payment.customer->name}, {"createdAt", stamp(payment.day, 12)},
                     {"updatedAt", stamp(payment.day, 12)}};
        // The newest payment of the demo waits for its match, with a suggestion.
        if (draw.chance(85) && !(size.everyStatus && i == incoming - 1)) {
            payload["matchedInvoiceId"] = payment.invoiceId;
            payload["matchConfidence"] = 1.0;
            payload["matchedAt"] = stamp(payment.day, 13);
        } else {
            // Must be the id that the put below is about to use, hence the counter plus one while
            // the counter itself has not moved. With several unmatched payments the last one is
            // kept.
            summary.unmatchedTransactionId = uuid(0x41, transactionNumber + 1);
            summary.unmatchedTransactionCounterparty = payment.customer->name;
        }
        put("bankTransaction", uuid(0x41, ++transactionNumber), std::move(payload));
    }
    // Fills up to the requested number with expenses, so few payments simply mean more expenses.
    // Their days are spread over the past year and are not in order.
    for (int i = incoming; i < size.bankTransactions; ++i) {
        const std::int64_t day = today - draw.between(0, 365);
        const char* supplier = draw.pick(kSuppliers);
        put("bankTransaction", uuid(0x41, ++transactionNumber),
            {{"organizationId", org}, {"source", "import"}, {"bankAccountId", accountId}, {"accountIban", ownIban},
             {"direction", "out"}, {"amountCents", draw.between(250, 85000)}, {"currency", "EUR"},
             {"description", supplier}, {"transactionDate", dayText(day)},
             {"counterpartyIban", dutchIban(draw.pick(kBanks), draw.next())}, {"counterpartyName", supplier},
             {"category", draw.chance(70) ? "zakelijk" : "prive"}, {"vatRatePercent", 21},
             {"createdAt", stamp(day, 12)}, {"updatedAt", stamp(day, 12)}});
    }

    // Receipts in the inbox, as PDFs and photos, in every state of handling.
    const std::array<const char*, 4> receiptStatus{"nieuw", "verwerken", "gecategoriseerd", "gearchiveerd"};
    // The same number of receipts and senders is produced, so the sender at a given position
    // belongs to the receipt with that number.
    for (int i = 0; i < size.receipts; ++i) {
        const std::int64_t day = today - draw.between(0, 300);
        const char* supplier = draw.pick(kSuppliers);
        summary.receiptSenders.emplace_back(supplier);
        const std::int64_t subtotal = draw.between(500, 60000);
        // Worked out so that the parts in the breakdown below add up: 1000 cents gives 210 of VAT
        // and a total of 1210.
        const std::int64_t total = subtotal + vatOf(subtotal, "nl_21");
        // Every third receipt, starting with the third, is a photo. This follows from the
        // position, so it takes no draw.
        const bool photo = i % 3 == 2;
        const std::string id = uuid(0x50, static_cast<std::uint64_t>(i) + 1);
        const std::string status = draw.pick(receiptStatus);
        json payload{{"organizationId", org}, {"source", photo ? "upload" : "email"}, {"emailType", "invoice"},
                     {"senderEmail", "facturen@" + lowerAscii(supplier) + ".nl"}, {"senderName", supplier},
                     {"subject", std::string("Uw factuur van ") + supplier}, {"receivedAt", stamp(day, 7)},
                     {"extractedAmount", total}, {"currency", "EUR"},
                     {"extractedInvoiceDate", dayText(day)}, {"extractedSenderCompany", supplier},
                     {"extractedInvoiceNumber", "INV-" + std::to_string(100000 + i)},
                     // The rate and its VAT in euros, as extraction gives them, and in cents.
                     {"extractedVatBreakdown", json::array({{{"rate", 21},
                                                             {"amount", static_cast<double>(total - subtotal) / 100.0},
                                                             {"baseCents", subtotal},
                                                             {"vatCents", total - subtotal}}}).dump()},
                     {"invoiceType", "incoming"}, {"pdfPath", org + "/inbox/" + id + (photo ? ".jpg" : ".pdf")},
                     {"extractionSource", photo ? "ocr" : "pdf"}, {"extractionConfidence", 0.9}, {"status", status},
                     {"createdAt", stamp(day, 7)}, {"updatedAt", stamp(day, 7)}};
        // A new receipt has not been categorised yet, so it has no category and takes no draw for
        // one.
        if (status != "nieuw") payload["category"] = draw.chance(80) ? "zakelijk" : "gemengd";
        put("incomingInvoice", id, std::move(payload));
    }
    // The one sender rule, which answerSettingsReads later reads back from the server to answer
    // the inbox settings.
    put("miraboRule", uuid(0x51, 1),
        {{"organizationId", org}, {"senderEmailPattern", "*@kpnzakelijk.nl"}, {"suggestedCategory", "zakelijk"},
         {"isSkip", false}, {"matchCount", 14}, {"createdAt", stamp(firstDay)}, {"updatedAt", stamp(firstDay)}});

    // Quotes with their recipients.
    // The server's own status words for quotes.
    const std::array<const char*, 7> quoteStatus{"draft",     "verstuurd", "bekeken",     "ondertekend",
                                                 "afgewezen", "verlopen",  "gearchiveerd"};
    std::uint64_t recipientNumber = 0;
    for (int i = 0; i < size.quotes && !customers.empty(); ++i) {
        const std::int64_t day = today - draw.between(0, 400);
        const Customer& customer = customers[static_cast<std::size_t>(draw.between(0, size.customers - 1))];
        const std::string id = uuid(0x60, static_cast<std::uint64_t>(i) + 1);
        const std::string status = draw.pick(quoteStatus);
        // Recorded before the payload reads it back, so the title in the summary and the one
        // stored are the same text.
        summary.quoteTitles.push_back(std::string(draw.pick(kWork).description) + " " + customer.name);
        json payload{{"organizationId", org}, {"title", summary.quoteTitles.back()},
                     {"status", status}, {"isTemplate", false}, {"language", "nl"}, {"contactId", customer.id},
                     {"expiryDate", dayText(day + 30)}, {"allowPublicShare", true}, {"autoReminderEnabled", true},
                     {"createdAt", stamp(day)}, {"updatedAt", stamp(day)}};
        if (status != "draft") payload["publishedAt"] = stamp(day, 11);
        // Four days after the quote, but no later than today, as a recent quote could otherwise be
        // signed in the future.
        if (status == "ondertekend") payload["signedAt"] = stamp(std::min(day + 4, today), 15);
        // The last draft wins. The status is drawn, so an organisation may have no draft quote,
        // and then both fields stay as they were.
        if (status == "draft") {
            summary.draftQuoteId = id;
            summary.draftQuoteTitle = summary.quoteTitles.back();
        }
        put("proposal", id, std::move(payload));
        ++recipientNumber;
        put("proposalRecipient", uuid(0x61, recipientNumber),
            {{"proposalId", id}, {"contactId", customer.id}, {"name", customer.name}, {"email", customer.email},
             {"role", "signer"}, {"token", "tk" + std::to_string(recipientNumber)}, {"createdAt", stamp(day)}});
    }

    // Schedules as the editor makes each kind: fixed retainers with their
    // lines and a billing day of the month; hourly ones with their hours per
    // weekday (hundredths of an hour), their frequency and a billing day that
    // fits it (a weekday, or a day of the month for "monthly"). Texts use the
    // variables the editor offers ("{periode}", "{klantnaam}").
    const std::array<const char*, 4> hourlyFrequencies{"weekly", "biweekly", "four_weekly", "monthly"};
    const std::array<const char*, 2> fixedFrequencies{"monthly", "quarterly"};
    for (int i = 0; i < size.schedules && !customers.empty(); ++i) {
        const Customer& customer = customers[static_cast<std::size_t>(draw.between(0, size.customers - 1))];
        // Alternates the two kinds, beginning with a fixed one, so two schedules are enough to
        // have both.
        const bool hourly = i % 2 == 1;
        const std::int64_t start = today - draw.between(30, 700);
        const std::string id = uuid(0x70, static_cast<std::uint64_t>(i) + 1);
        json payload{{"organizationId", org}, {"customerId", customer.id}, {"billingTime", "09:00"},
                     {"startDate", dayText(start)}, {"active", draw.chance(85)}, {"billingMoment", "advance"},
                     {"autoSend", draw.chance(50)}, {"reviewWindowHours", 0}, {"indexationMode", "none"},
                     {"indexationAnchor", "jan_1"}, {"createdAt", stamp(start)}, {"updatedAt", stamp(start)}};
        if (hourly) {
            // The weekend days are listed and stay at zero, because the loop below fills Monday to
            // Friday alone.
            json workdays{{"ma", 0}, {"di", 0}, {"wo", 0}, {"do", 0}, {"vr", 0}, {"za", 0}, {"zo", 0}};
            std::int64_t units = 0;
            for (const char* day : {"ma", "di", "wo", "do", "vr"}) {
                const std::int64_t hours = draw.chance(70) ? draw.between(2, 8) * 100 : 0;
                workdays[day] = hours;
                // Kept equal to the sum of the days: 400 on Monday and 800 on Wednesday make 1200,
                // or 12 hours a week.
                units += hours;
            }
            // All five days can come out free, which would leave an hourly schedule with nothing
            // to bill. It then gets eight hours on Monday, in the day and in the total alike.
            if (units == 0) {
                workdays["ma"] = 800;
                units = 800;
            }
            const std::string frequency = draw.pick(hourlyFrequencies);
            // Adds the fields of this kind to the shared ones above, and would replace a shared
            // field of the same name. Both kinds write the same set of keys, so a reader finds
            // each of them on either kind.
            payload.update({{"scheduleType", "hourly"}, {"billingMode", "hours_per_week"}, {"unitsPerWeek", units},
                            {"rateCents", draw.between(60, 150) * 100}, {"workdays", workdays},
                            {"billingFrequency", frequency},
                            {"billingDay", frequency == "monthly" ? draw.between(1, 28) : draw.between(1, 5)},
                            {"invoiceDescriptionTemplate", "Werkzaamheden {periode}"},
                            {"descriptionTemplate", "Werkzaamheden {periode} voor {klantnaam}"},
                            {"lines", json::array()}});
        } else {
            const Work& work = draw.pick(kWork);
            payload.update({{"scheduleType", "fixed"}, {"billingMode", "hours_per_week"}, {"unitsPerWeek", 0},
                            {"rateCents", 0},
                            {"workdays", {{"ma", 0}, {"di", 0}, {"wo", 0}, {"do", 0}, {"vr", 0}, {"za", 0}, {"zo", 0}}},
                            {"billingFrequency", draw.pick(fixedFrequencies)}, {"billingDay", draw.between(1, 28)},
                            {"invoiceDescriptionTemplate", std::string(work.description) + " {periode}"},
                            {"descriptionTemplate", "{klantnaam} -- {periode}"},
                            {"lines", json::array({{{"id", uuid(0x71, static_cast<std::uint64_t>(i) + 1)},
                                                    {"description", std::string(work.description) + " {periode}"},
                                                    {"amountCents", draw.between(5, 40) * 5000},
                                                    {"vatTreatment", "nl_21"},
                                                    {"sortOrder", 0}}})}});
        }
        put("invoiceSchedule", id, std::move(payload));
    }

    // Notifications of the last weeks; the older ones read.
    const std::array<const char*, 4> kinds{"invoice_paid", "invoice_overdue", "invoice_viewed", "proposal_signed"};
    for (int i = 0; i < size.notifications && !paid.empty(); ++i) {
        // Walks back from the newest payment and starts over when the list runs out: with 4
        // payments, notification 5 is about the same one as notification 1. The loop condition
        // keeps the remainder from dividing by zero.
        const Paid& about = paid[paid.size() - 1 - static_cast<std::size_t>(i) % paid.size()];
        const std::string kind = draw.pick(kinds);
        // Three notifications fall on a day, so numbers 0 to 2 are of today and 3 to 5 of
        // yesterday.
        const std::int64_t day = today - i / 3;
        std::string title = kind == "invoice_paid"      ? "Factuur " + about.number + " is betaald"
                            : kind == "invoice_overdue" ? "Factuur " + about.number + " is verlopen"
                            : kind == "invoice_viewed"  ? "Factuur " + about.number + " is bekeken"
                                                        : "Offerte getekend door " + about.customer->name;
        json payload{{"organizationId", org}, {"userId", "user-1"}, {"kind", kind}, {"title", title},
                     {"body", about.customer->name}, {"link", "/invoices/" + about.invoiceId},
                     {"createdAt", stamp(day, 8 + i % 10)}};
        // The first five stay unread, the rest are read in the evening of their own day.
        if (i >= 5) payload["readAt"] = stamp(day, 18);
        if (i == 0) summary.latestNotificationTitle = title;
        put("appNotification", uuid(0x80, static_cast<std::uint64_t>(i) + 1), std::move(payload));
    }
    // Must follow the last put, because it reads the stored entities back and counts them, and it
    // needs the ids in the summary.
    answerSettingsReads(server, org, summary, today);
    return summary;
}

namespace {

// The write callback for cairo, which hands over the output in pieces; appending keeps them in
// order. The closure must be a std::string that outlives the writing.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The lines from the top left of an A4 page (points), the first one larger.
void drawLines(cairo_t* cairo, const std::vector<std::string>& lines, double scale) {
    // Lets the same positions in points serve both outputs: 1.0 for the PDF, and pixels per point
    // for the image.
    cairo_scale(cairo, scale, scale);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    // A new RGB image starts out black, on which the dark text could hardly be read, so the page
    // is painted white first.
    cairo_paint(cairo);
    cairo_set_source_rgb(cairo, 0.1, 0.1, 0.1);
    cairo_select_font_face(cairo, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The y value is the baseline of the text. The lines land at 72, 106 and 123, with a wider gap
    // below the larger first one.
    double y = 72;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_set_font_size(cairo, i == 0 ? 20 : 11);
        cairo_move_to(cairo, 56, y);
        cairo_show_text(cairo, lines[i].c_str());
        y += i == 0 ? 34 : 17;
    }
}

// The same page as a PNG of `width` pixels (a photographed receipt).
std::string textPng(const std::vector<std::string>& lines, int width) {
    // The page is 595 points wide, so 800 pixels give a scale of about 1.345 and a height of 1132
    // pixels, which keeps the proportions of A4.
    const double scale = width / 595.0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, static_cast<int>(842 * scale));
    cairo_t* cairo = cairo_create(surface);
    drawLines(cairo, lines, scale);
    cairo_destroy(cairo);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendTo, &png);
    cairo_surface_destroy(surface);
    return png;
}

// Writes an amount with a decimal comma and two digits for the cents, so 1205 becomes "EUR 12,05".
std::string euros(std::int64_t cents) {
    char text[48];
    std::snprintf(text, sizeof text, "EUR %lld,%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>((cents < 0 ? -cents : cents) % 100));
    return text;
}

// The service's answers need a signed-in caller, as the built-in routes do.
bool signedIn(const RecordedRequest& request) {
    const auto header = request.header("Authorization");
    // "Bearer " is seven characters long, so a header with nothing after it is turned down.
    return header && header->starts_with("Bearer ") && header->size() > 7;
}

// The shared answer for a caller who is not signed in, used by the routes of the settings and of
// the demo.
StandInReply refused() { return StandInReply::json(401, {{"error", "Niet aangemeld."}}); }

}  // namespace

// Returns the bytes of a one-page PDF. It sits outside the unnamed namespace, so it can be called
// from elsewhere as well.
std::string textPdf(const std::vector<std::string>& lines) {
    std::string pdf;
    // The size is A4 in points. The surface keeps the address of pdf and writes to it until it is
    // finished.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &pdf, 595, 842);
    cairo_t* cairo = cairo_create(surface);
    drawLines(cairo, lines, 1.0);
    cairo_show_page(cairo);
    cairo_destroy(cairo);
    // Finishing writes the closing part of the document. It has to happen before pdf is returned,
    // or the bytes would be incomplete.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

// What the settings panes read from the service itself, from what the
// organisation holds: every seeded organisation answers them.
void answerSettingsReads(StandInServer& server, const std::string& org, const StandInSeedSummary& summary,
                         std::int64_t today) {
    // A snapshot of what is stored at this moment. The answers built from it are fixed, so an
    // entity changed later does not show up in them.
    const std::vector<StandInEntity> entities = server.entities(org);
    // Registers a route with a ready-made reply. The stored function owns its copy of the reply
    // and holds no reference to anything local, so it stays valid after this function returns, and
    // each request gets a fresh copy.
    const auto answer = [&server](const std::string& method, const std::string& path, StandInReply reply) {
        server.route(method, path, [reply = std::move(reply)](const RecordedRequest& request) {
            return signedIn(request) ? reply : refused();
        });
    };
    // What the settings panes read from the service itself.
    for (const StandInEntity& entity : entities) {
        if (entity.entityType == "orgSettings") answer("GET", "/api/native/v1/org-settings", StandInReply::json(200, entity.payload));
    }
    // The inbox's folders and the sender rules it learnt (the synced rules).
    json rules = json::array();
    // Turns each stored rule into the shorter form of the settings answer. Fields that a payload
    // lacks get a default, so an incomplete rule does not throw.
    for (const StandInEntity& entity : entities) {
        if (entity.entityType != "miraboRule") continue;
        rules.push_back({{"id", entity.entityId}, {"senderEmailPattern", entity.payload.value("senderEmailPattern", "")},
                         {"suggestedCategory", entity.payload.value("suggestedCategory", "zakelijk")},
                         {"isSkip", entity.payload.value("isSkip", false)},
                         {"matchCount", entity.payload.value("matchCount", std::int64_t{0})}});
    }
    answer("GET", "/api/native/v1/mirabo/settings",
           StandInReply::json(200, {{"folderZakelijk", "Zakelijk/{jaar}/{kwartaal}"}, {"folderPrive", "Prive/{jaar}"},
                                    {"folderGemengd", "Gemengd/{jaar}"}, {"rules", rules}}));
    answer("GET", "/api/native/v1/profile",
           StandInReply::json(200, {{"id", "user-owner"}, {"name", "Sanne Visser"}, {"email", "sanne@studionoord.nl"},
                                    {"phone", "06 12345678"}, {"createdAt", momentOf(today - 1073, 9)}}));
    // One connected and one unconnected storage service, so a settings pane has both situations to
    // show.
    const json google{{"connected", true}, {"tokenExpired", false}, {"email", "sanne@studionoord.nl"},
                      {"autoUpload", false}, {"folderTemplate", "Brevanto/{jaar}"}};
    const json dropbox{{"connected", false}, {"tokenExpired", false}, {"autoUpload", false},
                       {"folderTemplate", "/Brevanto/{jaar}/{kwartaal}"}};
    answer("GET", "/api/native/v1/integrations",
           StandInReply::json(200, {{"google", google},
                                    {"dropbox", dropbox},
                                    {"bunq", {{"connected", false}}},
                                    {"miraboFolders", {{"zakelijk", "Zakelijk/{jaar}"}, {"prive", "Prive/{jaar}"},
                                                       {"gemengd", "Gemengd/{jaar}"}}},
                                    {"mollieConfigured", true},
                                    {"resendConfigured", true},
                                    {"postcodeConfigured", true},
                                    {"anthropicConfigured", false}}));
    answer("GET", "/api/native/v1/integrations/google/calendars",
           StandInReply::json(200, {{"connected", true},
                                    {"calendars", json::array({{{"id", "primary"}, {"summary", "Sanne Visser"}},
                                                               {{"id", "facturen"}, {"summary", "Vervaldatums facturen"}}})},
                                    {"driveCalendarId", "facturen"}}));
    std::int64_t invoices = 0, contacts = 0, transactions = 0;
    for (const StandInEntity& entity : entities) {
        invoices += entity.entityType == "draftInvoice" ? 1 : 0;
        // The figure called contacts counts customers; the contact persons, who have an entity
        // type of their own, count in the total alone.
        contacts += entity.entityType == "customer" ? 1 : 0;
        transactions += entity.entityType == "bankTransaction" ? 1 : 0;
    }
    answer("GET", "/api/native/v1/data-stats",
           StandInReply::json(200, {{"storage", {{"total", 18'874'368},
                                                 {"byPrefix", {{"mirabo", 12'582'912}, {"invoices", 4'194'304},
                                                               {"logos", 524'288}, {"fonts", 1'572'864}}}}},
                                    {"records", {{"invoices", invoices}, {"contacts", contacts},
                                                 {"transactions", transactions},
                                                 {"total", static_cast<std::int64_t>(entities.size())}}}}));
    // Lists one device and one browser session of different users, the first seen today and the
    // second six days ago.
    answer("GET", "/api/native/v1/admin/sessions",
           StandInReply::json(200, {{"isAdmin", true},
                                    {"sessions", json::array({{{"kind", "device"}, {"id", "session-laptop"},
                                                               {"userId", "user-owner"}, {"userName", "Sanne Visser"},
                                                               {"userEmail", "sanne@studionoord.nl"},
                                                               {"label", "Werklaptop"}, {"platform", "linux"},
                                                               {"appVersion", "0.1"},
                                                               {"lastSeenAt", momentOf(today, 9, 30)},
                                                               {"createdAt", momentOf(today - 76, 8)}},
                                                              {{"kind", "session"}, {"id", "session-web"},
                                                               {"userId", "user-colleague"}, {"userName", "Daan Bakker"},
                                                               {"userEmail", "daan@studionoord.nl"},
                                                               {"userAgent", "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0"},
                                                               {"lastSeenAt", momentOf(today - 6, 14, 5)},
                                                               {"createdAt", momentOf(today - 14, 10)}}})}}));
    // The newest entry comes first, 16:20 before 9:05 on the same day. The entries point at the
    // first customer and the newest draft, so following them leads to stored records.
    answer("GET", "/api/native/v1/audit-log",
           StandInReply::json(200, {{"entries", json::array({{{"id", "audit-2"}, {"timestamp", momentOf(today - 1, 16, 20)},
                                                              {"userId", "user-colleague"}, {"userName", "Daan Bakker"},
                                                              {"action", "update"}, {"entityType", "customer"},
                                                              {"entityId", summary.firstCustomerId}},
                                                             {{"id", "audit-1"}, {"timestamp", momentOf(today - 1, 9, 5)},
                                                              {"userId", "user-owner"}, {"userName", "Sanne Visser"},
                                                              {"action", "create"}, {"entityType", "invoice"},
                                                              {"entityId", summary.draftInvoiceId}}})},
                                    {"hasMore", false}}));
    // Open from four days ago until thirty days ahead, so relative to today it has not expired.
    server.addTeamInvite({{"id", "invite-bram"}, {"email", "bram@studionoord.nl"}, {"role", "finance"},
                          {"createdAt", momentOf(today - 4, 10)}, {"expiresAt", momentOf(today + 30, 10)}});
}

// Calls the general seeding first, then reads the stored entities back to build an answer per
// quote, receipt, transaction and schedule. Its own additions take no draws, so they leave the
// seeded organisation as it is.
StandInSeedSummary seedDemoOrganization(StandInServer& server, const std::string& org, CalendarDay todayDay) {
    StandInSeedSummary summary = seedRealisticOrganization(server, org, 20261216, StandInSeedSize::demo(), todayDay);
    const std::int64_t today = dayNumber(todayDay);
    // The realistic organisation's layout templates, with the English credit
    // note and the quote beside them: every kind in both languages the demo shows.
    const std::array<StandInTemplate, 2> moreTemplates{{{"Credit note", "en", "creditnota"}, {"Offerte", "nl", "offerte"}}};
    for (std::size_t i = 0; i < moreTemplates.size(); ++i) {
        // Continues after the three templates already stored as numbers 1 to 3; a lower start
        // would reuse one of their ids.
        const std::string id = uuid(0x10, 4 + i);
        server.putEntity(org, "invoiceTemplate", id,
                         {{"id", id}, {"orgId", org}, {"name", moreTemplates[i].name},
                          {"config", std::string(defaultLayoutJSON)}, {"language", moreTemplates[i].language},
                          {"defaultFor", moreTemplates[i].kind}, {"isDefaultForNew", false},
                          {"createdAt", momentOf(today - 345, 9)}, {"updatedAt", momentOf(today - 345, 9)}});
        ++summary.entities;
    }
    // Read after the two templates are stored. The maps below are filled in passes of their own,
    // because a quote or transaction may come before the customer or payment it refers to.
    const std::vector<StandInEntity> entities = server.entities(org);
    std::map<std::string, std::string> customerNames;
    for (const StandInEntity& entity : entities) {
        if (entity.entityType == "customer") customerNames[entity.entityId] = entity.payload.value("companyName", "");
    }
    // Payments of the same amount share one entry, and the one read last stays. The amount is the
    // only link used here, so it stands in for real matching.
    std::map<std::int64_t, std::string> paymentsByAmount;  // amount, invoice
    for (const StandInEntity& entity : entities) {
        if (entity.entityType == "invoicePayment")
            paymentsByAmount[entity.payload.value("amountCents", std::int64_t{0})] = entity.payload.value("invoiceId", "");
    }
    const auto answer = [&server](const std::string& method, const std::string& path, StandInReply reply) {
        server.route(method, path, [reply = std::move(reply)](const RecordedRequest& request) {
            return signedIn(request) ? reply : refused();
        });
    };
    for (const StandInEntity& entity : entities) {
        const json& p = entity.payload;
        if (entity.entityType == "proposal") {
            // The quote as the service draws it.
            const std::string customer = customerNames[p.value("contactId", "")];
            answer("GET", "/api/native/v1/proposals/" + entity.entityId + "/pdf",
                   StandInReply::text(200,
                                      textPdf({"Offerte", p.value("title", ""), "Voor: " + customer,
                                               "Geldig tot " + p.value("expiryDate", ""), "", "Studio Noord",
                                               "Oude Gracht 112, 3511 AX Utrecht"}),
                                      "application/pdf")
                       .withHeader("ETag", "\"" + entity.entityId + "-1\""));
        } else if (entity.entityType == "incomingInvoice") {
            // The receipt as it came in: a PDF, or a photo.
            const std::vector<std::string> lines{
                p.value("senderName", ""), "Factuur " + p.value("extractedInvoiceNumber", ""),
                "Datum " + p.value("extractedInvoiceDate", ""),
                "Totaal " + euros(p.value("extractedAmount", std::int64_t{0})) + " (incl. 21% btw)"};
            // The seeding wrote this ending for every third receipt, and nothing else in the
            // payload is consulted.
            const bool photo = p.value("pdfPath", "").ends_with(".jpg");
            answer("GET", "/api/native/v1/mirabo/" + entity.entityId + "/document",
                   photo ? StandInReply::text(200, textPng(lines, 800), "image/png")
                         : StandInReply::text(200, textPdf(lines), "application/pdf"));
        } else if (entity.entityType == "bankTransaction") {
            // A payment without its invoice is suggested the invoice of that amount.
            json suggestion{{"matchReason", ""}, {"isPartial", false}};
            const std::int64_t amount = p.value("amountCents", std::int64_t{0});
            // The lookup with contains comes first, because reading a missing amount with brackets
            // would add an empty invoice to the map.
            if (p.value("direction", "") == "in" && !p.contains("matchedInvoiceId") && paymentsByAmount.contains(amount)) {
                suggestion = {{"invoiceId", paymentsByAmount[amount]}, {"confidence", "high"},
                              {"matchReason", "Bedrag en naam van de betaler komen overeen"}, {"isPartial", false}};
            }
            answer("GET", "/api/native/v1/bank/transactions/" + entity.entityId + "/suggestion",
                   StandInReply::json(200, suggestion));
        } else if (entity.entityType == "invoiceSchedule") {
            // A holiday around the turn of the year and a sick day behind.
            json days = json::array();
            // Offsets in days from today: one sick day 26 days ago and three days of leave 8, 12
            // and 13 days ahead. Every schedule gets the same four, told apart by its own id in
            // front of theirs.
            const std::array<std::pair<int, const char*>, 4> off{{{-26, "ziek"}, {8, "vakantie"}, {12, "vakantie"}, {13, "vakantie"}}};
            for (std::size_t i = 0; i < off.size(); ++i) {
                days.push_back({{"id", entity.entityId + "-off-" + std::to_string(i + 1)}, {"scheduleId", entity.entityId},
                                {"date", dayText(today + off[i].first)}, {"type", off[i].second},
                                {"createdAt", momentOf(today - 45, 9)}});
            }
            answer("GET", "/api/native/v1/schedules/" + entity.entityId + "/days-off",
                   StandInReply::json(200, {{"daysOff", days}}));
        }
    }
    // The groceries paid from the business account are never the business's.
    answer("GET", "/api/native/v1/bank/rules",
           StandInReply::json(200, {{"rules", json::array({{{"id", "rule-albert-heijn"},
                                                            {"counterpartyPattern", "Albert Heijn"},
                                                            {"isInternalTransfer", false},
                                                            {"matchCount", 3},
                                                            {"createdAt", momentOf(today - 93, 10)}}})},
                                    {"suggestions", json::array()}}));
    return summary;
}

}  // namespace brevanto::testing
