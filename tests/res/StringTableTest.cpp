// Every text is filled printf-style: a placeholder that does not match what its callers pass
// would print garbage or crash, so each id's placeholders are held against what it is used with.
#include "res/StringTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace veldmark::res {
namespace {

// The conversions of a format in order ("s", "d", "08x"), "%%" not counted.
std::string Conversions(std::string_view format) {
    // One space follows each conversion, so a text like "%s : ... 0x%08x" comes out as "s 08x "
    // and a text without placeholders as an empty string.
    std::string found;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        // The index moves onto the character after the percent sign, so a doubled sign is consumed
        // as a pair; otherwise its second half would be read as the start of a new conversion.
        if (++i < format.size() && format[i] == '%') {
            continue;
        }
        // Flags and width are kept in front of the closing letter, so "%08x" and "%x" compare as
        // different. Only s, d, u and x close a conversion.
        while (i < format.size() && std::string_view("sdux").find(format[i]) == std::string::npos) {
            found += format[i++];
        }
        found += format[i];
        found += ' ';
    }
    return found;
}

TEST(StringTable, PlaceholdersMatchWhatEachTextIsFilledWith) {
    // The expected values include the space that Conversions puts after each conversion, and their
    // order counts: "s 08x " wants the text first and the number second.
    const std::map<int, std::string> expected = {
        {ids::kAboutMenuItem, ""},
        {ids::kVerifyMenuItem, ""},
        {ids::kSkipUnchangedMenuItem, ""},
        {ids::kJobRecordFailed, "s "},
        {ids::kJobInterrupted, ""},
        {ids::kJobStoreFailed, "s "},
        {ids::kIdentityUnavailable, "s "},
        {ids::kBoardProcessEnded, "d "},
        {ids::kBoardNumberEntry, "d "},
        {ids::kInvalidAddress, "s "},
        {ids::kInvalidFileName, "s "},
        {ids::kNoTaskSelected, ""},
        {ids::kCannotConnect, "d "},
        {ids::kWorkMemoryFailed, "s "},
        {ids::kSpiOpenFailed, "s "},
        {ids::kSpiReadFailed, "s "},
        {ids::kSpiWriteFailed, "s "},
        {ids::kSpiCloseFailed, "s "},
        {ids::kImageReadFailed, "s "},
        {ids::kFlashReadFailed, "s "},
        {ids::kFlashWriteFailed, "s "},
        {ids::kSectorEraseFailed, "s "},
        {ids::kChipEraseFailed, ""},
        {ids::kFileOpenFailed, "s "},
        {ids::kFileReadFailed, "s "},
        {ids::kSpiEraseFailed, "s "},
        {ids::kNoBoards, ""},
        {ids::kSdkNotInstalled, ""},
        {ids::kMayDestroyFollowingArea, "s "},
        {ids::kThreadStartFailed, ""},
        {ids::kRomOpenFailed, ""},
        {ids::kRomBoardTypeInvalid, ""},
        {ids::kPartitionInfoFailed, ""},
        {ids::kFileMappingError, "s "},
        {ids::kFileViewError, "s "},
        {ids::kSysOpenFailed, ""},
        {ids::kSysBoardTypeInvalid, ""},
        {ids::kLibraryMissing, "s s "},
        {ids::kLibraryFunctionMissing, "s s "},
        {ids::kCreateFilePrompt, "s "},
        {ids::kSysFileSizeInvalid, "s "},
        {ids::kBootFileTooLarge, "s "},
        {ids::kStatusAllocating, "s "},
        {ids::kStatusSpiRead, ""},
        {ids::kStatusChipErase, "08x "},
        {ids::kStatusFileRead, "s 08x "},
        {ids::kStatusFlashWrite, "s 08x "},
        {ids::kStatusSectorErase, "s 08x "},
        {ids::kStatusSpiCheck, ""},
        {ids::kStatusFlashRead, "s 08x "},
        {ids::kStatusSpiErase, ""},
        {ids::kStatusSpiWrite, ""},
        {ids::kStatusConnecting, ""},
        {ids::kStatusBlank, ""},
        {ids::kStatusRomWrite, ""},
        {ids::kStatusSysWrite, ""},
        {ids::kPathJoin, "s s "},
    };
    for (const auto& [id, conversions] : expected) {
        // An id without a text loads as an empty string, which has no conversions and would match
        // the "" entries below; this check keeps a missing text from passing as one without
        // placeholders.
        EXPECT_FALSE(LoadString(id).empty()) << id;
        EXPECT_EQ(Conversions(LoadString(id)), conversions) << id;
    }
    // Pins down the result for an unknown id, which the emptiness check in the loop depends on.
    EXPECT_TRUE(LoadString(3113).empty()) << "there is no 3113";
}

TEST(StringTable, FillsPlaceholdersWithTheirValues) {
    // A std::string fills the %s here and a character literal does so further down. The number is
    // padded to eight digits, 0x200000 giving 00200000; the 0x before it is part of the text.
    EXPECT_EQ(Format(ids::kStatusFlashWrite, std::string("BINﾌｧｲﾙ2"), 0x200000u),
              "BINﾌｧｲﾙ2 : FLASH書き込み ... 0x00200000");
    EXPECT_EQ(Format(ids::kCannotConnect, 10), "ﾎﾞｰﾄﾞ番号=10 : 接続できません。");
    EXPECT_EQ(Format(ids::kBoardNumberEntry, -3), "-3");
    EXPECT_EQ(Format(ids::kMayDestroyFollowingArea, "BINﾌｧｲﾙ1"),
              "BINﾌｧｲﾙ1 : FLASHの後続領域を破壊する可能性があります。\nﾌｧｲﾙｻｲｽﾞを確認ください。\n"
              "[はい]で処理を続行します。\n[いいえ]で処理を停止します。");
    // The blank status is a single space, not an empty text, so it also passes the emptiness check
    // of the test above.
    EXPECT_EQ(Format(ids::kStatusBlank), " ");
    EXPECT_EQ(Format(ids::kNoTaskSelected), "作業が選択されてません");
}

}  // namespace
}  // namespace veldmark::res
