/*
 * Sends HTTP requests through libcurl, blocking the calling thread until a reply, an error or a
 * stop request. send() checks the address, runs one exchangeOnce() per hop and decides itself
 * which redirects to follow. Each hop has its own Exchange, whose static callbacks libcurl calls
 * with the Exchange as user data to feed the body, collect the reply and note activity. Hops of
 * one transport share the connection cache in Shared, created by the first send(). The count of
 * sends under way and the table of local ports are process-wide, and the table is guarded by
 * portsMutex.
 */
#include "APIClient/CurlHTTPTransport.hpp"

#include "APIClient/CurlLibrary.hpp"
#include <sys/utsname.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "Support/Cancellation.hpp"
#include "Support/LoadableModule.hpp"

#ifndef BREVANTO_SHORT_VERSION
#define BREVANTO_SHORT_VERSION ""
#endif

namespace brevanto {

namespace {

// The result is a view into the caller's text. Line ends are stripped only at the back, where
// libcurl's header lines carry them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& line) {
    curl_slist* grown = curl().slist_append(list.get(), line.c_str());
    // On failure libcurl leaves the old list untouched, and `list` still owns and frees it.
    if (grown == nullptr) throw TransportError(TransportError::Kind::other, "out of memory");
    (void)list.release();
    // The release above has to come first: the grown list normally has the same head as before, so
    // a plain reset would free the list it has just stored.
    list.reset(grown);
}

// "Name: value", or "Name;" for a field with an empty value (libcurl's form).
std::string headerLine(const std::string& name, const std::string& value) {
    // A bare "Name:" would tell libcurl to leave the header out, which exchangeOnce uses on
    // purpose for "Expect:" and "Content-Type:".
    return value.empty() ? name + ";" : name + ": " + value;
}

// Returns for an allowed address and throws otherwise. send() applies it to the first address and
// again to each web address it is redirected to, so a redirect cannot get round the rule on plain
// http.
void checkAllowed(const URLs::Parts& parts) {
    if (parts.scheme == "https") return;
    if (parts.scheme == "http") {
        if (URLs::isLoopbackHost(parts.host)) return;
        throw TransportError(TransportError::Kind::insecureURL, "plain http is only allowed to this machine");
    }
    throw TransportError(TransportError::Kind::badURL, "unsupported scheme");
}

// Groups libcurl's codes into the kinds callers tell apart. Codes not listed, such as a write
// error or an aborted read, become `other`, so cases that need their own kind must be caught
// before this is called.
TransportError::Kind kindFor(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return TransportError::Kind::notConnected;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportError::Kind::timedOut;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return TransportError::Kind::connectionLost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return TransportError::Kind::secureConnectionFailed;
        case CURLE_URL_MALFORMAT:
            return TransportError::Kind::badURL;
        default:
            return TransportError::Kind::other;
    }
}

}  // namespace

// An empty version is written as 0.0, so version "2.1" with 14, 5, 0 gives "Brevanto/2.1 (macOS
// 14.5.0)" and no version gives "Brevanto/0.0 (macOS 14.5.0)".
std::string userAgentValue(std::string_view appVersion, int osMajor, int osMinor, int osPatch) {
    std::string value = "Brevanto/";
    value += appVersion.empty() ? std::string_view("0.0") : appVersion;
    value += " (macOS ";
    value += std::to_string(osMajor) + "." + std::to_string(osMinor) + "." + std::to_string(osPatch);
    value += ")";
    return value;
}

std::string userAgent() {
    std::array<int, 3> version{0, 0, 0};
    utsname name{};
    if (uname(&name) == 0) {
        std::string_view release(name.release);
        // Reads up to three dot-separated numbers and stops at the first other character:
        // "6.8.0-45" gives 6, 8, 0, and "6.8" leaves the third at 0. If uname fails, all three
        // stay 0.
        for (int& part : version) {
            const char* begin = release.data();
            const char* end = release.data() + release.size();
            const auto result = std::from_chars(begin, end, part);
            if (result.ec != std::errc{}) {
                part = 0;
                break;
            }
            release.remove_prefix(static_cast<std::size_t>(result.ptr - begin));
            if (release.empty() || release.front() != '.') break;
            release.remove_prefix(1);
        }
    }
    return userAgentValue(BREVANTO_SHORT_VERSION, version[0], version[1], version[2]);
}

SessionConfiguration SessionConfiguration::clientDefault() {
    SessionConfiguration configuration;
    // Set as an additional header, so a request that brings its own "User-Agent" takes precedence
    // in exchangeOnce.
    configuration.additionalHeaders.set("User-Agent", userAgent());
    return configuration;
}

// A connection cache shared by every exchange of one transport, so that
// requests to the server reuse their connections.
struct CurlHTTPTransport::Shared {
    CURLSH* handle = nullptr;
    // One mutex for each kind of data libcurl can share, indexed by the curl_lock_data value.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        handle = curl().share_init();
        // Without a handle the transport still works: exchangeOnce then leaves out CURLOPT_SHARE
        // and connections are not reused between exchanges.
        if (handle == nullptr) return;
        curl().share_setopt(handle, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl().share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        // libcurl keeps this pointer and passes it to lock and unlock, so a Shared must stay at
        // one address for as long as the handle lives.
        curl().share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl().share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl().share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl().share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Shared() {
        if (handle != nullptr) curl().share_cleanup(handle);
    }
    // The access mode is ignored and every lock is exclusive, because the unlock callback is not
    // told which mode was taken.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

namespace {
// The local port of each exchange whose connection is up, by exchange.
std::mutex portsMutex;
// Hold portsMutex while using the map. It is allocated once and never destroyed, so an exchange
// that ends during process exit still finds it.
std::map<const void*, long>& exchangePorts() {
    static auto* const ports = new std::map<const void*, long>;
    return *ports;
}
}  // namespace

// One request and its reply on one easy handle, driven through a multi handle
// so that a stop request wakes the wait at once.
struct CurlHTTPTransport::Exchange {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    // Set once the easy handle is in the multi handle, so that the destructor removes it only
    // then.
    bool added = false;
    HTTPResponse response;
    std::size_t maximumBodyBytes = kJSONReplyLimit;
    bool bodyTooLarge = false;
    // Steady-clock milliseconds of the last change in transferred bytes; the idle time-out in
    // exchangeOnce is measured from here.
    std::atomic<long long> lastActivity{0};
    // Starts at -1 so that even a first total of 0 counts as a change.
    curl_off_t lastTotal = -1;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    // A streamed body: head, the file's bytes, tail, read as libcurl asks.
    const HTTPRequest::StreamedBody* streamed = nullptr;
    std::ifstream file;
    std::size_t streamedOffset = 0;  // within head, then within tail
    int streamedStage = 0;           // 0 head, 1 file, 2 tail, 3 done
    bool fileFailed = false;
    long localPort = 0;
    std::atomic<bool> givenUp{false};

    // Notes the connection's local port once it is known (a reused connection
    // has one at once, a new one once it is up), unless the exchange is being
    // given up: from the stop on it waits for no reply.
    void notePort() {
        if (localPort != 0 || givenUp.load()) return;
        long port = 0;
        if (curl().easy_getinfo(easy, CURLINFO_LOCAL_PORT, &port) != CURLE_OK || port <= 0) return;
        localPort = port;
        std::lock_guard lock(portsMutex);
        // Tested again under the lock because a stop may arrive after the first test. forgetPort
        // raises the flag before it takes the lock, so either its erase comes after this insert or
        // this test sees the flag; the port cannot stay behind.
        if (!givenUp.load()) exchangePorts()[this] = port;
    }
    // Called on the thread that asks the stop.
    void forgetPort() {
        givenUp = true;
        std::lock_guard lock(portsMutex);
        exchangePorts().erase(this);
    }

    Exchange() {
        easy = curl().easy_init();
        multi = curl().multi_init();
        if (easy == nullptr || multi == nullptr) throw TransportError(TransportError::Kind::other, "out of memory");
    }
    // The port goes first, since the map's key is this address and a later exchange may get the
    // same one. libcurl then wants the easy handle out of the multi handle before either is
    // cleaned up.
    ~Exchange() {
        {
            std::lock_guard lock(portsMutex);
            exchangePorts().erase(this);
        }
        if (added) curl().multi_remove_handle(multi, easy);
        if (easy != nullptr) curl().easy_cleanup(easy);
        if (multi != nullptr) curl().multi_cleanup(multi);
    }

    static long long nowMillis() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        // libcurl hands over the decoded bytes, so a small compressed reply
        // that unpacks to something huge is stopped here too.
        auto* self = static_cast<Exchange*>(user);
        const std::size_t length = size * count;
        // The subtraction cannot wrap, because the body never grows past the limit. With a limit
        // of 100 and 90 bytes held, 10 more are taken and 11 are refused.
        if (length > self->maximumBodyBytes - self->response.body.size()) {
            self->bodyTooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        self->response.body.append(data, length);
        return length;
    }

    // Fills libcurl's buffer across the parts. With a head of 10, a file of 5, a tail of 3 and
    // room for 16, the first call gives head, file and one tail byte, the second gives the last
    // two, and the third returns 0, which ends the body.
    static size_t onRead(char* buffer, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const std::size_t room = size * count;
        std::size_t written = 0;
        while (written < room && self->streamedStage < 3) {
            if (self->streamedStage == 1) {
                self->file.read(buffer + written, static_cast<std::streamsize>(room - written));
                const auto got = static_cast<std::size_t>(self->file.gcount());
                written += got;
                if (self->file.bad()) {
                    self->fileFailed = true;
                    return CURL_READFUNC_ABORT;
                }
                // The end shows only when a read asks for more than is left. A file that exactly
                // fills the buffer therefore stays in stage 1, and the next call reads nothing and
                // moves on to the tail.
                if (self->file.eof()) {
                    self->streamedStage = 2;
                    self->streamedOffset = 0;
                }
                continue;
            }
            const std::string& part = self->streamedStage == 0 ? self->streamed->head : self->streamed->tail;
            const std::size_t n = std::min(room - written, part.size() - self->streamedOffset);
            std::memcpy(buffer + written, part.data() + self->streamedOffset, n);
            written += n;
            self->streamedOffset += n;
            // Also true at once for an empty head or tail, so an empty part is passed over instead
            // of stalling the loop.
            if (self->streamedOffset == part.size()) {
                ++self->streamedStage;
                self->streamedOffset = 0;
            }
        }
        return written;
    }

    // libcurl calls this once per header line, status line included. The blank line that ends the
    // headers has no colon and is skipped. The full length must be returned for every line, or
    // libcurl ends the transfer.
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const std::string_view line = trimmed(std::string_view(data, size * count));
        if (line.starts_with("HTTP/")) {
            // A new reply begins (after "100 Continue", for example).
            self->response.headers = HTTPHeaders{};
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            self->response.headers.add(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        return size * count;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* self = static_cast<Exchange*>(user);
        const curl_off_t total = dlnow + ulnow;
        // libcurl also calls this while nothing moves, so only a changed total counts as activity;
        // otherwise the idle time-out would never be reached.
        if (total != self->lastTotal) {
            self->lastTotal = total;
            self->lastActivity = nowMillis();
        }
        return 0;
    }
};

// Loads libcurl ahead of the first request. A failure is swallowed here because send() makes the
// same call and reports it as a TransportError.
void prepareCurlTransport() {
    try {
        (void)curl();
    } catch (const ModuleUnavailable&) {
    }
}

CurlHTTPTransport::CurlHTTPTransport(SessionConfiguration configuration)
    : configuration_(std::move(configuration)) {}

// Defined here because deleting shared_ needs the complete Shared type.
CurlHTTPTransport::~CurlHTTPTransport() = default;

namespace {
// Counts calls of send(), not hops: a request that follows two redirects counts as one.
std::atomic<std::size_t> exchangesUnderWay{0};
}  // namespace

std::size_t curlExchangesUnderWay() { return exchangesUnderWay.load(); }

std::vector<long> curlExchangeLocalPorts() {
    std::lock_guard lock(portsMutex);
    std::vector<long> ports;
    ports.reserve(exchangePorts().size());
    for (const auto& [exchange, port] : exchangePorts()) ports.push_back(port);
    return ports;
}

HTTPResponse CurlHTTPTransport::send(const HTTPRequest& original, std::stop_token stop) {
    exchangesUnderWay.fetch_add(1);
    struct Ended {
        // A destructor does the counting down, so that every return and every throw below is
        // covered.
        ~Ended() { exchangesUnderWay.fetch_sub(1); }
    } ended;
    // libcurl is opened by the first exchange, on the worker that sends it.
    try {
        (void)curl();
        // If creating Shared throws, the once flag stays unset and the next send() tries again.
        std::call_once(sharedOnce_, [this] { shared_ = std::make_unique<Shared>(); });
    } catch (const ModuleUnavailable& unavailable) {
        throw TransportError(TransportError::Kind::other, unavailable.what());
    }
    HTTPRequest request = original;
    auto parts = URLs::parse(request.url);
    if (!parts) throw TransportError(TransportError::Kind::badURL, "not an absolute address");
    checkAllowed(*parts);

    for (int redirects = 0;; ++redirects) {
        std::string redirectURL;
        HTTPResponse response = exchangeOnce(request, redirectURL, stop);
        const int status = response.status;
        const bool isRedirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!response.isHTTP || !isRedirect || redirectURL.empty()) return response;
        // With a maximum of 5, five redirects are followed, and a sixth redirect reply throws
        // instead of being returned.
        if (redirects >= configuration_.maximumRedirects) {
            throw TransportError(TransportError::Kind::tooManyRedirects, "");
        }
        auto next = URLs::parse(redirectURL);
        if (!next) throw TransportError(TransportError::Kind::badURL, "redirect to an unusable address");
        // A redirect out of the web (to the application's own scheme, say)
        // is the caller's to read.
        if (next->scheme != "http" && next->scheme != "https") return response;
        // Runs before the origin test, so a redirect from https to plain http on another machine
        // throws insecureURL, while one to another https origin is returned as the reply.
        checkAllowed(*next);
        // A body, a token or a hand-off code belongs to the origin it was
        // meant for; the caller reads a redirect elsewhere as the reply.
        if (!URLs::sameOrigin(*parts, *next)) return response;
        const bool readsOnly = request.method == "GET" || request.method == "HEAD";
        if (request.redirects == HTTPRequest::Redirects::sameOriginGET && !readsOnly) return response;
        // A 303 turns everything but HEAD into a GET, while 301 and 302 do so only for POST. A PUT
        // answered with 302, and any method answered with 307 or 308, is repeated with its method
        // and body.
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            if (request.method != "HEAD") request.method = "GET";
            request.body.clear();
            request.streamedBody.reset();
            request.headers.remove("Content-Type");
            request.headers.remove("Content-Length");
        }
        request.url = redirectURL;
        parts = std::move(next);
    }
}

// Runs a single hop and never follows a redirect: the target goes into redirectURL, which stays as
// it was when the reply names none. Every failure is thrown; an answer that is not HTTP is
// returned with isHTTP false.
HTTPResponse CurlHTTPTransport::exchangeOnce(const HTTPRequest& request, std::string& redirectURL,
                                              const std::stop_token& stop) {
    throwIfCancelled(stop);
    const CurlLibrary& curl = brevanto::curl();
    Exchange exchange;
    CURL* easy = exchange.easy;

    curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process
    // while exchanges run on worker threads.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects are left to send(), which applies the scheme, origin and method rules to each hop.
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, exchange.errorBuffer.data());
    if (shared_->handle != nullptr) curl.easy_setopt(easy, CURLOPT_SHARE, shared_->handle);
    // libcurl sends a request again when a kept-alive connection turns out
    // to be closed; only on a connection of its own is it sent exactly once.
    if (!request.isResendable()) curl.easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    exchange.maximumBodyBytes = request.maximumReplyBytes;

    // The request's own time-out wins over the session's. It limits both connecting and each
    // silence during the transfer, while resourceTimeout limits the hop as a whole, however
    // steadily data flows.
    const auto idle = request.timeout.value_or(configuration_.requestTimeout);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle.count()));
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(configuration_.resourceTimeout.count()));

    // Method and body. The body string outlives the exchange (it is the
    // caller's request), so libcurl may read it in place.
    const std::string& method = request.method;
    if (request.streamedBody) {
        // Read from disk while sending: the file is never held in memory.
        const auto& streamed = *request.streamedBody;
        std::error_code error;
        const auto fileSize = std::filesystem::file_size(streamed.file, error);
        exchange.file.open(streamed.file, std::ios::binary);
        // The error_code form of file_size does not throw, so a missing file and one that cannot
        // be opened end in the same TransportError.
        if (error || !exchange.file) throw TransportError(TransportError::Kind::other, "the file to send cannot be read");
        exchange.streamed = &streamed;
        curl.easy_setopt(easy, CURLOPT_POST, 1L);
        // The length is announced before the file is read, so it has to equal the bytes onRead
        // will deliver from the three parts.
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(streamed.head.size() + fileSize + streamed.tail.size()));
        curl.easy_setopt(easy, CURLOPT_READFUNCTION, &Exchange::onRead);
        curl.easy_setopt(easy, CURLOPT_READDATA, &exchange);
        if (method != "POST") curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET" && request.body.empty()) {
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST" || !request.body.empty()) {
            // The explicit size lets the body contain zero bytes, and makes a POST without a body
            // go out with length 0. A GET that has a body also comes through here.
            curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
        // Replaces only the method word; how the body is sent was settled by the options above.
        if (method != "POST") curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // libcurl does not copy this list, so it has to live until the transfer loop is done.
    Slist headers;
    for (const auto& [name, value] : configuration_.additionalHeaders.fields()) {
        if (!request.headers.contains(name)) append(headers, headerLine(name, value));
    }
    for (const auto& [name, value] : request.headers.fields()) append(headers, headerLine(name, value));
    // libcurl adds these on its own; the request says what is sent.
    if (!request.headers.contains("Expect")) append(headers, "Expect:");
    if (!request.headers.contains("Content-Type")) append(headers, "Content-Type:");
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    // Progress calls are off by default, and without them lastActivity would never move after the
    // start.
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);

    if (curl.multi_add_handle(exchange.multi, easy) != CURLM_OK) {
        throw TransportError(TransportError::Kind::other, "could not start the request");
    }
    exchange.added = true;
    exchange.lastActivity = Exchange::nowMillis();

    CURLM* multi = exchange.multi;
    // Declared after exchange and so destroyed before it. Its destructor waits for a callback
    // running on another thread, which means the callback never touches an exchange or multi
    // handle that is gone. If the stop was already requested, the callback runs right here.
    std::stop_callback wake(stop, [&curl, multi, &exchange] {
        exchange.forgetPort();
        curl.multi_wakeup(multi);
    });

    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        if (curl.multi_perform(multi, &running) != CURLM_OK) {
            throw TransportError(TransportError::Kind::other, "transfer failed");
        }
        exchange.notePort();
        int pending = 0;
        // perform only reports that transfers are running; the outcome of a finished one has to be
        // fetched from this queue.
        while (CURLMsg* message = curl.multi_info_read(multi, &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished) break;
        if (stop.stop_requested()) throw CancellationError();
        const long long idleFor = Exchange::nowMillis() - exchange.lastActivity.load();
        if (idleFor >= idle.count()) throw TransportError(TransportError::Kind::timedOut, "no data within the time-out");
        // Waits for the time left, at most 250 ms and at least 1: with a time-out of 60000 and
        // 59900 idle it waits 100. Socket activity or the wake-up ends the wait sooner.
        const long long waitMillis = std::min<long long>(idle.count() - idleFor, 250);
        curl.multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(waitMillis, 1)), nullptr);
    }

    // A stop that arrives just as the transfer finishes still wins, so a cancelled caller gets no
    // reply.
    if (stop.stop_requested()) throw CancellationError();
    if (result == CURLE_WEIRD_SERVER_REPLY || result == CURLE_UNSUPPORTED_PROTOCOL) {
        // The peer answered, but not with HTTP (libcurl refuses HTTP/0.9).
        HTTPResponse notHTTP;
        notHTTP.isHTTP = false;
        return notHTTP;
    }
    // Must precede the general check, where the write error caused by onBody would come out as
    // kind `other`.
    if (exchange.bodyTooLarge) {
        throw TransportError(TransportError::Kind::replyTooLarge,
                             "reply larger than " + std::to_string(request.maximumReplyBytes) + " bytes");
    }
    if (result != CURLE_OK) {
        // The buffer holds the more specific text but may be empty, and then the code's general
        // description is used.
        const std::string detail = exchange.errorBuffer[0] != '\0' ? std::string(exchange.errorBuffer.data())
                                                                   : std::string(curl.easy_strerror(result));
        throw TransportError(kindFor(result), detail);
    }

    long status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    if (status == 0) exchange.response.isHTTP = false;
    char* location = nullptr;
    if (curl.easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        // The text belongs to the easy handle, so it is copied before the exchange is destroyed.
        // libcurl has already made a relative location absolute.
        redirectURL = location;
    }
    // A member is not moved implicitly on return; without std::move the whole body would be
    // copied.
    return std::move(exchange.response);
}

}  // namespace brevanto
