/*
 * Builds and caches databases of a requested invoice count, and starts this same program again as
 * a child with its input and output on pipes. A database is filled through the sync store up to a
 * limit and then grown with plain SQL on a second connection, opened once the first is closed. A
 * child is started on construction, answers line by line, and is waited for after its input is
 * closed.
 */
#include "BenchSupport.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "Persistence/AppDatabase.hpp"

extern char** environ;

namespace brevanto::bench {

InvoiceBooks::InvoiceBooks(std::int64_t invoices) {
    pulled = std::min(invoices, kPulledInvoices);
    {
        DatabaseSyncStore store(AppDatabase::openOnDisk(path));
        const auto changes = pulledChanges(pulled * 5);  // 4 of every 20 are invoices
        for (std::size_t at = 0; at < changes.size(); at += 500)
            store.applyPulledChanges({changes.begin() + at, changes.begin() + std::min(changes.size(), at + 500)},
                                     "seed");
    }
    if (invoices <= pulled) return;
    BareConnection db(path);
    std::string columns, copied;
    sqlite3_stmt* info = db.prepare("SELECT name FROM pragma_table_info('draft_invoice')");
    while (sqlite3_step(info) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
        columns += (columns.empty() ? "" : ", ") + name;
        // The id gets the copy number as a suffix, so "inv-23" becomes "inv-23-1" in the first
        // copy; the other columns are taken over unchanged.
        copied += (copied.empty() ? "" : ", ") + (name == "id" ? "id || '-' || ?1" : name);
    }
    sqlite3_finalize(info);
    db.execute("BEGIN");
    for (std::int64_t copy = 1; copy * pulled < invoices; ++copy) {
        // Pulled ids hold one dash and copied ids two, so the LIKE filter keeps copies from being
        // copied again. For 25,000 invoices, copy 1 adds 10,000 and copy 2 the remaining 5,000.
        sqlite3_stmt* insert = db.prepare("INSERT INTO draft_invoice (" + columns + ") SELECT " + copied +
                                          " FROM draft_invoice WHERE id NOT LIKE '%-%-%' LIMIT " +
                                          std::to_string(std::min(pulled, invoices - copy * pulled)));
        bind(insert, 1, DatabaseValue(copy));
        db.step(insert);
        sqlite3_finalize(insert);
    }
    db.execute("COMMIT");
}

InvoiceBooks& invoiceBooks(std::int64_t invoices) {
    static std::map<std::int64_t, std::unique_ptr<InvoiceBooks>> made;
    auto& entry = made[invoices];
    // The entry is still null if an earlier construction threw, so the next call tries again.
    if (!entry) entry = std::make_unique<InvoiceBooks>(invoices);
    return *entry;
}

std::int64_t peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) throw std::runtime_error("cannot find the benchmark program");
    self[length] = '\0';

    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child held the write end
    // of its own input, it would never see that input end.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

    std::vector<std::string> all{self};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers go into the strings of `all`, which must not change before posix_spawn
    // returns.
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (failed != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        throw std::runtime_error("cannot start the child process");
    }
    input_ = toChild[1];
    output_ = ::fdopen(fromChild[0], "r");
}

ChildProcess::~ChildProcess() {
    try {
        wait();
    } catch (...) {
    }
}

// A last line without a line feed counts as no answer: its text is dropped and the call throws.
std::string ChildProcess::readLine() {
    std::string line;
    int c;
    while (output_ && (c = std::fgetc(output_)) != EOF) {
        if (c == '\n') return line;
        line.push_back(static_cast<char>(c));
    }
    throw std::runtime_error("the child process ended without an answer");
}

// The input is closed first, so that a child reading to the end of its input can finish before
// waitpid blocks on it. Members are reset as they are used, so a second call, such as the
// destructor's after an explicit wait, returns -1 at once.
int ChildProcess::wait() {
    if (input_ >= 0) ::close(std::exchange(input_, -1));
    if (output_) std::fclose(std::exchange(output_, nullptr));
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return status;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

}  // namespace brevanto::bench
