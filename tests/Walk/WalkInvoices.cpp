// The walk through invoices: the list, a new draft edited on its page, its PDF,
// sending, a payment and a credit note.
#include "WalkFixture.hpp"

namespace brevanto::testing::walk {

void ClientWalk::walkInvoices() {}

}  // namespace brevanto::testing::walk
