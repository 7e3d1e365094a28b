#include "Screens/Navigation/NavigationRoutes.hpp"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brevanto {

std::string InvoiceWindowID::encoded() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), QString::fromStdString(id));
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<InvoiceWindowID> InvoiceWindowID::decoded(std::string_view json) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const auto value = document.object().value(QStringLiteral("id"));
    if (!value.isString()) return std::nullopt;
    return InvoiceWindowID{value.toString().toStdString()};
}

std::optional<std::string> invoiceIdOfLink(const std::optional<std::string>& link) {
    static constexpr std::string_view prefix = "/invoices/";
    if (!link || !link->starts_with(prefix)) return std::nullopt;
    return link->substr(prefix.size());
}

std::string_view raw(SidebarItem item) {
    switch (item) {
        case SidebarItem::dashboard: return "Dashboard";
        case SidebarItem::facturen: return "Facturen";
        case SidebarItem::autoFactuur: return "Auto-factuur";
        case SidebarItem::offertes: return "Offertes";
        case SidebarItem::contacten: return "Contacten";
        case SidebarItem::bank: return "Bank";
        case SidebarItem::mirabo: return "Mirabo";
        case SidebarItem::btw: return "BTW-aangifte";
    }
    return "Dashboard";
}

std::optional<SidebarItem> sidebarItemFromRaw(std::string_view text) {
    for (const SidebarItem item : kAllSidebarItems) {
        if (raw(item) == text) return item;
    }
    return std::nullopt;
}

std::string_view sidebarSection(SidebarItem item) {
    switch (item) {
        case SidebarItem::contacten: return "Relaties";
        case SidebarItem::bank:
        case SidebarItem::mirabo:
        case SidebarItem::btw: return "Beheer";
        default: return "Werkplaats";
    }
}

}  // namespace brevanto
