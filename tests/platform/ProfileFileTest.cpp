/*
 * Exercises reading and writing of INI files through the two profile functions, each test on a
 * Veldmark.ini in its own temporary folder. Reads go through Get, which also checks the
 * terminator; writes are judged by reading values back or by comparing the file's text. Some
 * expectations depend on kSystemProfileFunctions: where the system's own functions are in use, the
 * exact layout and the handling of links are not checked.
 */
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/TextUtil.h"
#include "tests/support/TempDir.h"

namespace veldmark::platform {
namespace {

namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
  protected:
    // The size is the whole buffer with its terminator and must be at least 1.
    std::string Get(const char* section, const char* key, std::size_t size = 256,
                    const char* defaultValue = "") {
        // The filler is not NUL, so a terminator that was never written is noticed below.
        std::string buffer(size, '\x7F');
        const std::size_t length =
            GetPrivateProfileString(section, key, defaultValue, buffer.data(), size, path);
        EXPECT_EQ(buffer[length], '\0');
        return buffer.substr(0, length);
    }

    test::TempDir dir;
    std::string path = (dir / "Veldmark.ini").string();
};

// The file's text as its lines read, whatever encoding and line ends the writer chose.
std::string Text(const std::string& path) {
    // Decoding and dropping CR let one expected text serve both implementations; tests that check
    // the exact bytes use ReadText instead.
    std::string text = DecodeTextFile(test::ReadText(path));
    std::erase(text, '\r');
    return text;
}

TEST_F(ProfileFile, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(Get("BIN1", "file"), "");
    // The default is trimmed of its blanks just as a stored value is.
    EXPECT_EQ(Get("BIN1", "file", 256, "  fallback  "), "fallback");
    test::WriteText(path, "[BIN1]\nother=x\n");
    EXPECT_EQ(Get("BIN1", "file"), "");
    EXPECT_EQ(Get("BIN2", "file"), "");
}

TEST_F(ProfileFile, ReadsNamesCaseInsensitivelyAndCutsToTheBuffer) {
    // Blanks inside the brackets, around the equals sign and at the line's end do not count, and a
    // pair of quotes around a value is taken off.
    test::WriteText(path,
                    "; settings\r\n"
                    "[ bin1 ]\r\n"
                    "FILE = /home/op/u-boot.bin  \r\n"
                    "[BIN2]\r\n"
                    "file=\"/with quotes.bin\"\r\n"
                    "[BIN3]\n"
                    "file=0123456789\n");
    EXPECT_EQ(Get("BIN1", "file"), "/home/op/u-boot.bin");
    EXPECT_EQ(Get("bin2", "File"), "/with quotes.bin");
    // A buffer of 5 holds four characters and the terminator; a buffer of 1 holds the terminator
    // alone.
    EXPECT_EQ(Get("BIN3", "file", 5), "0123");
    EXPECT_EQ(Get("BIN3", "file", 1), "");
}

// Windows reads a line end as CR LF, LF or a CR alone (old Mac files).
TEST_F(ProfileFile, EveryLineEndStartsALine) {
    const struct {
        const char* what;
        const char* end;
    } cases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR alone", "\r"}};
    for (const auto& c : cases) {
        const std::string end = c.end;
        test::WriteText(path, "[BIN1]" + end + "file=/a.bin" + end + end + "[BIN2]" + end +
                                  "file=/b.bin" + end);
        EXPECT_EQ(Get("BIN1", "file"), "/a.bin") << c.what;
        EXPECT_EQ(Get("BIN2", "file"), "/b.bin") << c.what;
        // The write has to split the file into the same lines as the read does. Were a file with
        // lone CRs taken as one line, the new key would not land in BIN2 or the old values would
        // be lost.
        ASSERT_TRUE(WritePrivateProfileString("BIN2", "note", "x", path)) << c.what;
        EXPECT_EQ(Get("BIN1", "file"), "/a.bin") << c.what << ", after a write";
        EXPECT_EQ(Get("BIN2", "file"), "/b.bin") << c.what << ", after a write";
        EXPECT_EQ(Get("BIN2", "note"), "x") << c.what;
    }
    test::WriteText(path, "[BIN1]\rfile=/a.bin\r\n[BIN2]\nfile=/b.bin");
    EXPECT_EQ(Get("BIN1", "file"), "/a.bin") << "mixed ends";
    EXPECT_EQ(Get("BIN2", "file"), "/b.bin") << "mixed ends, none at the end";
}

TEST_F(ProfileFile, WritingKeepsEverythingElse) {
    test::WriteText(path,
                    "[Operator]\n"
                    "name=Sato\n"
                    "\n"
                    "[BIN3]\n"
                    "note=keep me\n"
                    "FILE=/old/cramfs.bin\n"
                    "\n"
                    "[Other]\n"
                    "x=1\n");
    // The three writes take different paths. The first finds FILE whatever its case and replaces
    // that line where it stands, with the key spelled as given. The second finds no such section
    // and appends one at the end. The third adds a key to an existing section, behind its last
    // entry and before the blank line.
    ASSERT_TRUE(WritePrivateProfileString("BIN3", "file", "/new/cramfs.bin", path));
    ASSERT_TRUE(WritePrivateProfileString("bin1", "file", "u-boot.bin", path));
    ASSERT_TRUE(WritePrivateProfileString("Operator", "shift", "night", path));
    if (kSystemProfileFunctions) {
        // The system lays the file out its own way; what it keeps is every other value.
        EXPECT_EQ(Get("Operator", "name"), "Sato");
        EXPECT_EQ(Get("BIN3", "note"), "keep me");
        EXPECT_EQ(Get("BIN3", "file"), "/new/cramfs.bin");
        EXPECT_EQ(Get("Other", "x"), "1");
    } else {
        EXPECT_EQ(test::ReadText(path),
                  "[Operator]\n"
                  "name=Sato\n"
                  "shift=night\n"
                  "\n"
                  "[BIN3]\n"
                  "note=keep me\n"
                  "file=/new/cramfs.bin\n"
                  "\n"
                  "[Other]\n"
                  "x=1\n"
                  "[bin1]\n"
                  "file=u-boot.bin\n");
    }
    EXPECT_EQ(Get("BIN1", "FILE"), "u-boot.bin");
}

TEST_F(ProfileFile, FirstWriteCreatesTheFileAndNothingIsLeftBeside) {
    ASSERT_TRUE(WritePrivateProfileString("BIN1", "file", "/a.bin", path));
    ASSERT_TRUE(WritePrivateProfileString("BIN3", "file", "/c.bin", path));
    EXPECT_EQ(Text(path), "[BIN1]\nfile=/a.bin\n[BIN3]\nfile=/c.bin\n");
    // Counts what is in the folder; the settings file itself is the one entry allowed.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file stays behind";
}

TEST_F(ProfileFile, AReadOnlyFileOrFolderIsNotWrittenAndStaysWhole) {
    test::WriteText(path, "[BIN1]\nfile=/a.bin\n");
    // The folder stays writable, so on POSIX replacing the file by a rename would still succeed.
    // The refusal has to come from the file's own missing write bits.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(WritePrivateProfileString("BIN1", "file", "/b.bin", path));
    EXPECT_EQ(Text(path), "[BIN1]\nfile=/a.bin\n");

    const fs::path lockedFolder = dir / "locked";
    fs::create_directory(lockedFolder);
    fs::permissions(lockedFolder,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string inLocked = (lockedFolder / "Veldmark.ini").string();
    // The probe tells whether the folder's permissions bind this process; if the file appears, the
    // checks below would prove nothing and are passed over.
    test::WriteText(lockedFolder / "probe", "");
    // Root writes into any folder, and so does everyone into a read-only folder on Windows.
    if (!fs::exists(lockedFolder / "probe")) {
        EXPECT_FALSE(WritePrivateProfileString("BIN1", "file", "/b.bin", inLocked));
        EXPECT_FALSE(fs::exists(inLocked));
    }
}

TEST_F(ProfileFile, ValuesWithLineBreaksAreRefusedAndLinksWrittenThrough) {
    test::WriteText(path, "[BIN1]\nfile=/a.bin\n");
    // Written as it is, this value would end the line early and add a BIN2 section with a file of
    // its own.
    EXPECT_FALSE(WritePrivateProfileString("BIN1", "file", "/x\n[BIN2]\nfile=/y", path));
    EXPECT_EQ(Text(path), "[BIN1]\nfile=/a.bin\n");

    if (kSystemProfileFunctions) {
        return;  // links are the POSIX implementation's own concern
    }
    const std::string link = (dir / "link.ini").string();
    fs::create_symlink(path, link);
    ASSERT_TRUE(WritePrivateProfileString("BIN1", "file", "/b.bin", link));
    // Replacing the link itself by a new file would leave the real settings file unchanged; the
    // link must survive and its target carry the new value.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadText(path), "[BIN1]\nfile=/b.bin\n");
}

// Found by fuzzing: a UTF-8 mark followed by the bytes of a UTF-16 mark was written back
// without its UTF-8 mark, and then read as UTF-16: the value just written was lost.
TEST_F(ProfileFile, AByteOrderMarkIsKeptSoTheFileReadsTheSameAfterAWrite) {
    // The escape \xFE ends at the N only because N is no hexadecimal digit; a letter from A to F
    // there would become part of it.
    test::WriteText(path, "\xEF\xBB\xBF\xFF\xFEN=0\n[BIN1]\nfile=/a.bin\n");
    ASSERT_TRUE(WritePrivateProfileString("BIN3", "file", "/c.bin", path));
    EXPECT_EQ(Get("BIN3", "file"), "/c.bin");
    EXPECT_EQ(Get("BIN1", "file"), "/a.bin");
    EXPECT_EQ(test::ReadText(path).rfind("\xEF\xBB\xBF", 0), 0u);
}

}  // namespace
}  // namespace veldmark::platform
