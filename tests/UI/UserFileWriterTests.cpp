// A file the person asked for is written whole or not at all, and a failure says where and why.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

#include "UI/UserFileWriter.hpp"

namespace brevanto::ui {
namespace {

// writeUserFile and copyUserFile return nullopt on success and a message for the person on
// failure. The steps share one temporary folder, and the file written first is later the source of
// the copy.
TEST(UserFileWriterTest, WritesWholeOrLeavesNothingAndNamesTheFolderAndReason) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string bytes(100000, 'x');
    const QString good = folder.filePath(QStringLiteral("back-up.bvbs"));
    EXPECT_EQ(writeUserFile(good, bytes.data(), bytes.size()), std::nullopt);
    EXPECT_EQ(QFile(good).size(), qint64(bytes.size()));

    // A folder that is not there.
    const QString missing = folder.filePath(QStringLiteral("weg/export.zip"));
    const auto failure = writeUserFile(missing, bytes.data(), bytes.size());
    // Asserted and not just expected, because the next lines dereference the optional.
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QDir::toNativeSeparators(folder.filePath(QStringLiteral("weg"))))) << failure->toStdString();
    EXPECT_TRUE(failure->contains(QStringLiteral("probeer het opnieuw")));
    EXPECT_TRUE(failure->contains(QStringLiteral(": de map bestaat niet."))) << failure->toStdString();

    // A read-only folder (where permissions hold: not for root).
    if (::geteuid() != 0) {
        const QString locked = folder.filePath(QStringLiteral("alleen-lezen"));
        ASSERT_TRUE(QDir().mkpath(locked));
        // Read and execute stay, so the folder can still be entered and listed; without write
        // permission no entry can be created in it.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString target = QDir(locked).filePath(QStringLiteral("factuur.pdf"));
        const auto refused = writeUserFile(target, bytes.data(), bytes.size());
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->contains(QDir::toNativeSeparators(locked))) << refused->toStdString();
        EXPECT_TRUE(refused->contains(QStringLiteral("er mag in deze map niet geschreven worden"))) << refused->toStdString();
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no half-written file";
        // Write permission comes back before QTemporaryDir clears the tree, since a file inside a
        // read-only folder cannot be deleted.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A target that is a folder: refused, and nothing is left beside it.
    const QString taken = folder.filePath(QStringLiteral("bezet"));
    ASSERT_TRUE(QDir().mkpath(taken));
    // Taken after the folder in the way is made, so both listings contain it and a leftover would
    // be the difference.
    const auto entriesBefore = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const auto inTheWay = writeUserFile(taken, bytes.data(), bytes.size());
    ASSERT_TRUE(inTheWay);
    EXPECT_TRUE(inTheWay->contains(QStringLiteral(": er staat al een map met deze naam."))) << inTheWay->toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);

    EXPECT_EQ(copyUserFile(good, folder.filePath(QStringLiteral("kopie.bvbs"))), std::nullopt);
    // A missing source gives a message, and the destination must not come into being.
    EXPECT_TRUE(copyUserFile(folder.filePath(QStringLiteral("niets")), folder.filePath(QStringLiteral("k"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("k"))));
}

}  // namespace
}  // namespace brevanto::ui
