/*
 * Turns navigation values into text and back: an invoice window value to JSON, a link to the
 * invoice id in it, and a sidebar item to its label and section. Input that does not fit gives
 * nullopt instead of an exception. The functions share no state, so they can be called in any
 * order.
 */
#include "Screens/Navigation/NavigationRoutes.hpp"

#include <QString>

#include "Sync/JSONValue.hpp"

namespace brevanto {

// {"id":"…"}, compact; routes saved before keep loading.
std::string InvoiceWindowID::encoded() const {
    // Takes its text by value, so `id` is still whole for the second attempt in the handler.
    const auto write = [](std::string text) {
        return JSONValue(JSONValue::Object{{"id", JSONValue(std::move(text))}}).serialize();
    };
    try {
        return write(id);
    } catch (const JSONEncodingError&) {
        // Bytes that are not UTF-8 are written as U+FFFD, as they always were.
        return write(QString::fromStdString(id).toStdString());
    }
}

std::optional<InvoiceWindowID> InvoiceWindowID::decoded(std::string_view json) {
    JSONValue document;
    try {
        document = JSONValue::parse(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const JSONValue* value = document.find("id");
    // An "id" of another JSON type, such as a number, is treated like a missing one.
    if (value == nullptr || !value->isString()) return std::nullopt;
    return InvoiceWindowID{*value->stringValue()};
}

std::optional<std::string> invoiceIdOfLink(const std::optional<std::string>& link) {
    static constexpr std::string_view prefix = "/invoices/";
    if (!link || !link->starts_with(prefix)) return std::nullopt;
    // "/invoices/42" gives "42", and "/invoices/" gives an empty string, not nullopt.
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
    // An item left out of kAllSidebarItems cannot be found here, even when raw() has a label for
    // it.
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
        // Dashboard, facturen, autoFactuur and offertes land here, as would a new item without a
        // case of its own.
        default: return "Werkplaats";
    }
}

}  // namespace brevanto
