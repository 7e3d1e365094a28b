#pragma once
// The status words of quotes as the server writes them ("draft",
// "verstuurd", "bekeken", ...), the badge each one gets and the segments of
// the quote list. Statuses are compared as whole, case-sensitive texts; any
// other text shows as a concept and belongs only to "Alle".
#include <QString>

#include <array>
#include <optional>
#include <string_view>

#include "UI/SemanticTone.hpp"

namespace brevanto {

namespace ProposalStatusStyle {

struct Badge {
    QString label;
    ui::SemanticTone tone;
    bool operator==(const Badge&) const = default;
};

// Total: every text has a badge.
[[nodiscard]] Badge style(std::string_view status);

}  // namespace ProposalStatusStyle

// The drafts segment is "concepten": "concept" is a keyword of the language.
enum class ProposalSegment { alle, concepten, verstuurd, ondertekend };

namespace ProposalSegments {

inline constexpr std::array<ProposalSegment, 4> allCases{ProposalSegment::alle, ProposalSegment::concepten,
                                                         ProposalSegment::verstuurd, ProposalSegment::ondertekend};

// "alle", "draft", "verstuurd", "ondertekend".
[[nodiscard]] std::string_view raw(ProposalSegment segment);
// Exactly the four raw values; "concept" gives nothing.
[[nodiscard]] std::optional<ProposalSegment> fromRaw(std::string_view text);
[[nodiscard]] QString label(ProposalSegment segment);
[[nodiscard]] bool includes(ProposalSegment segment, std::string_view status);

}  // namespace ProposalSegments

}  // namespace brevanto
