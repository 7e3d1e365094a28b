#pragma once
// The HTTP transport on libcurl. TLS peers are always verified; plain http is
// accepted only for this machine (the stand-in server in tests and for trying
// the client by hand). Redirects are followed here, not by libcurl, so that an
// "Authorization" header or a body never travels to another origin: such a
// redirect is handed back as the reply.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "APIClient/HTTPTransport.hpp"

namespace brevanto {

struct SessionConfiguration {
    // Sent with every request unless the request sets a field of that name.
    HTTPHeaders additionalHeaders;
    // How long a request may go without data moving, when it sets no time-out.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    // The longest a whole exchange may take.
    std::chrono::milliseconds resourceTimeout{std::chrono::seconds(180)};
    int maximumRedirects = 10;

    // The configuration of the client's own session: one additional header,
    // "User-Agent" = userAgent(), and the time-outs of 30 and 180 seconds.
    static SessionConfiguration clientDefault();
};

// "Brevanto/<version> (macOS <major.minor.patch>)". The platform word stays as
// the server knows it. A missing or empty version gives "0.0".
std::string userAgentValue(std::string_view appVersion, int osMajor, int osMinor, int osPatch);
// The value for this build and this machine (the kernel release stands for
// the system version).
std::string userAgent();

// Exchanges under way in the whole process (sent and not yet answered, ended
// or given up): what a test that drives the client event by event tells
// apart from the client's other work.
std::size_t curlExchangesUnderWay();
// The local port of each of them whose connection is up: what a test's
// server on this machine sees as the request's remote port.
std::vector<long> curlExchangeLocalPorts();

// Opens libcurl ahead of the first exchange, for a worker while the first
// window is being built (its loading holds the dynamic loader, which the
// window's own plugins wait for). Never throws: a failure shows at the first send.
void prepareCurlTransport();

class CurlHTTPTransport final : public HTTPTransport {
public:
    explicit CurlHTTPTransport(SessionConfiguration configuration = SessionConfiguration::clientDefault());
    ~CurlHTTPTransport() override;
    CurlHTTPTransport(const CurlHTTPTransport&) = delete;
    CurlHTTPTransport& operator=(const CurlHTTPTransport&) = delete;

    HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) override;

    const SessionConfiguration& configuration() const { return configuration_; }

private:
    struct Exchange;
    struct Shared;
    HTTPResponse exchangeOnce(const HTTPRequest& request, std::string& redirectURL, const std::stop_token& stop);

    SessionConfiguration configuration_;
    std::once_flag sharedOnce_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace brevanto
