// The invoice line's editor is walked by Tab in the order it reads, also
// after the mode changes (the amount fields are made anew then).
#include <QPlainTextEdit>
#include <QTest>

#include "Screens/Invoices/LineItemsEditOverlay.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {
namespace {

class LineFormTabOrderTest : public ui::test::ScreenTest {};

// The widgets Tab stops at from `first`, until it comes back round.
QList<QWidget*> tabWalk(QWidget* first) {
    QList<QWidget*> walked{first};
    for (QWidget* w = first->nextInFocusChain(); w != nullptr && w != first; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(first->window()) && w->isEnabled() &&
            w->focusProxy() == nullptr)
            walked << w;
    }
    return walked;
}

TEST_F(LineFormTabOrderTest, TabFollowsTheRowsFromTopToBottomInEveryMode) {
    InvoiceLineRecord line;
    line.id = "l1";
    line.invoiceId = "i1";
    line.description = "Ontwerp";
    line.lineMode = "hours_rate";
    LineEditorForm form(line, 8500, VatTreatment::nl21, [](const InvoiceLineRecord&) {});
    form.resize(420, 420);
    form.show();
    settle();
    // The control a row is stopped at by.
    const auto focusOf = [](QWidget* w) -> QWidget* {
        if (w->focusProxy() != nullptr) return w->focusProxy();
        if (w->focusPolicy() & Qt::TabFocus) return w;
        for (QWidget* child : w->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus) return child;
        return w;
    };
    for (const LineMode mode : {LineMode::hoursRate, LineMode::qtyPrice, LineMode::fixed, LineMode::hoursRate}) {
        SCOPED_TRACE(std::string(raw(mode)));
        form.chooseMode(mode);
        settle();
        QList<QWidget*> expected;
        expected << focusOf(form.descriptionRow()->textEdit() ? static_cast<QWidget*>(form.descriptionRow()->textEdit())
                                                              : form.descriptionRow()->lineEdit())
                 << focusOf(form.modeRow()) << form.firstAmountRow()->lineEdit();
        if (form.secondAmountRow() != nullptr) expected << form.secondAmountRow()->lineEdit();
        expected << focusOf(form.vatRow()) << focusOf(form.saveButton());
        const QList<QWidget*> walked = tabWalk(expected.front());
        ASSERT_GE(walked.size(), expected.size());
        EXPECT_EQ(walked.mid(0, expected.size()), expected);
    }
}

}  // namespace
}  // namespace brevanto::testing
