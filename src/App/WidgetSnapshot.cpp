/*
 * Reads the stored invoice totals back into a record. read takes the path from fileURL, loads the
 * whole file and passes its text to decode, which yields either a complete record or nothing. No
 * partly filled snapshot is ever returned, and the cause of a failure is not reported.
 */
#include "App/WidgetSnapshot.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

#include "Sync/JSONValue.hpp"

namespace brevanto {

std::optional<WidgetSnapshot> WidgetSnapshot::decode(std::string_view text) {
    try {
        const JSONValue value = JSONValue::parse(text);
        if (!value.isObject()) return std::nullopt;
        // Gives nothing both for a missing key and for a value that is no integer, so the single
        // test below covers both.
        auto integer = [&value](const char* key) -> std::optional<std::int64_t> {
            const JSONValue* member = value.find(key);
            return member != nullptr ? member->integerValue() : std::nullopt;
        };
        const auto outstandingCents = integer("outstandingCents");
        const auto outstandingCount = integer("outstandingCount");
        const auto overdueCents = integer("overdueCents");
        const auto overdueCount = integer("overdueCount");
        const JSONValue* generated = value.find("generatedAt");
        const auto seconds = generated != nullptr ? generated->numberValue() : std::nullopt;
        // Refuses non-finite numbers and moments more than 1e11 seconds before or after the 2001
        // reference date.
        if (!outstandingCents || !outstandingCount || !overdueCents || !overdueCount || !seconds ||
            !std::isfinite(*seconds) || std::fabs(*seconds) > 1e11) {
            return std::nullopt;
        }
        // Shifts from the 2001 epoch to the Unix epoch: a stored 0.5 becomes 978307200.5.
        // Fractions finer than a TimePoint tick are cut off below.
        const auto sinceUnix = std::chrono::duration<double>(*seconds + static_cast<double>(kReferenceDateUnixSeconds));
        WidgetSnapshot snapshot;
        snapshot.outstandingCents = *outstandingCents;
        snapshot.outstandingCount = *outstandingCount;
        snapshot.overdueCents = *overdueCents;
        snapshot.overdueCount = *overdueCount;
        snapshot.generatedAt = TimePoint(std::chrono::duration_cast<TimePoint::duration>(sinceUnix));
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace WidgetSnapshotWriter {

std::optional<std::filesystem::path> fileURL(const AppLocations& locations) {
    const auto container = locations.availableContainer();
    if (!container) return std::nullopt;
    return *container / "snapshot.json";
}

std::optional<WidgetSnapshot> read(const AppLocations& locations) {
    const auto file = fileURL(locations);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file sets the fail bit on text, not on in, so it reaches decode as empty text.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return WidgetSnapshot::decode(text.str());
}

}  // namespace WidgetSnapshotWriter

}  // namespace brevanto
