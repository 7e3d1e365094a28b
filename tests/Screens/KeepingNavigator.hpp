#pragma once
// A navigator for screen tests: it keeps the screens pushed on it, and their
// titles, for a test to look at, and does nothing else it is asked.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Screens/Navigation/Navigator.hpp"

namespace brevanto::testing {

class KeepingNavigator final : public Navigator {
public:
    void openInvoiceWindow(const InvoiceWindowID&) override {}
    void openSettingsWindow(const std::optional<std::string>&) override {}
    void pushInvoiceEditor(QWidget*, const InvoiceRoute&) override {}
    void presentInvoiceSheet(QWidget*, const InvoiceRoute&) override {}
    void presentIncomingInvoiceSheet(QWidget*, const IncomingInvoiceRecord&) override {}
    QWidget* makeInvoiceEditor(const std::string&) override { return new QWidget; }
    QWidget* makeOrgSwitcher() override { return new QWidget; }
    void push(QWidget*, QWidget* screen, const std::string& title) override {
        screens.emplace_back(screen);
        titles.push_back(title);
    }

    QWidget* top() const { return screens.empty() ? nullptr : screens.back().get(); }
    std::vector<std::unique_ptr<QWidget>> screens;
    std::vector<std::string> titles;
};

}  // namespace brevanto::testing
