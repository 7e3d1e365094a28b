/*
 * Checks the fixed vocabularies whose raw texts are stored or exchanged: raw() turns a case into
 * its text, fromRaw() turns exactly that text back, and allCases() supplies the list to walk. The
 * round trip covers whole enums, while the other tests pin chosen spellings, the order of two
 * lists and the VAT rates. Renaming or reordering a case therefore fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "Domain/InvoiceStatus.hpp"
#include "Domain/LineMode.hpp"
#include "Domain/NextAction.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "Domain/VatTreatment.hpp"

namespace brevanto {
namespace {

// Covers just what allCases() lists for the enum, so a case left out of that list would go
// untested.
template <typename E>
void expectRoundTrip() {
    for (E value : allCases<E>()) {
        const auto text = raw(value);
        // An empty raw text would make the case impossible to tell from a missing value, so the
        // walk stops there.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(fromRaw<E>(text), value) << text;
    }
}

TEST(Vocabulary, EveryCaseRoundTripsThroughItsRawValue) {
    expectRoundTrip<SyncState>();
    expectRoundTrip<SyncEntityType>();
    expectRoundTrip<SyncOperation>();
    expectRoundTrip<VatTreatment>();
    expectRoundTrip<LineMode>();
    expectRoundTrip<InvoiceStatus>();
    expectRoundTrip<InvoiceWorkflowStage>();
    expectRoundTrip<NextActionKind>();
}

TEST(Vocabulary, FromRawIsExactAndCaseSensitive) {
    EXPECT_EQ(fromRaw<SyncEntityType>("contact"), SyncEntityType::contact);
    // Ties the position to the case: contact is the fifth entry, index 4, as in the order spelled
    // out below.
    EXPECT_EQ(allCases<SyncEntityType>()[4], SyncEntityType::contact);
    // No trimming, no case folding and no prefix matching: a near miss gives nullopt, not a best
    // guess.
    for (const char* bad : {"Contact", "contact ", " contact", "", "contact_person", "CONTACT"}) {
        EXPECT_EQ(fromRaw<SyncEntityType>(bad), std::nullopt) << '"' << bad << '"';
    }
    // The enumerator has an underscore because delete is a C++ keyword; the raw text does not
    // carry it.
    EXPECT_EQ(fromRaw<SyncOperation>("delete"), SyncOperation::delete_);
    EXPECT_EQ(fromRaw<SyncOperation>("Delete"), std::nullopt);
    EXPECT_EQ(fromRaw<SyncState>("synced"), SyncState::synced);
    EXPECT_EQ(fromRaw<SyncState>("Synced"), std::nullopt);
    EXPECT_EQ(fromRaw<VatTreatment>("nl_21"), VatTreatment::nl21);
    for (const char* bad : {"nl21", "NL_21", "nl_21 ", "Verlegd", "nl_6"}) {
        EXPECT_EQ(fromRaw<VatTreatment>(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(fromRaw<LineMode>("hours_rate"), LineMode::hoursRate);
    EXPECT_EQ(fromRaw<LineMode>("hoursRate"), std::nullopt);
    EXPECT_EQ(fromRaw<InvoiceStatus>("readyForFinalize"), InvoiceStatus::readyForFinalize);
    for (const char* bad : {"Draft", "readyforfinalize", "ReadyForFinalize", "partially_paid"}) {
        EXPECT_EQ(fromRaw<InvoiceStatus>(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(fromRaw<InvoiceWorkflowStage>("concept"), InvoiceWorkflowStage::concept_);
    EXPECT_EQ(fromRaw<NextActionKind>("send-reminder-1"), NextActionKind::sendReminder1);
    EXPECT_EQ(fromRaw<NextActionKind>("sendReminder1"), std::nullopt);
}

// Joins the raw texts in list order, so an added, removed or moved entity type changes the string
// and fails the test.
TEST(Vocabulary, EntityTypesListedInContractOrder) {
    std::string joined;
    for (SyncEntityType t : kAllSyncEntityTypes) {
        if (!joined.empty()) joined += ',';
        joined += raw(t);
    }
    EXPECT_EQ(joined,
              "draftInvoice,invoiceLine,creditNote,customer,contact,invoicePayment,invoiceReminder,"
              "invoiceTemplate,orgSettings,orgVariable,emailTemplate,invoiceSchedule,appNotification,"
              "incomingInvoice,miraboRule,proposal,proposalRecipient,proposalShareLink,bankAccount,"
              "bankTransaction");
    std::string states;
    for (SyncState s : kAllSyncStates) states += std::string(raw(s)) + ' ';
    EXPECT_EQ(states, "localOnly pendingUpload synced conflict failed tombstoned ");
}

TEST(Vocabulary, VatRates) {
    EXPECT_EQ(ratePercent(VatTreatment::nl21), 21);
    EXPECT_EQ(ratePercent(VatTreatment::nl9), 9);
    EXPECT_EQ(ratePercent(VatTreatment::nl0), 0);
    // Reverse charge gives rate 0 just like nl0, so the two cannot be told apart by their rate.
    EXPECT_EQ(ratePercent(VatTreatment::verlegd), 0);
}

}  // namespace
}  // namespace brevanto
