// The walk through the other records (customers, bank, receipts, quotes,
// schedules) and the switch to another organisation.
#include "WalkFixture.hpp"

namespace brevanto::testing::walk {

void ClientWalk::walkRecords() {}

void ClientWalk::walkOrganisationSwitch() {}

}  // namespace brevanto::testing::walk
