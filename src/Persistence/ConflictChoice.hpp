#pragma once
// The user's choice for a record in conflict, the one road every screen that
// offers it takes (the invoice page and its panel, the customer page, the
// sync details): "Lokale versie behouden" applies the kept values again,
// "Serverversie laden" lets them go. An invoice's sums follow a kept value
// of its VAT treatment or of a line; a record that no longer takes edits (an
// invoice sent since) keeps its values to be read until they are let go.
//
// Blocks on the database; run it off the main thread.
#include <string>

#include "Domain/SyncVocabulary.hpp"
#include "Persistence/RefusedChangeRepository.hpp"

namespace brevanto {

void chooseConflictVersion(const RefusedChangeRepository& refused, SyncEntityType entityType,
                           const std::string& entityId, bool keepLocal);

}  // namespace brevanto
