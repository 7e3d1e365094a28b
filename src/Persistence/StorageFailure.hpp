#pragma once
// What went wrong with the local data, told apart in one place for every
// place that names it: a save ("Opslaan is niet gelukt: …"), the sync status
// and the start. Each names the cause in its own sentence; a full disk is a
// full disk in all three, also when SQLite met it as an I/O error.
#include <exception>
#include <optional>
#include <string>

namespace brevanto {

enum class StorageFailure {
    diskFull,   // no room on the disk (SQLITE_FULL, or an I/O error with ENOSPC or EDQUOT)
    readOnly,   // the data may not be written (read-only, no permission)
    inUse,      // another program holds the data (busy, locked)
    diskFault,  // the disk failed reading or writing, or the file could not be opened
    damaged,    // the file is damaged or no database
    other,      // anything else SQLite reports
};

// The kind of an SQLite failure: `resultCode` (primary or extended) and the
// system's error beside it (`systemErrno`, 0 when unknown).
StorageFailure classifyStorageFailure(int resultCode, int systemErrno);

// The cause and what to do, lower case, to follow "… is niet gelukt: "; none
// for a failure that is not the local database's (the caller's own text then).
std::optional<std::string> localWriteFailureCause(const std::exception_ptr& failure);

}  // namespace brevanto
