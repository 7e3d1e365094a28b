/*
 * Formats values as Dutch text through ICU, which supplies the separators, month names and zone
 * conversion. Amounts and quantities come in as whole hundredths and reach ICU as exact decimal
 * text, so no floating point touches them; moments go through cached pattern formatters set to
 * Amsterdam time. The formatters live in thread-local storage, which lets threads format without
 * locks. When ICU cannot supply one, the caller gets a placeholder, an empty string or, for
 * relative times, the short date instead of an error.
 */
#include "UI/BrevantoFormat.hpp"

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Support/Calendar.hpp"

namespace brevanto::ui::BrevantoFormat {
namespace {

// Both types hold UTF-16, so the units are copied as they are; the length is passed because an ICU
// buffer need not end in a zero.
QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// The exact decimal text of a whole number divided by 100 ("-1234.56").
std::string hundredthsDecimal(std::int64_t value) {
    // The sign is written apart from the digits: -50 gives magnitude 50 and so "-0.50", where
    // signed division would yield 0 and lose the minus.
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers the smallest 64-bit value, whose positive
    // counterpart does not fit the signed type.
    const std::uint64_t magnitude =
        negative ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100), static_cast<unsigned long long>(magnitude % 100));
    return buffer;
}

std::optional<QString> formatDecimal(icu::NumberFormat& formatter, std::int64_t hundredths) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string decimal = hundredthsDecimal(hundredths);
    // ICU reads the text into an exact decimal number; a double could not carry every cent of a
    // very large amount.
    icu::Formattable number(icu::StringPiece(decimal.c_str()), status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString out;
    formatter.format(number, out, status);
    if (U_FAILURE(status)) return std::nullopt;
    return toQString(out);
}

std::unique_ptr<icu::NumberFormat> makeCurrencyFormatter(bool whole) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createCurrencyInstance(icu::Locale("nl_NL"), status));
    if (U_FAILURE(status) || !f) return nullptr;
    f->setCurrency(u"EUR", status);
    if (U_FAILURE(status)) return nullptr;
    if (whole) {
        f->setMinimumFractionDigits(0);
        f->setMaximumFractionDigits(0);
        f->setRoundingMode(icu::NumberFormat::kRoundHalfUp);  // halves away from zero
    }
    return f;
}

// Making an ICU formatter costs far more than formatting with it, and a list
// formats a value per row: each thread keeps the formatters it has made (a
// formatter is not safe to share, formatting sets its calendar or buffers).
icu::NumberFormat* currencyFormatter(bool whole) {
    // Both are made on a thread's first call, whichever is asked for. A null from a failed attempt
    // is kept too, so that thread goes on showing the placeholder.
    thread_local const std::unique_ptr<icu::NumberFormat> cents = makeCurrencyFormatter(false);
    thread_local const std::unique_ptr<icu::NumberFormat> euros = makeCurrencyFormatter(true);
    return whole ? euros.get() : cents.get();
}

const QString kUnknownEuro = QStringLiteral("€ ?");

constexpr std::string_view kAmsterdam = "Europe/Amsterdam";

UDate toUDate(TimePoint moment) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
}

// The Amsterdam formatter of a pattern in a locale, made once per thread.
icu::SimpleDateFormat* dateFormatter(std::string_view pattern, const char* locale) {
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>> made;
    auto key = std::make_pair(std::string(pattern), std::string(locale));
    // The pointer handed out stays valid while the map grows, because the map owns each formatter
    // by pointer and no entry is removed.
    if (const auto found = made.find(key); found != made.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), icu::Locale(locale), status);
    if (U_FAILURE(status)) return nullptr;  // not kept: a pattern is the program's own, so this does not repeat
    // The formatter takes ownership of the zone; without this call it would use the device's
    // default zone.
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(toUnicode(kAmsterdam)));
    return made.emplace(std::move(key), std::move(formatter)).first->second.get();
}

QString formatMoment(TimePoint moment, std::string_view pattern, const char* locale) {
    icu::SimpleDateFormat* formatter = dateFormatter(pattern, locale);
    if (!formatter) return {};
    icu::UnicodeString out;
    formatter->format(toUDate(moment), out);
    return toQString(out);
}

}  // namespace

QString euro(std::int64_t cents) {
    icu::NumberFormat* formatter = currencyFormatter(false);
    if (!formatter) return kUnknownEuro;
    return formatDecimal(*formatter, cents).value_or(kUnknownEuro);
}

QString euroCompact(std::int64_t cents) {
    icu::NumberFormat* formatter = currencyFormatter(true);
    if (!formatter) return kUnknownEuro;
    return formatDecimal(*formatter, cents).value_or(kUnknownEuro);
}

QString quantity(std::int64_t hundredths) {
    thread_local const std::unique_ptr<icu::NumberFormat> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createInstance(icu::Locale("nl_NL"), status));
        if (U_FAILURE(status) || !f) return std::unique_ptr<icu::NumberFormat>();
        // With no minimum, trailing zeros drop away: 150 becomes "1.50" and then "1,5". A maximum
        // of two loses nothing, as the input has no finer part.
        f->setMinimumFractionDigits(0);
        f->setMaximumFractionDigits(2);
        return f;
    }();
    icu::NumberFormat* formatter = made.get();
    if (!formatter) return QStringLiteral("?");
    return formatDecimal(*formatter, hundredths).value_or(QStringLiteral("?"));
}

QString percentage(double value) {
    const double rounded = std::round(value * 10.0) / 10.0;  // halves away from zero
    // Infinity must go first: it equals its own truncation and would pass the whole-number test
    // below.
    if (std::isinf(rounded)) return rounded > 0 ? QStringLiteral("∞%") : QStringLiteral("-∞%");
    // The test looks at the rounded value, so 11.96 becomes 12.0 and shows as "12%". A -0.04
    // rounds to minus zero, which the integer cast turns into a plain 0.
    if (!std::isnan(rounded) && std::trunc(rounded) == rounded) {
        // 2^63 and beyond fit no 64-bit integer: shown without a fraction instead.
        if (std::fabs(rounded) >= 9223372036854775808.0) return QString::number(rounded, 'f', 0) + u'%';
        return QString::number(static_cast<long long>(rounded)) + u'%';
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", rounded);
    return QString::fromLatin1(buffer).replace(u'.', u',');
}

QString iban(QStringView text) {
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c != u' ') compact.append(c);
    }
    compact = compact.toUpper();
    QString out;
    // Grouping starts once the spaces are gone, so text already grouped comes out the same;
    // "nl12abcd345" gives "NL12 ABCD 345", the last group taking what is left.
    for (qsizetype i = 0; i < compact.size(); i += 4) {
        if (i > 0) out.append(u' ');
        out.append(compact.mid(i, 4));
    }
    return out;
}

std::optional<TimePoint> parseWireDate(std::string_view text) { return parseMoment(text); }

QString displayDate(std::string_view text) {
    // A full moment is tried first, since its Amsterdam day can differ from the one written:
    // "2026-12-16T23:30:00Z" is half past midnight there and shows the 17th.
    if (auto moment = parseWireDate(text)) return shortDate(*moment);
    const std::string_view head = text.substr(0, std::min<std::size_t>(10, text.size()));
    if (auto day = parseDay(head)) {
        // Midday of that Amsterdam day shows the day itself.
        return shortDate(startOfAmsterdamDay(*day) + std::chrono::hours(12));
    }
    // Shortened after decoding, so the cut cannot fall between the bytes of one UTF-8 character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).left(10);
}

// Unlike displayDate(), this keeps the day as written and does not shift it:
// "2026-12-16T23:30:00Z" gives the 16th.
std::optional<QString> calendarDate(std::string_view text) {
    const auto day = parseDay(text.substr(0, std::min<std::size_t>(10, text.size())));
    if (!day) return std::nullopt;
    // Midday of that Amsterdam day shows the day itself.
    return shortDate(startOfAmsterdamDay(*day) + std::chrono::hours(12));
}

QString shortDate(TimePoint moment) { return dateText(moment, "d MMM yyyy"); }

QString shortTime(TimePoint moment) { return dateText(moment, "HH:mm"); }

QString relativeDateTime(TimePoint moment, TimePoint now) {
    using namespace std::chrono;
    const double seconds = duration_cast<duration<double>>(moment - now).count();
    const double size = std::fabs(seconds);
    // The largest unit the distance fills at least once, counted whole.
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Step steps[] = {
        {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH}, {7.0 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},          {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    double amount = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The steps run from large to small and the first that fits wins. Thirteen days pass over
    // years and months and give 13 / 7, cut to 1 week; -300 seconds give -5 minutes, the sign
    // marking the past.
    for (const Step& step : steps) {
        if (size >= step.seconds) {
            amount = std::trunc(seconds / step.seconds);
            unit = step.unit;
            break;
        }
    }
    thread_local const std::unique_ptr<icu::RelativeDateTimeFormatter> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale("nl_NL"), nullptr, UDAT_STYLE_LONG,
                                                                  UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(f) : nullptr;
    }();
    if (!made) return shortDate(moment);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    made->formatNumeric(amount, unit, text, status);
    if (U_FAILURE(status)) return shortDate(moment);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString dateText(TimePoint moment, std::string_view pattern) { return formatMoment(moment, pattern, "nl_NL"); }

QString date(TimePoint moment, std::optional<std::string_view> orgDateFormat) {
    // An empty optional equals none of the names below, so it keeps this default.
    std::string_view pattern = "dd-MM-yyyy";
    if (orgDateFormat == "en-us") pattern = "MM/dd/yyyy";
    else if (orgDateFormat == "en-gb") pattern = "dd/MM/yyyy";
    else if (orgDateFormat == "iso") pattern = "yyyy-MM-dd";
    return formatMoment(moment, pattern, "en_US_POSIX");
}

// The results are dropped; the calls matter for what they load. Formatters made here serve only
// the thread that runs this, while other threads gain from the locale and zone data already being
// in memory.
void loadFormattingData() {
    const TimePoint now = SystemClock::shared().now();
    (void)amsterdamDay(now);
    (void)euro(0);
    (void)quantity(0);
    (void)shortDate(now);
    (void)relativeDateTime(now, now);
}

}  // namespace brevanto::ui::BrevantoFormat
