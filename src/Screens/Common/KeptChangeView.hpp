#pragma once
// A record's kept change as every conflict banner shows it, read from the
// kept change and the row as they are now: whether a choice waits, why (the
// sentence follows the record's state: deleted elsewhere, refused by the
// server, or met a newer version, never the words of a message), whether the
// record still takes the kept values, and each field at stake named as its
// editor names it, with the kept and the current value as the editors show
// them.
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "Domain/SyncVocabulary.hpp"
#include "Persistence/KeptFieldValues.hpp"
#include "UI/ConflictBanner.hpp"

namespace brevanto {

class DatabaseConnection;

struct KeptChangeView {
    std::optional<KeptChangeState> state;  // none: no choice waits
    bool takesEdits = true;                // "Lokale versie behouden" is offered
    std::vector<ui::ConflictBanner::FieldVersions> fields;

    bool waits() const { return state.has_value(); }
    bool operator==(const KeptChangeView&) const = default;
};

// One record's kept change. On the caller's read.
KeptChangeView keptChangeViewIn(DatabaseConnection& db, SyncEntityType entityType, const std::string& entityId);
// An invoice's: the draft's and its lines' kept changes as one (a line's
// fields named with the line). On the caller's read.
KeptChangeView invoiceKeptChangeViewIn(DatabaseConnection& db, const std::string& invoiceId);

// The banner's sentence for the view.
QString keptChangeSentence(const KeptChangeView& view);
// The banner as the view says: the sentence, the field lines, the choices the
// record takes; shown while a choice waits, hidden once none does.
void showKeptChange(ui::ConflictBanner& banner, const KeptChangeView& view);

}  // namespace brevanto
