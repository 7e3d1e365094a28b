// A file the person asked for, on a disk that refuses it: each kind of saved
// file (a PDF saved as a copy, an invoice PDF downloaded into a folder, the
// VAT CSV) aimed at a read-only folder. Each reports the folder and the reason
// in the person's words, and leaves nothing in the folder; the same kind
// saved where it may be is there whole. (The back-up and the privacy export
// are saved by their settings panes; tests/Screens/Settings checks them.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Screens/Dashboard/BtwScreenModel.hpp"
#include "Screens/Invoices/InvoicePdfExport.hpp"
#include "UI/PdfSheetFrame.hpp"
#include "UI/UserFileWriter.hpp"

namespace brevanto {
namespace {

struct UserFileKind {
    const char* kind;
    // Saves the bytes into `folder`; the failure message, or nothing when saved.
    std::function<std::optional<QString>(const QString& folder, const std::string& bytes)> save;
    QString fileName;
};

// Names in `folder` that begin with `name` (the file, or a temporary file beside it).
QStringList entriesNamed(const QString& folder, const QString& name) {
    return QDir(folder).entryList({name + QLatin1Char('*'), QLatin1Char('.') + name + QLatin1Char('*')},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(UserFileSaves, EveryKindSaysWhichFolderAndWhyAndLeavesNoHalfFile) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const std::string bytes = "%PDF-1.7\n" + std::string(200000, 'x');
    const QString source = scratch.filePath(QStringLiteral("bron.pdf"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const std::vector<UserFileKind> kinds{
        {"PDF opgeslagen als kopie",
         [&](const QString& folder, const std::string&) {
             return ui::PdfSheetFrame::copyFile(source, QDir(folder).filePath(QStringLiteral("offerte.pdf")));
         },
         QStringLiteral("offerte.pdf")},
        {"factuur-PDF gedownload",
         [](const QString& folder, const std::string& data) -> std::optional<QString> {
             const auto saved = invoicepdf::save(data, std::string("2026-0042"), folder);
             if (saved.written) return std::nullopt;
             return saved.error;
         },
         QStringLiteral("factuur-2026-0042.pdf")},
        {"BTW-CSV",
         [](const QString& folder, const std::string& data) {
             return BtwScreenModel::writeExport(QDir(folder).filePath(QStringLiteral("btw-2026-Q4.csv")), data);
         },
         QStringLiteral("btw-2026-Q4.csv")},
    };
    for (const UserFileKind& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        // A read-only folder; root writes anywhere it may, so for root the
        // kernel's own folder, where nobody creates files.
        const bool root = ::geteuid() == 0;
        const QString locked = root ? QStringLiteral("/proc")
                                    : scratch.filePath(QStringLiteral("alleen-lezen-") + QString::fromUtf8(kind.kind).left(3));
        if (!root) {
            ASSERT_TRUE(QDir().mkpath(locked));
            ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const auto failure = kind.save(locked, bytes);
        if (!root) QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(failure.has_value()) << "a refused write was reported as saved";
        // "Het bestand kon niet worden opgeslagen in <map>: <reden>. Kies een andere map ..."
        const QString named = QDir::toNativeSeparators(locked) + QStringLiteral(": ");
        ASSERT_TRUE(failure->contains(named)) << failure->toStdString();
        const QString reason = failure->mid(failure->indexOf(named) + named.size()).section(QLatin1Char('.'), 0, 0);
        EXPECT_FALSE(reason.trimmed().isEmpty()) << failure->toStdString();
        if (!root) EXPECT_EQ(reason, QStringLiteral("er mag in deze map niet geschreven worden")) << failure->toStdString();
        EXPECT_TRUE(failure->contains(QStringLiteral("Kies een andere map"))) << failure->toStdString();
        EXPECT_TRUE(entriesNamed(locked, kind.fileName).isEmpty()) << "something was left behind";

        const QString open = scratch.filePath(QStringLiteral("open-") + QString::fromUtf8(kind.kind).left(3));
        ASSERT_TRUE(QDir().mkpath(open));
        EXPECT_EQ(kind.save(open, bytes), std::nullopt);
        QFile written(QDir(open).filePath(kind.fileName));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll().size(), qsizetype(bytes.size()));
    }
}

// A name the server gives never replaces a file: the next free "naam (n).ext".
TEST(UserFileSaves, AnUnusedNameIsNumberedBesideTheTakenOnes) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir dir(scratch.path());
    const auto touch = [&](const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(ui::unusedFilePath(dir.path(), QStringLiteral("factuur-7.pdf")), dir.filePath(QStringLiteral("factuur-7.pdf")));
    touch(QStringLiteral("factuur-7.pdf"));
    touch(QStringLiteral("factuur-7 (2).pdf"));
    EXPECT_EQ(ui::unusedFilePath(dir.path(), QStringLiteral("factuur-7.pdf")),
              dir.filePath(QStringLiteral("factuur-7 (3).pdf")));
    touch(QStringLiteral("export"));
    EXPECT_EQ(ui::unusedFilePath(dir.path(), QStringLiteral("export")), dir.filePath(QStringLiteral("export (2)")));
    // A dangling link counts as taken: writing there would follow it.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nergens")), dir.filePath(QStringLiteral("link.zip"))));
    EXPECT_EQ(ui::unusedFilePath(dir.path(), QStringLiteral("link.zip")), dir.filePath(QStringLiteral("link (2).zip")));
    EXPECT_EQ(ui::unusedFilePath(dir.path(), QStringLiteral(".verborgen")), dir.filePath(QStringLiteral(".verborgen")));
}

// A save into a folder others share: a link at the name (another user's, one
// that points nowhere) is a file that is there, and is replaced itself; the
// file it points at is never written. The mode is set as the file is made.
TEST(UserFileSaves, ALinkAtTheNameIsReplacedNeverFollowed) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir dir(scratch.path());
    const QString target = dir.filePath(QStringLiteral("van-een-ander.txt"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("van een ander");
    }
    const QString nowhere = dir.filePath(QStringLiteral("nog-niet/daar.bvbs"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("nog-niet"))));
    const QString toFile = dir.filePath(QStringLiteral("kopie.bvbs"));
    const QString dangling = dir.filePath(QStringLiteral("nieuw.bvbs"));
    ASSERT_TRUE(QFile::link(target, toFile));
    ASSERT_TRUE(QFile::link(nowhere, dangling));

    EXPECT_TRUE(ui::pathIsTaken(dangling)) << "a dangling link is a name that is there";
    EXPECT_TRUE(ui::pathIsTaken(toFile));
    EXPECT_FALSE(ui::pathIsTaken(dir.filePath(QStringLiteral("vrij.bvbs"))));

    const std::string bytes = "BVBS back-up";
    for (const QString& link : {toFile, dangling}) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(ui::writeUserFile(link, bytes.data(), bytes.size(), ui::UserFileAccess::ownerOnly), std::nullopt);
        const QFileInfo written(link);
        EXPECT_FALSE(written.isSymLink()) << "the link was followed";
        QFile file(link);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), bytes);
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    QFile other(target);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("van een ander"));
    EXPECT_FALSE(QFileInfo::exists(nowhere)) << "the dangling link's target was created";
    EXPECT_TRUE(entriesNamed(dir.path(), QStringLiteral(".")).filter(QStringLiteral(".part")).isEmpty());

    // An ordinary file gets the umask's mode, and one written over keeps the mode it had.
    const mode_t umask = ::umask(022);
    const QString plain = dir.filePath(QStringLiteral("btw.csv"));
    EXPECT_EQ(ui::writeUserFile(plain, bytes.data(), bytes.size()), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(plain).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(::chmod(QFile::encodeName(plain).constData(), 0640), 0);
    EXPECT_EQ(ui::writeUserFile(plain, bytes.data(), bytes.size()), std::nullopt);
    ASSERT_EQ(::lstat(QFile::encodeName(plain).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ::umask(umask);
}

}  // namespace
}  // namespace brevanto
