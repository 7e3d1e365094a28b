/*
 * Maps the token pair to JSON, reads claims out of an access token and implements the in-memory
 * store. organizationId() relies on jwtClaims(), which splits the token, turns its middle part
 * into padded standard Base64, decodes that and parses the JSON. Malformed input gives nothing at
 * each of these steps. The store's operations share one mutex.
 */
#include "APIClient/TokenStore.hpp"

#include <array>
#include <vector>

namespace brevanto {

const CodingFields<TokenPair>& TokenPair::codingFields() {
    static const CodingFields<TokenPair> fields{
        field::required<&TokenPair::accessToken>("accessToken"),
        field::required<&TokenPair::refreshToken>("refreshToken"),
        field::required<&TokenPair::expiresIn>("expiresIn"),
    };
    return fields;
}

namespace {

// Standard Base64 with padding; the length must be a multiple of four and "="
// may only end the text. Nothing for anything else.
std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> quad{};
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // "=" counts as zero bits only in the closing places counted above. Elsewhere it
            // reaches value(), gives -1 and refuses the text: in "ab=c" padding is 1, so the "="
            // at place 2 is rejected.
            if (c == '=' && last && j >= 4 - padding) {
                quad[j] = 0;
                continue;
            }
            quad[j] = value(c);
            if (quad[j] < 0) return std::nullopt;
        }
        // Four 6-bit values make 24 bits, or three bytes. "QUI=" gives 16, 20, 8, 0 and so
        // 0x414200; with padding 1 the last byte is dropped and "AB" remains.
        const unsigned bits = (static_cast<unsigned>(quad[0]) << 18) | (static_cast<unsigned>(quad[1]) << 12) |
                              (static_cast<unsigned>(quad[2]) << 6) | static_cast<unsigned>(quad[3]);
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (!last || padding < 2) out += static_cast<char>((bits >> 8) & 0xFF);
        if (!last || padding < 1) out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

}  // namespace

std::optional<JSONValue::Object> TokenPair::jwtClaims(std::string_view token) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= token.size()) {
        std::size_t end = token.find('.', start);
        if (end == std::string_view::npos) end = token.size();
        // Empty pieces are not kept, so "a.b." counts as two parts and is refused below.
        if (end > start) parts.push_back(token.substr(start, end - start));
        // After the last part end equals the size, so start moves past it and the loop ends.
        start = end + 1;
    }
    if (parts.size() != 3) return std::nullopt;
    std::string middle(parts[1]);
    for (char& c : middle) {
        if (c == '-') c = '+';
    }
    for (char& c : middle) {
        if (c == '_') c = '/';
    }
    while (middle.size() % 4 != 0) middle += '=';
    // The payload arrives without padding: six characters were given two "=" above. A length one
    // over a multiple of four got three, which the decoder refuses.
    const auto bytes = decodeBase64(middle);
    if (!bytes) return std::nullopt;
    try {
        const JSONValue payload = JSONValue::parse(*bytes);
        if (const auto* object = payload.objectValue()) return *object;
    } catch (const std::exception&) {
        // not JSON: no claims
    }
    return std::nullopt;
}

std::optional<std::string> TokenPair::organizationId() const {
    const auto claims = jwtClaims(accessToken);
    if (!claims) return std::nullopt;
    const auto found = claims->find("org");
    if (found == claims->end()) return std::nullopt;
    if (const auto* text = found->second.stringValue()) return *text;
    return std::nullopt;
}

std::optional<TokenPair> InMemoryTokenStore::load() {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so a concurrent save() cannot change it
    // halfway.
    return tokens_;
}

void InMemoryTokenStore::save(const TokenPair& pair) {
    std::lock_guard lock(mutex_);
    tokens_ = pair;
}

bool InMemoryTokenStore::clear() {
    std::lock_guard lock(mutex_);
    tokens_.reset();
    return true;
}

}  // namespace brevanto
