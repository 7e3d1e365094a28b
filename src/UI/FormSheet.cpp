/*
 * Builds a dialog's column in two halves: the begin call installs the layout with title and
 * message, the caller appends its fields to the returned column, and the finish call closes it
 * with stretch and buttons. The order matters, since anything added after the finish call lands
 * below the buttons.
 */
#include "UI/FormSheet.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SheetGeometry.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

QVBoxLayout* beginFormSheet(QDialog* sheet, const QString& title, const QString& message, QSize minimum,
                            QSize ideal, const QWidget* parent) {
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
    applyBrevantoScreenBackground(sheet);
    fitSheetToScreen(sheet, minimum, ideal, parent);

    // Constructing the layout on the sheet installs it there, so the sheet must not have a layout
    // yet; the sheet owns the column.
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(BrevantoTokens::Spacing::xl, BrevantoTokens::Spacing::sheetInsetV, BrevantoTokens::Spacing::xl, BrevantoTokens::Spacing::sheetInsetV);
    column->setSpacing(BrevantoTokens::Spacing::md);
    column->addWidget(new TokenLabel(title, Style::cardTitle, Colors::fg, sheet));
    auto* text = new TokenLabel(message, Style::bodyMd, Colors::fgMuted, sheet);
    text->setWordWrap(true);
    column->addWidget(text);
    return column;
}

void finishFormSheet(QVBoxLayout* column, QWidget* dismiss, QWidget* confirm) {
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(dismiss);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
}

}  // namespace brevanto::ui
