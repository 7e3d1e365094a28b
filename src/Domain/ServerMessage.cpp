#include "Domain/ServerMessage.hpp"

#include "Support/Graphemes.hpp"

namespace brevanto {

std::string boundedServerMessage(std::string_view message) {
    // The walk stops at the most kept: a long text is not read to its end.
    if (graphemePrefix(message, kServerMessageCharacters).size() == message.size()) return std::string(message);
    std::string_view kept = graphemePrefix(message, kServerMessageCharacters - 1);
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\n' || kept.back() == '\t' || kept.back() == '\r'))
        kept.remove_suffix(1);
    return std::string(kept) + "\u2026";
}

}  // namespace brevanto
