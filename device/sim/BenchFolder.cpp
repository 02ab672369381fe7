/*
 * Finds the bench folder, lists the boards in it and makes missing flash images filled with 0xFF.
 * ParseBoardNumber accepts only the spelling that BoardFolder writes for a number, so each number
 * from ListBoards leads back to the folder it came from. An image reaches its final name only
 * after it has been written in full.
 */
#include "device/sim/BenchFolder.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <system_error>

#include "device/FlashGeometry.h"
#include "platform/Paths.h"

namespace veldmark::sim {

namespace fs = std::filesystem;

fs::path BenchFolder() {
    if (const auto bench = platform::GetEnv(kBenchEnvironmentVariable)) {
        return platform::PathFromUtf8(*bench);
    }
    return platform::UserDataFolder("tq5link") / "bench";
}

std::optional<std::int32_t> ParseBoardNumber(std::string_view name) {
    // Ten digits are enough for the largest int32 and cannot overflow the 64-bit sum. Refusing
    // "007" keeps one board from having two folder names.
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name.front() == '0')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    // Catches ten-digit names such as 2147483648, one above the limit.
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::vector<std::int32_t>> ListBoards(const fs::path& bench) {
    std::error_code error;
    if (!fs::exists(bench, error)) {
        // exists is false both for a missing folder and for a failed check; error tells them
        // apart. in_place makes a present but empty list.
        return error ? std::nullopt : std::optional<std::vector<std::int32_t>>{std::in_place};
    }
    std::vector<std::int32_t> boards;
    fs::directory_iterator entries(bench, error);
    if (error) {
        return std::nullopt;
    }
    for (const fs::directory_entry& entry : entries) {
        const auto number = ParseBoardNumber(platform::Utf8FromPath(entry.path().filename()));
        if (number && entry.is_directory(error)) {
            boards.push_back(*number);
        }
    }
    std::sort(boards.begin(), boards.end());
    return boards;
}

fs::path BoardFolder(const fs::path& bench, std::int32_t board) {
    return bench / std::to_string(board);
}

bool EnsureImage(const fs::path& image, std::uint64_t size, std::string& reason, bool* made) {
    if (made != nullptr) {
        *made = false;
    }
    std::error_code error;
    if (fs::exists(image, error)) {
        // An image already there is never resized or overwritten, so its contents survive.
        const std::uint64_t actual = fs::file_size(image, error);
        if (error || actual != size) {
            reason =
                platform::Utf8FromPath(image) + ": expected " + std::to_string(size) + " bytes";
            return false;
        }
        return true;
    }
    fs::path partial = image;
    partial += ".new";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        const std::string erased(device::kSpiBlockSize, static_cast<char>(device::kErasedByte));
        // Writes whole 64 KiB blocks, so size must be a multiple of that: NOR takes 1024 writes,
        // SPI 32.
        for (std::uint64_t done = 0; out && done < size; done += erased.size()) {
            out.write(erased.data(), static_cast<std::streamsize>(erased.size()));
        }
        // Closing flushes the last bytes, so the test after it also sees a write that fails only
        // then.
        out.close();
        if (!out) {
            reason = "cannot write " + platform::Utf8FromPath(partial);
            fs::remove(partial, error);
            return false;
        }
    }
    fs::rename(partial, image, error);
    if (error) {
        // The message is taken before the removal reuses error.
        reason = "cannot create " + platform::Utf8FromPath(image) + ": " + error.message();
        fs::remove(partial, error);
        return false;
    }
    if (made != nullptr) {
        *made = true;
    }
    return true;
}

bool EnsureBoardImages(const fs::path& boardFolder, std::string& reason) {
    // If the NOR image fails, the SPI image is not tried and reason keeps the first failure.
    return EnsureImage(boardFolder / kNorImageName, device::kNorSize, reason) &&
           EnsureImage(boardFolder / kSpiImageName, device::kSpiSize, reason);
}

}  // namespace veldmark::sim
