#pragma once
// The small values screens use to open an invoice or a customer, and the
// value of an invoice window. Two values are equal when their identifiers are.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto {

// Opens an invoice in the editor.
struct InvoiceRoute {
    std::string id;
    bool operator==(const InvoiceRoute&) const = default;
};

// Opens a customer; the screens that push it show its destination.
struct CustomerRoute {
    std::string id;
    bool operator==(const CustomerRoute&) const = default;
};

// One invoice window per value; encoded as the JSON object {"id": ...}.
struct InvoiceWindowID {
    std::string id;
    bool operator==(const InvoiceWindowID&) const = default;

    std::string encoded() const;
    // Nothing for text that is not an object with a text "id".
    static std::optional<InvoiceWindowID> decoded(std::string_view json);
};

// The property of an invoice window naming the invoice its content shows:
// the one it opened on, or the record that one was made again as (kept here
// after a deletion elsewhere). The window is found under either id.
inline constexpr char kShownInvoiceIdProperty[] = "shownInvoiceId";

// A notification or push link "/invoices/<id>" names an invoice (exactly that
// prefix, case-sensitive; the rest is used as it stands).
std::optional<std::string> invoiceIdOfLink(const std::optional<std::string>& link);

// The sections of the main window's sidebar; the raw value is the row's label.
enum class SidebarItem { dashboard, facturen, autoFactuur, offertes, contacten, bank, mirabo, btw };
inline constexpr SidebarItem kAllSidebarItems[] = {
    SidebarItem::dashboard, SidebarItem::facturen, SidebarItem::autoFactuur, SidebarItem::offertes,
    SidebarItem::contacten, SidebarItem::bank,     SidebarItem::mirabo,      SidebarItem::btw};
std::string_view raw(SidebarItem item);
std::optional<SidebarItem> sidebarItemFromRaw(std::string_view text);
// "Werkplaats", "Relaties" or "Beheer".
std::string_view sidebarSection(SidebarItem item);

}  // namespace brevanto

template <>
struct std::hash<brevanto::InvoiceRoute> {
    std::size_t operator()(const brevanto::InvoiceRoute& route) const noexcept { return std::hash<std::string>{}(route.id); }
};
template <>
struct std::hash<brevanto::CustomerRoute> {
    std::size_t operator()(const brevanto::CustomerRoute& route) const noexcept { return std::hash<std::string>{}(route.id); }
};
template <>
struct std::hash<brevanto::InvoiceWindowID> {
    std::size_t operator()(const brevanto::InvoiceWindowID& value) const noexcept { return std::hash<std::string>{}(value.id); }
};
