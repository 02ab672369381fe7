#include "ui/settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Paths.h"
#include "platform/TextUtil.h"
#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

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
    const char separator = platform::kPathSeparator;
    test::TempDir dir;
    {
        CurrentDirectory here(dir.path());
        EXPECT_EQ(BuildSettingsPath(), fs::current_path().string() + separator + "Veldmark.ini");
    }
    {
        CurrentDirectory root(fs::current_path().root_path());
        const std::string folder = fs::current_path().string();
        ASSERT_EQ(folder.back(), separator);
        EXPECT_EQ(BuildSettingsPath(), folder + separator + "Veldmark.ini")
            << "the separator is always added";
    }
    // 246 bytes of folder leave room for "/Veldmark.ini" and the terminator; one more does not.
    const std::string base = dir.path().string() + separator;
    const auto fits = base + std::string(246 - base.size(), 'd');
    const auto tooLong = base + std::string(247 - base.size(), 'e');
    fs::create_directory(fits);
    fs::create_directory(tooLong);
    {
        CurrentDirectory here(fits);
        ASSERT_TRUE(BuildSettingsPath());
        EXPECT_EQ(BuildSettingsPath()->size(), 259u);
    }
    {
        CurrentDirectory here(tooLong);
        EXPECT_FALSE(BuildSettingsPath()) << "neither read nor written";
    }
}

// The file's text as its lines read, whatever encoding and line ends the writer chose.
std::string Text(const std::string& path) {
    std::string text = platform::DecodeTextFile(test::ReadText(path));
    std::erase(text, '\r');
    return text;
}

class Settings : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string path = (dir / "Veldmark.ini").string();
};

TEST_F(Settings, FirstRunWritesOnlyTheSlotsWithANameAndReadsThemBack) {
    EXPECT_EQ(ReadSettings(path), SlotFileNames{});
    WriteSettings(path, {"/images/u-boot.bin", "", "rel/cramfs.bin", "", ""});
    EXPECT_EQ(Text(path), "[BIN1]\nfile=/images/u-boot.bin\n[BIN3]\nfile=rel/cramfs.bin\n");
    EXPECT_EQ(ReadSettings(path),
              (SlotFileNames{"/images/u-boot.bin", "", "rel/cramfs.bin", "", ""}));
}

TEST_F(Settings, AnEmptiedFieldKeepsTheEntryAndOtherSectionsSurvive) {
    test::WriteText(path, "[Bench]\nstation=3\n[BIN3]\nfile=/old/cramfs.bin\nnote=x\n");
    WriteSettings(path, {"", "", "", "/new/shboot.bin", ""});
    WriteSettings(path, {"", "", "", "", ""});
    const SlotFileNames read = ReadSettings(path);
    EXPECT_EQ(read[2], "/old/cramfs.bin");
    EXPECT_EQ(read[3], "/new/shboot.bin");
    EXPECT_NE(Text(path).find("[Bench]\nstation=3\n"), std::string::npos);
    EXPECT_NE(Text(path).find("note=x\n"), std::string::npos);
}

TEST_F(Settings, NamesLongerThanTheBufferAreNeverCut) {
    const std::string longest(255, 'a');
    std::string tooLong(256, 'b');  // "/bbb...": not "/" + a string, where GCC 12 warns falsely
    tooLong[0] = '/';
    WriteSettings(path, {longest, tooLong, "", "", ""});
    EXPECT_EQ(ReadSettings(path)[0], longest);
    EXPECT_EQ(ReadSettings(path)[1], "") << "a longer name is not stored cut";

    // A longer name stored by hand reads back cut, but never inside a character.
    const std::string kana = "ｱ";  // three bytes in UTF-8
    std::string stored(253, 'c');
    stored += kana + kana;
    // A UTF-8 file names its encoding with the mark, for the system's profile functions.
    test::WriteText(path, "\xEF\xBB\xBF[BIN5]\nfile=" + stored + "\n");
    EXPECT_EQ(ReadSettings(path)[4], std::string(253, 'c'));
}

TEST_F(Settings, JapaneseNamesSurviveAWriteAndARead) {
    const SlotFileNames names{"/画像/u-boot.bin", "", "/ｲﾒｰｼﾞ/cramfs.bin", "", ""};
    WriteSettings(path, names);
    EXPECT_EQ(ReadSettings(path), names);
}

// On a system whose ANSI code page is CP932, the file an older version wrote in it reads right,
// and what is written into it stays CP932, as that version reads it.
TEST_F(Settings, AnAnsiFileOfTheJapaneseCodePageReadsAndStaysSo) {
    if (platform::SystemNarrowFromUtf8("テスト") != "\x83\x65\x83\x58\x83\x67") {
        GTEST_SKIP() << "the system's narrow encoding is not CP932";
    }
    test::WriteText(path, "[BIN1]\r\nfile=C:\\\x83\x65\x83\x58\x83\x67\\a.bin\r\n");
    EXPECT_EQ(ReadSettings(path)[0], "C:\\テスト\\a.bin");
    WriteSettings(path, {"C:\\テスト\\a.bin", "C:\\データ\\b.bin", "", "", ""});
    EXPECT_NE(test::ReadText(path).find("file=C:\\\x83\x66\x81\x5B\x83\x5E\\b.bin"),
              std::string::npos);
    EXPECT_EQ(ReadSettings(path)[1], "C:\\データ\\b.bin");
}

}  // namespace
}  // namespace veldmark
