// A failure of the local data is named alike wherever the user meets it: a
// save's message, the sync status and the start's notice. SQLite reports a
// full disk met while syncing the log or growing its index as an I/O error;
// the system's error beside it makes it a full disk in all three.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "App/AppEnvironment.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/StorageFailure.hpp"

namespace brevanto {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(StorageFailureWords, ASaveTheSyncStatusAndTheStartNameAFullDiskAlike) {
    struct Case {
        const char* name;
        int extendedCode;
        int systemErrno;
        bool fullDisk;
    };
    const Case cases[] = {
        {"SQLite's own full disk", SQLITE_FULL, 0, true},
        {"a write that met ENOSPC", SQLITE_IOERR_WRITE, ENOSPC, true},
        {"a sync of the log that met the quota", SQLITE_IOERR_FSYNC, EDQUOT, true},
        {"the log's index that could not grow", SQLITE_IOERR_SHMSIZE, ENOSPC, true},
        {"a fault of the disk", SQLITE_IOERR_WRITE, EIO, false},
        {"an I/O error without the system's error", SQLITE_IOERR_READ, 0, false},
    };
    const DatabaseSyncStore store(AppDatabase::makeInMemory());
    const std::filesystem::path databasePath = "/home/sanne/.local/share/Brevanto/brevanto.sqlite";
    // The disk has room now: only the error itself tells.
    const FreeSpaceProbe roomLeft = [](const std::filesystem::path&) { return std::uintmax_t{50} << 30; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DatabaseError error(c.extendedCode & 0xff, c.extendedCode, "disk I/O error", {}, c.systemErrno);
        const auto failure = std::make_exception_ptr(error);

        const auto save = localWriteFailureCause(failure);
        ASSERT_TRUE(save);
        const auto sync = store.userSentence(error);
        ASSERT_TRUE(sync);
        AppEnvironment::DatabaseState state;
        state.inMemory = true;
        state.problem = databaseProblem(failure, databasePath, roomLeft);
        const auto start = AppEnvironment::databaseNoticeFor(state, databasePath);
        ASSERT_TRUE(start);

        EXPECT_EQ(save->starts_with("de schijf is vol."), c.fullDisk) << *save;
        EXPECT_EQ(sync->starts_with("De schijf is vol:"), c.fullDisk) << *sync;
        EXPECT_EQ(contains(start->message, "De schijf is vol."), c.fullDisk) << start->message;
        EXPECT_EQ(state.problem == DatabaseProblem::diskFull, c.fullDisk);
        if (!c.fullDisk) {
            // The neighbour stays a fault of the disk, in each place's words.
            EXPECT_TRUE(save->starts_with("de schijf gaf een fout")) << *save;
            EXPECT_TRUE(contains(*sync, "een fout van de schijf")) << *sync;
            EXPECT_EQ(state.problem, DatabaseProblem::unreadable);
        }
    }
}

}  // namespace
}  // namespace brevanto
