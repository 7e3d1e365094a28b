#pragma once
// Reading a file a person picked (an import, a logo, a photo): regular files
// only, the size checked before anything is read and again while reading (a
// file that grows past the cap is refused), so a large or endless file never
// fills the memory.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace brevanto {

// The most a picked file may hold: 25 MB.
inline constexpr std::uintmax_t kMaxPickedFileBytes = 25u * 1024u * 1024u;

struct FileTooBig : std::runtime_error {
    FileTooBig() : std::runtime_error("file too big") {}
};

// The bytes of the regular file at `path` of at most `limit` bytes. Throws
// FileTooBig past the limit and std::runtime_error when the file cannot be
// opened or read or is not a regular file (a FIFO, a device, a folder).
std::string readCappedRegularFile(const std::filesystem::path& path, std::uintmax_t limit = kMaxPickedFileBytes);

// Reads from the open `fd` until `bytes` is full or the file ends, again after
// a signal; `bytes` is cut to what was read. False when a read failed.
bool readIntoBuffer(int fd, std::string& bytes);

}  // namespace brevanto
