#pragma once
// Where the program's own files lie and who may change them: the folders the
// program makes for itself (owner-only when it makes them, left as they are
// when they exist), and whether a file it would run or load is one that only
// root or this user can have put there.
#include <filesystem>

namespace brevanto {

// Creates `folder` and whichever of its parents are missing, each owner-only
// (0700 whatever the umask). A folder that exists keeps the mode the user
// gave it. Throws std::filesystem::filesystem_error when it cannot be made,
// is no folder, or belongs to another user.
void makePrivateFolder(const std::filesystem::path& folder);

// Whether `path` (resolved, links followed) exists and it and every folder
// above it belong to root or this user, and none of them may be written by
// others or by a group other than the user's own private one (named as
// the user, their primary group, nobody else listed; a folder of
// root with the sticky bit excepted, as /tmp: nobody can rename or replace
// what is not theirs in it).
bool isTrustedPath(const std::filesystem::path& path);

// The running program's own file (/proc/self/exe); empty when unknown.
std::filesystem::path runningProgram();
// Whether `program` lies in the build tree this program was built in (a run
// of the developer's build, not an installed program).
bool isBuildTreeProgram(const std::filesystem::path& program);

}  // namespace brevanto
