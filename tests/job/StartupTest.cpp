// Start-up: the SDK's registry entries, then the board enumeration.
#include "job/Startup.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/Registry.h"
#include "res/StringIds.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

const std::string kGoodPath = "/opt/tq515sdk/";

// The second argument is a whole key block, as PathKey builds it; an empty one leaves the Tq515
// key out of the export.
std::string Registry(const std::string& product, const std::string& pathKeyAndValue) {
    return "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV]\n" +
           product + "\n\n" + pathKeyAndValue;
}

// Takes the complete value line rather than just the path, so a case can also misname the value.
std::string PathKey(const std::string& value) {
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OSPRELL\\QM480SYS\\DRV\\Tq515]\n" + value + "\n";
}

// The members depend on their order: the file's path needs the folder, and the environment
// variable that leads the registry lookup to that file needs the path.
class StartUp : public ::testing::Test {
  protected:
    // Empty text writes nothing, which stands for a missing file only if no earlier text is still
    // there; a loop over several texts must remove the file itself.
    int Check(const std::string& registryText) {
        if (!registryText.empty()) {
            test::WriteText(file, registryText);
        }
        return CheckInstallationAndEnumerate(device, found);
    }

    test::TempDir dir;
    std::string file = (dir / "registry.reg").string();
    test::ScopedEnv variable{platform::kRegistryEnvironmentVariable, file};
    test::FakeDevice device;
    StartupFindings found;
};

TEST_F(StartUp, AnSdkNotProperlyInstalledEndsBeforeAnyBoardIsAsked) {
    const std::string product = "\"Product\"=\"Tq515\"";
    const std::string path = PathKey("\"Path\"=\"" + kGoodPath + "\"");
    // The two length cases sit just past a limit. Tq515 and 123 blanks are 128 characters, 129
    // bytes with the terminator; the slash and 259 letters are 260 characters, 261 bytes with it.
    const struct {
        const char* what;
        std::string registry;
    } cases[] = {
        {"no registry file", ""},
        {"no SDK key", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"},
        {"no Product value", Registry("\"Other\"=\"Tq515\"", path)},
        {"Product of another case", Registry("\"Product\"=\"tq515\"", path)},
        {"Product with a trailing blank", Registry("\"Product\"=\"Tq515 \"", path)},
        {"Product too long for its buffer",
         Registry("\"Product\"=\"Tq515" + std::string(123, ' ') + "\"", path)},
        {"no Tq515 key", Registry(product, "")},
        {"no Path value", Registry(product, PathKey("\"Paths\"=\"/x/\""))},
        {"Path of 260 characters",
         Registry(product, PathKey("\"Path\"=\"/" + std::string(259, 'p') + "\""))},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        // The log is emptied for each case, so the check below speaks of this start-up alone.
        device.calls.clear();
        EXPECT_EQ(Check(c.registry), ids::kSdkNotInstalled) << c.what;
        EXPECT_TRUE(device.calls.empty()) << c.what;
    }
}

TEST_F(StartUp, APathOf259CharactersIsTakenWhole) {
    // The longest path accepted: 259 characters and the terminator make 260 bytes, one character
    // less than the path refused above.
    const std::string longPath = "/" + std::string(258, 'p');
    ASSERT_EQ(Check(Registry("\"Product\"=\"Tq515\"", PathKey("\"Path\"=\"" + longPath + "\""))),
              0);
    EXPECT_EQ(std::string(found.sdkPath.data()), longPath);
}

TEST_F(StartUp, EnumerationIsRetriedWhileItFindsNoBoard) {
    const std::string good =
        Registry("\"Product\"=\"Tq515\"", PathKey("\"Path\"=\"" + kGoodPath + "\""));
    // Only a count of 0 is asked again, and at most three calls are made. After {0, 0} the third
    // call reaches the table and finds 2 boards; after {0, 0, 0} there is no fourth. A negative
    // result ends at once, so {0, -5} takes two calls.
    const struct {
        std::deque<std::int32_t> results;  // scripted; then the table's own count (2)
        int expectedMessage;
        std::size_t expectedCalls;
    } cases[] = {
        {{0, 0}, 0, 3},
        {{0, 0, 0}, ids::kNoBoards, 3},
        {{-1}, ids::kNoBoards, 1},
        {{0, -5}, ids::kNoBoards, 2},
        {{}, 0, 1},
    };
    for (const auto& c : cases) {
        device.calls.clear();
        // The numbers have a gap, so a list filled with positions instead of board numbers would
        // fail.
        device.boards = {2, 10};
        device.enumResults = c.results;
        EXPECT_EQ(Check(good), c.expectedMessage) << c.results.size();
        EXPECT_EQ(device.CallsOf("EnumAttachIPDev").size(), c.expectedCalls) << c.results.size();
        EXPECT_EQ(device.calls.size(), c.expectedCalls) << "no other device call";
        if (c.expectedMessage == 0) {
            EXPECT_EQ(found.boardCount, 2);
            EXPECT_EQ(found.boardNumbers[0], 2);
            EXPECT_EQ(found.boardNumbers[1], 10);
            EXPECT_EQ(std::string(found.sdkPath.data()), kGoodPath);
        }
    }
}

TEST_F(StartUp, BoardsBeyondTheTableAreNotOffered) {
    device.boards.resize(300);
    // Numbers start at 1, so index 255 holds board 256. The count is cut to 256 along with the
    // table, which keeps a loop up to boardCount inside it.
    for (std::size_t i = 0; i < device.boards.size(); ++i) {
        device.boards[i] = static_cast<std::int32_t>(i + 1);
    }
    ASSERT_EQ(Check(Registry("\"Product\"=\"Tq515\"", PathKey("\"Path\"=\"/sdk/\""))), 0);
    EXPECT_EQ(found.boardCount, 256);
    EXPECT_EQ(found.boardNumbers[255], 256);
}

}  // namespace
}  // namespace veldmark
