/*
 * Derives display texts and dates from quote records, without keeping state. Wire texts are parsed
 * first and then formatted; a text that does not parse leads to no value, a missing row or the raw
 * text, depending on the caller. The status of the quote decides which date a list row shows and
 * whether a recipient can be invited again.
 */
#include "Screens/Quotes/ProposalTexts.hpp"

#include "Support/Calendar.hpp"
#include "UI/BrevantoFormat.hpp"

namespace brevanto::ProposalTexts {

namespace Format = ui::BrevantoFormat;

namespace {

std::optional<QString> shortDateOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto moment = Format::parseWireDate(*text);
    if (!moment) return std::nullopt;
    return Format::shortDate(*moment);
}

}  // namespace

std::optional<QString> rowDate(const ProposalRecord& record) {
    const std::string& status = record.status;
    const std::optional<std::string>* chosen = nullptr;
    // A local optional, so that all branches can point at the same type; it has to live until
    // shortDateOf reads through the pointer at the end.
    std::optional<std::string> updated = record.updatedAt;
    if (status == "ondertekend") {
        chosen = record.signedAt ? &record.signedAt : record.publishedAt ? &record.publishedAt : &updated;
    } else if (status == "verstuurd" || status == "bekeken" || status == "afgewezen" || status == "verlopen") {
        chosen = record.publishedAt ? &record.publishedAt : &updated;
    } else {
        chosen = &updated;
    }
    return shortDateOf(*chosen);
}

std::optional<TimePoint> expiryMoment(const ProposalRecord& record) {
    // The choice falls on presence, not on readability: an expiresAt that does not parse is not
    // replaced by expiryDate.
    const std::optional<std::string>& text = record.expiresAt ? record.expiresAt : record.expiryDate;
    if (!text) return std::nullopt;
    if (const auto moment = Format::parseWireDate(*text)) return moment;
    // Cutting at ten characters lets "2025-03-31 and more" still read as 31 March; a shorter text
    // is passed whole, as substr only limits the length. The moment is then the start of that day
    // in Amsterdam.
    if (const auto day = parseDay(std::string_view(*text).substr(0, 10))) return startOfAmsterdamDay(*day);
    return std::nullopt;
}

std::vector<DateRow> dateRows(const ProposalRecord& record) {
    std::vector<DateRow> rows;
    if (const auto sent = shortDateOf(record.publishedAt)) rows.push_back({QStringLiteral("Verstuurd"), *sent});
    if (const auto signedDate = shortDateOf(record.signedAt))
        rows.push_back({QStringLiteral("Ondertekend"), *signedDate});
    if (const auto expiry = expiryMoment(record))
        rows.push_back({QStringLiteral("Vervalt"), Format::shortDate(*expiry)});
    return rows;
}

RecipientStatus recipientStatus(const ProposalRecipientRecord& recipient, std::string_view quoteStatus) {
    // Once the quote is signed nobody can be invited again. A recipient who signed or declined
    // cannot be either, whatever the quote's status.
    const bool open = quoteStatus != "ondertekend";
    if (recipient.signedAt) return {QStringLiteral("Ondertekend"), false};
    if (recipient.declinedAt) return {QStringLiteral("Afgewezen"), false};
    if (recipient.lastViewedAt) return {QStringLiteral("Bekeken"), open};
    if (recipient.invitedAt) return {QStringLiteral("Uitgenodigd"), open};
    return {QStringLiteral("Nog niet uitgenodigd"), open};
}

QString recipientName(const ProposalRecipientRecord& recipient) {
    if (recipient.name) return QString::fromStdString(*recipient.name);
    if (recipient.email) return QString::fromStdString(*recipient.email);
    return QStringLiteral("Ontvanger");
}

QString timelineTime(const std::string& ts, TimePoint now) {
    const auto moment = Format::parseWireDate(ts);
    if (!moment) return QString::fromStdString(ts);
    // Both sides are compared as Amsterdam days: 23:30 UTC on 1 March is 00:30 on 2 March there,
    // so with now at noon on 2 March this event shows its time and not its date.
    if (amsterdamDay(*moment) == amsterdamDay(now)) return Format::shortTime(*moment);
    return Format::shortDate(*moment);
}

QString quotedTitle(const std::string& title, const QString& rest) {
    return QLatin1Char('"') + QString::fromStdString(title) + QStringLiteral("\" ") + rest;
}

QString sendConfirmMessage(std::size_t recipientCount) {
    if (recipientCount == 1) return QStringLiteral("De offerte wordt verstuurd naar de ontvanger.");
    return QStringLiteral("De offerte wordt verstuurd naar %1 ontvangers.").arg(recipientCount);
}

}  // namespace brevanto::ProposalTexts
