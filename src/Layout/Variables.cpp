/*
 * Works out a text for each placeholder of an invoice document and puts those texts into
 * templates. buildVariableValues starts with an empty value for every known key, then fills in
 * what the content, its snapshots and its line items supply, with money formatted by ICU and dates
 * read at UTC. substituteVariables replaces the placeholders and then drops lines that are only a
 * label. Page placeholders receive markers, which applyPageNumbers later turns into numbers. Only
 * the per-thread formatter cache changes between calls.
 */
#include "Layout/Variables.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "Layout/UnicodeText.hpp"
#include "Support/Checked.hpp"

namespace brevanto {
namespace {

// Turns a tag such as "nl-NL" into "nl_NL", the form ICU uses for its locale names.
std::string platformLocaleId(std::string_view locale) {
    std::string id(locale);
    for (char& c : id)
        if (c == '-') c = '_';
    return id;
}

// The fallback when ICU gives no text: a point as decimal sign and no grouping, so 1234.5 becomes
// "1234.50". The buffer is ample, as 64-bit cents divided by 100 have at most 17 digits before the
// point.
std::string twoDecimals(double amount) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", amount);
    return buffer;
}

// The formatter of one locale, style, currency and fraction range, built with
// ICU; nothing when ICU cannot build it.
std::unique_ptr<icu::NumberFormat> makeFormatter(std::string_view locale, UNumberFormatStyle style,
                                                 std::optional<std::string_view> currency, int minFraction,
                                                 int maxFraction) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale(platformLocaleId(locale).c_str());
    std::unique_ptr<icu::NumberFormat> formatter(icu::NumberFormat::createInstance(icuLocale, style, status));
    if (U_FAILURE(status) || !formatter) return nullptr;
    if (currency) {
        // ICU's currency codes have three letters. Any other length yields no formatter, and the
        // callers use their fallback text.
        if (currency->size() != 3) return nullptr;
        // The detour through unsigned char keeps a byte above 0x7F from being sign-extended; the
        // closing 0 ends the string.
        char16_t code[4] = {static_cast<char16_t>(static_cast<unsigned char>((*currency)[0])),
                            static_cast<char16_t>(static_cast<unsigned char>((*currency)[1])),
                            static_cast<char16_t>(static_cast<unsigned char>((*currency)[2])), 0};
        formatter->setCurrency(code, status);
        if (U_FAILURE(status)) return nullptr;
    }
    // The given range replaces the currency's own number of decimals, so with 2 and 2 even yen
    // shows two.
    formatter->setMinimumFractionDigits(minFraction);
    formatter->setMaximumFractionDigits(maxFraction);
    return formatter;
}

// The formatted number, or nothing when ICU cannot build or run the formatter.
// Building a formatter costs far more than formatting with it, and a document
// formats every amount with the same few: they are kept per thread (ICU
// formatters are not for concurrent use), a handful at most.
std::optional<std::string> formatWithICU(double amount, std::string_view locale, UNumberFormatStyle style,
                                         std::optional<std::string_view> currency, int minFraction,
                                         int maxFraction) {
    using Key = std::tuple<std::string, int, std::string, bool, int, int>;
    thread_local std::map<Key, std::unique_ptr<icu::NumberFormat>> formatters;
    // The flag beside the currency text keeps "no currency" apart from an empty currency, which
    // would otherwise share a key.
    Key key{std::string(locale), static_cast<int>(style), std::string(currency.value_or("")), currency.has_value(),
            minFraction, maxFraction};
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        auto made = makeFormatter(locale, style, currency, minFraction, maxFraction);
        // A failure is not stored, so the same request tries to build the formatter again next
        // time.
        if (!made) return std::nullopt;
        // The whole map is emptied at 32 entries, which bounds its size. This must come before the
        // insertion, or the formatter used below would be destroyed.
        if (formatters.size() >= 32) formatters.clear();
        found = formatters.emplace(std::move(key), std::move(made)).first;
    }
    icu::UnicodeString text;
    found->second->format(amount, text);
    if (text.isEmpty()) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<CalendarDay> utcDay(TimePoint moment) {
    // Rounding down rather than towards zero puts a moment before 1970 on its own day: one hour
    // before the epoch is 1969-12-31. A value is always returned, so callers may dereference it
    // unchecked.
    auto days = std::chrono::floor<std::chrono::days>(moment);
    return CalendarDay(std::chrono::sys_days(days));
}

std::optional<TimePoint> parseUTCPattern(std::string_view text) {
    // yyyy-MM-dd'T'HH:mm:ss, read at UTC
    if (text.size() != 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    auto day = parseDay(text.substr(0, 10));
    if (!day) return std::nullopt;
    int parts[3];
    // The fields start at 11, 14 and 17, so i = 1 reads the minutes from positions 14 and 15.
    for (int i = 0; i < 3; ++i) {
        char a = text[11 + i * 3], b = text[12 + i * 3];
        if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
        parts[i] = (a - '0') * 10 + (b - '0');
    }
    // 24:00:00 and a leap second written as 60 are refused. The digits cannot be negative, so
    // upper limits suffice.
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    return std::chrono::sys_days(*day) + std::chrono::hours(parts[0]) + std::chrono::minutes(parts[1]) +
           std::chrono::seconds(parts[2]);
}

// Writes a day as yyyy-mm-dd, a form parseLayoutDate can read, so that a computed day can go
// through formatDocumentDate like a stated one.
std::string dayText(const CalendarDay& day) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return buffer;
}

}  // namespace

std::string formatMoney(std::int64_t cents, std::string_view locale, std::string_view currency) {
    double amount = static_cast<double>(cents) / 100.0;
    if (auto text = formatWithICU(amount, locale, UNUM_CURRENCY, currency, 2, 2)) return *text;
    // Without ICU the currency code stands before the plain number: 123456 cents in USD give "USD
    // 1234.56".
    return std::string(currency) + " " + twoDecimals(amount);
}

// The currency is always EUR here; only the way of writing follows the locale. The document totals
// in buildVariableValues use this function.
std::string formatEuroAmount(std::int64_t cents, std::string_view locale) {
    double amount = static_cast<double>(cents) / 100.0;
    if (auto text = formatWithICU(amount, locale, UNUM_CURRENCY, std::string_view("EUR"), 2, 2)) return *text;
    return "\xE2\x82\xAC " + twoDecimals(amount);
}

std::string formatRate(std::optional<std::int64_t> cents, std::string_view locale, std::string_view currency) {
    // A missing rate and a rate of zero both print nothing.
    if (!cents || *cents == 0) return {};
    double amount = static_cast<double>(*cents) / 100.0;
    bool whole = *cents % 100 == 0;
    // The amounts' own currency format (sign, spacing), so that one document
    // writes money one way; only the decimals of a whole rate are left out.
    if (auto text = formatWithICU(amount, locale, UNUM_CURRENCY, currency, whole ? 0 : 2, 2)) return *text;
    // Reached when the currency format failed, for example over a code that is not three bytes
    // long. The number may still get the locale's separators before the sign is put in front.
    auto number = formatWithICU(amount, locale, UNUM_DECIMAL, std::nullopt, whole ? 0 : 2, 2);
    std::string sign = currency == "EUR" ? std::string("\xE2\x82\xAC") : std::string(currency);
    return sign + " " + (number ? *number : twoDecimals(amount));
}

std::string formatQuantityHundredths(std::int64_t hundredths, std::string_view locale) {
    double amount = static_cast<double>(hundredths) / 100.0;
    bool whole = hundredths % 100 == 0;
    // Minimum and maximum are equal, so a quantity shows either no decimals or exactly two: 300
    // gives 3, while 250 gives 2.50 with the locale's decimal sign.
    if (auto number = formatWithICU(amount, locale, UNUM_DECIMAL, std::nullopt, whole ? 0 : 2, whole ? 0 : 2))
        return *number;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, whole ? "%.0f" : "%.2f", amount);
    return buffer;
}

std::optional<TimePoint> parseLayoutDate(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string full(text);
    // A date alone is taken as midnight. "2024-03-05" becomes "2024-03-05T00:00:00", which has
    // exactly the 19 characters parseUTCPattern requires.
    if (full.find('T') == std::string::npos) full += "T00:00:00";
    // The general parser goes first; the fixed pattern is tried only for what it does not accept.
    if (auto moment = parseMoment(full)) return moment;
    return parseUTCPattern(full);
}

std::optional<TimePoint> parseLayoutDay(std::string_view text) {
    auto moment = parseLayoutDate(text);
    if (!moment) return std::nullopt;
    // Cutting to midnight UTC makes the difference between two such results a whole number of
    // days.
    return TimePoint(std::chrono::floor<std::chrono::days>(*moment));
}

std::string formatDocumentDate(std::string_view text, const std::optional<std::string>& formatCode) {
    if (text.empty()) return {};
    auto moment = parseLayoutDate(text);
    // Text that cannot be read as a date is printed as it stands rather than lost.
    if (!moment) return std::string(text);
    auto day = *utcDay(*moment);
    char dd[8], mm[8];
    std::snprintf(dd, sizeof dd, "%02u", static_cast<unsigned>(day.day()));
    std::snprintf(mm, sizeof mm, "%02u", static_cast<unsigned>(day.month()));
    std::string year = std::to_string(static_cast<int>(day.year()));
    // The codes are compared exactly. For 5 March 2024 "en-us" gives 03/05/2024, "en-gb"
    // 05/03/2024 and "iso" 2024-03-05; a missing or unknown code gives 05-03-2024.
    std::string code = formatCode.value_or(std::string());
    if (code == "en-us") return std::string(mm) + "/" + dd + "/" + year;
    if (code == "en-gb") return std::string(dd) + "/" + mm + "/" + year;
    if (code == "iso") return year + "-" + mm + "-" + dd;
    return std::string(dd) + "-" + mm + "-" + year;
}

std::int64_t statutoryCollectionCosts(std::int64_t cents) {
    // Worked exactly in units of 1/200 cent (the finest step of the scale is
    // 0.5 %), so that a fee of exactly half a cent rounds up as it should.
    if (cents < 1) return 0;
    constexpr std::int64_t capCents = 677500;
    // Returning early also keeps the products below small, far from 64-bit overflow.
    if (cents > 100'000'000) return capCents;  // the 0.5 % tier reaches the cap at 1,000,000 euros
    std::int64_t fee200;
    if (cents <= 250'000) {
        // In units of 1/200 cent, 15 % is 30 units per cent: 100,000 cents give 3,000,000 units,
        // or 15,000 cents.
        fee200 = cents * 30;
        // The minimum of 4000 cents applies to claims up to 26,666 cents.
        if (fee200 < 4000 * 200) return 4000;
    } else if (cents <= 500'000) {
        // The constant in each later tier is the full fee of the tiers below it: 15 % of 250,000
        // is 37,500. A claim of 300,000 adds 10 % of 50,000 and comes to 42,500. If a rate or
        // limit changes, the constants of all higher tiers must change with it.
        fee200 = 37500 * 200 + (cents - 250'000) * 20;
    } else if (cents <= 1'000'000) {
        fee200 = 62500 * 200 + (cents - 500'000) * 10;
    } else if (cents <= 20'000'000) {
        fee200 = 87500 * 200 + (cents - 1'000'000) * 2;
    } else {
        fee200 = 277500 * 200 + (cents - 20'000'000);
    }
    if (fee200 > capCents * 200) return capCents;
    // Adding half of 200 rounds halves up: 250,005 cents give 7,500,100 units, which is 37,500.5
    // cents and becomes 37,501.
    return (fee200 + 100) / 200;
}

// ---- Placeholders ----

const std::vector<std::string_view>& knownVariableKeys() {
    // Every key that buildVariableValues sets must be in this list. A listed key without a value
    // is replaced by nothing, whereas an unlisted one stays visible in the text.
    static const std::vector<std::string_view> keys{
        "{{factuurnummer}}", "{{factuurdatum}}", "{{datum}}", "{{vervaldatum}}", "{{referentie}}",
        "{{onderwerp}}", "{{type}}", "{{originele_factuur}}", "{{betaaltermijn}}", "{{betaallink}}",
        "{{klant.naam}}", "{{klant.bedrijf}}", "{{klant.straat}}", "{{klant.huisnummer}}", "{{klant.postcode}}",
        "{{klant.stad}}", "{{klant.land}}", "{{klant.email}}", "{{klant.telefoon}}", "{{klant.btw}}",
        "{{klant.kvk}}", "{{klant.iban}}", "{{klant.billing_email}}", "{{klant.taal}}", "{{klant.uurtarief}}",
        "{{klant.betaaltermijn}}", "{{klant.contact_persoon}}", "{{klant.referentie}}",
        "{{org.naam}}", "{{org.straat}}", "{{org.huisnummer}}", "{{org.postcode}}", "{{org.stad}}",
        "{{org.land}}", "{{org.email}}", "{{org.telefoon}}", "{{org.iban}}", "{{org.bic}}", "{{org.kvk}}",
        "{{org.btw}}",
        "{{subtotaal}}", "{{totaal_excl}}", "{{btw}}", "{{totaal_incl}}", "{{openstaand_bedrag}}",
        "{{incassokosten}}", "{{dagen_vervallen}}", "{{originele_factuurdatum}}", "{{nieuwe_vervaldatum}}",
        "{{paginanummer}}", "{{totaalpaginas}}",
        "{{vrije_tekst}}", "{{intro_tekst}}", "{{notities}}", "{{footer_tekst}}",
        "{{offerte.nummer}}", "{{offerte.titel}}", "{{offerte.datum}}", "{{offerte.vervaldatum}}",
        "{{offerte.geldigheid}}", "{{offerte.referentie}}", "{{offerte.status}}", "{{offerte.versie}}",
        "{{pagina.naam}}", "{{pagina.nummer}}",
    };
    return keys;
}

VariableValues buildVariableValues(const InvoiceDocument& document, const Clock& clock) {
    // The Amsterdam day affects only the number of days overdue; all other values come from the
    // document.
    return buildVariableValues(document, amsterdamDay(clock.now()));
}

VariableValues buildVariableValues(const InvoiceDocument& document, CalendarDay today) {
    VariableValues values;
    for (auto key : knownVariableKeys()) values.emplace(std::string(key), std::string());
    auto set = [&values](std::string_view key, std::string value) {
        // The result of find is used unchecked, so the key must already be in the map, spelled
        // with its braces as in knownVariableKeys.
        values.find(key)->second = std::move(value);
    };
    auto setIf = [&set](std::string_view key, const OptionalText& value) {
        // An absent value leaves the key's earlier text alone, while a present but empty one
        // overwrites it.
        if (value) set(key, *value);
    };
    set("{{paginanummer}}", std::string(pageNumberMarker));
    set("{{totaalpaginas}}", std::string(pageCountMarker));

    const auto& content = document.content;
    const auto& dateFormat = document.dateFormat;

    // Payment term: the stated days, else the whole days from issue to due date.
    if (content.paymentTermsDays) {
        set("{{betaaltermijn}}", std::to_string(*content.paymentTermsDays));
    } else if (content.issueDate && content.dueDate) {
        auto issue = parseLayoutDate(*content.issueDate);
        auto due = parseLayoutDate(*content.dueDate);
        if (issue && due) {
            double seconds = std::chrono::duration<double>(*due - *issue).count();
            // Rounding absorbs differing times of day, so 30.4 days count as 30. A due date before
            // the issue date gives 0.
            double days = std::max(0.0, std::round(seconds / 86400.0));
            set("{{betaaltermijn}}", std::to_string(static_cast<std::int64_t>(days)));
        }
    }

    setIf("{{factuurnummer}}", content.invoiceNumber);
    if (content.issueDate) {
        set("{{factuurdatum}}", formatDocumentDate(*content.issueDate, dateFormat));
        set("{{datum}}", formatDocumentDate(*content.issueDate, dateFormat));
    }
    if (content.dueDate) set("{{vervaldatum}}", formatDocumentDate(*content.dueDate, dateFormat));
    setIf("{{referentie}}", content.referenceNumber);
    setIf("{{onderwerp}}", content.projectDescription);
    setIf("{{vrije_tekst}}", content.freeText);
    setIf("{{type}}", content.title);

    if (const auto& customer = content.customerSnapshot) {
        if (!customer->companyName.empty()) set("{{klant.bedrijf}}", customer->companyName);
        setIf("{{klant.straat}}", customer->street);
        setIf("{{klant.huisnummer}}", customer->houseNumber);
        setIf("{{klant.postcode}}", customer->postcode);
        setIf("{{klant.stad}}", customer->city);
        setIf("{{klant.land}}", customer->country);
        setIf("{{klant.btw}}", customer->vatNumber);
    }
    if (const auto& contact = content.contactSnapshot) {
        std::string name;
        for (const auto* part : {&contact->firstName, &contact->lastName}) {
            // Skipping absent and empty parts means a contact with only a last name gets no
            // leading space.
            if (!*part || (*part)->empty()) continue;
            if (!name.empty()) name += ' ';
            name += **part;
        }
        if (!name.empty()) set("{{klant.naam}}", name);
        setIf("{{klant.email}}", contact->email);
    }
    // The contact's name takes precedence and the company name only fills the gap, so this has to
    // follow both snapshot blocks.
    if (values.find("{{klant.naam}}")->second.empty() && content.customerSnapshot &&
        !content.customerSnapshot->companyName.empty())
        set("{{klant.naam}}", content.customerSnapshot->companyName);

    if (const auto& org = content.organizationSnapshot) {
        if (!org->name.empty()) set("{{org.naam}}", org->name);
        setIf("{{org.straat}}", org->street);
        setIf("{{org.huisnummer}}", org->houseNumber);
        setIf("{{org.postcode}}", org->postcode);
        setIf("{{org.stad}}", org->city);
        setIf("{{org.land}}", org->country);
        setIf("{{org.email}}", org->email);
        setIf("{{org.telefoon}}", org->phone);
        setIf("{{org.iban}}", org->iban);
        setIf("{{org.bic}}", org->bic);
        setIf("{{org.kvk}}", org->kvkNumber);
        setIf("{{org.btw}}", org->vatNumber);
    }

    setIf("{{intro_tekst}}", content.introText);
    setIf("{{notities}}", content.notesExternal);
    setIf("{{footer_tekst}}", content.footerText);

    // Stays empty without line items or when a sum overflows, and the amounts that depend on it
    // further down then stay empty too.
    std::optional<std::int64_t> gross;
    if (!content.lineItems.empty()) {
        try {
            std::int64_t net = 0, vat = 0, total = 0;
            // All three sums are finished before any total is set, so an overflow on a late line
            // leaves all four totals empty instead of some of them.
            for (const auto& line : content.lineItems) {
                net = checkedAdd(net, line.subtotalExVatCents);
                vat = checkedAdd(vat, line.vatAmountCents);
                total = checkedAdd(total, line.totalIncVatCents);
            }
            set("{{subtotaal}}", formatEuroAmount(net, document.locale));
            set("{{totaal_excl}}", formatEuroAmount(net, document.locale));
            set("{{btw}}", formatEuroAmount(vat, document.locale));
            set("{{totaal_incl}}", formatEuroAmount(total, document.locale));
            gross = total;
        } catch (const ArithmeticOverflowError&) {
            // sums beyond 64 bits print nothing rather than a wrapped amount
        }
    }

    if (content.dueDate) {
        if (auto due = parseLayoutDay(*content.dueDate)) {
            TimePoint todayMidnight{std::chrono::sys_days(today)};
            // Both sides are midnights, so the difference is whole days: due on 3 March and seen
            // on 10 March gives 604,800 seconds, or 7. An invoice not yet due is held at 0.
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(todayMidnight - *due).count();
            std::int64_t days = seconds / 86400 - ((seconds % 86400 != 0 && seconds < 0) ? 1 : 0);
            set("{{dagen_vervallen}}", std::to_string(std::max<std::int64_t>(0, days)));
        }
    }
    if (content.issueDate) set("{{originele_factuurdatum}}", formatDocumentDate(*content.issueDate, dateFormat));

    // A zero or negative total leaves both amounts empty. A total of 120,000 cents gives
    // collection costs of 18,000 cents.
    if (gross && *gross >= 1) {
        set("{{openstaand_bedrag}}", formatEuroAmount(*gross, document.locale));
        set("{{incassokosten}}", formatEuroAmount(statutoryCollectionCosts(*gross), document.locale));
    }

    if (content.dueDate) {
        if (auto due = parseLayoutDay(*content.dueDate)) {
            // The step is 14 days of 86,400 seconds, counted from the due date and not from today:
            // 2024-02-20 becomes 2024-03-05.
            auto later = *due + std::chrono::seconds(1'209'600);
            set("{{nieuwe_vervaldatum}}", formatDocumentDate(dayText(*utcDay(later)), dateFormat));
        }
    }
    return values;
}

namespace {

// A trimmed line that is only a label: one or more characters other than ":",
// a ":", then nothing but white space (and at most a final line terminator).
bool isBareLabel(std::string_view line) {
    auto colon = line.find(':');
    // Only the first colon counts, and a line that starts with one is not a label. "Tel: 12:30" is
    // kept because text follows that colon.
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view rest = line.substr(colon + 1);
    int32_t length = static_cast<int32_t>(rest.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(rest.data());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && isPatternWhiteSpace(static_cast<char32_t>(c))) continue;
        // These two are outside the white-space class, so they are accepted only as the very last
        // character of the line.
        bool terminator = c == 0x0B || c == 0x85;
        if (terminator && i == length) continue;
        return false;
    }
    return true;
}

}  // namespace

std::string substituteVariables(std::string_view text, const VariableValues& values) {
    // One pass, left to right: "{{", one or more characters other than "}", "}}".
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "{{") == 0) {
            std::size_t keyStart = i + 2;
            std::size_t keyEnd = text.find('}', keyStart);
            // The first "}" after the opening must begin the closing pair, so "{{a}b}}" is no
            // placeholder and neither is "{{}}". In such cases only one character is copied and
            // the search resumes at the next.
            if (keyEnd != std::string_view::npos && keyEnd > keyStart && text.compare(keyEnd, 2, "}}") == 0) {
                std::string_view match = text.substr(i, keyEnd + 2 - i);
                // Spaces and tabs inside the braces are ignored for the lookup, so "{{ klant.naam
                // }}" finds "{{klant.naam}}".
                std::string key = "{{" + std::string(trimSpacesAndTabs(text.substr(keyStart, keyEnd - keyStart))) + "}}";
                auto found = values.find(key);
                // An unknown placeholder keeps its original spelling, inner spaces included.
                // Inserted values are not scanned again, so braces inside customer data are not
                // expanded.
                replaced.append(found != values.end() ? std::string_view(found->second) : match);
                i = keyEnd + 2;
                continue;
            }
        }
        replaced.push_back(text[i]);
        ++i;
    }

    std::string out;
    out.reserve(replaced.size());
    bool first = true;
    for (const auto& line : splitAtLineFeeds(replaced)) {
        // The check runs after replacement, so "Referentie: {{referentie}}" disappears as a whole
        // when the value is empty. It also drops a bare label that was typed in the template or
        // arrived inside a value.
        if (isBareLabel(trimSpacesAndTabs(line))) continue;
        // The flag is used instead of testing whether the output is empty, so that blank lines at
        // the start keep their line feeds.
        if (!first) out.push_back('\n');
        out.append(line);
        first = false;
    }
    return out;
}

std::string applyPageNumbers(std::string_view text, std::int64_t pageNumber, std::int64_t pageCount) {
    auto replaceAll = [](std::string subject, std::string_view from, const std::string& to) {
        std::size_t at = 0;
        while ((at = subject.find(from, at)) != std::string::npos) {
            subject.replace(at, from.size(), to);
            // Moving past the inserted number means replaced text is never searched again.
            at += to.size();
        }
        return subject;
    };
    std::string number = std::to_string(pageNumber);
    std::string count = std::to_string(pageCount);
    std::string out = replaceAll(std::string(text), pageNumberMarker, number);
    out = replaceAll(std::move(out), pageCountMarker, count);
    // This also covers text in which the placeholders are still written out. They must match
    // exactly here, without spaces inside the braces.
    out = replaceAll(std::move(out), "{{paginanummer}}", number);
    return replaceAll(std::move(out), "{{totaalpaginas}}", count);
}

}  // namespace brevanto
