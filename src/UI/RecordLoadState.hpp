/*
 * Keeps the outcome of a lookup in one variant, so a record and a failure message never exist side
 * by side. Values come from the static factories or the default constructor; readers switch on
 * kind() and then fetch the record or the message through a pointer into the value.
 */
#pragma once
// The four outcomes of looking up one record by identifier: still loading,
// loaded, not there (yet) or failed with a message for the user. Screens own
// the value; RecordLoadStateView shows it.
#include <string>
#include <utility>
#include <variant>

namespace brevanto::ui {

template <typename Record>
class RecordLoadState {
public:
    struct Found {
        Record record;
        bool operator==(const Found&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    // The order must match the alternatives of Value, because kind() casts the variant's index:
    // index 2 holds Loading and gives Case::loading.
    enum class Case { found, failed, loading, notFound };

    static RecordLoadState found(Record record) { return RecordLoadState(Found{std::move(record)}); }
    static RecordLoadState failed(std::string message) { return RecordLoadState(Failed{std::move(message)}); }
    static RecordLoadState loading() { return RecordLoadState(Loading{}); }
    static RecordLoadState notFound() { return RecordLoadState(NotFound{}); }

    // Starts as loading explicitly; the variant's own default would be Found and would need a
    // default-constructible Record.
    RecordLoadState() : value_(Loading{}) {}

    Case kind() const noexcept { return static_cast<Case>(value_.index()); }
    // Null unless found; the pointer leads into this object, so it must not outlive the state or a
    // new assignment to it.
    const Record* record() const noexcept {
        const auto* found = std::get_if<Found>(&value_);
        return found ? &found->record : nullptr;
    }
    const std::string* failureMessage() const noexcept {
        const auto* failed = std::get_if<Failed>(&value_);
        return failed ? &failed->message : nullptr;
    }

    bool operator==(const RecordLoadState&) const = default;

private:
    using Value = std::variant<Found, Failed, Loading, NotFound>;
    explicit RecordLoadState(Value value) : value_(std::move(value)) {}
    Value value_;
};

}  // namespace brevanto::ui
