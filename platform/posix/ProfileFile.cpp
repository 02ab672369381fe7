/*
 * Reads and writes single values in text files of sections and keys. Both public functions load
 * the file with ReadLines and look up the place with Find; one copies the value into the caller's
 * buffer, the other changes or adds a line and passes the whole text to ReplaceFile, which puts a
 * complete new file in place by renaming. Nothing is kept between calls, so each reads the file
 * again.
 */
#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/TextUtil.h"

namespace veldmark::platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUtf8ByteOrderMark = "\xEF\xBB\xBF";

struct ProfileText {
    std::vector<std::string> lines;
    // Kept on writing: without it, text that follows the mark could read as another encoding.
    bool utf8ByteOrderMark = false;
};

// No result means the file could not be opened; an empty file still gives a ProfileText.
std::optional<ProfileText> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ProfileText text;
    text.utf8ByteOrderMark = bytes.rfind(kUtf8ByteOrderMark, 0) == 0;
    text.lines = SplitLines(DecodeTextFile(bytes));
    return text;
}

// The section name of a "[name]" line.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[') {
        return std::nullopt;
    }
    // What follows the bracket is ignored: "[ Main ] x" gives "Main".
    const auto close = trimmed.find(']');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    return Trim(std::string_view(trimmed).substr(1, close - 1));
}

// The key name of a "key=value" line (comments and blank lines have none).
std::optional<std::string> KeyName(const std::string& line) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return std::nullopt;
    }
    // The first '=' ends the name, so "a = b = c" has the key "a" and the rest belongs to the
    // value.
    const auto equals = trimmed.find('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    return Trim(std::string_view(trimmed).substr(0, equals));
}

struct Location {
    std::size_t sectionLine = 0;
    std::size_t sectionEnd = 0;  // one past the section's last line
    std::optional<std::size_t> keyLine;
};

// Only the first section of that name is searched, and the first matching key in it wins. For
// "[A]", "x=1", "", "[B]", looking up x in A gives sectionLine 0, keyLine 1 and sectionEnd 3.
std::optional<Location> Find(const std::vector<std::string>& lines, std::string_view section,
                             std::string_view key) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !EqualsIgnoringAsciiCase(*name, Trim(section))) {
            continue;
        }
        Location where{i, i + 1, std::nullopt};
        // Goes on after the key is found, so that sectionEnd is the true end either way: the next
        // header or the end of the file.
        while (where.sectionEnd < lines.size() && !SectionName(lines[where.sectionEnd])) {
            const auto keyName = KeyName(lines[where.sectionEnd]);
            if (!where.keyLine && keyName && EqualsIgnoringAsciiCase(*keyName, Trim(key))) {
                where.keyLine = where.sectionEnd;
            }
            ++where.sectionEnd;
        }
        return where;
    }
    return std::nullopt;
}

// The line must hold a '=', as each keyLine from Find does. One pair of matching quotes is taken
// off after trimming, so blanks inside them stay; a lone quote is kept.
std::string ValueOf(const std::string& line) {
    std::string value = Trim(std::string_view(line).substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

bool IsReadOnly(const std::string& path) {
    struct stat info {};
    // A missing file is not read-only: the writer may create it.
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    // With no write bit set the file counts as read-only even for a user whom access would let
    // write, such as root. This has to be asked beforehand, because a rename needs rights on the
    // folder, not on the file it replaces.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool ReplaceFile(const std::string& path, const std::string& content) {
    std::error_code error;
    // Write through a link to the file it names, as writing in place would.
    fs::path target = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) {
        target = path;
    }
    // In the target's own folder, since a rename cannot cross file systems.
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // mkstemp makes the file for its owner alone, so the old file's mode is carried over; a new
    // file gets 0644.
    const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        ok = written > 0;
        done += ok ? static_cast<std::size_t>(written) : 0;
    }
    // The content is synced before the rename, so the name does not pass to data still unwritten.
    // The calls stand before "&& ok" so that the descriptor is closed after a failure too.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace

const bool kSystemProfileFunctions = false;

std::size_t GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, char* buffer,
                                    std::size_t bufferSize, const std::string& path) {
    if (buffer == nullptr || bufferSize == 0) {
        return 0;
    }
    // The default is trimmed but keeps its quotes, unlike a value from the file.
    std::string value = Trim(defaultValue);
    if (const auto text = ReadLines(path)) {
        if (const auto where = Find(text->lines, section, key); where && where->keyLine) {
            value = ValueOf(text->lines[*where->keyLine]);
        }
    }
    // Leaves room for the ending zero, which the result does not count: "value" in a buffer of 4
    // becomes "val" and returns 3.
    const std::size_t copied = std::min(value.size(), bufferSize - 1);
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path) {
    // A line break would turn the rest of the value into lines of its own.
    if (path.empty() || IsReadOnly(path) || value.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    // A file that cannot be opened starts as empty text, which is how a new one comes about.
    ProfileText text = ReadLines(path).value_or(ProfileText{});
    std::vector<std::string>& lines = text.lines;
    const std::string entry = Trim(key) + "=" + std::string(value);
    if (const auto where = Find(lines, section, key)) {
        if (where->keyLine) {
            lines[*where->keyLine] = entry;
        } else {
            // After the section's last non-blank line, so blank lines stay between sections.
            std::size_t insertAt = where->sectionEnd;
            // In "[A]", "x=1", "", "[B]" this goes from 3 back to 2, so the entry lands right
            // after x=1. It stops below the header, even when the section holds only blank lines.
            while (insertAt > where->sectionLine + 1 && Trim(lines[insertAt - 1]).empty()) {
                --insertAt;
            }
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
        }
    } else {
        lines.push_back("[" + Trim(section) + "]");
        lines.push_back(entry);
    }
    std::string content = text.utf8ByteOrderMark ? kUtf8ByteOrderMark : "";
    for (const std::string& line : lines) {
        content += line;
        content += '\n';
    }
    return ReplaceFile(path, content);
}

}  // namespace veldmark::platform
