// Replays every kept input of the fuzz targets (fuzz/corpus/<target>/: the
// seeds and each input that once found a fault) through the same target code,
// built with the normal compiler. A target throws when a property breaks; an
// escaped exception of the code under test fails here too.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace brevanto::fuzz {
// Declared by hand, with no shared header, so a changed parameter list shows up only when linking.
// All share one signature so that they fit Target::run.
int json_value(const std::uint8_t*, std::size_t);
int sync_payloads(const std::uint8_t*, std::size_t);
int layout_template(const std::uint8_t*, std::size_t);
int callback_url(const std::uint8_t*, std::size_t);
int retry_after(const std::uint8_t*, std::size_t);
int content_disposition(const std::uint8_t*, std::size_t);
int layout_run(const std::uint8_t*, std::size_t);
}  // namespace brevanto::fuzz

namespace {

// The name is both the corpus folder and the test name suffix, so it may hold only letters, digits
// and underscores, as GoogleTest demands.
struct Target {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
};

// GoogleTest finds this by argument-dependent lookup; without it, parameters would be printed as
// raw bytes.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

class FuzzRegression : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegression, KeptInputsPass) {
    const auto folder = std::filesystem::path(BREVANTO_FUZZ_CORPUS_DIR) / GetParam().name;
    // Stops here because directory_iterator throws on a missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Subfolders are not searched.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        try {
            // The return value is ignored: only an exception counts as a failure. An empty file is
            // replayed too, with size 0.
            GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        } catch (const std::exception& error) {
            // Does not end the test, so one run lists each failing input by file name.
            ADD_FAILURE() << entry.path().filename() << ": " << error.what();
        }
        // Failed inputs count as well, so the check below trips only when the folder holds no
        // regular file.
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << "no kept inputs in " << folder;
}

// Yields names such as Targets/FuzzRegression.KeptInputsPass/json_value. A new target needs its
// declaration above, an entry here and a corpus folder with at least one file.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression,
                         ::testing::Values(Target{"json_value", brevanto::fuzz::json_value},
                                           Target{"sync_payloads", brevanto::fuzz::sync_payloads},
                                           Target{"layout_template", brevanto::fuzz::layout_template},
                                           Target{"callback_url", brevanto::fuzz::callback_url},
                                           Target{"retry_after", brevanto::fuzz::retry_after},
                                           Target{"content_disposition", brevanto::fuzz::content_disposition},
                                           Target{"layout_run", brevanto::fuzz::layout_run}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
