// A file's contents replaced in a folder others may write: what is planted there is not followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/File.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

namespace veldmark::platform {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplaceFileContents, ALinkPlantedBesideTheFileIsNeverWrittenThrough) {
    const test::TempDir dir;
    const fs::path victim = dir / "victim.txt";
    { std::ofstream(victim, std::ios::binary) << "keep me"; }
    const fs::path shared = dir / "spi.bin";
    std::error_code linked;
    // The name of the file being written beside it, as a program that wrote a fixed one used.
    fs::create_symlink(victim, shared.string() + ".part", linked);
    if (linked) {
        GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
    }
    const std::string data = "new contents";
    const auto written = ReplaceFileContents(Utf8FromPath(shared), data.data(), data.size());
    ASSERT_TRUE(written) << written.reason();
    EXPECT_EQ(Contents(shared), data);
    EXPECT_EQ(Contents(victim), "keep me");
    // Nothing of its own left beside it: the planted link, and the file.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u);
}

}  // namespace
}  // namespace veldmark::platform
