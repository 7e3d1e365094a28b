// A picture the user picks for a logo or a photo is read on a worker and
// only when it is a regular file of at most 25 MB (the same read as the bank
// statement import): a huge file, a FIFO or a folder is refused without
// blocking the window, and the old picture stays.
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "App/AuthorizedDataLoader.hpp"
#include "Support/CappedFile.hpp"
#include "UI/AvatarPicker.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"

namespace brevanto::testing {
namespace {

namespace fs = std::filesystem;

class PickedFileTest : public ui::test::ScreenTest {
protected:
    fs::path file(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }
    fs::path sparse(const std::string& name, std::uintmax_t size) const {
        const fs::path path = file(name);
        std::ofstream(path).close();
        fs::resize_file(path, size);
        return path;
    }
    fs::path png(const std::string& name) const {
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const fs::path path = file(name);
        picture.save(QString::fromStdString(path.string()), "PNG");
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(PickedFileTest, OnlyRegularFilesUpToTheCapAreRead) {
    const fs::path small = png("logo.png");
    EXPECT_EQ(readCappedRegularFile(small).size(), fs::file_size(small));
    EXPECT_EQ(readCappedRegularFile(sparse("exact.bin", kMaxPickedFileBytes)).size(), kMaxPickedFileBytes);
    EXPECT_THROW((void)readCappedRegularFile(sparse("huge.png", kMaxPickedFileBytes + 1)), FileTooBig);
    EXPECT_THROW((void)readCappedRegularFile(file("missing.png")), std::runtime_error);
    EXPECT_THROW((void)readCappedRegularFile(fs::path(folder.path().toStdString())), std::runtime_error);
    const fs::path fifo = file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW((void)readCappedRegularFile(fifo), std::runtime_error);  // refused, not waited on
}

TEST_F(PickedFileTest, ThePickerReadsTheChosenFileOnAWorker) {
    AuthorizedDataLoader loader(nullptr);
    test::ScriptedFileDialogs dialogs;
    ui::AvatarPicker picker(QStringLiteral("Acme"), std::nullopt, 72, {}, dialogs);
    picker.setFileRead(pickedFileReadThrough(loader));
    QSignalSpy picked(&picker, &ui::AvatarPicker::picked);

    dialogs.answers.push_back({QString::fromStdString(png("logo.png").string())});
    picker.click();
    EXPECT_EQ(picked.count(), 0) << "read on the main thread";
    ASSERT_TRUE(picked.wait(5000));
    EXPECT_TRUE(picker.localPreview().has_value());

    // Too big, or not a file: nothing is picked, the preview stays.
    const QByteArray before = *picker.localPreview();
    for (const fs::path& refused : {sparse("huge.png", kMaxPickedFileBytes + 1), fs::path(folder.path().toStdString())}) {
        dialogs.answers.push_back({QString::fromStdString(refused.string())});
        picker.click();
        QTest::qWait(300);
        EXPECT_EQ(picked.count(), 1) << refused;
        EXPECT_EQ(picker.localPreview(), before);
    }
}

}  // namespace
}  // namespace brevanto::testing
