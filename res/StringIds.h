// The string table's ids: one definition of each, named for what the text says.
#pragma once

namespace veldmark::ids {

// Dialog.
inline constexpr int kAboutMenuItem = 101;
// String ids are numbered apart from the dialogs' ids: 102 is also the main dialog's template and
// 1000 its board label, without a clash.
inline constexpr int kVerifyMenuItem = 102;
inline constexpr int kSkipUnchangedMenuItem = 103;
inline constexpr int kBoardNumberEntry = 1000;

// Messages.
inline constexpr int kInvalidAddress = 3000;
inline constexpr int kInvalidFileName = 3001;
// 3002 and 3003 have no name here, so the message ids are not an unbroken range to loop over.
inline constexpr int kNoTaskSelected = 3004;
inline constexpr int kCannotConnect = 3005;
inline constexpr int kWorkMemoryFailed = 3006;
inline constexpr int kSpiOpenFailed = 3007;
inline constexpr int kSpiReadFailed = 3008;
inline constexpr int kSpiWriteFailed = 3009;
inline constexpr int kSpiCloseFailed = 3010;
inline constexpr int kImageReadFailed = 3011;
inline constexpr int kFlashReadFailed = 3012;
inline constexpr int kFlashWriteFailed = 3013;
inline constexpr int kSectorEraseFailed = 3014;
inline constexpr int kChipEraseFailed = 3015;
inline constexpr int kFileOpenFailed = 3016;
inline constexpr int kFileReadFailed = 3017;
inline constexpr int kSpiEraseFailed = 3018;
inline constexpr int kNoBoards = 3019;
inline constexpr int kSdkNotInstalled = 3020;
inline constexpr int kMayDestroyFollowingArea = 3021;
inline constexpr int kThreadStartFailed = 3022;
inline constexpr int kRomOpenFailed = 3023;
inline constexpr int kRomBoardTypeInvalid = 3024;
inline constexpr int kPartitionInfoFailed = 3025;
inline constexpr int kFileMappingError = 3026;
inline constexpr int kFileViewError = 3027;
// This pair lies five above its Rom counterparts, 3023 and 3024, but that is no rule to compute
// by: kSysFileSizeInvalid has no Rom counterpart.
inline constexpr int kSysOpenFailed = 3028;
inline constexpr int kSysBoardTypeInvalid = 3029;
inline constexpr int kLibraryMissing = 3030;
inline constexpr int kLibraryFunctionMissing = 3031;
inline constexpr int kCreateFilePrompt = 3032;
inline constexpr int kSysFileSizeInvalid = 3033;
inline constexpr int kBootFileTooLarge = 3034;
inline constexpr int kJobRecordFailed = 3035;
inline constexpr int kJobInterrupted = 3036;
inline constexpr int kJobStoreFailed = 3037;
inline constexpr int kIdentityUnavailable = 3038;
// The last message id. The status texts begin at 3100, which leaves 3040 to 3099 for further
// messages.
inline constexpr int kBoardProcessEnded = 3039;

// Status texts.
inline constexpr int kStatusAllocating = 3100;
// Status ids do not run parallel to the message ids: this one is 3101 while kSpiReadFailed is
// 3008. Neither can be derived from the other.
inline constexpr int kStatusSpiRead = 3101;
inline constexpr int kStatusChipErase = 3102;
inline constexpr int kStatusFileRead = 3103;
inline constexpr int kStatusFlashWrite = 3104;
inline constexpr int kStatusSectorErase = 3105;
inline constexpr int kStatusSpiCheck = 3106;
inline constexpr int kStatusFlashRead = 3107;
inline constexpr int kStatusSpiErase = 3108;
inline constexpr int kStatusSpiWrite = 3109;
inline constexpr int kStatusConnecting = 3110;
inline constexpr int kStatusBlank = 3111;
inline constexpr int kStatusRomWrite = 3112;
// 3113 is skipped, so the status ids have a gap as well.
inline constexpr int kStatusSysWrite = 3114;

// Paths.
inline constexpr int kPathJoin = 8000;

}  // namespace veldmark::ids
