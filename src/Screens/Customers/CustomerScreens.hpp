#pragma once
// The customer screens as the program registers them with the shell.
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace brevanto {

struct ScreenContext;

// The contacts column of the main window, starting on the customer `selected`
// (the shell's choice); `onSelect` hears every change of the selected customer.
QWidget* makeContactsListColumn(ScreenContext& context, std::optional<std::string> selected,
                                std::function<void(std::optional<std::string>)> onSelect, QWidget* parent);
// The detail column for one customer (no title of its own).
QWidget* makeCustomerDetail(ScreenContext& context, const std::string& customerId, QWidget* parent);
// The stand-alone list: rows push the customer's detail onto the surrounding stack.
QWidget* makeCustomerListScreen(ScreenContext& context, QWidget* parent);

}  // namespace brevanto
