#pragma once
// The one rule for what the user changed in an editor of a synced record
// (the invoice page's text editors, the settings panel, the line form, the
// customer form, the schedule editor):
//
// - a field's base is the value it showed when the first key was typed in it;
// - while no key has been typed in it, it shows each value that arrives, and
//   that value is its base;
// - once its text is written, the written value is its base and the field no
//   longer counts as typed in, until the next key.
//
// The editor's write starts from the bases (`base()`); the record's
// `write…Edit` then decides what somebody else changed meanwhile (a value this
// device wrote itself never is). Where the keyboard is plays no part: a field
// is typed in from its first key until its text is written.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Persistence/RepositorySupport.hpp"

namespace brevanto {

template <typename R>
class TypedFields {
public:
    // A value of the record arrived (loaded, pulled, a write landed): each
    // field not typed in takes it as its base. Returns `shown` with those
    // fields of `fields` taken from `stored`: what the editor shows now.
    R arrived(const R& stored, R shown, const std::vector<std::string>& fields) {
        std::vector<std::string> following;
        for (const auto& field : fields)
            if (!isTyped(field)) following.push_back(field);
        base_ = base_ ? applyChangedFields(std::move(*base_), stored, following) : stored;
        return applyChangedFields(std::move(shown), stored, following);
    }
    // A key typed in `field`: from the first one its base stays as it is.
    void typed(const std::string& field) { typed_.insert(field); }
    // The editor's values of `fields` were written as `written` holds them:
    // those are their bases now, and a field still showing just that (in
    // `shown`) is no longer typed in.
    void written(const R& written, const R& shown, const std::vector<std::string>& fields) {
        if (!base_) return;
        base_ = applyChangedFields(std::move(*base_), written, fields);
        for (const auto& field : fields)
            if (differingFields(written, shown, {field}).empty()) typed_.erase(field);
    }
    bool isTyped(const std::string& field) const { return typed_.contains(field); }
    // What the editor's write starts from: each field's base (none before
    // the record first arrived).
    const std::optional<R>& base() const { return base_; }
    // Every field follows the record again (a choice of the record's conflict was made).
    void reset() { typed_.clear(); }

private:
    std::optional<R> base_;
    std::set<std::string> typed_;
};

}  // namespace brevanto
