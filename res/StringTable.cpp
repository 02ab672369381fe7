/*
 * Holds the program's texts in one map from number to text and fills their placeholders
 * printf-style. A call to Format first turns its arguments into plain C values; FormatLoaded then
 * looks the text up, and FormatArguments measures the result before writing it. The map is built
 * at the first lookup and only read after that, so threads can use it together without a lock.
 */
#include "res/StringTable.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

namespace veldmark::res {

namespace {

// The half-width katakana stand as the operator reads them; "\n" is a line break.
const std::map<int, std::string_view>& Table() {
    // Built on the first call, which the language guards against several threads arriving at once.
    // If an id stood here twice, the map would keep one of the two texts and report nothing.
    static const std::map<int, std::string_view> table = {
        {ids::kAboutMenuItem, "バージョン情報 Veldmark(&A)..."},
        {ids::kVerifyMenuItem, "書き込み後に検証する"},
        {ids::kSkipUnchangedMenuItem, "変更のないｾｸﾀを書き込まない"},
        {ids::kBoardNumberEntry, "%d"},
        {ids::kInvalidAddress, "%s : ｱﾄﾞﾚｽが不正です"},
        {ids::kInvalidFileName, "%s : ﾌｧｲﾙ名が不正です"},
        {ids::kNoTaskSelected, "作業が選択されてません"},
        {ids::kCannotConnect, "ﾎﾞｰﾄﾞ番号=%d : 接続できません。"},
        {ids::kWorkMemoryFailed, "%s : ﾜｰｸﾒﾓﾘ確保に失敗しました。"},
        {ids::kSpiOpenFailed, "%s : SPIﾌﾗｯｼｭｵｰﾌﾟﾝに失敗しました。"},
        {ids::kSpiReadFailed, "%s : SPIﾌﾗｯｼｭﾘｰﾄﾞに失敗しました。"},
        {ids::kSpiWriteFailed, "%s : SPIﾌﾗｯｼｭﾗｲﾄに失敗しました。"},
        {ids::kSpiCloseFailed, "%s : SPIﾌﾗｯｼｭｸﾛｰｽﾞに失敗しました。"},
        {ids::kImageReadFailed, "%s : ﾊﾞｲﾅﾘﾌｧｲﾙの読み込みに失敗しました。"},
        {ids::kFlashReadFailed, "%s : FLASHﾘｰﾄﾞに失敗しました。"},
        {ids::kFlashWriteFailed, "%s : FLASHﾗｲﾄに失敗しました。"},
        {ids::kSectorEraseFailed, "%s : FLASHｾｸﾀ消去に失敗しました。"},
        {ids::kChipEraseFailed, "ﾌﾗｯｼｭﾒﾓﾘのﾁｯﾌﾟ消去に失敗しました。"},
        {ids::kFileOpenFailed, "%s : ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。"},
        {ids::kFileReadFailed, "%s : ﾌｧｲﾙﾘｰﾄﾞに失敗しました。"},
        {ids::kSpiEraseFailed, "%s : SPIﾌﾗｯｼｭ消去に失敗しました。"},
        {ids::kNoBoards, "接続可能なKRVがありません。Veldmarkを終了します。"},
        {ids::kSdkNotInstalled,
         "KRV-Tq515SDKが正しくｲﾝｽﾄｰﾙされておりません。Veldmarkを終了します。"},
        {ids::kMayDestroyFollowingArea,
         "%s : FLASHの後続領域を破壊する可能性があります。\nﾌｧｲﾙｻｲｽﾞを確認ください。\n"
         "[はい]で処理を続行します。\n[いいえ]で処理を停止します。"},
        {ids::kThreadStartFailed, "ｼｽﾃﾑｴﾗｰ(ｽﾚｯﾄﾞ生成に失敗しました)。"},
        {ids::kRomOpenFailed, "ROMﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました。"},
        {ids::kRomBoardTypeInvalid, "ROMﾌｧｲﾙのﾎﾞｰﾄﾞﾀｲﾌﾟが不正です。"},
        {ids::kPartitionInfoFailed, "ｼｽﾃﾑﾊﾟｰﾃｨｼｮﾝ情報の取得に失敗しました。"},
        {ids::kFileMappingError, "%s : ﾌｧｲﾙﾏｯﾋﾟﾝｸﾞｴﾗｰ"},
        {ids::kFileViewError, "%s : ﾌｧｲﾙﾋﾞｭｰｴﾗｰ"},
        {ids::kSysOpenFailed, "SYSﾌｧｲﾙのｵｰﾌﾟﾝに失敗しました。"},
        {ids::kSysBoardTypeInvalid, "SYSﾌｧｲﾙのﾎﾞｰﾄﾞﾀｲﾌﾟが不正です。"},
        {ids::kLibraryMissing, "ﾃﾞﾊﾞｲｽﾗｲﾌﾞﾗﾘ %s を読み込めません。Veldmarkを終了します。\n%s"},
        {ids::kLibraryFunctionMissing,
         "ﾃﾞﾊﾞｲｽﾗｲﾌﾞﾗﾘ %s に関数 %s がありません。Veldmarkを終了します。"},
        {ids::kCreateFilePrompt, "%s\nこのファイルは存在しません。\nファイルを作成しますか?"},
        {ids::kSysFileSizeInvalid, "%s : SYSﾌｧｲﾙのｻｲｽﾞが不正です。"},
        {ids::kBootFileTooLarge,
         "%s : ﾌｧｲﾙｻｲｽﾞがSPIﾌﾗｯｼｭの領域を超えています。ｼｽﾃﾑﾃﾞｰﾀ保護のため書き込みません。"},
        {ids::kJobRecordFailed, "%s : 作業記録の書き込みに失敗しました。"},
        {ids::kJobInterrupted, "中断しました。"},
        {ids::kJobStoreFailed, "%s : 作業記録ｽﾄｱへの書き込みに失敗しました。"},
        {ids::kIdentityUnavailable, "%s : ｼｽﾃﾑﾃﾞｰﾀを割り当てられません。"},
        {ids::kBoardProcessEnded, "ﾎﾞｰﾄﾞ番号=%d : ﾎﾞｰﾄﾞの処理が途中で終わりました。"},
        {ids::kStatusAllocating, "%s : ﾜｰｸﾒﾓﾘ確保..."},
        {ids::kStatusSpiRead, "SPIﾌﾗｯｼｭﾃﾞｰﾀ読み出し"},
        {ids::kStatusChipErase, "ﾁｯﾌﾟｲﾚｰｽ ... 0x%08x"},
        {ids::kStatusFileRead, "%s : ﾌｧｲﾙ読み込み ... 0x%08x"},
        {ids::kStatusFlashWrite, "%s : FLASH書き込み ... 0x%08x"},
        {ids::kStatusSectorErase, "%s : FLASHｾｸﾀ消去 ... 0x%08x"},
        {ids::kStatusSpiCheck, "SPIﾌﾗｯｼｭﾁｪｯｸ"},
        {ids::kStatusFlashRead, "%s : FLASH読み込み ... 0x%08x"},
        {ids::kStatusSpiErase, "SPIﾌﾗｯｼｭ消去"},
        {ids::kStatusSpiWrite, "SPIﾌﾗｯｼｭ書き込み"},
        {ids::kStatusConnecting, "接続中..."},
        {ids::kStatusBlank, " "},
        {ids::kStatusRomWrite, "ROMﾌｧｲﾙ書き込み"},
        {ids::kStatusSysWrite, "SYSﾌｧｲﾙ書き込み"},
        {ids::kPathJoin, "%s%s"},
    };
    return table;
}

// Formats in two passes, the first for the length and the second for the text. "%s%s" with "a/"
// and "b.bin" measures 7, so 8 bytes are set aside and 7 are returned.
std::string FormatArguments(const char* format, std::va_list args) {
    std::va_list measure;
    // vsnprintf uses up the argument list it is given, so the measuring pass gets a copy and args
    // still stands at its first argument for the second pass.
    va_copy(measure, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative length is a formatting error and zero is an empty text; both come back as an
    // empty string.
    if (length <= 0) {
        return {};
    }
    // One byte more than measured, for the terminator; without it vsnprintf would cut off the last
    // character.
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
#pragma GCC diagnostic pop
    return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

const std::map<int, std::string_view>& StringTableEntries() {
    return Table();
}

// An unknown id gives a view whose data pointer is null, which is how FormatLoaded tells it from a
// text.
std::string_view LoadString(int id) {
    const auto found = Table().find(id);
    return found != Table().end() ? found->second : std::string_view{};
}

namespace detail {

// Nothing checks the arguments against the text: the caller must pass them in the number, order
// and type of its placeholders, such as two strings for kLibraryMissing.
std::string FormatLoaded(int id, ...) {
    // The table's texts are literals, so each view is terminated.
    const std::string_view format = LoadString(id);
    std::va_list args;
    va_start(args, id);
    // A null pointer must not reach vsnprintf as a format, so an unknown id is formatted as "" and
    // ends as an empty string.
    std::string text = FormatArguments(format.data() != nullptr ? format.data() : "", args);
    va_end(args);
    return text;
}

}  // namespace detail

}  // namespace veldmark::res
