#pragma once
// The one road to the network: a prepared HTTP request goes out through an
// HTTPTransport and comes back as the reply's status, headers and body bytes.
// The client core (SyncAPIClient) builds on this interface; CurlHTTPTransport
// is the implementation the application uses.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevanto {

// Header fields in the order they were set. Names compare without regard to
// letter case.
class HTTPHeaders {
public:
    // Replaces every field of that name (any letter case) by one field.
    void set(std::string_view name, std::string_view value);
    // Adds a field, keeping earlier ones of the same name (for replies).
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    // The first field of that name.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    bool operator==(const HTTPHeaders&) const = default;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Case-insensitive comparison of ASCII header names.
bool headerNameEquals(std::string_view a, std::string_view b);

// The most reply bytes a call takes in, counted after decompression.
inline constexpr std::size_t kJSONReplyLimit = std::size_t{8} * 1024 * 1024;
inline constexpr std::size_t kPullPageReplyLimit = std::size_t{32} * 1024 * 1024;
inline constexpr std::size_t kFileReplyLimit = std::size_t{30} * 1024 * 1024;

struct HTTPRequest {
    // Which redirects the transport follows. A redirect to another origin is
    // never followed: the 3xx reply itself comes back to the caller.
    enum class Redirects {
        sameOrigin,     // any method (the server's own API)
        sameOriginGET,  // only a GET or HEAD
    };

    std::string method = "GET";
    std::string url;  // absolute: "https://host/path?query"
    HTTPHeaders headers;
    std::string body;  // sent as it stands, so a resend is byte-identical
    // A body too large to hold in memory: `head`, the bytes of `file` read
    // from disk while sending, then `tail` (a multipart form around a file).
    // When set, `body` is not sent.
    struct StreamedBody {
        std::string head;
        std::filesystem::path file;
        std::string tail;
    };
    std::optional<StreamedBody> streamedBody;
    // How long the request may go without any data moving; none: the
    // transport's default (30 seconds for the client's own transport).
    std::optional<std::chrono::milliseconds> timeout;
    // A longer reply ends the exchange with TransportError replyTooLarge.
    std::size_t maximumReplyBytes = kJSONReplyLimit;
    Redirects redirects = Redirects::sameOriginGET;
    // True when the server recognises a second delivery (idempotency keys),
    // so that a request that is not idempotent by its method may still go
    // out on a kept-alive connection.
    bool safeToResend = false;

    // GET, HEAD, PUT and OPTIONS, or a request marked safeToResend. Any other
    // request goes out on a fresh connection, so that it is never sent twice.
    bool isResendable() const;
};

struct HTTPResponse {
    int status = 0;
    HTTPHeaders headers;
    std::string body;
    // False when the peer answered with something that is not an HTTP reply;
    // the client core turns that into APIError invalidResponse.
    bool isHTTP = true;
};

// A failure of the transport itself: the request got no HTTP reply. Never an
// APIError, so that callers can tell "offline" from "the server said no".
// Cancellation is not a TransportError: it is the kit's CancellationError.
// what() is a Dutch sentence fit for the user; detail() the technical cause
// (never a header or a body, so never a token).
class TransportError : public std::runtime_error {
public:
    enum class Kind {
        notConnected,             // no route, host unknown, connection refused
        timedOut,                 // no data within the time-out
        connectionLost,           // the connection broke during the exchange
        secureConnectionFailed,   // TLS handshake or certificate check failed
        badURL,                   // not a usable address
        insecureURL,              // plain http to anything but this machine
        tooManyRedirects,
        replyTooLarge,            // more reply bytes than the call accepts
        other,
    };
    TransportError(Kind kind, std::string detail);
    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    static std::string describe(Kind kind);
    // True for the kinds the application reports as being offline.
    bool isOffline() const { return kind_ == Kind::notConnected || kind_ == Kind::connectionLost; }

private:
    Kind kind_;
    std::string detail_;
};

class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    // Sends the request and waits for the whole reply. Throws TransportError,
    // or CancellationError once `stop` is requested.
    virtual HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) = 0;
};

// Address helpers shared by every call that builds a request.
namespace URLs {
// The base with `path` appended and exactly one "/" between them.
std::string appendingPath(std::string_view base, std::string_view path);

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // none: the item is written without "="
};
// Percent-encodes a query name or value: everything except unreserved
// characters and the sub-delimiters that carry no meaning in a query
// ("&", "=", "+" and "#" are always encoded).
std::string encodeQueryComponent(std::string_view text);
std::string percentDecode(std::string_view text);
// Appends "?name=value&..." (or "&..." when the address already has a query).
std::string withQuery(std::string_view url, const std::vector<QueryItem>& items);

// The parts of an absolute address; scheme and host lower-cased.
struct Parts {
    std::string scheme;
    std::string host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    int effectivePort() const;  // the port, or the scheme's default
};
// Splits an absolute address ("scheme://host[:port]/path?query#fragment", or a
// scheme-only form such as "brevanto://callback?..."). No value when the text
// has no scheme.
std::optional<Parts> parse(std::string_view url);
// Query items in order; a "+" stays a "+".
std::vector<QueryItem> queryItems(std::string_view query);
// "localhost", or an address literal in 127.0.0.0/8 or ::1 (with or without
// brackets). A name that merely begins like one is not this machine.
bool isLoopbackHost(std::string_view host);
// scheme, host and port equal.
bool sameOrigin(const Parts& a, const Parts& b);
// "scheme://host:port" of an absolute address (the port always written); empty
// when it has none.
std::string origin(std::string_view url);
}  // namespace URLs

}  // namespace brevanto
