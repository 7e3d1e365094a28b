#pragma once
// The open and overdue invoice totals that a desktop widget can show, stored
// as "snapshot.json" in the shared container. This application neither
// writes nor reads it in its own screens; the record, its place and its
// reader fix the format both sides agree on. generatedAt is a JSON number of
// seconds (with fraction) since 2001-01-01 00:00:00 UTC.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "App/AppLocations.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

struct WidgetSnapshot {
    std::int64_t outstandingCents = 0;
    std::int64_t outstandingCount = 0;
    std::int64_t overdueCents = 0;
    std::int64_t overdueCount = 0;
    TimePoint generatedAt;
    bool operator==(const WidgetSnapshot&) const = default;

    // Unix seconds of 2001-01-01 00:00:00 UTC.
    static constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;
    // The record from the file's text; nothing when it does not decode (not
    // JSON, a key missing, a value of another type). Extra keys are ignored.
    static std::optional<WidgetSnapshot> decode(std::string_view text);
};

namespace WidgetSnapshotWriter {
// The container's "snapshot.json"; nothing without a container.
std::optional<std::filesystem::path> fileURL(const AppLocations& locations);
// Reads and decodes the file; nothing on any failure.
std::optional<WidgetSnapshot> read(const AppLocations& locations);
}  // namespace WidgetSnapshotWriter

}  // namespace brevanto
