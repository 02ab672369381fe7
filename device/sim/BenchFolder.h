// Where the simulated bench lives and how its boards are laid out on disk: one folder per board,
// named by its decimal board number, holding the raw images nor.bin and spi.bin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace veldmark::sim {

inline constexpr const char* kBenchEnvironmentVariable = "TQ5LINK_BENCH";
inline constexpr const char* kNorImageName = "nor.bin";
inline constexpr const char* kSpiImageName = "spi.bin";
inline constexpr const char* kFaultsFileName = "faults";
inline constexpr const char* kCallLogName = "calls.log";
inline constexpr const char* kConfigFileName = "config";
// In a board's folder: the board is out of its head (tq5bench detach), its flash kept.
inline constexpr const char* kDetachedMarkName = "detached";

// TQ5LINK_BENCH when set and not empty, else tq5link/bench in the user's data folder:
// $XDG_DATA_HOME (else ~/.local/share) on Linux, %LOCALAPPDATA% on Windows.
std::filesystem::path BenchFolder();

// A board folder's name: plain decimal digits without a leading zero (or "0"), fitting int32.
std::optional<std::int32_t> ParseBoardNumber(std::string_view name);

// The bench's board numbers in ascending order; an empty list for a bench folder that does not
// exist, nothing when the folder cannot be read.
std::optional<std::vector<std::int32_t>> ListBoards(const std::filesystem::path& bench);

std::filesystem::path BoardFolder(const std::filesystem::path& bench, std::int32_t board);

// Creates the image of size bytes fully erased where it is missing (written beside and renamed
// into place). False with a reason when it cannot be made, or one present has another size.
// made, where given, says whether this call made it.
bool EnsureImage(const std::filesystem::path& image, std::uint64_t size, std::string& reason,
                 bool* made = nullptr);

// Creates nor.bin and spi.bin fully erased where they are missing (written beside the folder's
// other files and renamed into place, so no half-made image is ever seen). False with a reason
// when an image cannot be made or one present has the wrong size.
bool EnsureBoardImages(const std::filesystem::path& boardFolder, std::string& reason);

}  // namespace veldmark::sim
