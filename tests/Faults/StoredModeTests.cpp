// The modes of the client's own files on disk: set as each file and folder is
// made (whatever the umask), never changed afterwards. A data folder or a
// database the user made read-only stays read-only, start after start, and
// the client says it works without storage rather than opening it for writing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/PersistenceTestSupport.hpp"
#include "support/StartFiles.hpp"

namespace brevanto {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(StoredModes, ANewDatabaseIsOwnerOnlyWhateverTheUmask) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "data" / "Brevanto" / "brevanto.sqlite";
    const mode_t umask = ::umask(0);
    prepareDatabaseFolder(path);
    const DatabaseOpening opening = openApplicationDatabase(path);
    ::umask(umask);
    ASSERT_FALSE(opening.inMemory) << opening.failure.value_or("");
    EXPECT_EQ(modeOf(path.parent_path()), 0700u);
    EXPECT_EQ(modeOf(path.parent_path().parent_path()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(path.string() + suffix), 0600u) << suffix;
}

TEST(StoredModes, AReadOnlyDatabaseTheUserMadeStaysReadOnlyStartAfterStart) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "Brevanto" / "brevanto.sqlite";
    fs::create_directories(path.parent_path());
    test::writeDatabaseWithWaitingChanges(path, 1);
    for (const char* suffix : {"-wal", "-shm", "-closed"}) fs::remove(path.string() + suffix);
    const std::string before = test::fileBytes(path);
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    ASSERT_EQ(::chmod(path.parent_path().c_str(), 0500), 0);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        prepareDatabaseFolder(path);
        {
            const DatabaseOpening opening = openApplicationDatabase(path);
            // Root writes whatever the mode says; any other user is told.
            if (::geteuid() != 0) {
                EXPECT_TRUE(opening.inMemory);
                EXPECT_EQ(opening.problem, DatabaseProblem::readOnly);
            }
        }
        EXPECT_EQ(modeOf(path), 0400u);
        EXPECT_EQ(modeOf(path.parent_path()), 0500u);
    }
    ::chmod(path.parent_path().c_str(), 0700);
    if (::geteuid() != 0) EXPECT_EQ(test::fileBytes(path), before);
}

}  // namespace
}  // namespace brevanto
