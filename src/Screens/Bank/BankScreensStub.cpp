/*
 * Builds a plain page with one text label, used for the ignore rules without reading the
 * environment.
 */
#include "Screens/Bank/BankScreens.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace brevanto {

namespace {
// The widget has no parent, so the caller must take ownership.
QWidget* placeholder(const QString& text) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->addWidget(new QLabel(text, widget));
    return widget;
}
}  // namespace

QWidget* makeBankRulesScreen(BankEnvironment&) { return placeholder(QStringLiteral("Negeerregels")); }

}  // namespace brevanto
