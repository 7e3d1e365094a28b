// Following a link to a file the person named: their own links, and links
// in folders only they may write, are followed; another user's link in a
// folder others may write is not, wherever it stands on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Support/CheckedFile.hpp"
#include "Support/UUID.hpp"

using namespace brevanto;
namespace fs = std::filesystem;

namespace {

struct CheckedFileTest : ::testing::Test {
    const fs::path root = fs::temp_directory_path() / ("brevanto-named-" + makeUUID());
    static constexpr uid_t kOther = 65534;

    void SetUp() override {
        // Only root makes a link another user owns.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path folder(const std::string& name, mode_t mode) {
        const auto path = root / name;
        fs::create_directory(path);
        ::chmod(path.c_str(), mode);
        return path;
    }
    fs::path file(const fs::path& where, const std::string& text) {
        std::ofstream(where, std::ios::binary) << text;
        return where;
    }
    fs::path link(const fs::path& where, const fs::path& target, uid_t owner) {
        fs::create_symlink(target, where);
        EXPECT_EQ(::lchown(where.c_str(), owner, owner), 0);
        return where;
    }
};

TEST_F(CheckedFileTest, AnotherUsersLinkInAFolderOthersMayWriteIsRefusedWhereverItStands) {
    const auto secrets = folder("geheim", 0700);
    const auto secret = file(secrets / "sleutel", "-----BEGIN PRIVATE KEY-----");
    const auto open = folder("open", 0777);
    const auto shared = folder("gedeeld", 0770);
    const auto sticky = folder("tmp", 01777);
    const auto own = folder("eigen", 0755);
    const auto plainFile = file(open / "gewoon.pdf", "%PDF-1.7");
    ::chown(plainFile.c_str(), kOther, kOther);

    struct Case {
        fs::path path;
        CheckedFile::Refusal refusal;
    };
    const std::vector<Case> cases{
        {link(open / "bon.pdf", secret, kOther), CheckedFile::Refusal::foreignLink},
        {link(shared / "bon.pdf", secret, kOther), CheckedFile::Refusal::foreignLink},
        {link(sticky / "bon.pdf", secret, kOther), CheckedFile::Refusal::foreignLink},
        // The person's own link to another's, and another's folder link on the way.
        {link(own / "via.pdf", open / "bon.pdf", 0), CheckedFile::Refusal::foreignLink},
        {link(open / "map", secrets, kOther) / "sleutel", CheckedFile::Refusal::foreignLink},
        {link(own / "relatief.pdf", "../open/bon.pdf", 0), CheckedFile::Refusal::foreignLink},
        // Followed: the person's own link, and another's in a folder only the person writes.
        {link(open / "mijn.pdf", secret, 0), CheckedFile::Refusal::none},
        {link(own / "zijn.pdf", secret, kOther), CheckedFile::Refusal::none},
        {plainFile, CheckedFile::Refusal::none},
        {secret, CheckedFile::Refusal::none},
        {open / "ontbreekt.pdf", CheckedFile::Refusal::unreadable},
    };
    for (const auto& c : cases) {
        const CheckedFile opened = CheckedFile::open(c.path);
        EXPECT_EQ(opened.refusal(), c.refusal) << c.path;
        EXPECT_EQ(opened.fd() >= 0, c.refusal == CheckedFile::Refusal::none) << c.path;
    }
}

}  // namespace
