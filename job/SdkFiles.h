// The SDK's files: their paths in the SDK folder and the header of the ROM and SYS files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veldmark {

// folder and name joined by one separator, added only where the folder does not end with one.
// Nothing when the path would not fit 260 bytes with its terminator: a path is never cut.
std::optional<std::string> JoinSdkPath(const std::string& folder, const std::string& name);

// The board type of an SDK file: the little-endian 32-bit value at byte 8 of its first 256
// bytes, read into a zero-filled buffer (a shorter file reads as zeros past its end). Nothing
// when the file cannot be opened.
std::optional<std::uint32_t> ReadSdkBoardType(const std::string& path);

}  // namespace veldmark
