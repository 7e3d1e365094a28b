#pragma once
// Identifiers in request paths. An identifier from a record or a screen is
// placed in a path as exactly one segment, so that an identifier holding "/",
// "?", "#" or ".." can never reach another endpoint with the user's token.
#include <stdexcept>
#include <string>
#include <string_view>

namespace brevanto {

// An identifier that cannot stand as a path segment ("", "." or ".."). Thrown
// before anything is sent.
class InvalidPathSegmentError : public std::invalid_argument {
public:
    InvalidPathSegmentError();
};

namespace PathSegment {

// The identifier as one path segment: every byte except the unreserved
// characters (letters, digits, "-", ".", "_", "~") percent-encoded with
// upper-case digits. "", "." and ".." throw InvalidPathSegmentError.
std::string encode(std::string_view identifier);

// A storage key ("org-1/logos/a b.png") as path segments after "api/uploads":
// split at every "/", empty pieces dropped, each piece encoded as one
// segment. An empty key, or one of only "/", gives "api/uploads" alone; a
// "." or ".." piece throws InvalidPathSegmentError.
std::string uploadsPath(std::string_view storageKey);

}  // namespace PathSegment
}  // namespace brevanto
