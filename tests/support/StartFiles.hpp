#pragma once
// Database files a start can meet: a sound one with changes that wait for the
// server, and the same made unusable in the ways a disk and a user's history
// make them (cut short, a damaged page behind a sound header, written by a
// newer version). Each helper works on a closed file.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "Persistence/AppDatabase.hpp"

namespace brevanto::test {

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A migrated database at `path` with `customers` customers, each with its
// create waiting in the outbox; closed, so that everything is in the file.
inline void writeDatabaseWithWaitingChanges(const std::filesystem::path& path, int customers) {
    auto db = AppDatabase::openOnDisk(path);
    db.write([&](DatabaseConnection& c) {
        for (int i = 0; i < customers; ++i) {
            const std::string id = "c-" + std::to_string(i);
            c.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, sync_state) "
                      "VALUES (?, 'org-1', ?, 't', 't', 'localOnly')",
                      {id, "Klant " + std::to_string(i) + std::string(200, 'x')});
            c.execute("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, "
                      "client_revision, payload, client_timestamp, created_at) "
                      "VALUES (?, 'customer', ?, 'create', 1, '{}', 't', 't')",
                      {"k-" + id, id});
        }
    });
}

inline std::int64_t sqliteValue(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

inline void sqliteExec(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "open failed";
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    sqlite3_close(db);
}

// Cuts the file to half its length, at a page boundary.
inline void truncateToHalf(const std::filesystem::path& path) {
    const auto size = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, (size / 2) / 4096 * 4096);
}

// Overwrites the root page of `table` with noise; the header (page 1) stays sound.
inline void damagePageOf(const std::filesystem::path& path, const std::string& table) {
    const std::int64_t page = sqliteValue(path, "SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'");
    const std::int64_t pageSize = sqliteValue(path, "PRAGMA page_size");
    if (page < 2 || pageSize < 512) throw std::runtime_error("no page to damage");
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((page - 1) * pageSize);
    std::string noise(static_cast<std::size_t>(pageSize), '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

// What a newer version leaves: a migration this build does not know (a
// version far beyond this build's), and a customer column it would fail to fill.
inline void markAsNewerVersion(const std::filesystem::path& path) {
    sqliteExec(path,
               "PRAGMA journal_mode = DELETE;"
               "ALTER TABLE customer ADD COLUMN tax_office TEXT NOT NULL DEFAULT 'x';"
               "INSERT INTO brevanto_migrations (identifier) VALUES ('v90_customer_tax_office');");
}

}  // namespace brevanto::test
