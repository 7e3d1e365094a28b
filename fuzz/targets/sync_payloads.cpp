// The sync wire and every entity payload record: the first byte picks the
// record, the rest is JSON text. A decoded record encodes, and what it encodes
// decodes to a record that encodes the same.
#include "FuzzTarget.hpp"
#include "Sync/BankPayloads.hpp"
#include "Sync/CustomerPayloads.hpp"
#include "Sync/InboxPayloads.hpp"
#include "Sync/InvoicePayloads.hpp"
#include "Sync/JSONCoding.hpp"
#include "Sync/OrgSettingsPayload.hpp"
#include "Sync/ProposalPayloads.hpp"
#include "Sync/SchedulePayloads.hpp"
#include "Sync/SyncWire.hpp"
#include "Sync/TemplatePayloads.hpp"

using namespace brevanto;

namespace {

// The input value is never compared with the first encoding, so decoding may normalise it; only
// the two encodings must match, which spares R an equality operator.
template <typename R>
void roundTrip(const JSONValue& value) {
    R record;
    try {
        record = decodeJSON<R>(value);
    } catch (const DecodingError&) {
        return;
    }
    const JSONValue encoded = encodeJSON(record);
    R again;
    // The encoder wrote this value itself, so a DecodingError here is a fault, whereas the same
    // error on the fuzzed input above just ends the run.
    try {
        again = decodeJSON<R>(encoded);
    } catch (const DecodingError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        fuzz::fault("an encoded record does not decode");
    }
    if (!(encodeJSON(again) == encoded)) fuzz::fault("a record does not survive a round trip");
}

using Decoder = void (*)(const JSONValue&);
// Position is the selector: with 24 entries, byte 25 gives 25 % 24 = 1, PushResponse. Reordering
// entries makes kept corpus inputs test other records; appending one changes the divisor, so bytes
// from 24 up move too.
constexpr Decoder decoders[] = {
    roundTrip<PullResponse>,           roundTrip<PushResponse>,           roundTrip<PushRequest>,
    roundTrip<PullChange>,             roundTrip<DraftInvoicePayload>,    roundTrip<InvoiceLinePayload>,
    roundTrip<CreditNotePayload>,      roundTrip<CustomerPayload>,        roundTrip<ContactPersonPayload>,
    roundTrip<InvoicePaymentPayload>,  roundTrip<InvoiceReminderPayload>, roundTrip<InvoiceTemplatePayload>,
    roundTrip<OrgSettingsPayload>,     roundTrip<OrgVariablePayload>,     roundTrip<EmailTemplatePayload>,
    roundTrip<InvoiceSchedulePayload>, roundTrip<AppNotificationPayload>, roundTrip<IncomingInvoicePayload>,
    roundTrip<MiraboRulePayload>,      roundTrip<ProposalPayload>,        roundTrip<ProposalRecipientPayload>,
    roundTrip<ProposalShareLinkPayload>, roundTrip<BankAccountPayload>,   roundTrip<BankTransactionPayload>,
};

}  // namespace

BREVANTO_FUZZ_TARGET(sync_payloads) {
    // Without a first byte there is no selector to read, and size - 1 below would wrap around. A
    // single byte passes, leaving empty text for the parser.
    if (size == 0) return 0;
    const Decoder decode = decoders[data[0] % std::size(decoders)];
    JSONValue value;
    try {
        value = JSONValue::parse(fuzz::textOf(data + 1, size - 1));
    } catch (const DecodingError&) {
        return 0;
    }
    decode(value);
    return 0;
}
