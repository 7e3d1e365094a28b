#pragma once
// Watches a file for being opened or read by anyone, this process included:
// a hostile text's local image must never be read from the disk.
#include <QString>
#include <sys/inotify.h>
#include <unistd.h>

namespace brevanto::ui::test {

class OpenWatch {
public:
    explicit OpenWatch(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    // Whether the file was opened or read since the last call.
    bool opened() {
        char buffer[4096];
        bool any = false;
        while (::read(fd_, buffer, sizeof buffer) > 0) any = true;
        return any;
    }

private:
    int fd_;
    int watch_ = -1;
};

}  // namespace brevanto::ui::test
