#include "Screens/Shell/ShellTasks.hpp"

namespace brevanto::shell {

BackgroundWork& shellWork() {
    static BackgroundWork work;
    return work;
}

}  // namespace brevanto::shell
