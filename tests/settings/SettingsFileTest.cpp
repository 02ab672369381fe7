/*
 * Checks where the settings file is placed and how the five slot names pass through it. The path
 * test moves the whole process into a folder and asks for the path from there, while the other
 * tests write, read and inspect a file in a temporary folder of their own. Slot index n is stored
 * as section [BINn+1], so index 2 is [BIN3].
 */
#include "ui/settings/SettingsFile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// The working directory belongs to the whole process, so it is put back at the end of the scope.
// Each use sits in its own block, inside the life of the TempDir it points into.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const fs::path& path) : old_(fs::current_path()) {
        fs::current_path(path);
    }
    ~CurrentDirectory() { fs::current_path(old_); }

  private:
    fs::path old_;
};

TEST(SettingsPath, IsFixedFromTheCurrentDirectory) {
    test::TempDir dir;
    {
        CurrentDirectory here(dir.path());
        // Compared with current_path() and not dir.path(), since the system may report the folder
        // with symbolic links resolved.
        EXPECT_EQ(BuildSettingsPath(), fs::current_path().string() + "/Veldmark.ini");
    }
    {
        CurrentDirectory root("/");
        EXPECT_EQ(BuildSettingsPath(), "//Veldmark.ini") << "the separator is always added";
    }
    // 246 bytes of folder leave room for "/Veldmark.ini" and the terminator; one more does not.
    const std::string base = dir.path().string() + "/";
    // The base must not exceed 246 bytes, as the subtraction is unsigned.
    const auto fits = base + std::string(246 - base.size(), 'd');
    const auto tooLong = base + std::string(247 - base.size(), 'e');
    fs::create_directory(fits);
    fs::create_directory(tooLong);
    {
        CurrentDirectory here(fits);
        ASSERT_TRUE(BuildSettingsPath());
        // 246 bytes of folder and 13 of "/Veldmark.ini" make 259, leaving one of 260 for the
        // terminator.
        EXPECT_EQ(BuildSettingsPath()->size(), 259u);
    }
    {
        CurrentDirectory here(tooLong);
        EXPECT_FALSE(BuildSettingsPath()) << "neither read nor written";
    }
}

class Settings : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string path = (dir / "Veldmark.ini").string();
};

TEST_F(Settings, FirstRunWritesOnlyTheSlotsWithANameAndReadsThemBack) {
    // No file exists yet, and reading gives five empty names instead of an error.
    EXPECT_EQ(ReadSettings(path), SlotFileNames{});
    WriteSettings(path, {"/images/u-boot.bin", "", "rel/cramfs.bin", "", ""});
    EXPECT_EQ(test::ReadText(path),
              "[BIN1]\nfile=/images/u-boot.bin\n[BIN3]\nfile=rel/cramfs.bin\n");
    EXPECT_EQ(ReadSettings(path),
              (SlotFileNames{"/images/u-boot.bin", "", "rel/cramfs.bin", "", ""}));
}

TEST_F(Settings, AnEmptiedFieldKeepsTheEntryAndOtherSectionsSurvive) {
    test::WriteText(path, "[Bench]\nstation=3\n[BIN3]\nfile=/old/cramfs.bin\nnote=x\n");
    WriteSettings(path, {"", "", "", "/new/shboot.bin", ""});
    // An empty name means "leave alone", not "delete": after this second write [BIN3] still has
    // its old file and [BIN4] the one just written.
    WriteSettings(path, {"", "", "", "", ""});
    const SlotFileNames read = ReadSettings(path);
    EXPECT_EQ(read[2], "/old/cramfs.bin");
    EXPECT_EQ(read[3], "/new/shboot.bin");
    EXPECT_NE(test::ReadText(path).find("[Bench]\nstation=3\n"), std::string::npos);
    EXPECT_NE(test::ReadText(path).find("note=x\n"), std::string::npos);
}

TEST_F(Settings, NamesLongerThanTheBufferAreNeverCut) {
    const std::string longest(255, 'a');
    // 256 bytes, one beyond the longest name that is stored.
    const std::string tooLong = "/" + std::string(255, 'b');
    WriteSettings(path, {longest, tooLong, "", "", ""});
    EXPECT_EQ(ReadSettings(path)[0], longest);
    EXPECT_EQ(ReadSettings(path)[1], "") << "a longer name is not stored cut";

    // A longer name stored by hand reads back cut, but never inside a character.
    const std::string kana = "ｱ";  // three bytes in UTF-8
    // 253 bytes and two characters of three make 259. A plain cut at 255 would fall two bytes into
    // the first of them, so that character is dropped whole and 253 bytes remain.
    std::string stored(253, 'c');
    stored += kana + kana;
    test::WriteText(path, "[BIN5]\nfile=" + stored + "\n");
    EXPECT_EQ(ReadSettings(path)[4], std::string(253, 'c'));
}

}  // namespace
}  // namespace veldmark
