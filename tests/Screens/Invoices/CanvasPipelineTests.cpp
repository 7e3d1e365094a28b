// The editor canvas's pipeline: template choice and its messages, the
// debounced layout on a worker, stale results, editable blocks.
#include <QTest>
#include <atomic>
#include <future>
#include <mutex>

#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Screens/Invoices/InvoiceCanvasPipeline.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"
#include "InvoicesFixture.hpp"

namespace brevanto {
namespace {

using testing::waitUntil;
using namespace std::chrono_literals;

// Drives InvoiceCanvasPipeline without a screen or a database. A test sets the model's state by
// hand, each state change calls rebuildLayout, and the fixture's callback runs layoutDocument and
// puts the number of the run in the page background colour. Debounces end only when a test fires
// the manual timers, while results come back from a worker and have to be waited for. A gate can
// hold run 1 so that a newer run overtakes it. The last test needs none of this and checks how
// text blocks bind to invoice fields and how configuration keys are built.
InvoiceTemplateRecord classic(std::optional<std::string> config = std::string(defaultLayoutJSON)) {
    InvoiceTemplateRecord record;
    record.id = "t-1";
    record.name = "Klassiek";
    record.config = std::move(config);
    record.defaultFor = "factuur";
    record.language = "nl";
    return record;
}

// The single line adds up: 1000 hundredths is 10.00 hours, at 9500 cents that makes 95000 cents.
// The status is the only thing that varies, because it decides whether blocks can be edited.
InvoiceDetail draft(std::string status = "draft") {
    InvoiceDetail detail;
    detail.invoice.id = "i-1";
    detail.invoice.organizationId = "org-1";
    detail.invoice.status = std::move(status);
    detail.invoice.issueDate = "2025-06-10";
    detail.invoice.dueDate = "2025-07-10";
    detail.invoice.vatTreatment = "nl_21";
    detail.invoice.localDraftNumber = "D-0001";
    InvoiceLineRecord line;
    line.id = "l-1";
    line.invoiceId = "i-1";
    line.description = "Ontwerp";
    line.lineMode = "hours_rate";
    line.quantityHundredths = 1000;
    line.unitPriceCents = 9500;
    line.lineTotalCents = 95000;
    detail.lines.push_back(line);
    return detail;
}

class CanvasPipelineTest : public ui::test::ScreenTest {
protected:
    // The model comes first because the pipeline is built on a reference to it. Both take their
    // timers from the same ManualTimers, so time stands still until a test fires them.
    void SetUp() override {
        ScreenTest::SetUp();
        model = std::make_unique<InvoiceEditorModel>("i-1", InvoicesEnvironment{}, InvoiceEditorTimings{},
                                                     timers.factory());
        pipeline = std::make_unique<InvoiceCanvasPipeline>(
            *model, InvoiceEditorTimings{}, timers.factory(), [this](const InvoiceDocument& document) {
                // The number is taken when a run starts, so run 1 is the first to start even if it
                // finishes last.
                const int call = ++layouts;
                std::shared_future<void>* held = nullptr;
                {
                    // The callback runs on a worker while the test thread sets the gate, so the
                    // pointer is read under the mutex. The lock ends before the wait below;
                    // otherwise a held run 1 would also block run 2 here.
                    std::lock_guard lock(gateMutex);
                    held = gate;
                }
                if (held && call == 1) held->wait();
                LaidOutDocument laidOut = layoutDocument(document);
                // One digit completes a six-digit hex colour, as in #FFFFF2 for run 2, so the
                // marker works for runs 1 to 9.
                laidOut.pageBackgroundColor = "#FFFFF" + std::to_string(call);  // which run it was
                return laidOut;
            });
        // With the pipeline as context object the connection ends when the pipeline is destroyed.
        QObject::connect(model.get(), &InvoiceEditorModel::stateChanged, pipeline.get(), &InvoiceCanvasPipeline::rebuildLayout);
    }
    void show(InvoiceDetail detail) { model->setState(InvoiceEditorModel::State::found(std::move(detail))); }
    // Polls until the result on show carries the colour of this run. It looks at the marker only,
    // so after a reset of the counter an older result with the same number matches too.
    bool laidOutBy(int call) {
        return waitUntil([&] {
            return pipeline->laidOut() && pipeline->laidOut()->pageBackgroundColor == "#FFFFF" + std::to_string(call);
        });
    }

    test::ManualTimers timers;
    // Declared before the pipeline, so it is destroyed after the pipeline that refers to it.
    std::unique_ptr<InvoiceEditorModel> model;
    std::unique_ptr<InvoiceCanvasPipeline> pipeline;
    std::atomic<int> layouts{0};
    std::mutex gateMutex;
    std::shared_future<void>* gate = nullptr;
};

TEST_F(CanvasPipelineTest, ExplainsAMissingOrUnreadableTemplate) {
    show(draft());
    // Templates that have not been delivered yet are not the same as an empty list: only the empty
    // list below gives a message.
    EXPECT_EQ(pipeline->loadError(), std::nullopt) << "no message before the templates arrive";
    pipeline->setTemplates({});
    EXPECT_EQ(pipeline->loadError(), InvoiceCanvasPipeline::noTemplatesText);
    auto other = classic();
    // A template is present, but it is the default for something other than "factuur", so it does
    // not count for an invoice.
    other.defaultFor = "herinnering";
    pipeline->setTemplates({other});
    EXPECT_EQ(pipeline->loadError(), InvoiceCanvasPipeline::noMatchingTemplateText);
    // The template matches again, but its configuration text is not JSON.
    pipeline->setTemplates({classic("{niet json")});
    EXPECT_EQ(pipeline->loadError(), InvoiceCanvasPipeline::unreadableConfigText);
    // None of the failed choices started a layout, so the good template below gets run 1.
    EXPECT_FALSE(pipeline->laidOut());
    // Fixed through a sync: the canvas comes up by itself.
    pipeline->setTemplates({classic()});
    EXPECT_EQ(pipeline->loadError(), std::nullopt);
    ASSERT_TRUE(laidOutBy(1)) << "the first page waits for no debounce";
    EXPECT_EQ(timers.fire(90ms), 0);
    EXPECT_EQ(pipeline->layoutGeneration(), 1);
}

TEST_F(CanvasPipelineTest, ABurstGivesOneLayoutAndAStaleResultIsDropped) {
    pipeline->setTemplates({classic()});
    auto detail = draft();
    // The window's first page is laid out at once; the edits after it wait
    // for the debounce and give one layout of the last.
    show(detail);
    // No 90 ms timer is pending, which shows that the first layout was started directly.
    EXPECT_EQ(timers.fire(90ms), 0);
    ASSERT_TRUE(laidOutBy(1));
    for (int i = 0; i < 3; ++i) {  // three changes before the debounce ends
        detail.invoice.referenceNumber = "R-" + std::to_string(i);
        show(detail);
    }
    // The changes have only set the debounce: the count stays at 1 until the timer fires, and then
    // a single timer leads to run 2.
    EXPECT_EQ(layouts.load(), 1);
    EXPECT_EQ(timers.fire(90ms), 1);
    ASSERT_TRUE(laidOutBy(2));
    EXPECT_EQ(layouts.load(), 2);
    EXPECT_EQ(pipeline->layoutGeneration(), 2);
    EXPECT_EQ(pipeline->configDecodes(), 1) << "the same configuration text is decoded once";

    // A change while a layout runs: the earlier result is dropped.
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    // Restarting the count makes the next run number 1 again, the one run that the gate holds.
    layouts = 0;
    {
        std::lock_guard lock(gateMutex);
        gate = &opened;
    }
    detail.invoice.referenceNumber = "R-late";
    show(detail);
    timers.fire(90ms);
    // The run must have started before the next change is made. Otherwise both changes could fall
    // into one layout and nothing would be stale.
    ASSERT_TRUE(waitUntil([&] { return layouts.load() == 1; }));
    detail.invoice.referenceNumber = "R-later";
    show(detail);
    timers.fire(90ms);
    // The first part left the generation at 2, and the newer run makes it 3 while the held one
    // adds nothing. The colour alone would not prove this, since #FFFFF2 was already on show from
    // the first part.
    ASSERT_TRUE(waitUntil([&] { return pipeline->layoutGeneration() == 3; }));
    ASSERT_TRUE(laidOutBy(2));
    open.set_value();
    // The released run gets time to finish and to deliver its result through the event loop. Only
    // then do the unchanged colour and generation show that it was dropped.
    QTest::qWait(100);
    EXPECT_EQ(pipeline->laidOut()->pageBackgroundColor, "#FFFFF2");
    EXPECT_EQ(pipeline->layoutGeneration(), 3);
}

TEST_F(CanvasPipelineTest, EditableOnlyOnDraftsAndNoRelayoutUnderAnOpenEditor) {
    pipeline->setTemplates({classic()});
    // "readyForFinalize" still counts as editable, just like "draft".
    show(draft("readyForFinalize"));
    timers.fire(90ms);
    ASSERT_TRUE(laidOutBy(1));
    const auto editable = pipeline->editableBlockIds();
    EXPECT_FALSE(editable.empty());
    // Totals and organization blocks stay closed to editing even though the invoice itself is
    // editable.
    for (const auto& page : pipeline->laidOut()->pages)
        for (const auto& block : page.blocks)
            if (block.type == BlockType::totalsBlock || block.type == BlockType::organizationBlock)
                EXPECT_FALSE(pipeline->isBlockEditable(block)) << block.id;

    pipeline->setEditingBlockId(*editable.begin());
    auto changed = draft("readyForFinalize");
    changed.invoice.referenceNumber = "R-1";
    show(changed);
    EXPECT_EQ(timers.fire(90ms), 0) << "the open editor keeps its pages";
    // Closing the editor brings back the layout that was put off: one debounce is now pending, and
    // firing it gives run 2 with the changed reference.
    pipeline->setEditingBlockId(std::nullopt);
    EXPECT_EQ(timers.fire(90ms), 1);
    ASSERT_TRUE(laidOutBy(2));

    // A sent invoice is still laid out and shown, but it has no editable blocks.
    show(draft("sent"));
    timers.fire(90ms);
    ASSERT_TRUE(laidOutBy(3));
    EXPECT_TRUE(pipeline->editableBlockIds().empty());

    InvoicePreviewCanvas canvas;
    canvas.resize(700, 960);
    LaidOutDocument shown = *pipeline->laidOut();
    shown.pageBackgroundColor.reset();  // the test's run marker, not the template's colour
    canvas.setDocument(shown, {}, pipeline->layoutGeneration());
    grab(canvas, "invoice-canvas-draft");
}

TEST(CanvasBindingTest, TextBlocksBindByTheirFirstKeyLine) {
    // A key counts only when it fills its line apart from white space, so "{{onderwerp}} en meer"
    // binds nothing. CRLF and U+2028 both end a line, no-break spaces are trimmed, and the first
    // of two key lines wins.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::string("Onderwerp\n  {{onderwerp}}\t"), std::string("projectDescription")},
        {std::string("{{onderwerp}} en meer"), std::nullopt},
        {std::string("{{vrije_tekst}}\r\n{{onderwerp}}"), std::string("freeText")},
        {std::string("kop\u2028{{vrije_tekst}}"), std::string("freeText")},
        {std::string("\u00A0{{onderwerp}}\u00A0"), std::string("projectDescription")},
        {std::nullopt, std::nullopt},
        {std::string(""), std::nullopt},
    };
    for (const auto& [content, field] : cases) EXPECT_EQ(InvoiceCanvasPipeline::boundField(content), field);
    // Both texts are three characters long, so the key must depend on the content as well as the
    // length.
    EXPECT_NE(InvoiceCanvasPipeline::configKey(classic("abc")), InvoiceCanvasPipeline::configKey(classic("abd")));
    // The key starts with the template id and the length of the configuration: "t-1", then 3 for
    // "abc".
    EXPECT_EQ(InvoiceCanvasPipeline::configKey(classic("abc")).substr(0, 6), "t-1|3|");
}

}  // namespace
}  // namespace brevanto
