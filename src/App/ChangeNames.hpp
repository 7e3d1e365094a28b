#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QString>

#include "App/BackgroundWork.hpp"

namespace brevanto {

// What each change the user asked for is, in words ("Rol van Anna wijzigen"),
// for the window that says at quit which changes did not land. A caller that
// starts a change on the session's work names its job here; the entry goes
// with the job.
class ChangeNames {
public:
    static ChangeNames& process();

    void name(const BackgroundWork::JobHandle& job, QString text);
    // The names of the named jobs still running, oldest first.
    std::vector<QString> running() const;

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<std::weak_ptr<BackgroundWork::Job>, QString>> names_;
};

}  // namespace brevanto
