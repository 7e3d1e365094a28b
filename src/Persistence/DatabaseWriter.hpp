#pragma once
// The shared handle every read and write goes through. On disk: one writer
// connection that serialises all writes and up to five query-only readers that
// read committed snapshots concurrently (WAL mode). In memory: one connection.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Persistence/DatabaseConnection.hpp"

namespace brevanto {

// What the writer knows of a live query: whether a committed write touched a
// table it read. The query's own machinery is Persistence/DatabaseObservation.hpp.
class ObservationCore {
public:
    virtual ~ObservationCore() = default;
    // Called after each committed write with the tables and rows it changed.
    void databaseDidCommit(const std::set<std::string>& changedTables, const ChangedRows& changedRows = {});

protected:
    // A refetch became due (dirty_ was set); called without the lock held.
    virtual void becameDirty() { wake_.notify_all(); }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool dirty_ = true;        // a (re)fetch is due
    bool fetching_ = false;    // a fetch runs; its read tables are not known yet
    bool tablesKnown_ = false;
    std::set<std::string> readTables_;
    // The rows of read tables changed since the last fetch began (taken with dirty_).
    ChangedRows pendingRows_;
};

class DatabaseWriter {
public:
    static constexpr int kMaximumReaders = 5;

    // Opens (creating when missing, owner-only) the file at `path` in WAL mode
    // with synchronous FULL. Throws DatabaseError; creates no folder. Until
    // keepWriteAheadLogOnClose(false), closing keeps the "-wal" file, so that a
    // file found damaged can be set aside with its log.
    static std::shared_ptr<DatabaseWriter> openPool(const std::filesystem::path& path);
    // A fresh, unnamed in-memory database on one connection.
    static std::shared_ptr<DatabaseWriter> openInMemory();

    ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;

    // Runs `fn` in one write transaction (BEGIN IMMEDIATE ... COMMIT) on the
    // writer; an exception rolls everything back and propagates. Writes are
    // serialised. A write may not be started from inside another write.
    template <typename Fn>
    auto write(Fn&& fn) -> std::invoke_result_t<Fn&, DatabaseConnection&> {
        return run(fn, [this](const Body& body) { writeTransaction(body); });
    }

    // Runs `fn` in one read transaction: everything it reads comes from one
    // committed snapshot. On disk it runs on a query-only reader beside writes.
    template <typename Fn>
    auto read(Fn&& fn) -> std::invoke_result_t<Fn&, DatabaseConnection&> {
        return run(fn, [this](const Body& body) { readTransaction(body, nullptr); });
    }

    // A read that also records every table `fn` read (for observation).
    void readTrackingTables(const std::function<void(DatabaseConnection&)>& fn, std::set<std::string>& tables);

    // Exclusive use of the writer outside any transaction: no other read or
    // write runs meanwhile (the migrator manages its own transactions).
    void exclusively(const std::function<void(DatabaseConnection&)>& fn);

    void addObserver(std::weak_ptr<ObservationCore> observer);

    void keepWriteAheadLogOnClose(bool keep);

    // Runs `step` once every connection of the pool has been closed, at its
    // end (on the thread that lets the pool go). A step that throws is ignored.
    void whenClosed(std::function<void()> step);

    // Gives the page caches of the connections not in use back to the heap:
    // an idle program keeps no copy of pages the file holds anyway. A
    // connection in use keeps its cache. For a worker: it may wait for the
    // list of idle readers.
    void releaseMemory();

    bool isInMemory() const { return inMemory_; }
    const std::filesystem::path& path() const { return path_; }

private:
    using Body = std::function<void(DatabaseConnection&)>;

    DatabaseWriter(std::filesystem::path path, bool inMemory);

    template <typename Fn, typename Runner>
    static auto run(Fn& fn, Runner runner) -> std::invoke_result_t<Fn&, DatabaseConnection&> {
        using Result = std::invoke_result_t<Fn&, DatabaseConnection&>;
        if constexpr (std::is_void_v<Result>) {
            runner([&fn](DatabaseConnection& db) { fn(db); });
        } else {
            std::optional<Result> result;
            runner([&fn, &result](DatabaseConnection& db) { result.emplace(fn(db)); });
            return std::move(*result);
        }
    }

    void writeTransaction(const Body& body);
    void readTransaction(const Body& body, std::set<std::string>* tracking);
    std::unique_ptr<DatabaseConnection> acquireReader();
    void releaseReader(std::unique_ptr<DatabaseConnection> reader);
    void notifyObservers(const std::set<std::string>& changedTables, const ChangedRows& changedRows);

    const std::filesystem::path path_;
    const bool inMemory_;

    std::mutex writerMutex_;
    std::atomic<std::thread::id> writerOwner_{};
    std::unique_ptr<DatabaseConnection> writer_;

    std::mutex readersMutex_;
    std::condition_variable readerReleased_;
    std::vector<std::unique_ptr<DatabaseConnection>> idleReaders_;
    int openReaders_ = 0;

    std::mutex observersMutex_;
    std::vector<std::weak_ptr<ObservationCore>> observers_;

    std::function<void()> whenClosed_;
};

}  // namespace brevanto
