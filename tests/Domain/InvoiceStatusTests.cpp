/*
 * Pins the fixed properties of the invoice statuses, and the stage lookup in both directions. The
 * first test goes from a status to its stage, the second from a stage back to its statuses, so
 * moving a status to another stage means changing both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Domain/InvoiceStatus.hpp"

namespace brevanto {
namespace {

TEST(InvoiceStatus, LabelsStagesAndPredicatesPerStatus) {
    using S = InvoiceStatus;
    using W = InvoiceWorkflowStage;
    struct Row {
        S status;
        const char* raw;
        const char* label;
        std::optional<W> stage;
        bool sentUnpaid;
        bool preFinalize;
    };
    // Rows stand in the enum's declaration order, because the loop pairs them with allCases by
    // index.
    const Row rows[] = {
        {S::draft, "draft", "Concept", W::concept_, false, true},
        {S::readyForFinalize, "readyForFinalize", "Gereed", W::concept_, false, true},
        {S::finalizing, "finalizing", "Verwerken", W::concept_, false, false},
        {S::finalized, "finalized", "Definitief", W::concept_, false, false},
        {S::sent, "sent", "Verzonden", W::verzonden, true, false},
        {S::delivered, "delivered", "Bezorgd", W::verzonden, true, false},
        {S::viewed, "viewed", "Bekeken", W::verzonden, true, false},
        {S::partiallyPaid, "partiallyPaid", "Gedeeltelijk betaald", W::verzonden, true, false},
        {S::paid, "paid", "Betaald", W::betaald, false, false},
        {S::overdue, "overdue", "Verlopen", W::achterstallig, false, false},  // unpaid, yet not "sent unpaid"
        {S::cancelled, "cancelled", "Geannuleerd", std::nullopt, false, false},
        {S::credited, "credited", "Gecrediteerd", W::verzonden, false, false},  // not betaald
    };
    const auto all = allCases<InvoiceStatus>();
    // Has to stop the test: with more statuses than rows, the loop would read past the end of the
    // array.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(all[i], r.status) << "declaration order at " << i;
        EXPECT_EQ(raw(r.status), r.raw);
        EXPECT_EQ(label(r.status), r.label) << r.raw;
        EXPECT_EQ(workflowStage(r.status), r.stage) << r.raw;
        EXPECT_EQ(isSentUnpaid(r.status), r.sentUnpaid) << r.raw;
        // Narrower than the concept_ stage: finalizing and finalized are in that stage too, yet
        // count as past this point.
        EXPECT_EQ(isPreFinalize(r.status), r.preFinalize) << r.raw;
    }
}

// The vectors are compared in order, so the lookup must list statuses as declared. Cancelled has
// no stage and turns up in none of the four lists.
TEST(InvoiceStatus, StatusesOfEachStage) {
    using S = InvoiceStatus;
    EXPECT_EQ(statusesIn(InvoiceWorkflowStage::concept_),
              (std::vector{S::draft, S::readyForFinalize, S::finalizing, S::finalized}));
    EXPECT_EQ(statusesIn(InvoiceWorkflowStage::verzonden),
              (std::vector{S::sent, S::delivered, S::viewed, S::partiallyPaid, S::credited}));
    EXPECT_EQ(statusesIn(InvoiceWorkflowStage::betaald), (std::vector{S::paid}));
    EXPECT_EQ(statusesIn(InvoiceWorkflowStage::achterstallig), (std::vector{S::overdue}));
}

}  // namespace
}  // namespace brevanto
