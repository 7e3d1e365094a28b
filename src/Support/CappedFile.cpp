/*
 * Reads through a single open descriptor, so the type and size checks apply to the very file whose
 * bytes are returned.
 */
#include "Support/CappedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brevanto {

std::string readCappedRegularFile(const std::filesystem::path& path, std::uintmax_t limit) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, which fstat can then
    // refuse.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw std::runtime_error("file cannot be opened");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw std::runtime_error("not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > limit) throw FileTooBig();
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw std::runtime_error("file cannot be read");
        }
        // The file shrank after fstat; the resize below drops the unfilled zero bytes.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    char extra = 0;
    // A byte past the size fstat reported means the file grew meanwhile: with limit and size both
    // 10, an 11th byte is caught here.
    if (::read(fd, &extra, 1) > 0) throw FileTooBig();
    return bytes;
}

bool readIntoBuffer(int fd, std::string& bytes) {
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Bytes read before the failure are kept in the buffer.
        if (n < 0) failed = true;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return !failed;
}

}  // namespace brevanto
