/*
 * Builds a multipart body by appending parts to one string, parts_, with the boundary fixed at
 * construction. addField() and addFile() both start with openPart() and end their part with a line
 * break, so parts follow one another in call order. body() adds the closing line to a copy, which
 * leaves the form open for more parts.
 */
#include "APIClient/MultipartFormBuilder.hpp"

#include <algorithm>

#include "Support/UUID.hpp"

namespace brevanto {

namespace {
constexpr std::string_view crlf = "\r\n";

// Changes a to z only, whatever the locale, so the digits and hyphens of a UUID pass through.
std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}
}  // namespace

MultipartFormBuilder::MultipartFormBuilder(std::string_view boundaryPrefix)
    : boundary_(std::string(boundaryPrefix) + upperCased(makeUUID())) {}

// The ExactBoundary tag keeps this overload apart from the public one, which appends a UUID.
MultipartFormBuilder::MultipartFormBuilder(ExactBoundary, std::string boundary) : boundary_(std::move(boundary)) {}

MultipartFormBuilder MultipartFormBuilder::withBoundary(std::string boundary) {
    return MultipartFormBuilder(ExactBoundary{}, std::move(boundary));
}

std::string MultipartFormBuilder::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

std::string_view MultipartFormBuilder::imageExtension(std::string_view contentType) {
    // Compared exactly, so "image/PNG" gets "jpg".
    if (contentType == "image/png") return "png";
    if (contentType == "image/webp") return "webp";
    return "jpg";
}

std::string MultipartFormBuilder::headerText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\r' || c == '\n') continue;
        if (c == '"') {
            out += "%22";
        } else {
            out += c;
        }
    }
    return out;
}

void MultipartFormBuilder::openPart(std::string_view name) {
    parts_ += "--";
    parts_ += boundary_;
    parts_ += crlf;
    parts_ += "Content-Disposition: form-data; name=\"";
    parts_ += headerText(name);
    // The line stays open here because addFile() still appends the filename to it; each caller
    // must write the line break itself.
    parts_ += '"';
}

MultipartFormBuilder& MultipartFormBuilder::addField(std::string_view name, std::string_view value) {
    openPart(name);
    parts_ += crlf;
    // The second line break makes the blank line that ends the headers; the value then goes in
    // unescaped.
    parts_ += crlf;
    parts_ += value;
    parts_ += crlf;
    return *this;
}

MultipartFormBuilder& MultipartFormBuilder::addFile(std::string_view name, std::string_view fileName,
                                                    std::string_view contentType, std::string_view bytes) {
    openPart(name);
    parts_ += "; filename=\"";
    parts_ += headerText(fileName);
    parts_ += '"';
    parts_ += crlf;
    parts_ += "Content-Type: ";
    parts_ += headerText(contentType);
    parts_ += crlf;
    parts_ += crlf;
    parts_ += bytes;
    parts_ += crlf;
    return *this;
}

MultipartFormBuilder::AroundFile MultipartFormBuilder::bodyAroundFile(std::string_view name, std::string_view fileName,
                                                                     std::string_view contentType) const {
    // Works on a copy, so this form gains no part. If the copy's parts_ holds 200 bytes, at is
    // 198: head gets those 198 and tail starts with the line break. The offset fits whole because
    // body() begins with parts_ unchanged.
    MultipartFormBuilder form = *this;
    form.addFile(name, fileName, contentType, {});
    const std::string whole = form.body();
    // The file's bytes stand just before the line break that ends its part.
    const std::size_t at = form.parts_.size() - crlf.size();
    return {whole.substr(0, at), whole.substr(at)};
}

std::string MultipartFormBuilder::body() const {
    std::string out = parts_;
    out += "--";
    out += boundary_;
    out += "--";
    out += crlf;
    return out;
}

}  // namespace brevanto
