/*
 * Turns the image references of laid-out pages into decoded images, keyed by the reference text as
 * the page gives it. loadDocumentImages drives the rest: it collects the distinct references,
 * skips those already in the map, then decodes inline Base64 or resolves an upload reference to an
 * absolute address and hands that to the fetcher. Both ways end in the same image decoder. A
 * reference reaches the fetcher only after resolveUploadURL has accepted it, so the origin and
 * area checks must stay ahead of the fetch.
 */
#include "App/DocumentImages.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "APIClient/HTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include <stdexcept>

namespace brevanto {

// Throws for a missing client and for a non-2xx status alike; loadDocumentImages catches both and
// leaves the image out.
std::string APIClientImageFetcher::fetchAuthorizedData(const std::string& url) {
    if (!client_) throw std::runtime_error("no API client");
    HTTPRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    request.maximumReplyBytes = kFileReplyLimit;
    HTTPResponse response = client_->perform(request);
    if (response.status < 200 || response.status > 299)
        throw std::runtime_error("image fetch answered " + std::to_string(response.status));
    // A member of a local is not moved implicitly on return; without std::move the whole body
    // would be copied.
    return std::move(response.body);
}

// The set decides whether a reference is new and the vector keeps the order of first appearance,
// which the loader's image limit depends on. Children are visited one level deep.
std::vector<std::string> collectImageURLs(const std::vector<LaidOutPage>& pages) {
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen;
    auto add = [&](const std::optional<std::string>& url) {
        if (url && !url->empty() && seen.insert(*url).second) out.push_back(*url);
    };
    for (const auto& page : pages)
        for (const auto& block : page.blocks) {
            add(block.imageUrl);
            if (block.children)
                for (const auto& child : *block.children) add(child.imageUrl);
        }
    return out;
}

std::optional<std::string> decodeStrictBase64(std::string_view text, std::size_t maxDecodedBytes) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    // A cheap bound before anything is allocated. Padding can take two bytes off the estimate,
    // hence the + 2: with a limit of 10, sixteen characters estimate 12 and pass, since "==" at
    // the end would make them 10. The exact check follows after decoding.
    if (text.size() / 4 * 3 > maxDecodedBytes + 2) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        for (int k = 0; k < 4; ++k) {
            char c = text[i + std::size_t(k)];
            // Padding counts only in the last positions of the final group. In "ab=c" the padding
            // count is 1, so the '=' at position 2 falls through to value() and fails the text.
            if (c == '=' && last && std::size_t(k) >= 4 - padding) {
                v[k] = 0;
                continue;
            }
            v[k] = value(c);
            if (v[k] < 0) return std::nullopt;
        }
        // Four 6-bit values form 24 bits, cut into three bytes. "TWE=" gives 19, 22, 4, 0, so n is
        // 0x4D6100 and the bytes are "Ma"; the third is dropped for the one '='.
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out.push_back(char((n >> 16) & 0xff));
        if (!(last && padding >= 2)) out.push_back(char((n >> 8) & 0xff));
        if (!(last && padding >= 1)) out.push_back(char(n & 0xff));
    }
    // Padding bits must be zero (one text per byte string).
    if (padding > 0) {
        const char lastData = text[text.size() - 1 - padding];
        const int bits = value(lastData);
        // With one '=' the last character carries two unused bits, with two it carries four.
        // "TWE=" passes (E is 4), "TWF=" fails (F is 5, low bits 01).
        if (padding == 1 && (bits & 0x3) != 0) return std::nullopt;
        if (padding == 2 && (bits & 0xf) != 0) return std::nullopt;
    }
    if (out.size() > maxDecodedBytes) return std::nullopt;
    return out;
}

namespace {

// The closing slash matters for the prefix test: "/api/uploadsx" must not count as inside the
// area.
constexpr std::string_view kUploadArea = "/api/uploads/";

// True when a colon follows a letter and then only letters, digits, '+', '-' or '.'. "img/a:b" has
// none, because the slash comes first.
bool hasScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// RFC 3986 remove_dot_segments.
std::string removeDotSegments(std::string_view path) {
    std::vector<std::string> segments;
    // Starts behind the leading slash, which the path is expected to have.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string segment(path.substr(start, end - start));
        const bool lastSegment = end == path.size();
        if (segment == "..") {
            // A ".." with nothing left to remove is ignored, so a path cannot climb above the
            // root. As the last segment it leaves an empty one, keeping the closing slash:
            // "/api/uploads/a/.." becomes "/api/uploads/".
            if (!segments.empty()) segments.pop_back();
            if (lastSegment) segments.emplace_back();
        } else if (segment == ".") {
            if (lastSegment) segments.emplace_back();
        } else {
            segments.push_back(std::move(segment));
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : segments) out += "/" + segment;
    return out.empty() ? "/" : out;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<std::string> resolveUploadURL(std::string_view reference, std::string_view baseURL) {
    auto base = URLs::parse(baseURL);
    if (!base || base->host.empty() || (base->scheme != "https" && base->scheme != "http")) return std::nullopt;
    // The cast is needed where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    for (char c : reference)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;

    std::string path;
    std::string rest;  // query, kept as given
    if (hasScheme(reference)) {
        auto parts = URLs::parse(reference);
        if (!parts || !URLs::sameOrigin(*parts, *base)) return std::nullopt;
        path = parts->path;
        if (parts->query) rest = "?" + *parts->query;
    } else {
        if (reference.starts_with("//")) return std::nullopt;  // another host
        std::string relative = reference.starts_with("/") ? std::string(reference)
                                                          : std::string(kUploadArea) + std::string(reference);
        // The fragment goes first, so that a '?' inside it is not taken for the query.
        // "logo.png?v=2#x" leaves "/api/uploads/logo.png" and "?v=2".
        if (auto hash = relative.find('#'); hash != std::string::npos) relative.erase(hash);
        if (auto question = relative.find('?'); question != std::string::npos) {
            rest = relative.substr(question);
            relative.erase(question);
        }
        path = relative;
    }
    // Encoded dots, slashes and backslashes could walk out of the area on the server.
    const std::string lower = lowered(path);
    for (std::string_view encoded : {"%2e", "%2f", "%5c", "%00"})
        if (lower.find(encoded) != std::string::npos) return std::nullopt;
    path = removeDotSegments(path);
    // Must run on the resolved path: "../x" starts inside the area as "/api/uploads/../x" but
    // resolves to "/api/x". The bare area without a file name is refused too.
    if (!path.starts_with(kUploadArea) || path.size() == kUploadArea.size()) return std::nullopt;

    // Scheme, host and port come from the base, even for an absolute reference; a path in the base
    // address is not carried over.
    std::string url = base->scheme + "://" + base->host;
    if (base->port) url += ":" + std::to_string(*base->port);
    return url + path + rest;
}

DocumentImageMap loadDocumentImages(const std::vector<LaidOutPage>& pages, std::string_view baseURL,
                                    AuthorizedDataFetcher& fetcher, DocumentImageMap existing,
                                    const DocumentImageLimits& limits) {
    DocumentImageMap images = std::move(existing);
    std::size_t loaded = 0;
    for (const auto& reference : collectImageURLs(pages)) {
        if (images.count(reference)) continue;
        // Counts images decoded in this call; entries already in the map and failed references do
        // not use up the limit.
        if (loaded >= limits.maxImages) break;
        std::optional<std::string> bytes;
        const auto comma = reference.find(',');
        if (reference.starts_with("data:") && comma != std::string::npos) {
            bytes = decodeStrictBase64(std::string_view(reference).substr(comma + 1), limits.decode.maxBytes);
        } else if (auto url = resolveUploadURL(reference, baseURL)) {
            try {
                bytes = fetcher.fetchAuthorizedData(*url);
            } catch (const std::exception&) {
                continue;  // offline, refused or not found: left out, tried again next time
            }
        }
        if (!bytes) continue;
        if (auto image = decodeLayoutImage(*bytes, limits.decode)) {
            images.insert_or_assign(reference, std::move(image));
            ++loaded;
        }
    }
    return images;
}

}  // namespace brevanto
