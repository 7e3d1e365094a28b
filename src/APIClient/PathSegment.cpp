/*
 * Builds request path text from identifiers. uploadsPath cuts a storage key at its slashes and
 * hands each non-empty piece to encode, so the refusal of "." and ".." holds for every level of a
 * key.
 */
#include "APIClient/PathSegment.hpp"

namespace brevanto {

InvalidPathSegmentError::InvalidPathSegmentError()
    : std::invalid_argument("Een identificatie kan niet als deel van een serveradres worden gebruikt.") {}

namespace PathSegment {

std::string encode(std::string_view identifier) {
    if (identifier.empty() || identifier == "." || identifier == "..") throw InvalidPathSegmentError();
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(identifier.size());
    for (const char c : identifier) {
        // Where char is signed, a byte from 0x80 up would be negative and byte >> 4 would index
        // outside hex. As unsigned, the UTF-8 bytes C3 A9 become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::string uploadsPath(std::string_view storageKey) {
    std::string path = "api/uploads";
    std::size_t start = 0;
    while (start <= storageKey.size()) {
        std::size_t end = storageKey.find('/', start);
        if (end == std::string_view::npos) end = storageKey.size();
        const std::string_view piece = storageKey.substr(start, end - start);
        if (!piece.empty()) {
            path += '/';
            path += encode(piece);
        }
        // Steps past the slash. For "a/b" start runs 0, 2, 4, and 4 > 3 ends the loop.
        start = end + 1;
    }
    return path;
}

}  // namespace PathSegment
}  // namespace brevanto
