#pragma once
// What an editor's write of the fields it showed came to (the rule is
// planFieldEdit in RepositorySupport.hpp).
#include <string>
#include <vector>

namespace brevanto {

// The outcome of such a write, for the editor to show.
struct FieldEditOutcome {
    enum class Kind {
        written,           // the changed fields are stored and queued
        unchanged,         // nothing the user changed was left to write
        changedElsewhere,  // `fields` changed elsewhere since the editor began: nothing written
        gone,              // the record is gone or deleted: nothing written
    };
    Kind kind = Kind::unchanged;
    std::vector<std::string> fields;
};

}  // namespace brevanto
