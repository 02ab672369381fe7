// Start-up: the SDK's registry entries, then the board enumeration.
#include "session/Startup.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "job/SdkFiles.h"
#include "platform/Registry.h"
#include "res/StringIds.h"
#include "tests/support/FakeDevice.h"
#include "tests/support/SdkRegistry.h"
#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

const std::string kGoodPath = "/opt/tq515sdk/";

using Values = std::vector<platform::RegistryString>;

Values Product(const std::string& name, const std::string& value) {
    return {{sdk::kProductKey, name, value}};
}

// Takes the first list by value and appends to that copy, so a list shared between rows, such as
// path in the first test, stays as it was.
Values With(Values values, const Values& more) {
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

Values Path(const std::string& name, const std::string& value) {
    return {{sdk::kPathKey, name, value}};
}

// Both halves are needed: the first test takes away or spoils one at a time, and each such
// registry is refused.
const Values kInstalled = With(Product("Product", "Tq515"), Path("Path", kGoodPath));

// The registry is replaced on each Check, but device and found live for the whole test. Tests that
// loop over cases therefore reset the device's state themselves before each one.
class StartUp : public ::testing::Test {
  protected:
    // Returns 0 when boards were found, otherwise the id of the message to show; what was found is
    // left in the found member.
    int Check(const Values& values) {
        registry.Set(values);
        return CheckInstallationAndEnumerate(device, found);
    }

    test::TempDir dir;
    test::SdkRegistry registry{dir.path()};
    test::FakeDevice device;
    StartupFindings found;
};

TEST_F(StartUp, AnSdkNotProperlyInstalledEndsBeforeAnyBoardIsAsked) {
    const Values path = Path("Path", kGoodPath);
    // Rows differ from a good installation in one respect each. The lengths are exact: "Tq515" and
    // 123 blanks make 128 characters, and "/" with 259 letters makes 260, one more than the
    // longest path the next test accepts.
    const struct {
        const char* what;
        Values registry;
    } cases[] = {
        {"no SDK entries", {}},
        {"no Product value", With(Product("Other", "Tq515"), path)},
        {"Product of another case", With(Product("Product", "tq515"), path)},
        {"Product with a trailing blank", With(Product("Product", "Tq515 "), path)},
        {"Product too long for its buffer",
         With(Product("Product", "Tq515" + std::string(123, ' ')), path)},
        {"no Tq515 key", Product("Product", "Tq515")},
        {"no Path value", With(Product("Product", "Tq515"), Path("Paths", "/x/"))},
        {"Path of 260 characters",
         With(Product("Product", "Tq515"), Path("Path", "/" + std::string(259, 'p')))},
    };
    for (const auto& c : cases) {
        // The device is shared by all rows, so calls recorded for an earlier row would otherwise
        // count against this one.
        device.calls.clear();
        EXPECT_EQ(Check(c.registry), ids::kSdkNotInstalled) << c.what;
        EXPECT_TRUE(device.calls.empty()) << c.what;
    }
}

TEST_F(StartUp, APathOf259CharactersIsTakenWhole) {
    // One slash and 258 letters make 259 characters, the last length before the refused 260;
    // comparing the whole text shows that nothing was cut off the end.
    const std::string longPath = "/" + std::string(258, 'p');
    ASSERT_EQ(Check(With(Product("Product", "Tq515"), Path("Path", longPath))), 0);
    EXPECT_EQ(std::string(found.sdkPath.data()), longPath);
}

TEST_F(StartUp, EnumerationIsRetriedWhileItFindsNoBoard) {
    // Only a count of 0 is tried again, three calls at most. With {0, 0} the third call finds the
    // script used up and returns the table's 2, so start-up succeeds. With {0, 0, 0} a fourth call
    // would succeed too, so the expected message proves there is none. A negative result ends the
    // attempts at once, even after a 0.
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
        // Numbers with a gap, so that a result built from positions instead of the device's table
        // would fail.
        device.boards = {2, 10};
        device.enumResults = c.results;
        EXPECT_EQ(Check(kInstalled), c.expectedMessage) << c.results.size();
        EXPECT_EQ(device.CallsOf("EnumAttachIPDev").size(), c.expectedCalls) << c.results.size();
        // The total equals the count of enumeration calls, hence nothing else was asked of the
        // device.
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
    // 300 boards numbered from 1 are offered, and the count stops at 256. Index 255 then holds
    // board 256, which shows that the first entries are kept, in order.
    device.boards.resize(300);
    for (std::size_t i = 0; i < device.boards.size(); ++i) {
        device.boards[i] = static_cast<std::int32_t>(i + 1);
    }
    ASSERT_EQ(Check(With(Product("Product", "Tq515"), Path("Path", "/sdk/"))), 0);
    EXPECT_EQ(found.boardCount, 256);
    EXPECT_EQ(found.boardNumbers[255], 256);
}

}  // namespace
}  // namespace veldmark
