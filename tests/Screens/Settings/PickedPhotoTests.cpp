// A photo or logo the user picks is read, decoded, reduced and encoded on the
// worker that reads the file: a large photo never freezes the window, and
// what reaches the picker's owner is the reduced picture.
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "App/AuthorizedDataLoader.hpp"
#include "UI/AvatarPicker.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"

namespace brevanto::testing {
namespace {

namespace fs = std::filesystem;

class PickedPhotoTest : public ui::test::ScreenTest {
protected:
    fs::path file(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }
    QTemporaryDir folder;
};

TEST_F(PickedPhotoTest, APickedPhotoIsReducedOnTheWorkerThatReadsIt) {
    AuthorizedDataLoader loader(nullptr);
    test::ScriptedFileDialogs dialogs;
    ui::AvatarPicker picker(QStringLiteral("Acme"), std::nullopt, 72, {}, dialogs);
    // The loader's read, with the picker's step watched: that it is handed over and where it runs.
    std::atomic<int> stepsOnMain{0}, stepsElsewhere{0};
    QThread* const mainThread = QThread::currentThread();
    const auto read = pickedFileReadThrough(loader);
    bool stepGiven = true;
    picker.setFileRead([&](const QString& path, QObject* context,
                           std::function<std::optional<QByteArray>(const QByteArray&)> step,
                           std::function<void(std::optional<QByteArray>)> done) {
        if (!step) stepGiven = false;
        read(path, context,
             [&, step](const QByteArray& bytes) -> std::optional<QByteArray> {
                 ++(QThread::currentThread() == mainThread ? stepsOnMain : stepsElsewhere);
                 return step ? step(bytes) : std::optional<QByteArray>(bytes);
             },
             std::move(done));
    });
    QSignalSpy picked(&picker, &ui::AvatarPicker::picked);

    // A large photo without alpha (sent as JPEG) and a large transparent PNG.
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QImage cutOut(2000, 3000, QImage::Format_ARGB32);
    cutOut.fill(QColor(0, 0, 255, 120));
    const fs::path jpegFile = file("foto.jpg"), pngFile = file("uitsnede.png");
    ASSERT_TRUE(photo.save(QString::fromStdString(jpegFile.string()), "JPEG"));
    ASSERT_TRUE(cutOut.save(QString::fromStdString(pngFile.string()), "PNG"));
    const struct {
        fs::path path;
        const char* mime;
        QSize size;
    } cases[] = {{jpegFile, "image/jpeg", {512, 341}}, {pngFile, "image/png", {341, 512}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const qsizetype before = picked.count();
        dialogs.answers.push_back({QString::fromStdString(c.path.string())});
        picker.click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return picked.count() > before; }, 20000));
        EXPECT_EQ(picked.last().at(1).toString(), QString::fromLatin1(c.mime));
        const QByteArray sent = picked.last().at(0).toByteArray();
        EXPECT_EQ(QImage::fromData(sent).size(), c.size);
        EXPECT_EQ(picker.localPreview(), sent);
    }
    EXPECT_TRUE(stepGiven) << "the picker hands its picture step to the read";
    EXPECT_EQ(stepsOnMain.load(), 0);
    EXPECT_EQ(stepsElsewhere.load(), 2);

    // Bytes that are no picture: nothing is picked, the preview stays.
    const fs::path junk = file("kapot.png");
    std::ofstream(junk) << "geen afbeelding";
    const QByteArray preview = *picker.localPreview();
    dialogs.answers.push_back({QString::fromStdString(junk.string())});
    picker.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepsElsewhere.load() == 3; }, 20000));
    QTest::qWait(200);
    EXPECT_EQ(picked.count(), 2);
    EXPECT_EQ(picker.localPreview(), preview);
}

}  // namespace
}  // namespace brevanto::testing
