#include "Sync/JSONValue.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

// A double that is integral and within the signed 64-bit range is held as an
// integer, so that equality, integerValue() and the written text agree.
bool fitsInt64(double value) {
    return std::isfinite(value) && std::trunc(value) == value && value >= -kTwoTo63 &&
           value < kTwoTo63;
}

// Exact comparison of an integer with a double (no rounding of the integer).
bool equalNumbers(std::int64_t integer, double number) {
    if (!fitsInt64(number)) return false;
    return static_cast<std::int64_t>(number) == integer;
}

// Nesting deeper than this is refused when reading, so that a hostile document
// cannot exhaust the stack of the recursive conversion below.
constexpr std::size_t kMaximumDepth = 512;

// A value read costs far more memory than its text (a "0," of two bytes is a
// value of 24 bytes, and more while its array is still open; a member adds
// its key), so a document of many tiny values (a page of zeros, an object
// repeating one key) could cost gigabytes for a page of megabytes. Reading
// stops once what was read passes this budget: the floor for any document,
// beyond it one unit for every kBytesPerUnit bytes of text, where a value
// costs one unit, an object member's key one more, and a container two.
// Records as a server sends them cost a unit for every 6 to 10 bytes.
constexpr std::size_t kValueBudgetFloor = 65536;
constexpr std::size_t kBytesPerUnit = 4;

std::size_t valueBudget(std::size_t textBytes) { return std::max(kValueBudgetFloor, textBytes / kBytesPerUnit); }

bool isASCII(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// NFC form of UTF-8 text as UTF-16; nullopt when ICU cannot convert it.
std::optional<std::u16string> nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) return std::nullopt;
    int32_t length = 0;
    status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string utf16(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(utf16.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::u16string normalized(utf16.size() * 3 + 1, u'\0');
    status = U_ZERO_ERROR;
    const int32_t written = unorm2_normalize(normalizer, utf16.data(), length, normalized.data(),
                                             static_cast<int32_t>(normalized.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    normalized.resize(static_cast<std::size_t>(written));
    return normalized;
}

// Texts are equal as Unicode text: canonically equivalent spellings ("é" as one
// code point or as "e" with a combining accent) compare equal.
bool canonicallyEquivalent(const std::string& lhs, const std::string& rhs) {
    if (lhs == rhs) return true;
    if (isASCII(lhs) && isASCII(rhs)) return false;
    const auto left = nfc(lhs);
    const auto right = nfc(rhs);
    return left && right && *left == *right;
}

using Json = nlohmann::json;

Json toJson(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null: return Json(nullptr);
        case JSONValue::Kind::boolean: return Json(*value.boolValue());
        case JSONValue::Kind::string: return Json(*value.stringValue());
        case JSONValue::Kind::number: {
            if (auto integer = value.integerValue()) return Json(*integer);
            const double number = *value.numberValue();
            if (!std::isfinite(number)) {
                throw JSONEncodingError("A JSON number must be finite");
            }
            return Json(number);
        }
        case JSONValue::Kind::array: {
            Json out = Json::array();
            for (const auto& element : *value.arrayValue()) out.push_back(toJson(element));
            return out;
        }
        case JSONValue::Kind::object: {
            Json out = Json::object();
            for (const auto& [key, member] : *value.objectValue()) out[key] = toJson(member);
            return out;
        }
    }
    return Json(nullptr);
}

}  // namespace

JSONValue::JSONValue(double value) noexcept {
    if (fitsInt64(value)) {
        storage_ = static_cast<std::int64_t>(value);
    } else {
        storage_ = value;
    }
}

JSONValue::JSONValue(Array elements)
    : storage_(std::make_shared<const Array>(std::move(elements))) {}

JSONValue::JSONValue(Object members)
    : storage_(std::make_shared<const Object>(std::move(members))) {}

JSONMembers::JSONMembers(Storage members, bool lastWins) : members_(std::move(members)) {
    const auto byKey = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    // Text written by a JSON library usually comes in key order already.
    const auto strictlyOrdered = [](const value_type& a, const value_type& b) { return !(a.first < b.first); };
    if (std::adjacent_find(members_.begin(), members_.end(), strictlyOrdered) == members_.end()) return;
    std::stable_sort(members_.begin(), members_.end(), byKey);
    // Members with the same key now stand together, in their first order.
    Storage unique;
    unique.reserve(members_.size());
    for (auto at = members_.begin(); at != members_.end();) {
        auto last = at;
        while (last + 1 != members_.end() && (last + 1)->first == at->first) ++last;
        unique.push_back(std::move(lastWins ? *last : *at));
        at = last + 1;
    }
    members_ = std::move(unique);
}

JSONValue& JSONMembers::at(std::string_view key) {
    const auto found = find(key);
    if (found == members_.end()) throw std::out_of_range("JSON object has no member \"" + std::string(key) + "\"");
    return found->second;
}

namespace {

// Builds the JSONValue straight from the reader's events: a page is read once,
// with no tree of the reader's own in between. Nesting deeper than the limit
// is refused at the first value past it, before any more is read; the error
// names the path of the refused value (keys and indexes of the open containers).
class JSONValueBuilder {
public:
    explicit JSONValueBuilder(std::size_t budget) : budget_(budget) {}

    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return add(JSONValue()); }
    bool boolean(bool value) { return add(JSONValue(value)); }
    bool number_integer(number_integer_t value) { return add(JSONValue(static_cast<std::int64_t>(value))); }
    bool number_unsigned(number_unsigned_t value) { return add(JSONValue(static_cast<std::uint64_t>(value))); }
    bool number_float(number_float_t value, const string_t&) { return add(JSONValue(static_cast<double>(value))); }
    bool string(string_t& value) { return add(JSONValue(std::move(value))); }
    bool binary(binary_t&) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::vector<CodingKey>{}, "Onbekend JSON-type");
    }
    bool start_object(std::size_t) { return open(false); }
    bool key(string_t& key) {
        spend(1);
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(true); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            std::string("The given data was not valid JSON: ") + error.what());
    }

    JSONValue take() { return std::move(*root_); }

private:
    // An open container: where its elements start on the shared stacks below,
    // and the key of the member being read. Elements of every open container
    // wait on one stack, so that a closing container takes its elements in
    // one block of the right size instead of growing a list of its own.
    struct Frame {
        bool array = false;
        std::size_t first = 0;
        std::string key;
    };

    void checkDepth() const {
        if (open_.size() <= kMaximumDepth) return;
        std::vector<CodingKey> path;
        path.reserve(open_.size());
        for (std::size_t level = 0; level < open_.size(); ++level) {
            const Frame& frame = open_[level];
            if (!frame.array) {
                path.emplace_back(frame.key);
                continue;
            }
            // The array's elements end where the next array inside it starts.
            std::size_t end = elements_.size();
            for (std::size_t inner = level + 1; inner < open_.size(); ++inner) {
                if (open_[inner].array) {
                    end = open_[inner].first;
                    break;
                }
            }
            path.emplace_back(end - frame.first);
        }
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::move(path),
                            "JSON nested deeper than " + std::to_string(kMaximumDepth) + " levels");
    }
    void spend(std::size_t cost) {
        spent_ += cost;
        if (spent_ <= budget_) return;
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "JSON holds more values than its size allows (over " + std::to_string(budget_) + ")");
    }
    bool add(JSONValue value) {
        spend(1);
        checkDepth();
        place(std::move(value));
        return true;
    }
    void place(JSONValue value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (Frame& parent = open_.back(); parent.array) {
            elements_.push_back(std::move(value));
        } else {
            members_.emplace_back(std::move(parent.key), std::move(value));
        }
    }
    bool open(bool array) {
        spend(2);
        checkDepth();
        open_.push_back(Frame{array, array ? elements_.size() : members_.size(), {}});
        return true;
    }
    bool close() {
        const Frame frame = std::move(open_.back());
        open_.pop_back();
        if (frame.array) {
            const auto first = elements_.begin() + static_cast<std::ptrdiff_t>(frame.first);
            JSONValue::Array elements(std::make_move_iterator(first), std::make_move_iterator(elements_.end()));
            elements_.erase(first, elements_.end());
            place(JSONValue(std::move(elements)));
        } else {
            const auto first = members_.begin() + static_cast<std::ptrdiff_t>(frame.first);
            JSONMembers::Storage members(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
            members_.erase(first, members_.end());
            // A key given twice keeps its last value.
            place(JSONValue(JSONMembers::fromMembers(std::move(members))));
        }
        return true;
    }

    std::vector<Frame> open_;
    std::vector<JSONValue> elements_;
    JSONMembers::Storage members_;
    std::optional<JSONValue> root_;
    std::size_t budget_;
    std::size_t spent_ = 0;
};

}  // namespace

// Refused besides text that is not JSON: nesting deeper than kMaximumDepth and
// more values than valueBudget allows, so that memory stays a bounded multiple
// of the text.
JSONValue JSONValue::parse(std::string_view text) {
    JSONValueBuilder builder(valueBudget(text.size()));
    bool read = false;
    try {
        read = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& error) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            std::string("The given data was not valid JSON: ") + error.what());
    }
    if (!read) throw DecodingError(DecodingError::Kind::dataCorrupted, {}, "The given data was not valid JSON");
    return builder.take();
}

std::string JSONValue::serialize() const {
    try {
        return toJson(*this).dump();
    } catch (const nlohmann::json::type_error& error) {
        // Text that is not valid UTF-8 has no JSON form.
        throw JSONEncodingError(std::string("Cannot write JSON: ") + error.what());
    }
}

JSONValue::Kind JSONValue::kind() const noexcept {
    switch (storage_.index()) {
        case 0: return Kind::null;
        case 1: return Kind::boolean;
        case 2:
        case 3: return Kind::number;
        case 4: return Kind::string;
        case 5: return Kind::array;
        default: return Kind::object;
    }
}

const std::string* JSONValue::stringValue() const noexcept {
    return std::get_if<std::string>(&storage_);
}

std::optional<bool> JSONValue::boolValue() const noexcept {
    if (const auto* flag = std::get_if<bool>(&storage_)) return *flag;
    return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const noexcept {
    if (const auto* integer = std::get_if<std::int64_t>(&storage_)) {
        return static_cast<double>(*integer);
    }
    if (const auto* number = std::get_if<double>(&storage_)) return *number;
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::integerValue() const noexcept {
    if (const auto* integer = std::get_if<std::int64_t>(&storage_)) return *integer;
    return std::nullopt;  // doubles that fit are always held as integers
}

bool JSONValue::isInteger() const noexcept {
    return std::holds_alternative<std::int64_t>(storage_);
}

const JSONValue::Array* JSONValue::arrayValue() const noexcept {
    if (const auto* elements = std::get_if<std::shared_ptr<const Array>>(&storage_)) {
        return elements->get();
    }
    return nullptr;
}

const JSONValue::Object* JSONValue::objectValue() const noexcept {
    if (const auto* members = std::get_if<std::shared_ptr<const Object>>(&storage_)) {
        return members->get();
    }
    return nullptr;
}

const JSONValue* JSONValue::find(std::string_view key) const noexcept {
    const auto* members = objectValue();
    if (members == nullptr) return nullptr;
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

bool operator==(const JSONValue& lhs, const JSONValue& rhs) noexcept {
    const auto kind = lhs.kind();
    if (kind != rhs.kind()) return false;
    switch (kind) {
        case JSONValue::Kind::null: return true;
        case JSONValue::Kind::boolean: return *lhs.boolValue() == *rhs.boolValue();
        case JSONValue::Kind::string:
            return canonicallyEquivalent(*lhs.stringValue(), *rhs.stringValue());
        case JSONValue::Kind::number: {
            const auto* li = std::get_if<std::int64_t>(&lhs.storage_);
            const auto* ri = std::get_if<std::int64_t>(&rhs.storage_);
            if (li && ri) return *li == *ri;
            if (li) return equalNumbers(*li, std::get<double>(rhs.storage_));
            if (ri) return equalNumbers(*ri, std::get<double>(lhs.storage_));
            return std::get<double>(lhs.storage_) == std::get<double>(rhs.storage_);
        }
        case JSONValue::Kind::array: {
            const auto* la = lhs.arrayValue();
            const auto* ra = rhs.arrayValue();
            return la == ra || *la == *ra;
        }
        case JSONValue::Kind::object: {
            const auto* lo = lhs.objectValue();
            const auto* ro = rhs.objectValue();
            if (lo == ro) return true;
            if (lo->size() != ro->size()) return false;
            for (const auto& [key, member] : *lo) {
                const auto found = ro->find(key);
                if (found == ro->end() || !(found->second == member)) return false;
            }
            return true;
        }
    }
    return false;
}

std::string_view JSONValue::kindName(Kind kind) noexcept {
    switch (kind) {
        case Kind::string: return "string";
        case Kind::number: return "number";
        case Kind::boolean: return "bool";
        case Kind::array: return "array";
        case Kind::object: return "object";
        case Kind::null: return "null";
    }
    return "unknown";
}

}  // namespace brevanto
