/*
 * Turns stored inbox records into the words and tones the screens show, and the form's amount and
 * day into text and back. The functions keep no state, and the current time comes in as an
 * argument. Stored words are matched exactly, and an unknown one falls back to a neutral look or
 * to its own text instead of failing. Missing optional fields lead to a shorter text, a fallback
 * or no value.
 */
#include "Screens/Inbox/MiraboPresentation.hpp"

#include "Domain/DecimalText.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "Domain/TextTrim.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/QtText.hpp"

namespace brevanto::mirabo {

namespace {



}  // namespace

BadgeLook statusBadge(std::string_view status) {
    using ui::SemanticTone;
    // "verwerken" and "gearchiveerd" need no branch: they keep this muted start value, as does an
    // unknown status. The label is the stored word itself, while a category goes through
    // categoryLabel.
    SemanticTone tone = SemanticTone::muted;
    if (status == "nieuw") tone = SemanticTone::info;
    else if (status == "fout") tone = SemanticTone::danger;
    else if (status == "gecategoriseerd") tone = SemanticTone::ok;
    return {q(status), tone};
}

BadgeLook categoryBadge(std::string_view category) {
    using ui::SemanticTone;
    SemanticTone tone = SemanticTone::muted;
    if (category == "zakelijk") tone = SemanticTone::info;
    else if (category == "gemengd") tone = SemanticTone::amber;
    return {categoryLabel(category), tone};
}

QString categoryLabel(std::string_view category) {
    if (category == "zakelijk") return QStringLiteral("Zakelijk");
    if (category == "prive") return QStringLiteral("Privé");
    if (category == "gemengd") return QStringLiteral("Gemengd");
    return q(category);
}

QString senderTitle(const IncomingInvoiceRecord& record, const QString& fallback) {
    if (record.extractedSenderCompany) return q(*record.extractedSenderCompany);
    if (record.senderName) return q(*record.senderName);
    if (record.senderEmail) return q(*record.senderEmail);
    return fallback;
}

QString rowTitle(const IncomingInvoiceRecord& record) {
    return senderTitle(record, QStringLiteral("Onbekende afzender"));
}

std::optional<QString> rowSubtitle(const IncomingInvoiceRecord& record, TimePoint now) {
    std::optional<QString> dateText;
    if (record.receivedAt) {
        if (auto moment = ui::BrevantoFormat::parseWireDate(*record.receivedAt)) {
            // Today means the same calendar day in Amsterdam, not the last 24 hours: a receipt of
            // 23:50 viewed at 00:10 already shows its date instead of its time.
            dateText = amsterdamDay(*moment) == amsterdamDay(now) ? ui::BrevantoFormat::shortTime(*moment)
                                                                  : ui::BrevantoFormat::shortDate(*moment);
        }
    }
    // An empty subject counts as none, so no subtitle starts with the separator. If the date is
    // missing or unreadable as well, there is no subtitle.
    if (!record.subject || record.subject->empty()) return dateText;
    if (!dateText) return q(*record.subject);
    return q(*record.subject) + QStringLiteral(" · ") + *dateText;
}

QString sourceLabel(std::string_view extractionSource) {
    if (extractionSource == "device-fm") return QStringLiteral("Lokaal verwerkt (Apple Intelligence)");
    if (extractionSource == "server-claude") return QStringLiteral("Verwerkt op server");
    return q(extractionSource);
}

QString formatAmountText(std::int64_t cents) {
    // Whole cents, without going through a floating-point value.
    const bool negative = cents < 0;
    // Negating as unsigned also holds for the lowest int64, which has no positive counterpart. The
    // sign is printed apart because the whole part can be zero: -5 gives magnitude 5, parts 0 and
    // 05, and so "-0,05".
    const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%llu,%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100), static_cast<unsigned long long>(magnitude % 100));
    return QString::fromLatin1(buffer);
}

std::optional<std::int64_t> parseAmountText(const QString& text) {
    return readTypedDecimal(text.toStdString(), TypedDecimalBounds::amount()).hundredths;
}

std::optional<CalendarDay> storedInvoiceDay(const std::optional<std::string>& extractedInvoiceDate) {
    if (!extractedInvoiceDate || extractedInvoiceDate->size() < 10) return std::nullopt;
    return parseDay(std::string_view(*extractedInvoiceDate).substr(0, 10));
}

std::string invoiceDateWireText(const CalendarDay& day) { return formatDay(day) + "T00:00:00Z"; }

QString dateFieldLocale(const std::optional<std::string>& dateFormat) {
    // An absent code equals none of these literals, so it ends at the Dutch locale just like an
    // unknown code.
    if (dateFormat == "en-us") return QStringLiteral("en_US");
    if (dateFormat == "en-gb") return QStringLiteral("en_GB");
    if (dateFormat == "iso") return QStringLiteral("en_CA");
    return QStringLiteral("nl_NL");
}

bool isOrderConfirmation(const IncomingInvoiceRecord& record) {
    return record.emailType && *record.emailType == "order_confirmation";
}

bool hasDocument(const IncomingInvoiceRecord& record) {
    return record.pdfPath.has_value() || record.thumbnailPath.has_value();
}

bool showsDocumentPane(const IncomingInvoiceRecord& record) {
    return !isOrderConfirmation(record) || hasDocument(record);
}

}  // namespace brevanto::mirabo
