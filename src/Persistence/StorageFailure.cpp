/*
 * Sorts SQLite failures into a few kinds and turns a caught exception into the Dutch sentence a
 * user reads for its kind. The sentence function unpacks the exception, passes its result code and
 * errno to the classifier, and picks the text from the kind that comes back. Neither function
 * keeps state.
 */
#include "Persistence/StorageFailure.hpp"

#include <sqlite3.h>

#include <cerrno>

#include "Persistence/DatabaseError.hpp"

namespace brevanto {

StorageFailure classifyStorageFailure(int resultCode, int systemErrno) {
    // Extended result codes carry the primary code in their low byte, so SQLITE_IOERR_WRITE (778)
    // masks to 10, SQLITE_IOERR, and needs no case of its own.
    switch (resultCode & 0xff) {
        case SQLITE_FULL: return StorageFailure::diskFull;
        case SQLITE_READONLY:
        case SQLITE_PERM: return StorageFailure::readOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return StorageFailure::inUse;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            // A full disk met while syncing or growing the log's index.
            if (systemErrno == ENOSPC || systemErrno == EDQUOT) return StorageFailure::diskFull;
            // An unknown errno (0) ends here too.
            return StorageFailure::diskFault;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return StorageFailure::damaged;
        default: return StorageFailure::other;
    }
}

std::optional<std::string> localWriteFailureCause(const std::exception_ptr& failure) {
    // Rethrowing a null exception_ptr is undefined behaviour, so this test must come before the
    // rethrow.
    if (!failure) return std::nullopt;
    try {
        // An exception_ptr cannot be inspected directly; rethrowing lets the handlers below select
        // on the type.
        std::rethrow_exception(failure);
    } catch (const DatabaseError& error) {
        switch (classifyStorageFailure(error.resultCode(), error.systemErrno())) {
            case StorageFailure::diskFull:
                return "de schijf is vol. Maak ruimte vrij op de schijf en probeer het opnieuw.";
            case StorageFailure::readOnly:
                return "de lokale gegevens mogen niet worden beschreven (alleen-lezen). Geef je eigen gebruiker "
                       "schrijfrechten op de map met je gegevens en start Brevanto opnieuw.";
            case StorageFailure::inUse:
                return "de lokale gegevens zijn bezet door een ander programma. Sluit dat programma (of een tweede "
                       "Brevanto) en probeer het opnieuw.";
            case StorageFailure::diskFault:
                return "de schijf gaf een fout bij het schrijven. Controleer de schijf en probeer het opnieuw.";
            case StorageFailure::damaged:
                return "de lokale gegevens zijn beschadigd. Start Brevanto opnieuw; de gegevens worden dan "
                       "opnieuw van de server gehaald.";
            case StorageFailure::other: return std::nullopt;
        }
        return std::nullopt;
    } catch (...) {
        // Anything but a DatabaseError ends here, so no exception from the rethrow reaches the
        // caller.
        return std::nullopt;
    }
}

}  // namespace brevanto
