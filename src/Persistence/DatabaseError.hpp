#pragma once
// The failures of the record and query layer.
#include <stdexcept>
#include <string>

namespace brevanto {

// A statement, connection or transaction failed in SQLite. `resultCode` is the
// primary result code (SQLITE_BUSY = 5, SQLITE_CONSTRAINT = 19, ...),
// `extendedCode` the extended one; `systemErrno` the operating system's error
// behind an I/O, open or full-disk failure (ENOSPC, EIO, ...), 0 when unknown.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int resultCode, int extendedCode, std::string message, std::string sql = {}, int systemErrno = 0);

    int resultCode() const { return resultCode_; }
    int extendedCode() const { return extendedCode_; }
    int systemErrno() const { return systemErrno_; }
    const std::string& sqliteMessage() const { return sqliteMessage_; }
    const std::string& sql() const { return sql_; }

    // SQLite reported the file damaged (SQLITE_CORRUPT) or not a database at
    // all (SQLITE_NOTADB). Only such a file may be set aside; every other
    // failure (busy, locked, full, permission) leaves the file alone.
    bool isCorruption() const;
    // The statement's values do not fit the row (a constraint such as a NOT
    // NULL column left empty, a value of the wrong kind or too large): a
    // failure of what was written, not of the database.
    bool isValueFailure() const;

private:
    int resultCode_;
    int extendedCode_;
    int systemErrno_;
    std::string sqliteMessage_;
    std::string sql_;
};

// A result row could not be decoded into a record or value: a required key is
// missing or NULL, or a value is of the wrong kind.
class RecordDecodingError : public std::runtime_error {
public:
    RecordDecodingError(std::string recordType, std::string key, std::string reason);

    const std::string& recordType() const { return recordType_; }
    const std::string& key() const { return key_; }

private:
    std::string recordType_;
    std::string key_;
};

}  // namespace brevanto
