#include "Support/ProgramFiles.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#ifndef BREVANTO_BUILD_DIR
#define BREVANTO_BUILD_DIR ""
#endif

namespace brevanto {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int code) {
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

// Whether `group` is the user's own private group: their primary group by
// id, named as the user is, with no other member listed. A folder it may
// write is the user's alone, as a umask of 002 makes them. A primary group
// that merely lists no members (as "users") may be the primary group of
// other users too.
bool isPrivateGroup(gid_t group) {
    if (group != ::getegid()) return false;
    std::vector<char> userBuffer(16384);
    struct passwd user {};
    struct passwd* self = nullptr;
    if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &self) != 0 || self == nullptr ||
        self->pw_gid != group || self->pw_name == nullptr) {
        return false;
    }
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    if (found->gr_name == nullptr || std::strcmp(found->gr_name, self->pw_name) != 0) return false;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (std::strcmp(*member, self->pw_name) != 0) return false;
    }
    return true;
}

}  // namespace

void makePrivateFolder(const fs::path& folder) {
    const fs::path absolute = fs::absolute(folder).lexically_normal();
    // The missing folders, outermost first.
    std::vector<fs::path> missing;
    for (fs::path at = absolute; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) == 0 || errno != ENOENT) break;
        missing.insert(missing.begin(), at);
        if (at == at.root_path()) break;
    }
    for (const fs::path& at : missing) {
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create folder", at, errno);
        // The umask may have narrowed it further; made here, it is set here.
        if (::chmod(at.c_str(), 0700) != 0) fail("cannot set the folder's mode", at, errno);
    }
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0) fail("folder unavailable", absolute, errno);
    if (!S_ISDIR(info.st_mode)) fail("not a folder", absolute, ENOTDIR);
    if (info.st_uid != ::geteuid()) fail("the folder belongs to another user", absolute, EPERM);
}

bool isTrustedPath(const fs::path& path) {
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (error) return false;
    const uid_t self = ::geteuid();
    for (fs::path at = resolved;; at = at.parent_path()) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) return false;
        if (info.st_uid != 0 && info.st_uid != self) return false;
        const bool othersWrite =
            (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && !isPrivateGroup(info.st_gid));
        const bool stickyOfRoot = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0 && info.st_uid == 0;
        if (othersWrite && !(stickyOfRoot && at != resolved)) return false;
        if (at == at.root_path()) return true;
    }
}

fs::path runningProgram() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program;
}

bool isBuildTreeProgram(const fs::path& program) {
    const fs::path buildTree(BREVANTO_BUILD_DIR);
    if (buildTree.empty() || !buildTree.is_absolute() || program.empty()) return false;
    const fs::path normal = program.lexically_normal();
    const auto [treeEnd, programAt] = std::mismatch(buildTree.begin(), buildTree.end(), normal.begin(), normal.end());
    (void)programAt;
    return treeEnd == buildTree.end();
}

}  // namespace brevanto
