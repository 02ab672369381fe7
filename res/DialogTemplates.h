// The dialog templates: control ids, kinds, texts and places in dialog units, in template order
// (which is also the tab order).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace veldmark::res {

// Control ids of the main dialog (template 102).
namespace ctl {
// The About box's OK button has this id too, through kAboutControls and about::kOk, so a change
// here reaches both dialogs.
inline constexpr int kExecute = 1;
inline constexpr int kExit = 2;
inline constexpr int kBoardLabel = 1000;
inline constexpr int kBoardList = 1001;
inline constexpr int kChipErase = 1002;
inline constexpr int kSystemData = 1003;
inline constexpr int kAddressHeading = 1004;
inline constexpr int kFileHeading = 1005;
// The five kSlot arrays run in parallel: index 0 is the row with enable box 1006, label 1011,
// address 1016, file 1023 and browse button 1017. A further row needs an entry in each array and
// five more lines in kMainControls.
inline constexpr std::array<int, 5> kSlotEnable = {1006, 1007, 1008, 1009, 1010};
inline constexpr std::array<int, 5> kSlotLabel = {1011, 1012, 1013, 1014, 1015};
// Not consecutive: 1017 and 1018 belong to the first browse button and kRestoreSdk. Take an id
// from the array, never by adding the index to the first one.
inline constexpr std::array<int, 5> kSlotAddress = {1016, 1019, 1020, 1021, 1022};
inline constexpr std::array<int, 5> kSlotFile = {1023, 1024, 1025, 1026, 1027};
inline constexpr std::array<int, 5> kSlotBrowse = {1017, 1028, 1029, 1030, 1031};
inline constexpr int kStatus = 1032;
// The highest id of the main dialog; 1000 to 1033 are all taken, so a new control there starts at
// 1034.
inline constexpr int kProgress = 1033;
inline constexpr int kRestoreSdk = 1018;
}  // namespace ctl

enum class ControlKind {
    DefaultPushButton,
    PushButton,
    StaticLeft,
    StaticRight,
    DropDownList,
    CheckBox,
    Edit,
    ReadOnlyEdit,
    ProgressBar,
    Icon,  // a static showing the icon resource
};

// The tables below fill this by position, so the order of the members is part of their format.
// Swapping two of the integers would still compile and would misplace every control.
struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    // True in both tables for buttons, check boxes, edits and the list, and false for statics, the
    // icon and the progress bar.
    bool tabStop;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;  // dialog units
    // Dialog units derive from the font: a quarter of its average character width across, an
    // eighth of its height down. Another face or size rescales the whole dialog.
    const char* fontFace;
    int fontPoints;
    // Refers to the table without owning it, so the table must live as long as the template; the
    // ones here are constants with static storage. The count comes from the array, so a new row
    // needs no other change.
    std::span<const ControlTemplate> controls;
};

namespace detail {
using K = ControlKind;
// Places have to stay inside the 261 by 258 units of kMainDialog: the status line ends at 7 + 246
// = 253 across, the buttons at 235 + 16 = 251 down. The board list's height of 55 includes its
// dropped-down part, as with any Windows combo box. kRestoreSdk sits above kChipErase on screen
// but comes last here, and so last in the tab order.
inline constexpr ControlTemplate kMainControls[] = {
    {ctl::kExecute, K::DefaultPushButton, "実行", 91, 235, 30, 16, true},
    {ctl::kExit, K::PushButton, "終了", 133, 235, 27, 16, true},
    {ctl::kBoardLabel, K::StaticLeft, "ボード番号", 9, 16, 31, 8, false},
    {ctl::kBoardList, K::DropDownList, "", 50, 14, 35, 55, true},
    {ctl::kChipErase, K::CheckBox, "チップ消去", 49, 52, 44, 10, true},
    {ctl::kSystemData, K::CheckBox, "システムデータ設定", 49, 68, 67, 10, true},
    {ctl::kAddressHeading, K::StaticLeft, "アドレス", 63, 88, 22, 8, false},
    {ctl::kFileHeading, K::StaticLeft, "ファイル", 136, 88, 20, 8, false},
    {ctl::kSlotEnable[0], K::CheckBox, "", 49, 102, 8, 10, true},
    {ctl::kSlotEnable[1], K::CheckBox, "", 49, 120, 8, 10, true},
    {ctl::kSlotEnable[2], K::CheckBox, "", 49, 139, 8, 10, true},
    {ctl::kSlotEnable[3], K::CheckBox, "", 49, 158, 8, 10, true},
    {ctl::kSlotEnable[4], K::CheckBox, "", 49, 177, 8, 10, true},
    {ctl::kSlotLabel[0], K::StaticRight, "u-boot", 9, 103, 34, 8, false},
    {ctl::kSlotLabel[1], K::StaticRight, "uImage", 9, 121, 34, 8, false},
    {ctl::kSlotLabel[2], K::StaticRight, "cramfs", 9, 140, 34, 8, false},
    {ctl::kSlotLabel[3], K::StaticRight, "shboot", 9, 159, 34, 8, false},
    {ctl::kSlotLabel[4], K::StaticRight, "tq5Locre", 9, 178, 34, 8, false},
    {ctl::kSlotAddress[0], K::Edit, "", 62, 100, 54, 14, true},
    {ctl::kSlotAddress[1], K::Edit, "", 63, 118, 54, 14, true},
    {ctl::kSlotAddress[2], K::Edit, "", 63, 137, 54, 14, true},
    {ctl::kSlotAddress[3], K::Edit, "", 63, 156, 54, 14, true},
    {ctl::kSlotAddress[4], K::Edit, "", 63, 175, 54, 14, true},
    {ctl::kSlotFile[0], K::Edit, "", 121, 100, 113, 14, true},
    {ctl::kSlotFile[1], K::Edit, "", 121, 118, 113, 14, true},
    {ctl::kSlotFile[2], K::Edit, "", 121, 137, 113, 14, true},
    {ctl::kSlotFile[3], K::Edit, "", 121, 156, 113, 14, true},
    {ctl::kSlotFile[4], K::Edit, "", 121, 175, 113, 14, true},
    {ctl::kSlotBrowse[0], K::PushButton, "...", 237, 100, 12, 13, true},
    {ctl::kSlotBrowse[1], K::PushButton, "...", 237, 118, 12, 13, true},
    {ctl::kSlotBrowse[2], K::PushButton, "...", 237, 137, 12, 13, true},
    {ctl::kSlotBrowse[3], K::PushButton, "...", 237, 156, 12, 13, true},
    {ctl::kSlotBrowse[4], K::PushButton, "...", 237, 175, 12, 13, true},
    {ctl::kStatus, K::ReadOnlyEdit, "", 7, 208, 246, 14, true},
    {ctl::kProgress, K::ProgressBar, "", 7, 222, 246, 9, false},
    {ctl::kRestoreSdk, K::CheckBox, "従来SDK(SH動作)に戻す", 49, 35, 87, 10, true},
};

inline constexpr int kAboutIcon = 1100;
inline constexpr int kAboutLine1 = 1101;
inline constexpr int kAboutLine2 = 1102;
// The second line is empty in the template, so its text has to be set once the box exists.
inline constexpr ControlTemplate kAboutControls[] = {
    {kAboutIcon, K::Icon, "", 11, 17, 20, 20, false},
    {kAboutLine1, K::StaticLeft, "Veldmark ボード書き込みツール", 40, 10, 119, 8, false},
    {kAboutLine2, K::StaticLeft, "", 40, 25, 119, 8, false},
    {ctl::kExecute, K::DefaultPushButton, "OK", 138, 34, 50, 14, true},
};
}  // namespace detail

inline constexpr DialogTemplate kMainDialog = {102, "Veldmark",           261, 258, "MS UI Gothic",
                                               9,   detail::kMainControls};
inline constexpr DialogTemplate kAboutDialog = {
    100, "バージョン情報 Veldmark", 195, 55, "MS UI Gothic", 9, detail::kAboutControls};

// The About box's controls.
namespace about {
// Other names for the ids in detail, so that users of the About box need not reach into that
// namespace.
inline constexpr int kIcon = detail::kAboutIcon;
inline constexpr int kTitleLine = detail::kAboutLine1;
inline constexpr int kVersionLine = detail::kAboutLine2;
inline constexpr int kOk = ctl::kExecute;
}  // namespace about

// The icon resource.
inline constexpr int kIconId = 128;

}  // namespace veldmark::res
