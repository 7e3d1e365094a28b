// Runs the stand-in server by hand, for trying the client against it:
//   brevanto-standin [port]
// Sign in through "<base>/native/handoff?device_id=<id>&platform=macos&app_version=0.1".
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "support/StandInServer.hpp"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    if (argc > 1) {
        try {
            port = std::stoi(argv[1]);
        } catch (const std::exception&) {
            std::cerr << "usage: brevanto-standin [port]\n";
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        brevanto::testing::StandInServer server(port);
        server.addOrganization({"org-2", "Bakkerij De Korenaar", "member", std::nullopt});
        server.putEntity("org-1", "customer", "c0a1d2e3-0000-4000-8000-000000000001",
                         {{"id", "c0a1d2e3-0000-4000-8000-000000000001"}, {"companyName", "Voorbeeld B.V."}});
        std::cout << "Stand-in server at " << server.baseURL() << " (Ctrl-C stops it)" << std::endl;
        std::size_t shown = 0;
        while (stopRequested == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto requests = server.requests();
            for (; shown < requests.size(); ++shown) {
                // Method and path only: headers and bodies carry tokens.
                std::cout << requests[shown].method << " " << requests[shown].path << std::endl;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
