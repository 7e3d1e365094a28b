// The inbox list: row texts and badges, the live query under its filters,
// the upload of picked and dropped files, the bottom bar, and the screen.
#include <sys/stat.h>
#include <unistd.h>

#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QUrl>

#include "Screens/Inbox/MiraboPresentation.hpp"
#include "Screens/Inbox/MiraboScreen.hpp"
#include "Screens/Inbox/MiraboUpload.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/Card.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"
#include "InboxFixture.hpp"

namespace brevanto::testing {
namespace {

using ui::SemanticTone;
using Upload = MiraboInboxUploadStatus::Case;

// A value the tables don't know keeps its own text as the label and gets the muted tone. "Nieuw"
// therefore differs from "nieuw" in tone alone, and an empty value gives an empty label.
TEST(MiraboBadges, StatusAndCategoryMatchExactly) {
    struct Case {
        std::string value;
        QString label;
        SemanticTone tone;
    };
    for (const auto& c : std::vector<Case>{{"nieuw", "nieuw", SemanticTone::info},
                                           {"verwerken", "verwerken", SemanticTone::muted},
                                           {"fout", "fout", SemanticTone::danger},
                                           {"gecategoriseerd", "gecategoriseerd", SemanticTone::ok},
                                           {"gearchiveerd", "gearchiveerd", SemanticTone::muted},
                                           {"Nieuw", "Nieuw", SemanticTone::muted},
                                           {"", "", SemanticTone::muted}}) {
        EXPECT_EQ(mirabo::statusBadge(c.value), (mirabo::BadgeLook{c.label, c.tone})) << c.value;
    }
    // Category labels are mapped, not copied: "prive" becomes "Privé". An unmapped "Zakelijk"
    // reads the same as the label of "zakelijk", so only the tone shows that the match is
    // case-sensitive.
    for (const auto& c : std::vector<Case>{{"zakelijk", "Zakelijk", SemanticTone::info},
                                           {"prive", "Privé", SemanticTone::muted},
                                           {"gemengd", "Gemengd", SemanticTone::amber},
                                           {"Zakelijk", "Zakelijk", SemanticTone::muted},
                                           {"", "", SemanticTone::muted}}) {
        EXPECT_EQ(mirabo::categoryBadge(c.value), (mirabo::BadgeLook{c.label, c.tone})) << c.value;
    }
}

// One record is changed step by step, so each expectation rests on the assignments above it and
// the order matters. The title takes the company first, then the e-mail address, then a fixed
// text.
TEST(MiraboRows, TitleAndSubtitle) {
    // A fixed moment is passed in, so whether a receipt counts as received today does not depend
    // on the machine's clock.
    const TimePoint now = amsterdam(2025, 3, 14, 15);
    auto record = receipt("r1");
    EXPECT_EQ(mirabo::rowTitle(record), "Onbekende afzender");
    record.senderEmail = "bon@winkel.nl";
    EXPECT_EQ(mirabo::rowTitle(record), "bon@winkel.nl");
    record.extractedSenderCompany = "";  // present, even empty, wins
    EXPECT_EQ(mirabo::rowTitle(record), "");

    // With neither a subject nor a received time there is no subtitle at all, rather than an empty
    // string.
    EXPECT_EQ(mirabo::rowSubtitle(record, now), std::nullopt);
    record.subject = "Factuur maart";
    EXPECT_EQ(mirabo::rowSubtitle(record, now), QString("Factuur maart"));
    record.receivedAt = "2025-03-14T08:05:00Z";  // 09:05 in Amsterdam, today
    EXPECT_EQ(mirabo::rowSubtitle(record, now), QString("Factuur maart · 09:05"));
    // Fractional seconds are accepted as well. The day is not that of now, so the date takes the
    // place of the time.
    record.receivedAt = "2025-02-03T08:05:00.250Z";
    EXPECT_EQ(mirabo::rowSubtitle(record, now), QString("Factuur maart · 3 feb 2025"));
    // An empty subject is dropped together with its separator, unlike the title, where an empty
    // company still wins.
    record.subject = "";
    EXPECT_EQ(mirabo::rowSubtitle(record, now), QString("3 feb 2025"));
    record.subject = "Bon";
    // A received time that cannot be parsed is treated as absent: the subject stands alone, with
    // no separator behind it.
    record.receivedAt = "gisteren";
    EXPECT_EQ(mirabo::rowSubtitle(record, now), QString("Bon"));
}

TEST(MiraboUploadRules, TypesNamesAndTexts) {
    EXPECT_TRUE(mirabo::isDroppableFile("/tmp/SCAN.PDF"));
    EXPECT_FALSE(mirabo::isDroppableFile("/tmp/notes.txt"));
    EXPECT_FALSE(mirabo::isDroppableFile("/tmp/brief.docx"));
    // All patterns sit in one filter entry, upper-case spellings included, so a file with an
    // upper-case ending can be picked too.
    ASSERT_EQ(mirabo::importContentTypes().size(), 1);
    EXPECT_TRUE(mirabo::importContentTypes().front().contains("*.HEIF"));

    const auto onDevice = UploadOutcome::onDevice({"a"});
    // The two groups are counted separately: one processed receipt and one queued receipt give two
    // singular sentences, not a total of 2. The first argument equals the number of outcomes in
    // each call here.
    EXPECT_EQ(mirabo::uploadSummary(1, {onDevice}), "Bon staat in de inbox (lokaal verwerkt).");
    EXPECT_EQ(mirabo::uploadSummary(3, {onDevice, onDevice, onDevice}), "3 bonnen staan in de inbox (lokaal verwerkt).");
    // A queued receipt reached no server yet: it says when it goes.
    EXPECT_EQ(mirabo::uploadSummary(2, {onDevice, UploadOutcome::queued()}),
              "Bon staat in de inbox (lokaal verwerkt). De bon wordt verstuurd zodra er verbinding is.");
    EXPECT_EQ(mirabo::uploadSummary(1, {UploadOutcome::queued()}), "De bon wordt verstuurd zodra er verbinding is.");
    EXPECT_EQ(mirabo::uploadSummary(2, {UploadOutcome::queued(), UploadOutcome::queued()}),
              "2 bonnen worden verstuurd zodra er verbinding is.");

    using E = SyncAPIClient::APIError;
    // The lambda is generic because make_exception_ptr stores a copy by static type. Taking the
    // errors through a common base class would slice them and lose the type the text is chosen by.
    auto text = [](auto error) { return mirabo::uploadFailureText(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(E::rateLimited(30)), "Te veel uploads. Probeer het over een minuut opnieuw.");
    // A conflict shows the text it carries unchanged. A plain HTTP error and an unrelated
    // exception both end in the general connection text below.
    EXPECT_EQ(text(E::conflict("Bestand is leeg")), "Bestand is leeg");
    EXPECT_EQ(text(E::unauthorized()), "Je sessie is verlopen. Log opnieuw in.");
    EXPECT_EQ(text(E::httpError(500)), "Kon het bestand niet versturen. Controleer je verbinding.");
    EXPECT_EQ(text(std::runtime_error("disk")), "Kon het bestand niet versturen. Controleer je verbinding.");
    EXPECT_EQ(text(mirabo::MiraboFileError(mirabo::MiraboFileError::Case::tooBig)),
              "Het bestand is te groot (max 25 MB).");
}

TEST(MiraboReceiptFiles, APictureThatDoesNotDecodeIsRefusedByName) {
    Scratch scratch;
    const TimePoint now = amsterdam(2025, 3, 14, 15);
    // The undamaged pictures are read first, so the refusals further on are down to the damage and
    // not to the picture type.
    EXPECT_EQ(mirabo::readReceiptFile(pictureFile(scratch, "bon.png"), now).fileName, "bon.png");
    const auto whole = pictureFile(scratch, "bon.jpg");
    EXPECT_EQ(mirabo::readReceiptFile(whole, now).mimeType, "image/jpeg");
    // Cut short (a copy that stopped halfway), and no picture at all.
    const auto cut = scratch.path() / "afgebroken.jpg";
    // Half the file still begins as a JPEG, so a look at the leading bytes alone would accept it.
    // Only decoding finds the missing rest.
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);
    const auto broken = scratch.path() / "nep.png";
    // The PNG signature followed by filler: the right start with no picture behind it. The
    // temporary stream closes at the end of the statement, so the bytes are on disk before the
    // loop reads them.
    std::ofstream(broken, std::ios::binary) << "\x89PNG\r\n\x1A\n" << std::string(32, 'x');
    for (const auto& path : {cut, broken}) {
        try {
            mirabo::readReceiptFile(path, now);
            FAIL() << path << " was read";
        } catch (const mirabo::MiraboFileError& error) {
            EXPECT_EQ(error.kind(), mirabo::MiraboFileError::Case::undecodable) << path;
            EXPECT_EQ(error.description(), QStringLiteral("De afbeelding is beschadigd of onvolledig."));
        }
    }
}

TEST(MiraboReceiptFiles, SizeIsCheckedBeforeReadingAndOnlyRegularFilesAreRead) {
    Scratch scratch;
    const TimePoint now = amsterdam(2025, 3, 14, 15);
    // Sparse files: the size is there, the bytes cost nothing.
    const auto exact = scratch.pdf("exact.pdf");
    // Growing a real PDF keeps its header in front, so the type check still passes and only the
    // size is at stake. Exactly the maximum is allowed; one byte more, below, is not.
    std::filesystem::resize_file(exact, mirabo::kMaxReceiptBytes);
    const auto file = mirabo::readReceiptFile(exact, now);
    EXPECT_EQ(file.bytes.size(), mirabo::kMaxReceiptBytes);
    EXPECT_EQ(file.fileName, "exact.pdf");
    EXPECT_EQ(file.mimeType, "application/pdf");

    const auto over = scratch.path() / "over.pdf";
    // resize_file needs an existing file, so an empty one is made first. Grown this way it holds
    // only zero bytes and no PDF header, so getting tooBig instead of notDocument shows that the
    // size is judged before the content.
    std::ofstream(over).close();
    std::filesystem::resize_file(over, mirabo::kMaxReceiptBytes + 1);
    try {
        mirabo::readReceiptFile(over, now);
        FAIL() << "an oversize file was read";
    } catch (const mirabo::MiraboFileError& error) {
        EXPECT_EQ(error.kind(), mirabo::MiraboFileError::Case::tooBig);
    }

    // A FIFO with no writer would block a plain read for ever.
    const auto fifo = scratch.path() / "pipe.pdf";
    // This has to be an ASSERT: a missing path gives readFailed too, so if the FIFO were not made
    // the loop would pass without testing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Three ways of not being a regular file: a pipe, the scratch directory itself, and a path
    // that does not exist. They share one error kind.
    for (const auto& path : {fifo, scratch.path(), scratch.path() / "missing.pdf"}) {
        try {
            mirabo::readReceiptFile(path, now);
            FAIL() << path;
        } catch (const mirabo::MiraboFileError& error) {
            EXPECT_EQ(error.kind(), mirabo::MiraboFileError::Case::readFailed) << path;
        }
    }

    // An empty file is no receipt: refused before anything is sent.
    const auto empty = scratch.file("SCAN.PDF", 0);
    // Zero bytes match no document type either, but the file gets its own kind, so the user is
    // told that it is empty and not that it is no PDF.
    try {
        mirabo::readReceiptFile(empty, now);
        FAIL() << "an empty file was read";
    } catch (const mirabo::MiraboFileError& error) {
        EXPECT_EQ(error.kind(), mirabo::MiraboFileError::Case::empty);
    }
}

// What leaves the device is what its bytes are: a file named like a receipt
// that holds anything else is refused, and a picture is sent as its kind.
// A link another user placed in a folder others may write is not followed.
TEST(MiraboReceiptFiles, OnlyADocumentOrPictureByItsBytesIsReadAndAnotherUsersLinkIsNot) {
    Scratch scratch;
    const TimePoint now = amsterdam(2025, 3, 14, 15);
    const auto png = pictureFile(scratch, "bon.png");
    const auto named = scratch.path() / "bon.jpg";  // a PNG by its bytes
    std::filesystem::copy_file(png, named);
    // The type comes from the content: the .jpg ending would have given image/jpeg.
    EXPECT_EQ(mirabo::readReceiptFile(named, now).mimeType, "image/png");
    // The length of 16 is needed because the literal starts with a NUL, where a plain C string
    // would end. The literal is split because the f of ftyp is a hex digit and would be taken into
    // the \x18 escape. The bytes are 4 of size, 8 of ftypheic and 4 zeros. They hold no picture
    // data, so for this type the header is enough to be read.
    std::ofstream(scratch.path() / "scan.heic", std::ios::binary) << std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16);
    EXPECT_EQ(mirabo::readReceiptFile(scratch.path() / "scan.heic", now).mimeType, "image/heic");

    // Each path is paired with the kind it must fail with, so a file refused for the wrong reason
    // fails the test too. The first has a PDF name but 64 times the letter k inside.
    std::vector<std::pair<std::filesystem::path, mirabo::MiraboFileError::Case>> refused{
        {scratch.file("sleutel.pdf", 64, 'k'), mirabo::MiraboFileError::Case::notDocument}};
    // Without root this case is left out silently, and the loop below then checks only the file
    // that is no document.
    if (::geteuid() == 0) {
        // Only root makes a link another user owns.
        const auto open = scratch.path() / "open";
        std::filesystem::create_directory(open);
        // The refusal needs both conditions: a folder that others may write and a link owned by
        // someone else. The target is a good PDF outside that folder, so only the link can be the
        // cause.
        std::filesystem::permissions(open, std::filesystem::perms::all);
        std::filesystem::create_symlink(scratch.pdf("prive.pdf"), open / "bon.pdf");
        // lchown changes the link itself; chown would follow it and change the owner of the PDF
        // instead. The id only has to differ from that of root, who does the reading.
        EXPECT_EQ(::lchown((open / "bon.pdf").c_str(), 65534, 65534), 0);
        refused.emplace_back(open / "bon.pdf", mirabo::MiraboFileError::Case::foreignLink);
    }
    for (const auto& [path, kind] : refused) {
        try {
            mirabo::readReceiptFile(path, now);
            // ADD_FAILURE lets the loop go on to the next path, where FAIL would return from the
            // test.
            ADD_FAILURE() << path << " was read";
        } catch (const mirabo::MiraboFileError& error) {
            EXPECT_EQ(error.kind(), kind) << path;
        }
    }
    EXPECT_EQ(mirabo::MiraboFileError(mirabo::MiraboFileError::Case::notDocument).description(),
              "Het bestand is geen PDF of afbeelding.");
    EXPECT_EQ(mirabo::MiraboFileError(mirabo::MiraboFileError::Case::foreignLink).description(),
              "Het bestand is een koppeling van een andere gebruiker in een map waarin anderen kunnen schrijven.");
}

using MiraboListModelTest = InboxTest;

// Four rows go in and three come out under "alle": the deleted one is left out. The order is b (12
// March), a (10 March) and then c, which has no received time.
TEST_F(MiraboListModelTest, FiltersRestartTheQueryAndKeepOldRowsUntilNewOnesArrive) {
    auto a = receipt("a", "nieuw");
    a.receivedAt = "2025-03-10T10:00:00Z";
    a.category = "zakelijk";
    auto b = receipt("b", "verwerken");
    b.receivedAt = "2025-03-12T10:00:00Z";
    auto c = receipt("c", "gearchiveerd");
    auto deleted = receipt("d", "nieuw");
    deleted.deletedAt = "2025-03-13T10:00:00Z";
    for (const auto& r : {a, b, c, deleted}) insert(r);

    MiraboScreenModel model(inboxEnvironment(), MiraboRepository::InboxFilter::alle);
    // The rows are already in the table, but the model is empty until start() sets the query
    // going.
    EXPECT_TRUE(model.items().empty());
    model.start();
    ASSERT_TRUE(waitUntil([&] { return model.items().size() == 3; }));
    EXPECT_EQ(model.items()[0].id, "b");  // newest received first, none last
    EXPECT_EQ(model.items()[2].id, "c");

    model.setFilter(MiraboRepository::InboxFilter::nieuw);
    // The key joins the status filter and the category filter, so a change of either gives a
    // different key.
    EXPECT_EQ(model.queryKey(), "nieuw|alle");
    // This check has to stay before the wait: it looks at the moment when the filter has changed
    // but its rows have not arrived, when the old list must not blink away.
    EXPECT_EQ(model.items().size(), 3u);  // until the new query delivers
    // Both a and d have the status "nieuw", but d is deleted, which leaves a.
    ASSERT_TRUE(waitUntil([&] { return model.items().size() == 1; }));
    EXPECT_EQ(model.items()[0].id, "a");

    // The two filters apply together: the only "nieuw" row is "zakelijk", so nothing is left.
    model.setCategoryFilter(MiraboRepository::CategoryFilter::prive);
    EXPECT_EQ(model.queryKey(), "nieuw|prive");
    ASSERT_TRUE(waitUntil([&] { return model.items().empty(); }));

    // The live query follows the table.
    model.setCategoryFilter(MiraboRepository::CategoryFilter::zakelijk);
    ASSERT_TRUE(waitUntil([&] { return model.items().size() == 1; }));
    auto e = receipt("e", "nieuw");
    e.category = "zakelijk";
    // The model is not told about this row. The count going from 1 to 2 comes from the running
    // query alone.
    insert(e);
    ASSERT_TRUE(waitUntil([&] { return model.items().size() == 2; }));
}

TEST_F(MiraboListModelTest, DropUploadsOnlySupportedFilesWithNameAndType) {
    MiraboScreenModel model(inboxEnvironment(), MiraboRepository::InboxFilter::alle);
    const auto pdf = scratch.pdf("SCAN.PDF", 1200);
    const auto txt = scratch.file("notes.txt", 10);
    model.handleDrop({pdf, txt});
    // The status is already uploading when handleDrop returns; only the result has to be waited
    // for.
    EXPECT_EQ(model.uploadStatus().kind, Upload::uploading);
    EXPECT_EQ(model.statusBar().message, "Bezig met uploaden…");
    ASSERT_TRUE(waitUntil([&] { return model.uploadStatus().kind == Upload::success; }));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fileName, "SCAN.PDF");
    EXPECT_EQ(uploads[0].mimeType, "application/pdf");
    EXPECT_EQ(uploads[0].source, "file");
    // The fixture fills a PDF to the size asked for: 8 bytes of header and 1192 of filler make
    // 1200. Comparing all of them shows that the file arrives whole.
    EXPECT_EQ(uploads[0].data, "%PDF-1.7" + std::string(1192, 'x'));
    EXPECT_EQ(model.uploadStatus().message, "Bon staat in de inbox.");

    model.handleDrop({txt, scratch.file("brief.docx", 3)});
    // When no dropped file is supported the drop is a failure, and the count of uploads stays at 1
    // because none is asked for.
    EXPECT_EQ(model.uploadStatus(), (MiraboInboxUploadStatus{Upload::failure, MiraboScreenModel::kNoSupportedFiles}));
    EXPECT_EQ(uploads.size(), 1u);

    model.handleImportResult({}, true);
    EXPECT_EQ(model.uploadStatus().message, "Het bestand kon niet worden geopend.");
    // An empty result without the error flag changes nothing, so the message of the previous call
    // is still there.
    model.handleImportResult({});
    EXPECT_EQ(model.uploadStatus().message, "Het bestand kon niet worden geopend.");
}

TEST_F(MiraboListModelTest, AReceiptQueuedOfflineSaysItWaitsInTheWarningTone) {
    // An answer hands done either an outcome or an exception, with the other one left empty. Here
    // it is called before the upload call itself returns.
    answerUpload = [](const UploadCall&, MiraboScreenModel::UploadDone done) { done(UploadOutcome::queued(), {}); };
    MiraboScreenModel model(inboxEnvironment(), MiraboRepository::InboxFilter::alle);
    model.uploadFiles({pictureFile(scratch, "bon.jpg")});
    ASSERT_TRUE(waitUntil([&] { return model.uploadStatus().kind == Upload::warning; }));
    EXPECT_EQ(model.uploadStatus().message, "De bon wordt verstuurd zodra er verbinding is.");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fileName, "bon.jpg");
}

// Of six files, leeg.pdf is refused while reading and 3.pdf by the upload, so five uploads are
// asked for and four succeed. One failure does not stop the files after it.
TEST_F(MiraboListModelTest, AFailedFileIsSkippedByNameAndTheRestStillGo) {
    answerUpload = [](const UploadCall& call, MiraboScreenModel::UploadDone done) {
        if (call.fileName == "3.pdf") done(std::nullopt, std::make_exception_ptr(SyncAPIClient::APIError::conflict("Kapot")));
        else done(UploadOutcome::onDevice({"x"}), {});
    };
    MiraboScreenModel model(inboxEnvironment(), MiraboRepository::InboxFilter::alle);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i <= 5; ++i) files.push_back(scratch.pdf(std::to_string(i) + ".pdf"));
    // An empty file among them is left out before the upload is asked.
    files.insert(files.begin() + 1, scratch.file("leeg.pdf", 0));
    model.uploadFiles(files);
    // Files were left out: the warning tone, not the success one.
    ASSERT_TRUE(waitUntil([&] { return model.uploadStatus().kind == Upload::warning; }));
    EXPECT_EQ(model.statusBar().kind, CloudFolderSync::Bar::Case::warning);
    // The summary counts only the successes, 1, 2, 4 and 5, and then names each skipped file with
    // its reason.
    EXPECT_EQ(model.uploadStatus().message,
              "4 bonnen staan in de inbox (lokaal verwerkt). leeg.pdf is overgeslagen: Het bestand is leeg. "
              "3.pdf is overgeslagen: Kapot");
    ASSERT_EQ(uploads.size(), 5u);
    // With leeg.pdf gone, indexes 0 to 4 stand for 1.pdf to 5.pdf again, which the last upload
    // below relies on.
    files.erase(files.begin() + 1);

    // An oversize file is refused before the upload is asked.
    const auto big = scratch.path() / "big.pdf";
    std::ofstream(big).close();
    std::filesystem::resize_file(big, mirabo::kMaxReceiptBytes + 1);
    model.uploadFiles({big});
    // A single refused file shows the bare reason without its name, unlike in a mixed batch. The
    // wait is on the text because the status still holds the previous warning when the upload
    // starts.
    ASSERT_TRUE(waitUntil([&] { return model.uploadStatus().message == "Het bestand is te groot (max 25 MB)."; }));
    EXPECT_EQ(uploads.size(), 5u);

    answerUpload = [](const UploadCall&, MiraboScreenModel::UploadDone done) { done(UploadOutcome::onDevice({"x"}), {}); };
    // Index 2 is passed over because it is 3.pdf, the file refused earlier. With nothing skipped
    // the tone goes back to success.
    model.uploadFiles({files[0], files[1], files[3]});
    ASSERT_TRUE(waitUntil([&] { return model.uploadStatus().kind == Upload::success; }));
    EXPECT_EQ(model.uploadStatus().message, "3 bonnen staan in de inbox (lokaal verwerkt).");
}

TEST_F(MiraboListModelTest, TheBarShowsTheUploadFirstAndSluitenUncoversTheCloudResult) {
    // The reply has to be queued before syncNow asks for it. With nothing pending or failed, the
    // bar says that all is synchronised and does not mention the 4 that were done.
    server.enqueue("POST", "/api/native/v1/mirabo/sync",
                   StandInReply::json(200, {{"pending", 0}, {"done", 4}, {"failed", 0}, {"permanent", 0}}));
    MiraboScreenModel model(inboxEnvironment(), MiraboRepository::InboxFilter::alle);
    model.cloud().syncNow();
    ASSERT_TRUE(waitUntil([&] { return !model.cloud().isSyncing(); }));
    EXPECT_EQ(model.statusBar(), (CloudFolderSync::Bar{CloudFolderSync::Bar::Case::success,
                                                        "Alles is al gesynchroniseerd"}));
    model.uploadFiles({pictureFile(scratch, "a.png")});
    ASSERT_TRUE(waitUntil([&] { return model.uploadStatus().kind == Upload::success; }));
    EXPECT_EQ(model.statusBar().message, "Bon staat in de inbox.");
    // Dismissing clears one layer at a time: first the upload status, which uncovers the cloud
    // result, and then that result, after which the bar is idle.
    model.dismissStatusBar();
    EXPECT_EQ(model.uploadStatus().kind, Upload::idle);
    EXPECT_EQ(model.statusBar().message, "Alles is al gesynchroniseerd");
    model.dismissStatusBar();
    EXPECT_EQ(model.statusBar().kind, CloudFolderSync::Bar::Case::idle);
}

using MiraboScreenTest = InboxTest;

// One screen is taken through the whole visit, so the steps build on each other: the drop makes
// the first upload and the import button the second, and the three rows stay in place until the
// filter changes at the end.
TEST_F(MiraboScreenTest, ListRowsDropAndEmptyState) {
    auto a = receipt("a", "nieuw");
    a.extractedSenderCompany = "Bakkerij De Korenbloem";
    a.subject = "Factuur 2025-031";
    a.receivedAt = "2025-03-14T08:05:00Z";
    a.extractedAmount = 1250;
    a.category = "zakelijk";
    auto b = receipt("b", "gecategoriseerd");
    b.senderEmail = "noreply@energie.nl";
    b.receivedAt = "2025-02-03T10:00:00Z";
    b.extractedAmount = 12345678;
    b.category = "gemengd";
    auto c = receipt("c", "fout");
    for (const auto& r : {a, b, c}) insert(r);

    test::ScriptedFileDialogs dialogs;
    std::vector<std::string> opened;
    // The callback records the id instead of opening a window. The dialogs and the list of ids are
    // used by reference, so they are declared before the screen and outlive it.
    MiraboScreen screen(new MiraboScreenModel(inboxEnvironment(), MiraboRepository::InboxFilter::alle), dialogs,
                        [&](QWidget*, const IncomingInvoiceRecord& r) { opened.push_back(r.id); });
    screen.resize(900, 560);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.showsList(); }));
    EXPECT_EQ(screen.list()->model()->rowCount(), 3);
    grab(screen, "inbox-list");

    // A synthetic drop of a PDF and a text file.
    QMimeData mime;
    // The mime data is only pointed to by the events, so it has to live until both have been sent.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(scratch.pdf("bon.pdf").string())),
                  QUrl::fromLocalFile(QString::fromStdString(scratch.file("lees.txt", 8).string()))});
    const QPoint at = screen.list()->viewport()->rect().center();
    // A scroll area receives its drags on the viewport, so the events go there and not to the
    // list. sendEvent delivers at once, which is why the accepted flag can be read on the next
    // line.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.list()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.list()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The button must already be off here, while the upload runs; once it has succeeded it is on
    // again.
    EXPECT_FALSE(screen.importButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return screen.model().uploadStatus().kind == Upload::success; }));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fileName, "bon.pdf");
    EXPECT_EQ(uploads[0].mimeType, "application/pdf");
    EXPECT_TRUE(screen.importButton()->isEnabled());
    EXPECT_EQ(screen.statusBar()->state().message, "Bon staat in de inbox.");
    // The result is not checked: the wait only keeps a half-finished animation out of the picture.
    waitUntil([&] { return !screen.statusBar()->isAnimating(); });
    grab(screen, "inbox-list-uploaded");

    // At a narrow width the filters move under the title.
    screen.resize(620, 560);
    settle();
    grab(screen, "inbox-list-narrow");
    // Both positions are mapped to the screen, because coordinates within different parents cannot
    // be compared. Narrow means that the tabs start at or below the bottom of the button; wide,
    // further on, that they start above it.
    EXPECT_GE(screen.tabs()->mapTo(&screen, QPoint(0, 0)).y(),
              screen.importButton()->mapTo(&screen, QPoint(0, screen.importButton()->height())).y());
    // And back on the title line when it is wide again, as often as the window changes.
    for (int width : {1600, 620, 1600}) {
        // The layout has to settle at each width, or the steps could merge into one and the way
        // back from narrow would go untested.
        screen.resize(width, 560);
        settle();
    }
    EXPECT_LT(screen.tabs()->mapTo(&screen, QPoint(0, 0)).y(),
              screen.importButton()->mapTo(&screen, QPoint(0, screen.importButton()->height())).y());

    // A click opens the row.
    const QRect first = screen.list()->visualRect(screen.list()->model()->index(0, 0));
    // The first row is a, received on 14 March; b dates from February and c has no received time.
    QTest::mouseClick(screen.list()->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "a");
    // A double click is one opening, not a click's and an activation's.
    opened.clear();
    // The click above must be older than the double-click interval, or the next one would pair
    // with it and the count would be wrong.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(screen.list()->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(screen.list()->viewport(), Qt::LeftButton, {}, first.center());
    // Lets an opening that is still queued arrive, so a second one would be seen by the
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, std::vector<std::string>{"a"});

    // The import button asks with the receipt types.
    const auto heif = scratch.path() / "foto.heif";
    // Built like the HEIC header in the file tests, with an explicit length and a split literal.
    // The brand here is mif1, and the file is still sent as image/heic.
    std::ofstream(heif, std::ios::binary) << std::string("\0\0\0\x18" "ftypmif1\0\0\0\0", 16);
    // The answer has to be ready before the click, since the dialog is scripted and nobody is
    // there to choose a file.
    dialogs.answers.push_back({QString::fromStdString(heif.string())});
    QTest::mouseClick(screen.importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return uploads.size() == 2; }));
    EXPECT_EQ(uploads[1].mimeType, "image/heic");
    // One request in total: the earlier drop went to the upload without asking for a file.
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].nameFilters, mirabo::importContentTypes());

    // No rows under a tab: the empty state.
    screen.model().setFilter(MiraboRepository::InboxFilter::verwerken);
    // The rows are "nieuw", "gecategoriseerd" and "fout", so none is left under "verwerken" and
    // the list gives way.
    ASSERT_TRUE(waitUntil([&] { return !screen.showsList(); }));
    grab(screen, "inbox-empty");
}

}  // namespace
}  // namespace brevanto::testing
