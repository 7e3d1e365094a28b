// The transport against servers that misbehave on purpose: redirects that
// would carry a body or a token elsewhere, replies that unpack to gigabytes,
// connections dropped after the request was read, and names that only look
// like this machine.
#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/InvoiceActionAPI.hpp"
#include "ClientFixture.hpp"
#include "RawPeer.hpp"

namespace brevanto::testing {
namespace {

using APIError = SyncAPIClient::APIError;

// Returns the kind of the TransportError that body throws. Other exceptions pass through to the
// test.
template <typename Body>
TransportError::Kind transportErrorOf(Body&& body) {
    try {
        body();
    } catch (const TransportError& error) {
        return error.kind();
    }
    // FAIL() returns without a value and so fits only in void functions; ADD_FAILURE() records the
    // failure and lets this one go on to its return.
    ADD_FAILURE() << "expected a TransportError";
    return TransportError::Kind::other;
}


// MARK: This machine

TEST(LoopbackHostTest, OnlyLocalhostAndLoopbackLiterals) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"localhost", true},
        {"LOCALHOST", true},
        {"127.0.0.1", true},
        {"127.255.3.9", true},
        {"::1", true},
        {"[::1]", true},
        {"[0:0:0:0:0:0:0:1]", true},
        {"127.0.0.1.example", false},
        {"127.0.0.1.attacker.example", false},
        {"localhost.example", false},
        {"127.example", false},
        {"128.0.0.1", false},
        {"[::2]", false},
        {"::ffff:127.0.0.1", false},
        {"", false},
    };
    for (const auto& [host, loopback] : cases) EXPECT_EQ(URLs::isLoopbackHost(host), loopback) << host;
}

TEST(LoopbackHostTest, PlainHttpToANameThatLooksLikeLoopbackIsRefused) {
    CurlHTTPTransport transport;
    HTTPRequest request;
    request.url = "http://127.0.0.1.example/api/auth/native/refresh";
    // The kind is insecureURL and not a failed name lookup, so it is the check of the address that
    // turns the request down.
    EXPECT_EQ(transportErrorOf([&] { (void)transport.send(request); }), TransportError::Kind::insecureURL);
}

// MARK: Redirects

class RedirectTest : public ClientTest {
protected:
    // A second server on this machine. The port is part of an origin, so to the client this is a
    // different one.
    StandInServer other;
};

TEST_F(RedirectTest, ARefreshRedirectedToAnotherOriginSendsNothingThere) {
    const auto pair = signIn();
    server.route("POST", "/api/auth/native/refresh", [&](const RecordedRequest&) {
        // A 307 keeps method and body, so following it would post the refresh token to the other
        // server.
        return StandInReply::text(307, "").withHeader("Location", other.baseURL() + "/api/auth/native/refresh");
    });
    // The redirect is not followed but treated as the answer, and a refresh answered with 307
    // fails.
    EXPECT_EQ(apiErrorOf([&] { (void)client().refreshTokens(kDeviceId); }), APIError::httpError(307));
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(store->load(), pair) << "the reply of another origin is never stored";
}

TEST_F(RedirectTest, AnAPICallFollowsItsOwnOriginOnly) {
    const auto pair = signIn();
    server.route("GET", "/api/away", [&](const RecordedRequest&) {
        return StandInReply::text(302, "").withHeader("Location", other.baseURL() + "/landing");
    });
    server.route("POST", "/api/moved", [](const RecordedRequest&) {
        // The relative address resolves to the same server, and a 308 keeps method and body.
        return StandInReply::text(308, "").withHeader("Location", "/api/here");
    });
    server.route("POST", "/api/here", [](const RecordedRequest& request) {
        return StandInReply::json(200, {{"echo", request.body}});
    });
    const auto c = client();
    // perform hands the 302 back as an ordinary reply and does not throw; the caller sees the
    // status.
    EXPECT_EQ(c.perform(c.makeRequest("GET", "api/away")).status, 302);
    EXPECT_TRUE(other.requests().empty());

    const auto reply = c.perform(c.makeJSONRequest("POST", "api/moved", JSONValue(JSONValue::Object{})));
    EXPECT_EQ(reply.status, 200);
    const auto here = server.requests("POST", "/api/here");
    ASSERT_EQ(here.size(), 1u);
    // Both body and token arrive at the second address: within the same origin an API call is
    // repeated in full.
    EXPECT_EQ(here[0].body, "{}");
    EXPECT_EQ(here[0].header("Authorization"), bearer(pair));
}

// These requests go straight to the transport without the client's settings, and the default is
// narrower: a GET follows within its origin, while a POST is not repeated, not even to the same
// server.
TEST_F(RedirectTest, OtherRequestsFollowOnlySameOriginReads) {
    server.route("GET", "/file", [](const RecordedRequest&) {
        return StandInReply::text(302, "").withHeader("Location", "/file2");
    });
    server.route("GET", "/file2", [](const RecordedRequest&) { return StandInReply::text(200, "inhoud"); });
    server.route("POST", "/form", [](const RecordedRequest&) {
        return StandInReply::text(307, "").withHeader("Location", "/form2");
    });
    server.route("GET", "/away", [&](const RecordedRequest&) {
        return StandInReply::text(302, "").withHeader("Location", other.baseURL() + "/file");
    });
    HTTPRequest get;
    get.url = server.baseURL() + "/file";
    EXPECT_EQ(transport->send(get).body, "inhoud");
    get.url = server.baseURL() + "/away";
    EXPECT_EQ(transport->send(get).status, 302);
    HTTPRequest post;
    post.method = "POST";
    post.url = server.baseURL() + "/form";
    post.body = "geheim";
    // The same kind of redirect that an API call does follow; here the caller gets the 307 and the
    // body is sent once.
    EXPECT_EQ(transport->send(post).status, 307);
    EXPECT_TRUE(server.requests("POST", "/form2").empty());
    EXPECT_TRUE(other.requests().empty());
}

// MARK: Reply size

// The process's peak resident size since the last reset, in bytes.
std::size_t peakResidentBytesSinceReset() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "VmHWM:" is six characters long; stoul skips the blanks after it and stops at the unit.
        // The kernel counts in kB, hence the factor 1024.
        if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
    }
    // Without such a line both readings are 0, and so is their difference.
    return 0;
}
// Writing 5 makes the kernel set the peak back to the current resident size. The temporary stream
// closes at the end of the statement, so the write is done before the function returns.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Answers every request with a gzip body that unpacks to `decodedBytes` zero
// bytes, compressed as it is sent so the peer never holds it.
void serveGzipBomb(int connection, std::size_t decodedBytes) {
    if (RawPeer::readRequest(connection).empty()) return;
    // There is no Content-Length, because the compressed size is not known in advance; the end of
    // the connection marks the end of the body.
    if (!RawPeer::sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Content-Encoding: gzip\r\nConnection: close\r\n\r\n")) {
        return;
    }
    // Zeroed because zlib reads the allocator fields, and null there selects its own.
    z_stream stream{};
    // Window bits 31 is 15, the largest window, plus 16 for a gzip header and trailer. Level 1 is
    // the fastest.
    deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::vector<unsigned char> out(1 << 16);
    bool open = true;
    for (std::size_t fed = 0; open && fed < decodedBytes; fed += zeros.size()) {
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(zeros.size());
        // The last block must finish the stream. For 1 GiB in blocks of 1 MiB that is round 1024,
        // where fed is 1023 MiB and one more block reaches the total.
        const int flush = fed + zeros.size() >= decodedBytes ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may hold more, so it is called again until it leaves
        // room. Leaving earlier would overwrite next_in with input still pending.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            const std::size_t produced = out.size() - stream.avail_out;
            if (produced > 0 && !RawPeer::sendAll(connection, {reinterpret_cast<char*>(out.data()), produced})) {
                // The receiver has hung up, which is expected once it has had enough; this ends
                // both loops, and deflateEnd still frees the stream.
                open = false;
            }
        } while (open && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    ::shutdown(connection, SHUT_WR);
}

TEST(ReplySizeTest, AGigabyteOfGzipEndsInAClearErrorWithinBoundedMemory) {
    RawPeer peer([](int connection) { serveGzipBomb(connection, std::size_t{1} << 30); });
    const SyncAPIClient c(peer.baseURL(), std::make_shared<InMemoryTokenStore>(), kDeviceId,
                          std::make_shared<CurlHTTPTransport>());
    // Reset first, then read: the baseline is then the current size and not some higher peak from
    // an earlier test.
    resetPeakResident();
    const std::size_t before = peakResidentBytesSinceReset();
    try {
        (void)c.perform(c.makeRequest("GET", "api/native/v1/dashboard"));
        ADD_FAILURE() << "the reply was taken in";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::replyTooLarge);
        EXPECT_EQ(std::string(error.what()), "Het antwoord van de server is te groot en is niet verwerkt.");
    }
    // The peer runs in this process, so its buffers of about 1 MiB count as well. 64 MiB is a
    // sixteenth of the unpacked body, so the test passes only if unpacking stops long before the
    // end.
    EXPECT_LT(peakResidentBytesSinceReset() - before, std::size_t{64} << 20);
}

// A pull page of tiny values (zeros, or one key repeated) costs many times
// its text in memory when every value is built: it is refused while it is
// read, once its values pass what its size allows, and within a bounded
// multiple of its bytes.
TEST_F(ClientTest, APullPageOfTinyValuesIsRefusedAsItIsRead) {
    signIn();
    constexpr std::size_t kCount = 3'000'000;  // about 6 MB of text
    // Both pages have the three members of a real pull page and are valid JSON, so it is the
    // number of values that gets them refused and not a missing member.
    std::string zeros = R"({"changes":[)";
    std::string repeated = R"({"changes":[],"cursor":"c","hasMore":false,"x":{)";
    // Each zero takes two bytes with its comma and each pair takes six, which makes about 6 MB and
    // 18 MB; the 64 covers the opening and closing text.
    zeros.reserve(kCount * 2 + 64);
    repeated.reserve(kCount * 6 + 64);
    for (std::size_t i = 0; i < kCount; ++i) {
        zeros += i == 0 ? "0" : ",0";
        repeated += i == 0 ? R"("a":0)" : R"(,"a":0)";
    }
    zeros += R"(],"cursor":"c","hasMore":false})";
    repeated += "}}";
    for (const std::string* page : {&zeros, &repeated}) {
        SCOPED_TRACE(page == &zeros ? "zeros" : "one key repeated");
        // Captures the pointer, so the handler does not hold another copy of a page of megabytes.
        server.route("GET", "/api/sync/pull", [page](const RecordedRequest&) { return StandInReply::text(200, *page); });
        SyncAPIClient c = client();
        resetPeakResident();
        const std::size_t before = peakResidentBytesSinceReset();
        try {
            (void)c.pull(std::nullopt, {}, 500, {});
            ADD_FAILURE() << "the page was taken in";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_TRUE(error.debugDescription().starts_with("JSON holds more values than its size allows"))
                << error.debugDescription();
        }
        // Read whole, the page of zeros took 86 times its size here (sanitizer
        // build, whose freed memory waits before reuse); refused, under 40.
        EXPECT_LT(peakResidentBytesSinceReset() - before, page->size() * 56) << "bytes of text: " << page->size();
    }
}

// Forwards to the real transport and keeps each request's size cap.
class CapRecorder final : public HTTPTransport {
public:
    explicit CapRecorder(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
        // Noted before the request goes out, so a call that throws is recorded as well.
        caps.push_back(request.maximumReplyBytes);
        return inner_->send(request, stop);
    }
    std::vector<std::size_t> caps;

private:
    std::shared_ptr<HTTPTransport> inner_;
};

TEST_F(ClientTest, EachKindOfCallHasItsOwnCap) {
    signIn();
    // 9 MiB lies between two limits: above what a plain request accepts by default and within what
    // a pull page may take. The same reply therefore fails first and passes once the cap is
    // raised.
    server.route("GET", "/big", [](const RecordedRequest&) { return StandInReply::text(200, std::string(9 << 20, 'x')); });
    HTTPRequest request;
    request.url = server.baseURL() + "/big";
    EXPECT_EQ(transportErrorOf([&] { (void)transport->send(request); }), TransportError::Kind::replyTooLarge);
    request.maximumReplyBytes = kPullPageReplyLimit;
    EXPECT_EQ(transport->send(request).body.size(), std::size_t{9} << 20);

    auto recorder = std::make_shared<CapRecorder>(transport);
    // Uses the same store as the signed-in client, so no token has to be fetched and the recorder
    // sees just the calls below.
    SyncAPIClient c(server.baseURL(), store, kDeviceId, recorder);
    (void)c.pull(std::nullopt, {}, 10, {});
    try {
        (void)c.invoiceActions().fetchInvoicePreviewPDF("inv-1", std::nullopt);
    } catch (const APIError&) {
        // No such invoice on the stand-in: only the request's cap matters here.
    }
    (void)c.perform(c.makeRequest("GET", "api/native/v1/dashboard"));
    // Checked with ASSERT because the lines below index the list. The caps are in the order of the
    // calls: pull, file, JSON.
    ASSERT_EQ(recorder->caps.size(), 3u);
    EXPECT_EQ(recorder->caps[0], kPullPageReplyLimit);
    EXPECT_EQ(recorder->caps[1], kFileReplyLimit);
    EXPECT_EQ(recorder->caps[2], kJSONReplyLimit);
}

// MARK: No second delivery

// Answers GETs on a kept-alive connection; reads each POST and hangs up
// without an answer, counting the POSTs it read.
struct DroppingPeer {
    // Must stand before peer: members are built in order and destroyed in reverse, and the peer's
    // function uses this counter through this.
    std::atomic<int> posts{0};
    RawPeer peer{[this](int connection) {
        while (true) {
            const std::string request = RawPeer::readRequest(connection);
            if (request.empty()) return;
            if (request.starts_with("POST")) {
                // Counted before the connection closes, so a client that notices the drop already
                // finds the new number.
                ++posts;
                ::shutdown(connection, SHUT_RDWR);
                return;
            }
            // The length has to be exact, as it alone tells the client where the reply ends on a
            // connection that stays open: {"name":"ok"} is 13 bytes.
            if (!RawPeer::sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                              "Content-Length: 13\r\n\r\n{\"name\":\"ok\"}")) {
                return;
            }
        }
    }};
};

// libcurl may repeat a request by itself when a reused connection dies before any reply byte
// arrives. For a POST that the server has already read, that would be a second delivery, so the
// count must stay at 1.
TEST(ResendTest, ARequestThatIsNotIdempotentReachesADroppingServerOnce) {
    DroppingPeer dropping;
    const SyncAPIClient c(dropping.peer.baseURL(), std::make_shared<InMemoryTokenStore>(), kDeviceId,
                          std::make_shared<CurlHTTPTransport>());
    // A read first, so that a kept-alive connection waits in the cache.
    EXPECT_EQ(c.perform(c.makeRequest("GET", "api/probe")).status, 200);
    const auto redeem = c.makeJSONRequest("POST", "api/auth/native/redeem", JSONValue(JSONValue::Object{}));
    // The loss is reported to the caller, who can then decide whether to try again.
    EXPECT_EQ(transportErrorOf([&] { (void)c.perform(redeem); }), TransportError::Kind::connectionLost);
    EXPECT_EQ(dropping.posts.load(), 1);
    // The next read still finds a connection.
    EXPECT_EQ(c.perform(c.makeRequest("GET", "api/probe")).status, 200);
}

// Methods that HTTP defines as repeatable may be resent. DELETE is kept out here, although HTTP
// counts it as idempotent, so it needs the explicit mark just as POST and PATCH do.
TEST(ResendTest, ReadsAndTheKeyedPushMayReuseAConnection) {
    HTTPRequest request;
    for (const char* method : {"GET", "HEAD", "PUT", "OPTIONS"}) {
        request.method = method;
        EXPECT_TRUE(request.isResendable()) << method;
    }
    for (const char* method : {"POST", "PATCH", "DELETE"}) {
        request.method = method;
        EXPECT_FALSE(request.isResendable()) << method;
    }
    // The method is still "DELETE" from the loop above, so it is the mark alone that turns the
    // answer round.
    request.safeToResend = true;
    EXPECT_TRUE(request.isResendable());
}

}  // namespace
}  // namespace brevanto::testing
