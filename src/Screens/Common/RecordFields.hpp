#pragma once
// What each editable record's fields are called and how their values read:
// the one description the editors take their labels from and that the
// conflict banners and the sync details name the fields by. A field that no
// editor shows (an identifier, a server's bookkeeping) is not described.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <QString>

#include "Domain/SyncVocabulary.hpp"

namespace brevanto {

// How a stored value is shown, as the editors show it.
enum class FieldShape {
    text,      // as stored
    amount,    // cents, in euros ("€ 12,50")
    quantity,  // hundredths ("1,5")
    date,      // a "yyyy-MM-dd" day, in the organisation's notation
    vat,       // an invoice's VAT treatment ("21%", "Verlegd")
    percent,   // a whole rate ("21" as "21%")
    days,      // a number of days ("30 dagen")
    toggle,    // "aan" / "uit"
};

struct FieldDescription {
    std::string_view key;  // the record's own name of the field, also its changed-field name
    const char* label;     // UTF-8, as the editor labels it
    FieldShape shape = FieldShape::text;
};

// The described fields of a record, in the order its editor shows them;
// nothing for a record without an editor.
std::span<const FieldDescription> fieldsOf(SyncEntityType entityType);
// One described field, or none.
const FieldDescription* describedField(SyncEntityType entityType, std::string_view key);
// The label of a described field; the key itself for one not described.
QString fieldLabel(SyncEntityType entityType, std::string_view key);
// A stored value (as text, none for an empty one) as the editors show it;
// `dateFormat` is the organisation's notation of dates.
QString shownFieldValue(const FieldDescription& field, const std::optional<std::string>& value,
                        const std::optional<std::string>& dateFormat = std::nullopt);

}  // namespace brevanto
