/*
 * Picks the content type of a bank statement file from its name alone, without opening the file.
 * The extension is lower-cased first, and unknown ones count as plain text.
 */
#include <gtest/gtest.h>

#include "Domain/StatementFile.hpp"

namespace brevanto {
namespace {

TEST(StatementFileTest, ContentTypeFollowsTheLowerCasedExtension) {
    struct Case {
        const char* name;
        const char* type;
    };
    for (const Case& c : {Case{"afschrift.PDF", "application/pdf"}, Case{"export.Csv", "text/csv"},
                          Case{"rabo.STA", "text/plain"}, Case{"ing.mt940", "text/plain"},
                          Case{"notities.txt", "text/plain"}, Case{"map.pdf/rabo.sta", "text/plain"},
                          Case{"tabel.xlsx", "text/plain"}})
        EXPECT_EQ(StatementFile::contentType(c.name), c.type) << c.name;
}

TEST(StatementFileTest, ANameWithoutExtensionGetsTheCallersType) {
    // A dot at the end or in a folder name gives no extension, so the caller's fallback applies,
    // or text/plain when there is none.
    for (const char* name : {"afschrift", "afschrift.", "map.csv/afschrift", ""}) {
        EXPECT_EQ(StatementFile::lowerExtension(name), std::nullopt) << name;
        EXPECT_EQ(StatementFile::contentType(name), "text/plain") << name;
        EXPECT_EQ(StatementFile::contentType(name, "application/octet-stream"), "application/octet-stream") << name;
    }
    // A leading dot does start an extension here.
    EXPECT_EQ(StatementFile::lowerExtension(".sta"), "sta");
}

}  // namespace
}  // namespace brevanto
