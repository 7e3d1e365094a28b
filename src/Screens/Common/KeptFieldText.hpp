#pragma once
// The fields a record's kept changes hold, as a conflict banner names them:
// the screen's own name of each field and both values in the words and
// formats the editors show (amounts in euros, VAT as its label, toggles as
// "aan"/"uit"). Keys an editor does not show (identifiers) are left out.
#include <vector>

#include "Persistence/KeptFieldValues.hpp"
#include "UI/ConflictBanner.hpp"

namespace brevanto {

std::vector<ui::ConflictBanner::FieldVersions> conflictFieldVersions(const std::vector<KeptFieldValue>& values);

}  // namespace brevanto
