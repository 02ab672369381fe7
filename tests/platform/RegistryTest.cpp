/*
 * Checks the lookup of keys and values in the registry. Most tests write a .reg export into a
 * temporary folder, point the environment variable at it, open a key and query it; they are
 * skipped where the system has its own registry. Together they fix the export syntax that is
 * understood, the conversion of UTF-16 data to UTF-8, and the buffer rules callers rely on. The
 * last test stores values through SdkRegistry instead and runs on either kind of system.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/SdkRegistry.h"
#include "tests/support/TempDir.h"

namespace veldmark::platform {
namespace {

// The second key lies directly below the first, so a file can name the first and still lack the
// second.
constexpr const char* kDrv = "SOFTWARE\\OSPRELL\\QM480SYS\\DRV";
constexpr const char* kTq515 = "SOFTWARE\\OSPRELL\\QM480SYS\\DRV\\Tq515";

// Each character of an ASCII text as one UTF-16LE unit.
std::string Ascii16(std::string_view text) {
    std::string wide;
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// The stand-in that Linux reads its registry from; Windows reads its own registry instead.
class RegistryFile : public ::testing::Test {
  protected:
    // Skipping in SetUp keeps the test's body from running at all.
    void SetUp() override {
        if (kSystemRegistry) {
            GTEST_SKIP() << "this system has a registry of its own, not the stand-in's file";
        }
    }
    void Use(const std::string& text) { test::WriteText(file, text); }
    // Does the same as Use; the name marks content whose encoding the test has chosen byte by
    // byte.
    void UseBytes(const std::string& bytes) { test::WriteText(file, bytes); }

    test::TempDir dir;
    std::string file = (dir / "registry.reg").string();
    // Must stay below the file's path, which it is built from.
    test::ScopedEnv variable{kRegistryEnvironmentVariable, file};
};

TEST_F(RegistryFile, ReadsStringValuesWithTheirEscapes) {
    // Two layers of escapes meet here: four backslashes in the source are two in the file and one
    // in the value. The Path line therefore ends in an escaped backslash followed by the closing
    // quote.
    Use("Windows Registry Editor Version 5.00\r\n\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV\\Tq515]\r\n"
        "\"Path\"=\"C:\\\\Program Files\\\\SDK\\\\\"\r\n"
        "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
        "@=\"default\"\r\n");
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, kTq515);
    ASSERT_TRUE(key);
    char buffer[260];
    ASSERT_TRUE(key->QueryString("Path", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "C:\\Program Files\\SDK\\");
    ASSERT_TRUE(key->QueryString("quoted", buffer, sizeof buffer)) << "names ignore case";
    EXPECT_STREQ(buffer, "say \"hi\"");
    // An empty name asks for the key's default value, which the export writes as @.
    ASSERT_TRUE(key->QueryString("", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "default");
    std::size_t size = 0;
    ASSERT_TRUE(key->QueryValue("Path", buffer, sizeof buffer, &size));
    // The path has 21 characters, so the size is 22.
    EXPECT_EQ(size, std::string("C:\\Program Files\\SDK\\").size() + 1) << "counts the NUL";
}

TEST_F(RegistryFile, MissingFileKeysAndValuesAreFailures) {
    // Nothing has been written yet, so this is the case of no file at all.
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, kDrv)) << "no file";
    Use("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV]\n"
        "\"Product\"=\"Tq515\"\n");
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, kTq515)) << "no such key";
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, kDrv)) << "other root";
    // No line of the file names this key; it exists because a deeper one does, and case does not
    // matter.
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::LocalMachine, "software\\osprell"))
        << "a key above a named one exists";
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, kDrv);
    ASSERT_TRUE(key);
    // The text put in first shows that a failed query leaves the buffer alone.
    char buffer[128] = "untouched";
    EXPECT_FALSE(key->QueryString("Path", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "untouched");

    // The same key and value as before, so only the missing first line can make the difference.
    Use("[HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV]\n\"Product\"=\"Tq515\"\n");
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, kDrv))
        << "a file without the export header is no registry";
}

TEST_F(RegistryFile, AStringFitsOnlyWithItsTerminator) {
    // With a buffer of 260 bytes, 259 characters and the terminator just fit; 260 characters need
    // 261.
    Use("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n"
        "\"Fits\"=\"" +
        std::string(259, 'a') +
        "\"\n"
        "\"TooLong\"=\"" +
        std::string(260, 'b') +
        "\"\n"
        "\"Number\"=dword:41424344\n");
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "K");
    ASSERT_TRUE(key);
    char buffer[260];
    ASSERT_TRUE(key->QueryString("Fits", buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), std::string(259, 'a'));
    // Overwrites the text of the successful query, so a failing one that stores even its first
    // byte is seen.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_FALSE(key->QueryString("TooLong", buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], 'x') << "nothing cut is left behind";
    std::size_t size = 0;
    EXPECT_FALSE(key->QueryValue("TooLong", buffer, sizeof buffer, &size));
    EXPECT_EQ(size, 261u) << "the size needed is told";

    // Data without a terminator (a number) gets one, which must fit too.
    char small[5];
    // A dword is kept with its low byte first, so 41424344 is stored as 44 43 42 41 and reads
    // DCBA. Its 4 bytes and the added terminator need 5.
    ASSERT_TRUE(key->QueryString("Number", small, sizeof small));
    EXPECT_STREQ(small, "DCBA");
    EXPECT_FALSE(key->QueryString("Number", small, 4));
}

TEST_F(RegistryFile, ReadsNumbersBinaryContinuationsAndDeletions) {
    // Later lines act on earlier ones: the trailing backslash joins the next line to make four
    // bytes, =- removes the value set just before, and a key with a leading minus is removed
    // again. The unknown root must not spoil the rest of the file.
    Use("Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\A]\n"
        "\"Bin\"=hex:01,02,\\\n"
        "  03,ff\n"
        "\"Expand\"=hex(2):41,00,00,00\n"  // UTF-16 in a version 5 file: "A" and its NUL
        "\"Gone\"=\"x\"\n"
        "\"Gone\"=-\n"
        "[HKEY_LOCAL_MACHINE\\A\\B]\n"
        "\"V\"=\"1\"\n"
        "[-HKEY_LOCAL_MACHINE\\A\\B]\n"
        "[HKEY_NOWHERE\\C]\n"
        "\"V\"=\"1\"\n");
    // A trailing backslash and another case still name the key A.
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "a\\");
    ASSERT_TRUE(key);
    std::uint8_t bytes[8] = {};
    std::size_t size = 0;
    ASSERT_TRUE(key->QueryValue("Bin", bytes, sizeof bytes, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(bytes[3], 0xFF);
    ASSERT_TRUE(key->QueryValue("Expand", bytes, sizeof bytes, &size));
    // Four bytes of UTF-16 become two: the size counts the converted text, not the data in the
    // file.
    EXPECT_EQ(size, 2u);
    EXPECT_FALSE(key->QueryValue("Gone", bytes, sizeof bytes, &size));
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, "A\\B"));
}

TEST_F(RegistryFile, ReadsUtf16ExportsAsRegeditWritesThem) {
    // The file starts with the mark FF FE, and each unit has its low byte first: U+30C6 is written
    // C6 30 and comes back as the three UTF-8 bytes E3 83 86.
    const std::string utf16 =
        "\xFF\xFE" +
        Ascii16(
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
            "\"Path\"=\"/opt/sdk/") +
        std::string("\xC6\x30", 2) + Ascii16("\"\r\n");  // katakana TE, U+30C6
    UseBytes(utf16);
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "K");
    ASSERT_TRUE(key);
    char buffer[64];
    ASSERT_TRUE(key->QueryString("Path", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/opt/sdk/\xE3\x83\x86");
}

// Import cases whose results on Windows are known: the data of value "V" under HKLM\K as the
// narrow query gives it, terminator included; nothing where Windows has no such value.
TEST_F(RegistryFile, ReadsValuesAsWindowsImportsThem) {
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\K]\r\n";
    // The terminator is added by hand because the expected data counts it: 7 characters make 8
    // bytes.
    const std::string path = std::string("C:\\sdk\\") + '\0';
    // How hex(2) and hex(7) data is read depends on the header, not on the file's encoding: two
    // bytes a unit under version 5.00, even in a UTF-8 file, and one byte a character under
    // REGEDIT4. Plain hex is never converted. In the multi-string, 10 bytes become 7, as the
    // letter a and the terminators shrink to one byte each while e6,30 grows to three.
    const struct {
        const char* what;
        std::string text;
        bool utf16;  // written as regedit writes: UTF-16LE with its mark
        // Empty where the line is malformed and the value must not exist, as with text after the
        // closing quote. A backslash continues a line only directly after a comma or the type's
        // colon; elsewhere the next line is read on its own, so V must still be found there.
        std::optional<std::string> data;
    } cases[] = {
        {"a string", v5 + key + "\"V\"=\"C:\\\\sdk\\\\\"\r\n", false, path},
        {"a comment after a string", v5 + key + "\"V\"=\"C:\\\\sdk\\\\\";installed by setup\r\n",
         false, path},
        {"a comment after blanks", v5 + key + "\"V\"=\"C:\\\\sdk\\\\\"   ; note\r\n", false, path},
        {"a semicolon inside the string", v5 + key + "\"V\"=\"a;b\"\r\n", false,
         std::string("a;b", 4)},
        {"a comment after a number", v5 + key + "\"V\"=dword:00000041 ;x\r\n", false,
         std::string("A\0\0\0", 4)},
        {"a comment after hex data", v5 + key + "\"V\"=hex:01,02 ; two\r\n", false,
         std::string("\x01\x02", 2)},
        {"other text after a string", v5 + key + "\"V\"=\"x\" y\r\n", false, std::nullopt},
        {"an expandable string in a UTF-16 export",
         v5 + key + "\"V\"=hex(2):43,00,3a,00,5c,00,73,00,64,00,6b,00,5c,00,00,00\r\n", true, path},
        {"an expandable string in a version 5 file re-encoded as UTF-8",
         v5 + key + "\"V\"=hex(2):43,00,3a,00,5c,00,73,00,64,00,6b,00,5c,00,00,00\r\n", false,
         path},
        {"an expandable string in a REGEDIT4 file",
         "REGEDIT4\r\n\r\n" + key + "\"V\"=hex(2):43,3a,5c,73,64,6b,5c,00\r\n", false, path},
        {"an expandable string not expanded", v5 + key + "\"V\"=hex(2):25,00,41,00,25,00,00,00\r\n",
         true, std::string("%A%", 4)},
        {"a multi-string", v5 + key + "\"V\"=hex(7):61,00,00,00,e6,30,00,00,00,00\r\n", true,
         std::string("a\0\xE3\x83\xA6\0\0", 7)},
        {"binary data stays bytes", v5 + key + "\"V\"=hex:43,00,3a,00\r\n", true,
         std::string("C\0:\0", 4)},
        {"a value wrapped after commas",
         v5 + key +
             "\"V\"=hex(2):43,00,3a,00,\\\r\n"
             "  5c,00,73,00,64,00,\\\r\n  6b,00,5c,00,00,00\r\n",
         true, path},
        {"a value wrapped after its type",
         v5 + key +
             "\"V\"=hex(2):\\\r\n"
             "  43,00,3a,00,5c,00,73,00,64,00,6b,00,5c,00,00,00\r\n",
         true, path},
        {"blank and comment lines inside a wrapped value",
         v5 + key +
             "\"V\"=hex(2):43,00,3a,00,\\\r\n\r\n; a note\r\n  5c,00,73,00,64,00,\\\r\n"
             "   \r\n  6b,00,5c,00,00,00\r\n",
         true, path},
        {"a backslash not after a comma keeps the next value",
         v5 + key + "\"W\"=hex:01,02\\\r\n\"V\"=\"C:\\\\sdk\\\\\"\r\n", false, path},
        {"a backslash not after a comma keeps the next key",
         v5 + "[HKEY_LOCAL_MACHINE\\J]\r\n\"W\"=hex:01 \\\r\n" + key +
             "\"V\"=\"C:\\\\sdk\\\\\"\r\n",
         false, path},
    };
    for (const auto& c : cases) {
        UseBytes(c.utf16 ? "\xFF\xFE" + Ascii16(c.text) : c.text);
        const auto opened = RegistryKey::Open(RegistryRoot::LocalMachine, "K");
        if (!opened) {
            ADD_FAILURE() << c.what << ": no key";
            // Without a key there is nothing to query, and dereferencing the empty result would be
            // undefined; the remaining cases still run.
            continue;
        }
        char buffer[64];
        std::size_t size = 0;
        const bool found = opened->QueryValue("V", buffer, sizeof buffer, &size);
        EXPECT_EQ(found, c.data.has_value()) << c.what;
        if (found && c.data) {
            // Built from the size, not up to the first NUL, so terminators inside and at the end
            // are compared too.
            EXPECT_EQ(std::string(buffer, size), *c.data) << c.what;
        }
    }
    // The query of a string gives the text.
    UseBytes("\xFF\xFE" + Ascii16(v5 + key + "\"Path\"=hex(2):43,00,3a,00,5c,00,00,00\r\n"));
    char text[16];
    ASSERT_TRUE(RegistryKey::Open(RegistryRoot::LocalMachine, "K")->QueryString("Path", text, 16));
    EXPECT_STREQ(text, "C:\\");
}

TEST(RegistryLocation, EnvironmentVariableOverridesTheDefaultFile) {
    if (kSystemRegistry) {
        GTEST_SKIP() << "this system has a registry of its own, not the stand-in's file";
    }
    {
        // The block ends this setting before the next one is made.
        test::ScopedEnv unset(kRegistryEnvironmentVariable, "");
        EXPECT_EQ(RegistryFilePath(), "/etc/veldmark/registry.reg");
    }
    test::ScopedEnv set(kRegistryEnvironmentVariable, "/tmp/other.reg");
    EXPECT_EQ(RegistryFilePath(), "/tmp/other.reg");
}

// What the bench tool stores is what the program reads, through this system's registry: Japanese
// text and the 32-bit view included.
TEST(Registry, StoredStringsReadBackAsUtf8) {
    test::TempDir dir;
    test::SdkRegistry registry{dir.path()};
    // Kana take three bytes each in UTF-8, so folder.size() is well above the number of
    // characters; the buffer sizes below are in bytes.
    const std::string folder = "C:\\ボード\\ｿﾌﾄ\\";
    registry.Set({{kTq515, "Path", folder}, {kTq515, "Other", "x"}});
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, kTq515);
    ASSERT_TRUE(key);
    char text[64];
    ASSERT_TRUE(key->QueryString("path", text, sizeof text)) << "names in any case";
    EXPECT_EQ(text, folder);
    // One byte short of what is needed: the text alone would fit, but not its terminator.
    EXPECT_FALSE(key->QueryString("Path", text, folder.size())) << "no room for the terminator";
    EXPECT_TRUE(key->QueryString("Path", text, folder.size() + 1));
    // After clearing, the key itself is gone and not just its values.
    registry.Clear();
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, kTq515));
}

}  // namespace
}  // namespace veldmark::platform
