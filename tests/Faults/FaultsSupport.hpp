#pragma once
// Shared pieces of the fault harness: a temporary folder, the seed of the
// randomised runs (BREVANTO_FAULT_SEED overrides it; the seed is printed, so a
// failing run can be repeated) and a small child-process runner.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace brevanto::testing {

class FaultFolder {
public:
    FaultFolder() {
        std::random_device device;
        path_ = std::filesystem::temp_directory_path() /
                ("brevanto-faults-" + std::to_string(device()) + "-" + std::to_string(device()));
        std::filesystem::create_directories(path_);
    }
    ~FaultFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FaultFolder(const FaultFolder&) = delete;
    FaultFolder& operator=(const FaultFolder&) = delete;
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::uint64_t faultSeed(std::uint64_t fallback) {
    std::uint64_t seed = fallback;
    if (const char* text = std::getenv("BREVANTO_FAULT_SEED"); text != nullptr && *text != '\0')
        seed = std::strtoull(text, nullptr, 10);
    std::printf("fault seed %llu (BREVANTO_FAULT_SEED repeats it)\n", static_cast<unsigned long long>(seed));
    return seed;
}

// A child program with its standard output sent to `output`.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // SIGKILL and wait; returns the wait status.
    int kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    // True while the child still runs.
    bool running() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        exitStatus_ = status;
        pid_ = -1;
        return false;
    }
    int exitStatus() const { return exitStatus_; }

private:
    pid_t pid_ = -1;
    int exitStatus_ = 0;
};

}  // namespace brevanto::testing
