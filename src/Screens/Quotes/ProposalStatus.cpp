/*
 * Turns a quote's status text into a coloured badge and into membership of the list's filter
 * segments. The functions keep no state and compare exact texts. Two wordings meet here: "draft"
 * is the raw value of the concepten segment, while its badge and label read concept.
 */
#include "Screens/Quotes/ProposalStatus.hpp"

namespace brevanto {

using ui::SemanticTone;

ProposalStatusStyle::Badge ProposalStatusStyle::style(std::string_view status) {
    struct Entry {
        std::string_view status;
        SemanticTone tone;
    };
    static constexpr std::array<Entry, 6> table{{
        {"ondertekend", SemanticTone::ok},
        {"verstuurd", SemanticTone::warn},
        {"bekeken", SemanticTone::info},
        {"afgewezen", SemanticTone::danger},
        {"verlopen", SemanticTone::danger},
        {"gearchiveerd", SemanticTone::muted},
    }};
    // The label is the status text itself, so a new row in the table needs no separate wording.
    for (const Entry& entry : table) {
        if (entry.status == status)
            return {QString::fromUtf8(entry.status.data(), static_cast<qsizetype>(entry.status.size())), entry.tone};
    }
    // "draft" has no row in the table and gets its badge here, just like an unknown text.
    return {QStringLiteral("concept"), SemanticTone::muted};
}

std::string_view ProposalSegments::raw(ProposalSegment segment) {
    switch (segment) {
        case ProposalSegment::alle: return "alle";
        case ProposalSegment::concepten: return "draft";
        case ProposalSegment::verstuurd: return "verstuurd";
        case ProposalSegment::ondertekend: return "ondertekend";
    }
    return "alle";
}

std::optional<ProposalSegment> ProposalSegments::fromRaw(std::string_view text) {
    // Searches through raw() instead of a second table, so both directions stay in step; a segment
    // left out of allCases would not be found.
    for (ProposalSegment segment : allCases) {
        if (raw(segment) == text) return segment;
    }
    return std::nullopt;
}

QString ProposalSegments::label(ProposalSegment segment) {
    switch (segment) {
        case ProposalSegment::alle: return QStringLiteral("Alle");
        case ProposalSegment::concepten: return QStringLiteral("Concept");
        case ProposalSegment::verstuurd: return QStringLiteral("Verstuurd");
        case ProposalSegment::ondertekend: return QStringLiteral("Ondertekend");
    }
    return {};
}

bool ProposalSegments::includes(ProposalSegment segment, std::string_view status) {
    switch (segment) {
        case ProposalSegment::alle: return true;
        case ProposalSegment::concepten: return status == "draft";
        case ProposalSegment::verstuurd:
            // Everything sent but not signed. "gearchiveerd" has a badge of its own, yet it
            // matches no segment but alle.
            return status == "verstuurd" || status == "bekeken" || status == "afgewezen" || status == "verlopen";
        case ProposalSegment::ondertekend: return status == "ondertekend";
    }
    return false;
}

}  // namespace brevanto
