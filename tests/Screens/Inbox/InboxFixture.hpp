#pragma once
// The inbox against real pieces: a temporary SQLite file with incoming
// invoices, a signed-in client on the stand-in server, hand-fired timers, and
// a fake receipt upload that records what it was given.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/MiraboRepository.hpp"
#include "Screens/Inbox/MiraboScreenModel.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "Support/UUID.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {

// Used both for issuing the tokens and for the client, so the two agree on the device.
inline constexpr const char* kInboxDevice = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Hour and minute are added as elapsed time to the start of the Amsterdam day; without them the
// result is 12 hours after it.
inline TimePoint amsterdam(int year, unsigned month, unsigned day, int hour = 12, int minute = 0) {
    using namespace std::chrono;
    return startOfAmsterdamDay(CalendarDay{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}) +
           hours(hour) + minutes(minute);
}

// A record that counts as already synced. All receipts share the same fixed times, so a test about
// order must set its own.
inline IncomingInvoiceRecord receipt(std::string id, std::string status = "nieuw") {
    IncomingInvoiceRecord record;
    record.id = std::move(id);
    record.organizationId = "org-1";
    record.status = std::move(status);
    record.createdAt = "2025-03-01T10:00:00Z";
    record.updatedAt = "2025-03-01T10:00:00Z";
    record.syncState = "synced";
    return record;
}

// Owns a temporary directory for as long as it lives. The UUID in the name keeps tests that run
// side by side apart.
class Scratch {
public:
    Scratch() : path_(std::filesystem::temp_directory_path() / ("brevanto-inbox-" + makeUUID())) {
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        // With an error code `remove_all` does not throw on a file system error; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name, std::size_t bytes, char fill = 'x') const {
        const auto target = path_ / name;
        std::ofstream out(target, std::ios::binary);
        // Large files are written in pieces of at most 1 MiB, so memory use stays flat: 2.5 MiB
        // takes two full pieces and a half one. Zero bytes skips the loop and leaves an empty
        // file.
        std::string chunk(1 << 20, fill);
        for (std::size_t left = bytes; left > 0;) {
            const std::size_t n = std::min(left, chunk.size());
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        return target;
    }
    // A file of `bytes` bytes that starts as a PDF does.
    std::filesystem::path pdf(const std::string& name, std::size_t bytes = 16) const {
        const std::string header = "%PDF-1.7";
        // The default of 16 bytes is the 8 of the header plus 8 times 'x'. The comparison keeps
        // the unsigned subtraction from wrapping round. The unnamed stream closes at the end of
        // this statement, so the file is complete before its path is returned.
        std::ofstream(path_ / name, std::ios::binary) << header << std::string(bytes > header.size() ? bytes - header.size() : 0, 'x');
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// A small photo of a receipt, written whole in the format its name says (PNG or JPEG).
inline std::filesystem::path pictureFile(const Scratch& scratch, const std::string& name) {
    // White paper with ten dark lines, at y = 20, 32 and so on up to 128.
    QImage picture(120, 160, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 20; y < 140; y += 12)
        for (int x = 10; x < 110; ++x) picture.setPixel(x, y, qRgb(20, 20, 20));
    const auto target = scratch.path() / name;
    picture.save(QString::fromStdString(target.string()));
    return target;
}

// What one call to the fake upload received, kept as its own copies so a test can check it later.
struct UploadCall {
    std::string data;
    std::string fileName;
    std::string mimeType;
    std::string source;
};

class InboxTest : public ui::test::ScreenTest {
protected:
    // Declared before `database`, which opens its file in this directory. Members are destroyed in
    // reverse, so the database goes before its directory is removed.
    Scratch scratch;
    AppDatabase database = AppDatabase::openOnDisk(scratch.path() / "brevanto.sqlite");
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> apiClient;
    // Stands at 15:00 on 14 March 2025, after the fixed times of `receipt()`.
    ManualClock clock{amsterdam(2025, 3, 14, 15)};
    test::ManualTimers timers;
    std::vector<UploadCall> uploads;
    // How the fake upload answers; by default a server outcome at once.
    std::function<void(const UploadCall&, MiraboScreenModel::UploadDone)> answerUpload =
        [](const UploadCall&, MiraboScreenModel::UploadDone done) { done(UploadOutcome::server({"new-1"}), {}); };
    std::vector<std::string> openedPages;

    void SetUp() override {
        ScreenTest::SetUp();
        const auto tokens = server.issueTokens("org-1", kInboxDevice);
        // The store is filled before the client is made, so the client starts out signed in.
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        apiClient = std::make_shared<SyncAPIClient>(server.baseURL(), store, kInboxDevice,
                                                    std::make_shared<CurlHTTPTransport>());
    }

    void insert(const IncomingInvoiceRecord& record) {
        database.write([&](DatabaseConnection& db) { record.save(db); });
    }

    CloudFolderSync::ClientSource clientSource() {
        // Copies the pointer as it is now, so call this after `SetUp` has made the client; earlier
        // it would hold null.
        return [client = apiClient] { return std::shared_ptr<const SyncAPIClient>(client); };
    }

    CloudFolderSync::OpenWebSession webSessions() {
        return [this](const std::string& path, std::function<void(bool)> done) {
            openedPages.push_back(path);
            // Answers before returning, so callers see the session as finished at once.
            done(true);
        };
    }

    InboxEnvironment inboxEnvironment() {
        InboxEnvironment deps;
        // Makes a new repository on each call, over the one database that `insert` writes to.
        deps.mirabo = [this] { return std::optional<MiraboRepository>(MiraboRepository(database)); };
        deps.upload = [this](std::string data, std::string name, std::string mime, std::string source,
                             MiraboScreenModel::UploadDone done) {
            uploads.push_back({std::move(data), std::move(name), std::move(mime), std::move(source)});
            // The call is recorded before it is answered, so `done` already finds it in `uploads`.
            // `answerUpload` is looked up at each upload, so a test may replace it after the
            // screen is built.
            answerUpload(uploads.back(), std::move(done));
        };
        deps.client = clientSource();
        deps.openWebSession = webSessions();
        deps.timers = timers.factory();
        deps.clock = &clock;
        return deps;
    }

};

}  // namespace brevanto::testing
