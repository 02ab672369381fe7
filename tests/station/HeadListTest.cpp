// A fixture's heads as --heads names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/Head.h"

namespace veldmark::test {
namespace {

TEST(HeadList, RangesAndListsGiveTheBoardsInOrderAndAnythingElseIsRefusedWithWhy) {
    // The result is sorted whatever order was typed: "2,5-7,1" gives 1, 2, 5, 6, 7. 255 is the
    // highest number accepted.
    const struct {
        std::string text;
        std::vector<std::int32_t> heads;
    } lists[] = {
        {"1-4", {1, 2, 3, 4}},        {"3", {3}},     {"5,2", {2, 5}},
        {"2,5-7,1", {1, 2, 5, 6, 7}}, {"255", {255}},
    };
    for (const auto& c : lists) {
        const auto heads = station::ParseHeadList(c.text);
        ASSERT_TRUE(heads) << c.text << ": " << heads.reason();
        EXPECT_EQ(*heads, c.heads) << c.text;
    }
    // A dash splits an item into two numbers, so "1-" lacks its end and "-2" its start, and both
    // complain of an empty number. Blanks are not trimmed. A repeat is found inside a range too:
    // "1-3,2" names board 2 twice.
    const struct {
        std::string text;
        std::string said;
    } refused[] = {
        {"", "\"\" is no board number"},       {"0", "\"0\" is no board number (1 to 255)"},
        {"256", "\"256\" is no board number"}, {"1-", "\"\" is no board number"},
        {"4-1", "4-1 runs backwards"},         {"1,2,1", "board 1 is given twice"},
        {"1-3,2", "board 2 is given twice"},   {"a", "\"a\" is no board number"},
        {"1 ,2", "\"1 \" is no board number"}, {"-2", "\"\" is no board number"},
    };
    for (const auto& c : refused) {
        const auto heads = station::ParseHeadList(c.text);
        ASSERT_FALSE(heads) << c.text;
        // Looks for the text within the reason, so words around it may change freely.
        EXPECT_NE(heads.reason().find(c.said), std::string::npos) << heads.reason();
    }
}

}  // namespace
}  // namespace veldmark::test
