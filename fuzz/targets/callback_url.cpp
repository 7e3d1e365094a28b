// The sign-in callback parser and the address splitting under it: a code, or
// HandoffError; never another failure. A code that comes back is not empty.
#include "APIClient/HTTPTransport.hpp"
#include "APIClient/HandoffAuthenticator.hpp"
#include "FuzzTarget.hpp"

using namespace brevanto;

BREVANTO_FUZZ_TARGET(callback_url) {
    const std::string_view url = fuzz::textOf(data, size);
    if (auto parts = URLs::parse(url)) {
        (void)parts->effectivePort();
        if (parts->query) (void)URLs::queryItems(*parts->query);
    }
    (void)URLs::percentDecode(url);
    try {
        const std::string code = HandoffAuthenticator::parseCallback(url, "device-1");
        if (code.empty()) fuzz::fault("an empty code was accepted");
    } catch (const HandoffAuthenticator::HandoffError&) {
    }
    return 0;
}
