#include "Support/CheckedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace brevanto {

namespace fs = std::filesystem;

namespace {

bool trusted(uid_t owner, uid_t user) { return owner == user || owner == 0; }

// Whether someone other than `user` (or the system) may add or replace an
// entry of the folder.
bool othersMayWrite(const struct stat& folder, uid_t user) {
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) return true;
    return !trusted(folder.st_uid, user) && (folder.st_mode & S_IWUSR) != 0;
}

std::deque<std::string> componentsOf(const fs::path& path) {
    std::deque<std::string> parts;
    for (const auto& part : path.relative_path()) {
        const std::string text = part.string();
        if (!text.empty() && text != ".") parts.push_back(text);
    }
    return parts;
}

// Where `path` leads, each symbolic link on the way checked: nothing when
// the way cannot be followed; `foreign` set when a link is another's in a
// folder others may write.
std::optional<fs::path> followChecked(const fs::path& path, uid_t user, bool& foreign) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    std::deque<std::string> rest = componentsOf(absolute);
    fs::path reached = "/";
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == "..") {
            reached = reached.parent_path();
            continue;
        }
        const fs::path next = reached / part;
        struct stat entry {};
        if (::lstat(next.c_str(), &entry) != 0) return std::nullopt;
        if (!S_ISLNK(entry.st_mode)) {
            reached = next;
            continue;
        }
        if (++links > 40) return std::nullopt;
        if (!trusted(entry.st_uid, user)) {
            struct stat folder {};
            if (::stat(reached.c_str(), &folder) != 0 || othersMayWrite(folder, user)) {
                foreign = true;
                return std::nullopt;
            }
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        const fs::path targetPath(target);
        if (targetPath.is_absolute()) reached = "/";
        auto parts = componentsOf(targetPath);
        rest.insert(rest.begin(), parts.begin(), parts.end());
    }
    return reached;
}

}  // namespace

CheckedFile CheckedFile::open(const fs::path& path, uid_t user) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {-1, Refusal::unreadable};
    CheckedFile opened(fd, Refusal::none);
    // Checked after opening: the file opened must be the one the links lead
    // to now, so that no link swapped in between goes unseen.
    bool foreign = false;
    const auto reached = followChecked(path, user, foreign);
    struct stat held {};
    struct stat found {};
    if (foreign) return {-1, Refusal::foreignLink};
    if (!reached || ::fstat(fd, &held) != 0 || ::stat(reached->c_str(), &found) != 0 ||
        held.st_dev != found.st_dev || held.st_ino != found.st_ino) {
        return {-1, Refusal::unreadable};
    }
    return opened;
}

CheckedFile CheckedFile::open(const fs::path& path) { return open(path, ::geteuid()); }

CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), refusal_(other.refusal_) {}

CheckedFile& CheckedFile::operator=(CheckedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        refusal_ = other.refusal_;
    }
    return *this;
}

CheckedFile::~CheckedFile() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace brevanto
