#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace veldmark::platform {
namespace {

constexpr const char* kDrv = "SOFTWARE\\OSPRELL\\QM480SYS\\DRV";
constexpr const char* kTq515 = "SOFTWARE\\OSPRELL\\QM480SYS\\DRV\\Tq515";

class RegistryFile : public ::testing::Test {
  protected:
    void Use(const std::string& text) { test::WriteText(file, text); }
    void UseBytes(const std::string& bytes) { test::WriteText(file, bytes); }

    test::TempDir dir;
    std::string file = (dir / "registry.reg").string();
    test::ScopedEnv variable{kRegistryEnvironmentVariable, file};
};

TEST_F(RegistryFile, ReadsStringValuesWithTheirEscapes) {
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
    ASSERT_TRUE(key->QueryString("", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "default");
    std::size_t size = 0;
    ASSERT_TRUE(key->QueryValue("Path", buffer, sizeof buffer, &size));
    EXPECT_EQ(size, std::string("C:\\Program Files\\SDK\\").size() + 1) << "counts the NUL";
}

TEST_F(RegistryFile, MissingFileKeysAndValuesAreFailures) {
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, kDrv)) << "no file";
    Use("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV]\n"
        "\"Product\"=\"Tq515\"\n");
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, kTq515)) << "no such key";
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::CurrentUser, kDrv)) << "other root";
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::LocalMachine, "software\\osprell"))
        << "a key above a named one exists";
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, kDrv);
    ASSERT_TRUE(key);
    char buffer[128] = "untouched";
    EXPECT_FALSE(key->QueryString("Path", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "untouched");

    Use("[HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV]\n\"Product\"=\"Tq515\"\n");
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, kDrv))
        << "a file without the export header is no registry";
}

TEST_F(RegistryFile, AStringFitsOnlyWithItsTerminator) {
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
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_FALSE(key->QueryString("TooLong", buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], 'x') << "nothing cut is left behind";
    std::size_t size = 0;
    EXPECT_FALSE(key->QueryValue("TooLong", buffer, sizeof buffer, &size));
    EXPECT_EQ(size, 261u) << "the size needed is told";

    // Data without a terminator (a number) gets one, which must fit too.
    char small[5];
    ASSERT_TRUE(key->QueryString("Number", small, sizeof small));
    EXPECT_STREQ(small, "DCBA");
    EXPECT_FALSE(key->QueryString("Number", small, 4));
}

TEST_F(RegistryFile, ReadsNumbersBinaryContinuationsAndDeletions) {
    Use("Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\A]\n"
        "\"Bin\"=hex:01,02,\\\n"
        "  03,ff\n"
        "\"Expand\"=hex(2):41,00,00,00\n"
        "\"Gone\"=\"x\"\n"
        "\"Gone\"=-\n"
        "[HKEY_LOCAL_MACHINE\\A\\B]\n"
        "\"V\"=\"1\"\n"
        "[-HKEY_LOCAL_MACHINE\\A\\B]\n"
        "[HKEY_NOWHERE\\C]\n"
        "\"V\"=\"1\"\n");
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "a\\");
    ASSERT_TRUE(key);
    std::uint8_t bytes[8] = {};
    std::size_t size = 0;
    ASSERT_TRUE(key->QueryValue("Bin", bytes, sizeof bytes, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(bytes[3], 0xFF);
    ASSERT_TRUE(key->QueryValue("Expand", bytes, sizeof bytes, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(key->QueryValue("Gone", bytes, sizeof bytes, &size));
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, "A\\B"));
}

TEST_F(RegistryFile, ReadsUtf16ExportsAsRegeditWritesThem) {
    auto ascii16 = [](std::string_view text) {
        std::string wide;
        for (char c : text) {
            wide += c;
            wide += '\0';
        }
        return wide;
    };
    const std::string utf16 =
        "\xFF\xFE" +
        ascii16(
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
            "\"Path\"=\"/opt/sdk/") +
        std::string("\xC6\x30", 2) + ascii16("\"\r\n");  // katakana TE, U+30C6
    UseBytes(utf16);
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, "K");
    ASSERT_TRUE(key);
    char buffer[64];
    ASSERT_TRUE(key->QueryString("Path", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/opt/sdk/\xE3\x83\x86");
}

TEST(RegistryLocation, EnvironmentVariableOverridesTheDefaultFile) {
    {
        test::ScopedEnv unset(kRegistryEnvironmentVariable, "");
        EXPECT_EQ(RegistryFilePath(), "/etc/veldmark/registry.reg");
    }
    test::ScopedEnv set(kRegistryEnvironmentVariable, "/tmp/other.reg");
    EXPECT_EQ(RegistryFilePath(), "/tmp/other.reg");
}

}  // namespace
}  // namespace veldmark::platform
