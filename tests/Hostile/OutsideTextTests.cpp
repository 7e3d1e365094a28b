// Texts that come from the server or from other people, in the tooltips that
// show them: the bank's reason for a match suggestion on "Koppel aan …" and
// the names of a chart's points. Each shows as it stands when the tooltip
// opens: no markup is acted on and no image is read from the disk (the probe
// image is watched with inotify; /dev/zero as an image would be read until
// memory runs out).
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <sys/inotify.h>
#include <unistd.h>

#include <memory>

#include "Screens/Bank/BankFixture.hpp"
#include "Screens/Bank/BankTransactionDetailScreen.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "UI/Charts.hpp"
#include "UI/support/HostileTexts.hpp"
#include "UI/support/OpenWatch.hpp"
#include "support/ManualTimers.hpp"

namespace brevanto::testing {
namespace {

// Opens the tooltip of `widget` as a hover would, and checks that it shows
// `expected` letter for letter, as plain text, without growing to an image.
::testing::AssertionResult tooltipShowsAsText(QWidget* widget, const QString& expected) {
    const QString tip = widget->toolTip();
    // What the tooltip's label shows: the text itself, or the text of the rich text it is read as.
    const QString shown = Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
    if (shown != expected)
        return ::testing::AssertionFailure() << "the tooltip shows " << shown.left(80).toStdString();
    QToolTip::showText(widget->mapToGlobal(widget->rect().center()), tip, widget);
    QLabel* label = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible()) label = qobject_cast<QLabel*>(top);
    const int height = label != nullptr ? label->sizeHint().height() : 0;
    QToolTip::hideText();
    if (label == nullptr) return ::testing::AssertionFailure() << "no tooltip opened";
    if (height >= ui::test::kHostileProbeImageSide / 2)
        return ::testing::AssertionFailure() << "the tooltip grew to an image (" << height << " pixels)";
    return ::testing::AssertionSuccess();
}

// The texts of a hostile server that a tooltip is short enough to open with.
QStringList hostileTooltipTexts(const QString& probe) {
    QStringList texts = ui::test::hostileTexts(probe);
    texts.removeIf([](const QString& text) { return text.size() > 200; });
    return texts;
}

class OutsideTextTooltipTest : public BankTest {
protected:
    void SetUp() override {
        BankTest::SetUp();
        ASSERT_TRUE(probeFolder.isValid());
        probe = ui::test::writeHostileProbeImage(probeFolder.path());
        reads = std::make_unique<ui::test::OpenWatch>(probe);
        ASSERT_TRUE(reads->watching());
    }

    QTemporaryDir probeFolder;
    QString probe;
    std::unique_ptr<ui::test::OpenWatch> reads;
};

TEST_F(OutsideTextTooltipTest, TheBanksReasonForASuggestionShowsAsTextOnTheLinkButton) {
    brevanto::test::ManualTimers timers;
    int next = 0;
    for (const QString& reason : hostileTooltipTexts(probe)) {
        SCOPED_TRACE(reason.toStdString());
        const std::string id = "t-" + std::to_string(++next);
        server.enqueue("GET", "/api/native/v1/bank/transactions/" + id + "/suggestion",
                       StandInReply::json(200, {{"invoiceId", "inv-x"}, {"confidence", "high"},
                                                {"matchReason", reason.toStdString()}, {"isPartial", false}}));
        const Transaction payment{.id = id, .cents = 4599, .counterpartyName = "KPN", .category = "zakelijk"};
        insert(payment);
        BankTransactionRecord record;
        record.id = payment.id;
        record.transactionDate = payment.date;
        record.amountCents = payment.cents;
        record.counterpartyName = payment.counterpartyName;
        record.category = payment.category;
        auto stack = std::make_unique<NavigationStack>(new QWidget);
        auto* screen = new BankTransactionDetailScreen(bankEnvironment(), record, timers.factory());
        stack->push(screen, screen->model().title());
        stack->resize(560, 1100);
        stack->show();
        QAbstractButton* link = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            link = screen->findChild<QAbstractButton*>(QStringLiteral("linkButton"));
            return link != nullptr && link->isVisibleTo(screen) && !link->toolTip().isEmpty();
        }));
        EXPECT_TRUE(tooltipShowsAsText(link, QStringLiteral("Koppel aan ") + reason));
        EXPECT_FALSE(reads->opened()) << "the probe image was read from the disk";
    }
}

TEST_F(OutsideTextTooltipTest, APointsNameShowsAsTextInItsTooltip) {
    for (const QString& name : hostileTooltipTexts(probe)) {
        SCOPED_TRACE(name.toStdString());
        // The points' elements are made for the first names and take the next ones over.
        ui::AreaLineChart chart({{"jan", 10, name}}, [](double v) { return QString::number(v); });
        chart.resize(300, 150);
        chart.show();
        ASSERT_EQ(chart.pointElements().size(), 1u);
        EXPECT_TRUE(tooltipShowsAsText(chart.pointElements()[0], name));
        chart.setPoints({{"jan", 10, QStringLiteral("januari")}, {"feb", 20, name}});
        ASSERT_EQ(chart.pointElements().size(), 2u);
        EXPECT_TRUE(tooltipShowsAsText(chart.pointElements()[0], QStringLiteral("januari")));
        EXPECT_TRUE(tooltipShowsAsText(chart.pointElements()[1], name));
        chart.setPoints({{"jan", 10, name}});
        EXPECT_TRUE(tooltipShowsAsText(chart.pointElements()[0], name));
        EXPECT_FALSE(reads->opened()) << "the probe image was read from the disk";
    }
}

}  // namespace
}  // namespace brevanto::testing
