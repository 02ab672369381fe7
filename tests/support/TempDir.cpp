/*
 * Scratch folders, whole-file reads and writes, and an environment variable set for a scope. The
 * folder and the variable are each tied to an object's lifetime, so a test that leaves early
 * through an exception still cleans up.
 */
#include "tests/support/TempDir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/Paths.h"

namespace veldmark::test {

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    // create_directory says whether it made the folder: a name already taken is tried anew.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("veldmark-test-" + std::to_string(random() % 1000000000));
        std::error_code error;
        // False covers both a taken name and a failed creation; either way another random name is
        // tried, up to 100 in all.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made in " + base.string());
}

TempDir::~TempDir() {
    std::error_code error;
    // Read-only files made by a test must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // A folder is visited before its contents, so it gains owner access before the next
        // increment descends into it. An error ends the loop, and the removal below is still
        // tried.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps the bytes as given; in text mode Windows would write each LF as CR LF.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    // Opening at the end makes tellg give the file's size, hence the seek back to 0 before
    // reading. A file that cannot be opened reads as empty.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const auto old = platform::GetEnv(name);
    // Kept apart from the old value so that a variable that was unset is told from one that was
    // set but empty.
    hadValue_ = old.has_value();
    oldValue_ = old.value_or("");
    platform::SetEnv(name, value);
}

ScopedEnv::~ScopedEnv() {
    platform::SetEnv(name_.c_str(), hadValue_ ? std::optional(oldValue_) : std::nullopt);
}

}  // namespace veldmark::test
