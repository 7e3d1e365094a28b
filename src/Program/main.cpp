// The Brevanto desktop client. A start with a "brevanto:" address while the
// client already runs hands the address to the running process and ends
// before it touches the database. Launchers with D-Bus activation hand
// addresses over the session bus instead (DesktopApplicationBus). Otherwise it
// builds the environment, wires every area's screens into the shell and opens
// the main window (src/Program/ClientApplication.cpp, which the walk test
// builds the same way).
//
//   brevanto [--sign-in] [brevanto:...]
//     --sign-in  starts the web sign-in at once when nobody is signed in
#include "Program/ClientApplication.hpp"

int main(int argc, char** argv) { return brevanto::runClient(argc, argv); }
