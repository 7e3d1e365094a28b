/*
 * Turns stored invoice, customer and organisation values into display text, with an absent result
 * where there is nothing to show.
 */
#include "Screens/Invoices/InvoiceEditorTexts.hpp"

#include <QStringList>

#include "UI/BrevantoFormat.hpp"

namespace brevanto {

QString formatEuroCents(std::int64_t cents) { return ui::BrevantoFormat::euro(cents); }

QString reminderLevelLabel(const std::optional<std::string>& level) {
    if (!level) return {};
    if (*level == "reminder_1") return QStringLiteral("1e herinnering");
    if (*level == "reminder_2") return QStringLiteral("2e herinnering");
    if (*level == "reminder_final") return QStringLiteral("Laatste herinnering");
    return QString::fromStdString(*level);
}

std::optional<QString> customerAddressText(const CustomerRecord& customer) {
    const auto line = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
        QStringList parts;
        // Pointers spare copying the optionals. A missing or empty part adds no space: a street
        // without a house number gives just the street, and a city without a postcode just the
        // city.
        for (const auto* part : {&a, &b})
            if (*part && !(*part)->empty()) parts << QString::fromStdString(**part);
        return parts.join(QLatin1Char(' '));
    };
    QStringList lines;
    for (const QString& text : {line(customer.street, customer.houseNumber), line(customer.postcode, customer.city)})
        if (!text.isEmpty()) lines << text;
    if (lines.isEmpty()) return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

// Only a missing record or field counts as absent; an empty stored notation is handed on as an
// empty text.
std::optional<QString> orgDateNotation(const std::optional<OrgSettingsRecord>& org) {
    if (!org || !org->dateFormat) return std::nullopt;
    return QString::fromStdString(*org->dateFormat);
}

}  // namespace brevanto
