#include "BenchSupport.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <utility>

extern char** environ;

namespace brevanto::bench {

std::int64_t peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) throw std::runtime_error("cannot find the benchmark program");
    self[length] = '\0';

    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

    std::vector<std::string> all{self};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (failed != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        throw std::runtime_error("cannot start the child process");
    }
    input_ = toChild[1];
    output_ = ::fdopen(fromChild[0], "r");
}

ChildProcess::~ChildProcess() {
    try {
        wait();
    } catch (...) {
    }
}

std::string ChildProcess::readLine() {
    std::string line;
    int c;
    while (output_ && (c = std::fgetc(output_)) != EOF) {
        if (c == '\n') return line;
        line.push_back(static_cast<char>(c));
    }
    throw std::runtime_error("the child process ended without an answer");
}

int ChildProcess::wait() {
    if (input_ >= 0) ::close(std::exchange(input_, -1));
    if (output_) std::fclose(std::exchange(output_, nullptr));
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

}  // namespace brevanto::bench
