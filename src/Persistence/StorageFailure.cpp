#include "Persistence/StorageFailure.hpp"

#include <sqlite3.h>

#include <cerrno>

#include "Persistence/DatabaseError.hpp"

namespace brevanto {

std::optional<std::string> localWriteFailureCause(const std::exception_ptr& failure) {
    if (!failure) return std::nullopt;
    static const std::string fullDisk = "de schijf is vol. Maak ruimte vrij op de schijf en probeer het opnieuw.";
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError& error) {
        switch (error.resultCode() & 0xff) {
            case SQLITE_FULL: return fullDisk;
            case SQLITE_READONLY:
            case SQLITE_PERM:
                return "de lokale gegevens mogen niet worden beschreven (alleen-lezen). Geef je eigen gebruiker "
                       "schrijfrechten op de map met je gegevens en start Brevanto opnieuw.";
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                return "de lokale gegevens zijn bezet door een ander programma. Sluit dat programma (of een tweede "
                       "Brevanto) en probeer het opnieuw.";
            case SQLITE_IOERR:
            case SQLITE_CANTOPEN:
                // A full disk met while syncing or growing the log's index.
                if (error.systemErrno() == ENOSPC || error.systemErrno() == EDQUOT) return fullDisk;
                return "de schijf gaf een fout bij het schrijven. Controleer de schijf en probeer het opnieuw.";
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
                return "de lokale gegevens zijn beschadigd. Start Brevanto opnieuw; de gegevens worden dan "
                       "opnieuw van de server gehaald.";
            default: return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace brevanto
