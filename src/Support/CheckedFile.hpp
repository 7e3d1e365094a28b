#pragma once
// Opening a file a person named (shared with the client, dropped on it or
// picked in a dialog) when its bytes are to leave the device. A symbolic link
// on the way to it is followed only when it is the person's own (or the
// system's), or lies in a folder no one else may write: otherwise anyone who
// may write that folder can place a link named like a receipt to a file only
// the person can read, and have its bytes sent on their behalf.
#include <sys/types.h>

#include <filesystem>

namespace brevanto {

class CheckedFile {
public:
    enum class Refusal { none, unreadable, foreignLink };

    // Opens `path` for reading (never waiting on a FIFO, never taking a
    // terminal) as `user` sees it. The file opened is the one the checked
    // links lead to: a link changed between the two is refused as well.
    static CheckedFile open(const std::filesystem::path& path, uid_t user);
    // As the program's own user.
    static CheckedFile open(const std::filesystem::path& path);

    CheckedFile(CheckedFile&& other) noexcept;
    CheckedFile& operator=(CheckedFile&& other) noexcept;
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;
    ~CheckedFile();

    // -1 when refused.
    int fd() const { return fd_; }
    Refusal refusal() const { return refusal_; }

private:
    CheckedFile(int fd, Refusal refusal) : fd_(fd), refusal_(refusal) {}
    int fd_ = -1;
    Refusal refusal_ = Refusal::none;
};

}  // namespace brevanto
