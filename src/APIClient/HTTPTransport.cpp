/*
 * Provides the parts of the HTTP layer that work without a connection: the header list, the error
 * texts, the resend rule and the address helpers. Addresses are taken apart by libcurl's URL
 * parser, while percent-encoding, decoding and query splitting are done here byte by byte. parse()
 * yields lower-cased schemes and hosts with the query still encoded; sameOrigin() relies on the
 * first and queryItems() on the second. The helpers keep no state of their own.
 */
#include "APIClient/HTTPTransport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

#include "APIClient/CurlLibrary.hpp"
#include "Support/LoadableModule.hpp"

namespace brevanto {

namespace {
// Works on A-Z alone and ignores the locale, so bytes of UTF-8 text pass through unchanged.
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerASCII);
    return out;
}

}  // namespace

bool headerNameEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
    }
    return true;
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
    // Removing first means the new field goes to the end of the list, even when the name stood
    // earlier in it.
    remove(name);
    fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const auto& field) { return headerNameEquals(field.first, name); });
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    for (const auto& [n, v] : fields_) {
        if (headerNameEquals(n, name)) return v;
    }
    return std::nullopt;
}

TransportError::TransportError(Kind kind, std::string detail)
    : std::runtime_error(describe(kind)), kind_(kind), detail_(std::move(detail)) {}

std::string TransportError::describe(Kind kind) {
    switch (kind) {
        case Kind::notConnected: return "De internetverbinding lijkt offline te zijn.";
        case Kind::timedOut: return "Er is een time-out opgetreden voor het verzoek.";
        case Kind::connectionLost: return "De netwerkverbinding is verbroken.";
        case Kind::secureConnectionFailed: return "Er kan geen beveiligde verbinding met de server worden gemaakt.";
        case Kind::badURL: return "Het adres van de server is ongeldig.";
        case Kind::insecureURL: return "Een onbeveiligde verbinding met de server is niet toegestaan.";
        case Kind::tooManyRedirects: return "De server stuurt het verzoek te vaak door.";
        case Kind::replyTooLarge: return "Het antwoord van de server is te groot en is niet verwerkt.";
        case Kind::other: return "Er is een onbekende netwerkfout opgetreden.";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new Kind lacks a text.
    return "Er is een onbekende netwerkfout opgetreden.";
}

bool HTTPRequest::isResendable() const {
    // The method is compared with case, so it must be in capitals. POST, PATCH and DELETE count as
    // resendable only through safeToResend.
    return safeToResend || method == "GET" || method == "HEAD" || method == "PUT" || method == "OPTIONS";
}

namespace URLs {

std::string appendingPath(std::string_view base, std::string_view path) {
    std::string out(base);
    while (!out.empty() && out.back() == '/') out.pop_back();
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    out += '/';
    out += path;
    return out;
}

std::string encodeQueryComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The byte must be unsigned: a negative char would make c >> 4 a negative index into hex. The
    // two bytes of "é" in UTF-8, C3 and A9, become "%C3%A9".
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // "+" is left out on purpose, because form decoding reads a bare plus as a space.
        const bool harmless = c == ',' || c == ':' || c == '/' || c == '@' || c == '!' || c == '$' || c == '\'' ||
                              c == '(' || c == ')' || c == '*' || c == ';' || c == '?';
        if (unreserved || harmless) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text. "a%41" gives "aA", while a cut-off "%4" or a
        // malformed "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string withQuery(std::string_view url, const std::vector<QueryItem>& items) {
    std::string out(url);
    if (items.empty()) return out;
    out += (out.find('?') == std::string::npos) ? '?' : '&';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += '&';
        first = false;
        out += encodeQueryComponent(item.name);
        // An empty value still writes the "=", so "name=" and "name" stay distinct and
        // queryItems() can tell them apart again.
        if (item.value) {
            out += '=';
            out += encodeQueryComponent(*item.value);
        }
    }
    return out;
}

int Parts::effectivePort() const {
    if (port) return *port;
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    // No default is known for other schemes; -1 cannot clash with a real port.
    return -1;
}

std::optional<Parts> parse(std::string_view url) {
    const CurlLibrary* library = nullptr;
    try {
        library = &curl();
    } catch (const ModuleUnavailable&) {
        return std::nullopt;  // sending reports the missing library
    }
    // The handle is released by libcurl's own cleanup on every return below.
    std::unique_ptr<CURLU, decltype(library->url_cleanup)> handle(library->url(), library->url_cleanup);
    if (!handle) return std::nullopt;
    const std::string text(url);
    // The flag admits schemes libcurl does not handle itself, such as "brevanto". No default
    // scheme is requested, so a text without one is refused.
    if (library->url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    auto part = [&](CURLUPart which, unsigned flags = 0) -> std::optional<std::string> {
        char* value = nullptr;
        if (library->url_get(handle.get(), which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
        std::string result(value);
        // The text was allocated by libcurl and must go back through its free function, after the
        // copy is made.
        library->free(value);
        return result;
    };
    Parts parts;
    auto scheme = part(CURLUPART_SCHEME);
    if (!scheme) return std::nullopt;
    parts.scheme = lowered(*scheme);
    parts.host = lowered(part(CURLUPART_HOST).value_or(""));
    // Set only when the address writes a port; effectivePort() fills in the default later.
    if (auto port = part(CURLUPART_PORT)) {
        try {
            parts.port = std::stoi(*port);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    parts.path = part(CURLUPART_PATH).value_or("/");
    // Fetched without URL decoding, so an encoded "&" inside a value cannot be mistaken for a
    // separator.
    parts.query = part(CURLUPART_QUERY);
    parts.fragment = part(CURLUPART_FRAGMENT);
    return parts;
}

std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. Empty pieces are dropped:
    // "a=1&&b" gives a with "1" and b without a value.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                items.push_back({percentDecode(piece), std::nullopt});
            } else {
                // Splits at the first "=" and decodes afterwards, so "a=b=c" gives "a" and "b=c",
                // and "%3D" in a name stays part of it.
                items.push_back({percentDecode(piece.substr(0, eq)), percentDecode(piece.substr(eq + 1))});
            }
        }
        start = end + 1;
    }
    return items;
}

// Judges the text alone, without a name lookup. Apart from "localhost", the host must parse in
// full as an address, so "127.0.0.1.example.com" fails both inet_pton calls.
bool isLoopbackHost(std::string_view host) {
    std::string h = lowered(host);
    if (h == "localhost") return true;
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
        h = h.substr(1, h.size() - 2);
        in6_addr v6{};
        return inet_pton(AF_INET6, h.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, h.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool sameOrigin(const Parts& a, const Parts& b) {
    return a.scheme == b.scheme && a.host == b.host && a.effectivePort() == b.effectivePort();
}

std::string origin(std::string_view url) {
    const auto parts = parse(url);
    if (!parts || parts->host.empty()) return {};
    return parts->scheme + "://" + parts->host + ":" + std::to_string(parts->effectivePort());
}

}  // namespace URLs
}  // namespace brevanto
