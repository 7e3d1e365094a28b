#pragma once
// A message the server wrote for the user (the reason it refused a change) as
// this client keeps and shows it: a few sentences at most, whatever the server
// sends, so that a banner or an alert with it keeps its buttons in view.
#include <cstddef>
#include <string>
#include <string_view>

namespace brevanto {

// The most characters (as a reader counts them) of a server's message kept.
inline constexpr std::size_t kServerMessageCharacters = 300;

// The message itself when it is no longer than that; else its first
// characters, without the spaces before the cut, and "…".
std::string boundedServerMessage(std::string_view message);

// The reason a kept change of a record the server deleted while the edit
// waited gives (the row keeps the user's values; keeping them makes the
// record again, loading the server's version lets it go).
inline constexpr const char* kDeletedElsewhereReason = "Dit record is elders verwijderd terwijl je wijziging nog wachtte.";

}  // namespace brevanto
