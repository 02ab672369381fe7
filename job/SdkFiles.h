// The SDK installation: its registry entries, its files, their paths in the SDK folder and the
// header of the ROM and SYS files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veldmark {

namespace sdk {

// The SDK installation as the registry names it, under HKEY_LOCAL_MACHINE.
inline constexpr const char* kProductKey = "SOFTWARE\\OSPRELL\\QM480SYS\\DRV";
inline constexpr const char* kProductValue = "Product";
inline constexpr const char* kProductName = "Tq515";
inline constexpr const char* kPathKey = "SOFTWARE\\OSPRELL\\QM480SYS\\DRV\\Tq515";
inline constexpr const char* kPathValue = "Path";

// The SDK's files and their common header.
inline constexpr const char* kRomFileName = "tq5boot.rom";
inline constexpr const char* kSysFileName = "tq5core.sys";
inline constexpr const char* kSpiBootFileName = "tq5spiboot.bin";
inline constexpr const char* kSpiBoot2FileName = "tq5boot2.bin";
inline constexpr std::uint32_t kFileHeaderSize = 256;
inline constexpr std::uint32_t kBoardTypeOffset = 8;
inline constexpr std::uint32_t kBoardType = 0x200;

}  // namespace sdk

// folder and name joined by one separator, added only where the folder does not end with one.
// Nothing when the path would not fit 260 bytes with its terminator: a path is never cut.
std::optional<std::string> JoinSdkPath(const std::string& folder, const std::string& name);

// The board type of an SDK file: the little-endian 32-bit value at byte 8 of its first 256
// bytes, read into a zero-filled buffer (a shorter file reads as zeros past its end). Nothing
// when the file cannot be opened.
std::optional<std::uint32_t> ReadSdkBoardType(const std::string& path);

}  // namespace veldmark
