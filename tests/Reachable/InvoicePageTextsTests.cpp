// The invoice's own texts on its page: the project description in the intro
// block and the free text in the notes block of the layout, the two blocks on
// which the editor edits them, for a draft and for an issued invoice alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "App/InvoicePreviewBuilder.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"

namespace brevanto {
namespace {

// The text of the laid-out blocks of `type` on every page, runs joined by spaces.
std::string blockText(const LaidOutDocument& laidOut, BlockType type) {
    std::string text;
    for (const auto& page : laidOut.pages)
        for (const auto& block : page.blocks)
            if (block.type == type && block.contentRuns)
                for (const auto& run : *block.contentRuns) text += (text.empty() ? "" : " ") + run.text;
    return text;
}

TEST(InvoicePageTextsTest, ProjectDescriptionAndFreeTextAreDrawnInTheirBlocks) {
    for (const char* status : {"draft", "sent"}) {
        SCOPED_TRACE(status);
        InvoiceDetail detail;
        detail.invoice.status = status;
        detail.invoice.issueDate = "2026-03-31";
        detail.invoice.vatTreatment = "nl_21";
        detail.invoice.invoiceNumber = "2026-0007";
        detail.invoice.projectDescription = "Huisstijl voorjaar";
        detail.invoice.freeText = "Betaling in twee termijnen.";
        if (std::string(status) == "sent") detail.invoice.snapshotData = R"({"orgName":"Bevroren B.V."})";
        OrgSettingsRecord settings;
        settings.orgName = "Studio Noord";
        InvoiceTemplateRecord layout;
        layout.id = "t1";
        layout.config = std::string(defaultLayoutJSON);
        const auto document = InvoicePreviewBuilder::buildInvoiceDocument(detail, layout, settings);
        ASSERT_TRUE(document);
        const LaidOutDocument laidOut = layoutDocument(*document);
        EXPECT_EQ(blockText(laidOut, BlockType::introBlock), "Huisstijl voorjaar");
        EXPECT_EQ(blockText(laidOut, BlockType::notesBlock), "Betaling in twee termijnen.");
    }

    // Without the texts the two blocks stay empty.
    InvoiceDetail bare;
    bare.invoice.status = "draft";
    bare.invoice.issueDate = "2026-03-31";
    bare.invoice.vatTreatment = "nl_21";
    InvoiceTemplateRecord layout;
    layout.id = "t1";
    layout.config = std::string(defaultLayoutJSON);
    const LaidOutDocument empty = layoutDocument(*InvoicePreviewBuilder::buildInvoiceDocument(bare, layout, std::nullopt));
    EXPECT_EQ(blockText(empty, BlockType::introBlock), "");
    EXPECT_EQ(blockText(empty, BlockType::notesBlock), "");
}

}  // namespace
}  // namespace brevanto
