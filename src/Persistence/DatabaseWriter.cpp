#include "Persistence/DatabaseWriter.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "Persistence/DatabaseError.hpp"

namespace brevanto {

void ObservationCore::databaseDidCommit(const std::set<std::string>& changedTables, const ChangedRows& changedRows) {
    {
        std::lock_guard lock(mutex_);
        const bool unknown = !tablesKnown_ || fetching_;
        bool touched = unknown;
        for (auto it = changedTables.begin(); !touched && it != changedTables.end(); ++it) {
            touched = readTables_.count(*it) > 0;
        }
        if (!touched) return;
        dirty_ = true;
        if (!changedRows.complete) {
            pendingRows_.merge(changedRows);
        } else {
            // Only the rows of tables the query reads (all while those are not known).
            ChangedRows relevant;
            for (const auto& [table, rows] : changedRows.tables) {
                if (unknown || readTables_.count(table) > 0) relevant.tables.emplace(table, rows);
            }
            pendingRows_.merge(relevant);
        }
    }
    becameDirty();
}

namespace {

// Creates a missing database file owner-only, so that SQLite's "-wal" and
// "-shm" companions (which copy the file's mode) are owner-only as well.
// A file that is there keeps the mode its user gave it (a read-only one is
// refused below, and stays read-only).
void createOwnerOnly(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);  // whatever the umask
    ::close(fd);
}

void setPersistentWal(DatabaseConnection& db, bool persistent) {
    int flag = persistent ? 1 : 0;
    sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &flag);
}

class ResetOwner {
public:
    explicit ResetOwner(std::atomic<std::thread::id>& owner) : owner_(owner) {
        owner_.store(std::this_thread::get_id());
    }
    ~ResetOwner() { owner_.store(std::thread::id{}); }
    ResetOwner(const ResetOwner&) = delete;
    ResetOwner& operator=(const ResetOwner&) = delete;

private:
    std::atomic<std::thread::id>& owner_;
};

void rollbackQuietly(DatabaseConnection& db) {
    if (!db.isInsideTransaction()) return;
    try {
        db.execute("ROLLBACK");
    } catch (const DatabaseError&) {
    }
}

}  // namespace

DatabaseWriter::DatabaseWriter(std::filesystem::path path, bool inMemory)
    : path_(std::move(path)), inMemory_(inMemory) {}

DatabaseWriter::~DatabaseWriter() {
    idleReaders_.clear();
    writer_.reset();
    if (!whenClosed_) return;
    try {
        whenClosed_();
    } catch (...) {
    }
}

void DatabaseWriter::whenClosed(std::function<void()> step) {
    if (!inMemory_) whenClosed_ = std::move(step);
}

void DatabaseWriter::releaseMemory() {
    {
        const std::lock_guard lock(readersMutex_);
        for (const auto& reader : idleReaders_) sqlite3_db_release_memory(reader->handle());
    }
    const std::unique_lock writer(writerMutex_, std::try_to_lock);
    if (writer.owns_lock() && writer_) sqlite3_db_release_memory(writer_->handle());
}

std::shared_ptr<DatabaseWriter> DatabaseWriter::openPool(const std::filesystem::path& path) {
    std::shared_ptr<DatabaseWriter> pool(new DatabaseWriter(path, false));
    createOwnerOnly(path);
    pool->writer_ = std::make_unique<DatabaseConnection>(path.string(), DatabaseConnection::Role::writer);
    // SQLite opens a file it may not write read-only without a word; every
    // later write would fail. Such a file is a failure to open, and its mode
    // and its folder's stay as they are.
    if (sqlite3_db_readonly(pool->writer_->handle(), "main") == 1) {
        throw DatabaseError(SQLITE_READONLY, SQLITE_READONLY, "the database file can only be read, not written");
    }
    // Until the file has proved to be a sound database, closing the connection
    // must not remove a write-ahead log it found: a damaged database is set
    // aside together with its log, never without it.
    setPersistentWal(*pool->writer_, true);
    const auto mode = pool->writer_->fetchValue<std::string>("PRAGMA journal_mode = WAL");
    if (mode != "wal") {
        throw DatabaseError(SQLITE_ERROR, SQLITE_ERROR, "could not switch the database to WAL mode (got " +
                                                            mode.value_or("nothing") + ")");
    }
    // FULL: a commit returns once its log frames are on the disk, so a local
    // edit and its outbox entry survive a power cut as well as a crash (NORMAL
    // survives a crash but may lose the last commits with the power).
    pool->writer_->execute("PRAGMA synchronous = FULL");
    // A first read opens the write-ahead log, so that both companion files exist.
    pool->writer_->execute("SELECT count(*) FROM sqlite_master");
    return pool;
}

std::shared_ptr<DatabaseWriter> DatabaseWriter::openInMemory() {
    std::shared_ptr<DatabaseWriter> database(new DatabaseWriter({}, true));
    database->writer_ = std::make_unique<DatabaseConnection>(":memory:", DatabaseConnection::Role::memory);
    return database;
}

void DatabaseWriter::keepWriteAheadLogOnClose(bool keep) {
    if (inMemory_) return;
    std::lock_guard lock(writerMutex_);
    setPersistentWal(*writer_, keep);
}

void DatabaseWriter::writeTransaction(const Body& body) {
    if (writerOwner_.load() == std::this_thread::get_id()) {
        throw std::logic_error("a database write was started inside another write");
    }
    std::set<std::string> changed;
    ChangedRows changedRows;
    {
        std::lock_guard lock(writerMutex_);
        ResetOwner owner(writerOwner_);
        DatabaseConnection& db = *writer_;
        db.discardChangedTables();
        db.execute("BEGIN IMMEDIATE");
        try {
            body(db);
            db.execute("COMMIT");
        } catch (...) {
            rollbackQuietly(db);
            db.discardChangedTables();
            throw;
        }
        changed = db.takeChangedTables();
        changedRows = db.takeChangedRows();
    }
    if (!changed.empty()) notifyObservers(changed, changedRows);
}

void DatabaseWriter::readTransaction(const Body& body, std::set<std::string>* tracking) {
    auto runIn = [&](DatabaseConnection& db) {
        db.setReadTracking(tracking);
        db.execute("BEGIN DEFERRED");
        try {
            body(db);
            db.execute("COMMIT");
        } catch (...) {
            rollbackQuietly(db);
            db.setReadTracking(nullptr);
            throw;
        }
        db.setReadTracking(nullptr);
    };

    if (inMemory_) {
        if (writerOwner_.load() == std::this_thread::get_id()) {
            // A read inside a write on the single connection sees that write.
            writer_->setReadTracking(tracking);
            try {
                body(*writer_);
            } catch (...) {
                writer_->setReadTracking(nullptr);
                throw;
            }
            writer_->setReadTracking(nullptr);
            return;
        }
        std::lock_guard lock(writerMutex_);
        ResetOwner owner(writerOwner_);
        writer_->execute("PRAGMA query_only = ON");
        try {
            runIn(*writer_);
        } catch (...) {
            writer_->execute("PRAGMA query_only = OFF");
            throw;
        }
        writer_->execute("PRAGMA query_only = OFF");
        return;
    }

    auto reader = acquireReader();
    try {
        runIn(*reader);
    } catch (...) {
        releaseReader(std::move(reader));
        throw;
    }
    releaseReader(std::move(reader));
}

void DatabaseWriter::readTrackingTables(const std::function<void(DatabaseConnection&)>& fn,
                                        std::set<std::string>& tables) {
    readTransaction(fn, &tables);
}

void DatabaseWriter::exclusively(const std::function<void(DatabaseConnection&)>& fn) {
    if (writerOwner_.load() == std::this_thread::get_id()) {
        throw std::logic_error("exclusive use of the database was asked for inside a write");
    }
    std::lock_guard lock(writerMutex_);
    ResetOwner owner(writerOwner_);
    try {
        fn(*writer_);
    } catch (...) {
        rollbackQuietly(*writer_);
        writer_->discardChangedTables();
        throw;
    }
    writer_->discardChangedTables();
}

std::unique_ptr<DatabaseConnection> DatabaseWriter::acquireReader() {
    std::unique_lock lock(readersMutex_);
    readerReleased_.wait(lock, [&] { return !idleReaders_.empty() || openReaders_ < kMaximumReaders; });
    if (!idleReaders_.empty()) {
        auto reader = std::move(idleReaders_.back());
        idleReaders_.pop_back();
        return reader;
    }
    ++openReaders_;
    lock.unlock();
    try {
        return std::make_unique<DatabaseConnection>(path_.string(), DatabaseConnection::Role::reader);
    } catch (...) {
        lock.lock();
        --openReaders_;
        lock.unlock();
        readerReleased_.notify_one();
        throw;
    }
}

void DatabaseWriter::releaseReader(std::unique_ptr<DatabaseConnection> reader) {
    {
        std::lock_guard lock(readersMutex_);
        idleReaders_.push_back(std::move(reader));
    }
    readerReleased_.notify_one();
}

void DatabaseWriter::addObserver(std::weak_ptr<ObservationCore> observer) {
    std::lock_guard lock(observersMutex_);
    observers_.push_back(std::move(observer));
}

void DatabaseWriter::notifyObservers(const std::set<std::string>& changedTables, const ChangedRows& changedRows) {
    std::vector<std::shared_ptr<ObservationCore>> live;
    {
        std::lock_guard lock(observersMutex_);
        std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : observers_) {
            if (auto strong = weak.lock()) live.push_back(std::move(strong));
        }
    }
    for (const auto& observer : live) observer->databaseDidCommit(changedTables, changedRows);
}

}  // namespace brevanto
