// Runs the stand-in server by hand, for trying the client against it:
//   brevanto-standin [--demo | --realistic | --realistic-50k] [--onboarding] [port]
//     --demo        a small, whole organisation (seedDemoOrganization): a
//                   few customers, invoices in every status, quotes with
//                   their PDFs, receipts with their documents, the bank with
//                   suggestions and an ignore rule, schedules with days off,
//                   templates, the team with an invitation, notifications
//     --realistic   an organisation of realistic size: 2,000 customers,
//                   10,000 invoices over three years, 3,000 bank
//                   transactions, receipts, quotes, schedules (fixed seed)
// Both are laid out around the day the server starts (in Amsterdam), and the
// server reads the system clock: the demo lives in today.
//     --realistic-50k  the same variety at about 50,000 entities (3,500
//                   invoices), as the start-up benchmarks use
//     --onboarding  the hand-off page sends the browser down the sign-up road
// The first line of output is the server's address. Sign in through
// "<base>/native/handoff?device_id=<id>&platform=macos&app_version=0.1".
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    bool demo = false;
    bool realistic = false;
    brevanto::testing::StandInSeedSize size;
    bool onboarding = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--demo") {
            demo = true;
        } else if (argument == "--realistic") {
            realistic = true;
        } else if (argument == "--realistic-50k") {
            realistic = true;
            size = {2000, 3500, 3000, 200, 150, 40, 60};
        } else if (argument == "--onboarding") {
            onboarding = true;
        } else {
            try {
                port = std::stoi(argument);
            } catch (const std::exception&) {
                std::cerr << "usage: brevanto-standin [--demo | --realistic | --realistic-50k] [--onboarding] [port]\n";
                return 2;
            }
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        brevanto::testing::StandInServer server(port);
        server.setClock(brevanto::SystemClock::shared());
        const brevanto::CalendarDay today = brevanto::amsterdamDay(brevanto::SystemClock::shared().now());
        server.addOrganization({"org-2", "Bakkerij De Korenaar", "member", std::nullopt});
        if (realistic) {
            const auto summary = brevanto::testing::seedRealisticOrganization(server, "org-1", 20261216, size, today);
            std::cerr << "Realistic organisation: " << summary.entities << " entities\n";
        } else if (demo) {
            // Nothing printed before the address: the first line is read by scripts.
            (void)brevanto::testing::seedDemoOrganization(server, "org-1", today);
        } else {
            server.putEntity("org-1", "customer", "c0a1d2e3-0000-4000-8000-000000000001",
                             {{"id", "c0a1d2e3-0000-4000-8000-000000000001"}, {"companyName", "Voorbeeld B.V."}});
        }
        server.setHandoffToOnboarding(onboarding);
        std::cout << server.baseURL() << std::endl;
        std::cout << "Stand-in server at " << server.baseURL() << " (Ctrl-C stops it)" << std::endl;
        std::size_t shown = 0;
        while (stopRequested == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto requests = server.requests();
            for (; shown < requests.size(); ++shown) {
                // Method and path only: headers and bodies carry tokens. The
                // onboarding step reports carry nothing else than the step.
                std::cout << requests[shown].method << " " << requests[shown].path;
                if (requests[shown].path == "/api/native/onboarding/step") std::cout << " " << requests[shown].body;
                std::cout << std::endl;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
