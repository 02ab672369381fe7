/*
 * Reads a registry export in text form and answers lookups from it in memory. Loading takes the
 * raw bytes, decodes them, joins wrapped hex values into single lines, and then walks those lines
 * with one key in force at a time, storing or deleting values under it. Key paths and value names
 * are lowercased both when stored and when looked up, which is what makes lookups ignore case.
 * Lines that cannot be understood are skipped; only a missing header or a file that cannot be
 * opened refuses the whole export. Value queries copy into the caller's buffer whole or not at
 * all.
 */
#include "platform/Registry.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/Paths.h"
#include "platform/TextUtil.h"

namespace veldmark::platform {

std::string_view RegistryRootName(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RegistryRoot::CurrentUser:
            return "HKEY_CURRENT_USER";
        case RegistryRoot::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case RegistryRoot::Users:
            return "HKEY_USERS";
        case RegistryRoot::CurrentConfig:
            return "HKEY_CURRENT_CONFIG";
    }
    return "";
}

namespace {

constexpr std::string_view kHeaderV5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderV4 = "REGEDIT4";

// Only the full root names pass, in whatever case; a short form such as HKLM is unknown, and a
// path starting with it normalizes to nothing.
bool IsKnownRoot(std::string_view name) {
    for (auto root :
         {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser, RegistryRoot::LocalMachine,
          RegistryRoot::Users, RegistryRoot::CurrentConfig}) {
        if (AsciiLower(name) == AsciiLower(RegistryRootName(root))) {
            return true;
        }
    }
    return false;
}

// "HKEY_LOCAL_MACHINE\\Software\\X\\" -> "hkey_local_machine\software\x"; empty when invalid.
std::string NormalizeKeyPath(std::string_view path) {
    std::string normalized;
    std::size_t start = 0;
    // Empty parts between, before or after backslashes are dropped, so doubled or trailing ones
    // make no difference to the key. The <= lets an empty last part take its turn and end the
    // loop, since start then moves past the size.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty()) {
            if (!normalized.empty()) {
                normalized += '\\';
            }
            normalized += AsciiLower(part);
        }
        start = end + 1;
    }
    const std::string_view root = std::string_view(normalized).substr(0, normalized.find('\\'));
    return IsKnownRoot(root) ? normalized : std::string();
}

// Reads a quoted text starting at text[pos] == '"', undoing the \\ and \" escapes; pos ends
// after the closing quote. Nothing when the quote is not closed.
std::optional<std::string> ReadQuoted(std::string_view text, std::size_t& pos) {
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        // Only a backslash before another backslash or a quote is an escape. Any other stays in
        // the text: a\\b gives a\b, and so does a\b.
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"')) {
            ++pos;
        }
        out += text[pos];
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view list) {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    while (pos < list.size()) {
        const std::size_t comma = std::min(list.find(',', pos), list.size());
        const std::string item = Trim(list.substr(pos, comma - pos));
        pos = comma + 1;
        // A blank end after the last comma is allowed, so "01,02, " gives two bytes. An empty item
        // elsewhere, as in "01,,02", refuses the whole list.
        if (item.empty() && comma == list.size()) {
            break;
        }
        if (item.size() < 1 || item.size() > 2 ||
            item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::strtoul(item.c_str(), nullptr, 16)));
    }
    return bytes;
}

bool IsStringType(RegistryValueType type) {
    return type == RegistryValueType::String || type == RegistryValueType::ExpandString ||
           type == RegistryValueType::MultiString;
}

// Parses the part after '=' of a value line, its comment removed; nothing for a malformed value.
// In a version 5 export, hex data of the string types is the registry's own UTF-16LE text.
std::optional<RegistryValue> ParseValueData(std::string_view data, bool utf16Strings) {
    RegistryValue value;
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        const auto text = ReadQuoted(data, pos);
        // Nothing but blanks may follow the closing quote; the comment has been cut off by then.
        if (!text || !Trim(data.substr(pos)).empty()) {
            return std::nullopt;
        }
        value.type = RegistryValueType::String;
        value.data.assign(text->begin(), text->end());
        // The terminator is stored as part of the data, so the text "ab" has a size of three
        // bytes.
        value.data.push_back(0);
        return value;
    }
    const std::string lower = AsciiLower(data);
    if (lower.rfind("dword:", 0) == 0) {
        const std::string digits = Trim(data.substr(6));
        // One to eight digits are taken, so the number always fits 32 bits.
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return std::nullopt;
        }
        const auto number = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
        value.type = RegistryValueType::Dword;
        // Stored lowest byte first whatever this machine's own order: 12345678 becomes the bytes
        // 78 56 34 12.
        for (int i = 0; i < 4; ++i) {
            value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        }
        return value;
    }
    if (lower.rfind("hex", 0) == 0) {
        std::size_t colon = lower.find(':');
        if (colon == std::string::npos) {
            return std::nullopt;
        }
        value.type = RegistryValueType::Binary;
        if (lower.size() > 3 && lower[3] == '(') {
            const std::size_t close = lower.find(')');
            // The bracket must close right before the colon and hold at least one hex digit. In
            // "hex(2):" close is 5 and colon is 6, so substr(4, 1) gives "2"; "hex():" has close
            // at 4 and is refused.
            if (close == std::string::npos || close + 1 != colon || close <= 4 ||
                lower.substr(4, close - 4).find_first_not_of("0123456789abcdef") !=
                    std::string::npos) {
                return std::nullopt;
            }
            value.type = static_cast<RegistryValueType>(
                std::strtoul(lower.substr(4, close - 4).c_str(), nullptr, 16));
        } else if (colon != 3) {
            // Without a bracket the colon must follow "hex" directly, so "hexa:01" is malformed
            // rather than binary.
            return std::nullopt;
        }
        auto bytes = ParseHexBytes(data.substr(colon + 1));
        if (!bytes) {
            return std::nullopt;
        }
        // Only string types are converted; binary and other types keep their bytes exactly, as do
        // the strings of a REGEDIT4 export.
        if (utf16Strings && IsStringType(value.type)) {
            const std::string text = Utf16LeToUtf8(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            value.data.assign(text.begin(), text.end());
        } else {
            value.data = std::move(*bytes);
        }
        return value;
    }
    return std::nullopt;
}

// Where the data of a value line ("name"=data or @=data, trimmed) starts, the name in *name;
// npos for any other line.
std::size_t ValueDataStart(std::string_view line, std::string* name) {
    std::size_t pos = 0;
    if (!line.empty() && line.front() == '@') {
        // '@' stands for the key's default value, which is kept under the empty name; a lookup
        // with an empty name finds it.
        pos = 1;
        name->clear();
    } else if (!line.empty() && line.front() == '"') {
        auto quoted = ReadQuoted(line, pos);
        if (!quoted) {
            return std::string_view::npos;
        }
        *name = std::move(*quoted);
    } else {
        return std::string_view::npos;
    }
    // Blanks may stand between the name and '='. The clamp turns "nothing but blanks left" into
    // the line's size, which the next check refuses.
    pos = std::min(line.find_first_not_of(" \t", pos), line.size());
    if (pos >= line.size() || line[pos] != '=') {
        return std::string_view::npos;
    }
    return pos + 1;
}

// The data without the comment after it: outside a string's quotes, ';' starts one.
std::string_view WithoutComment(std::string_view data) {
    // For quoted data the search starts after the closing quote, so "a;b" ; note keeps the
    // semicolon inside the quotes and loses only the note. For other data it starts at 0.
    std::size_t pos = 0;
    if (!data.empty() && data.front() == '"' && !ReadQuoted(data, pos)) {
        return data;  // an open quote: malformed as it is
    }
    return data.substr(0, data.find(';', pos));
}

// Whether a line of hex data goes on in the next one: its backslash follows a comma of the data
// or the colon of the type ("hex(2):\"), as regedit wraps long values.
bool ContinuesHexData(std::string_view trimmedLine) {
    if (trimmedLine.empty() || trimmedLine.back() != '\\') {
        return false;
    }
    const std::string before = Trim(trimmedLine.substr(0, trimmedLine.size() - 1));
    return !before.empty() && (before.back() == ',' || before.back() == ':');
}

// Joins the continuation lines of hex values. Blank and comment lines within a value are
// skipped; any other line ends it.
std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // hexValue tells whether the value begun last is hex data, and holds through its continuation
    // lines. Without it, other lines that happen to end in a comma and a backslash would swallow
    // the line below them.
    bool hexValue = false;
    bool continuing = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string trimmed = Trim(line);
        if (continuing) {
            if (trimmed.empty() || trimmed.front() == ';') {
                continue;
            }
            lines.back() += trimmed;
        } else {
            lines.push_back(line);
            std::string name;
            const std::size_t data = ValueDataStart(trimmed, &name);
            hexValue =
                data != std::string_view::npos &&
                AsciiLower(Trim(std::string_view(trimmed).substr(data))).rfind("hex", 0) == 0;
        }
        continuing = hexValue && ContinuesHexData(trimmed);
        if (continuing) {
            // The last backslash in the joined line is the wrapping one. Erasing from there also
            // drops blanks after it, which the untrimmed line may still have.
            lines.back().erase(lines.back().rfind('\\'));
        }
    }
    return lines;
}

}  // namespace

std::optional<RegistryData> RegistryData::Parse(std::string_view fileBytes) {
    const std::string text = DecodeTextFile(fileBytes);
    const std::vector<std::string> lines = LogicalLines(text);
    std::size_t first = 0;
    // Blank lines may come before the header, but a comment may not: the first line with text must
    // be one of the two headers.
    while (first < lines.size() && Trim(lines[first]).empty()) {
        ++first;
    }
    if (first == lines.size() ||
        (Trim(lines[first]) != kHeaderV5 && Trim(lines[first]) != kHeaderV4)) {
        return std::nullopt;
    }
    // Version 5 exports carry string data as the registry holds it, in UTF-16; REGEDIT4 ones
    // in the file's own encoding.
    const bool utf16Strings = Trim(lines[first]) == kHeaderV5;
    RegistryData registry;
    std::map<std::string, RegistryValue>* currentKey = nullptr;
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            std::string_view inner = std::string_view(line).substr(1, line.size() - 2);
            const bool remove = !inner.empty() && inner.front() == '-';
            const std::string path = NormalizeKeyPath(remove ? inner.substr(1) : inner);
            // Cleared before the path is looked at, so values below an invalid or removed key are
            // skipped instead of landing in the key before it.
            currentKey = nullptr;
            if (path.empty()) {
                continue;
            }
            if (remove) {
                // Removes the key and everything below it. The added backslash keeps siblings
                // apart: removing ...\ab leaves ...\abc alone.
                std::erase_if(registry.keys_, [&](const auto& entry) {
                    return entry.first == path || entry.first.rfind(path + '\\', 0) == 0;
                });
            } else {
                // A key named twice goes on with the values it has. The pointer survives later
                // insertions, since a std::map does not move its entries.
                currentKey = &registry.keys_[path];
            }
            continue;
        }
        if (currentKey == nullptr) {
            continue;
        }
        std::string name;
        const std::size_t dataStart = ValueDataStart(line, &name);
        if (dataStart == std::string_view::npos) {
            continue;
        }
        const std::string data = Trim(WithoutComment(std::string_view(line).substr(dataStart)));
        // A bare - deletes a value set earlier in the file. Otherwise a later value replaces an
        // earlier one of the same name, while a malformed one leaves the earlier in place.
        if (data == "-") {
            currentKey->erase(AsciiLower(name));
        } else if (auto value = ParseValueData(data, utf16Strings)) {
            (*currentKey)[AsciiLower(name)] = std::move(*value);
        }
    }
    return registry;
}

std::optional<RegistryData> RegistryData::Load(const std::string& path) {
    // Binary mode, so that the bytes reach the decoder untranslated, UTF-16 text among them.
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return Parse(bytes);
}

bool RegistryData::HasKey(std::string_view path) const {
    const std::string normalized = NormalizeKeyPath(path);
    if (normalized.empty()) {
        return false;
    }
    // A key named in the file brings every key above it into being, as in a real registry.
    const auto found = keys_.lower_bound(normalized);
    return found != keys_.end() &&
           (found->first == normalized || found->first.rfind(normalized + '\\', 0) == 0);
}

const std::map<std::string, RegistryValue>* RegistryData::ValuesOf(std::string_view path) const {
    // Exact match only: a key that exists merely as the parent of a named one gives null, while a
    // key named without values gives an empty map. An invalid path normalizes to "", which Parse
    // never stores.
    const auto found = keys_.find(NormalizeKeyPath(path));
    return found != keys_.end() ? &found->second : nullptr;
}

std::string RegistryFilePath() {
    // An environment variable set to nothing counts as unset, so the default file is used then
    // too.
    return GetEnv(kRegistryEnvironmentVariable).value_or(kDefaultRegistryFile);
}

const RegistryValue* RegistryKey::Find(std::string_view name) const {
    const auto found = values_.find(AsciiLower(name));
    return found != values_.end() ? &found->second : nullptr;
}

bool RegistryKey::QueryValue(std::string_view name, void* buffer, std::size_t capacity,
                             std::size_t* size) const {
    const RegistryValue* value = Find(name);
    if (value == nullptr) {
        return false;
    }
    // The size is given even when the copy is then refused, so a caller can learn how much room to
    // provide. It stays untouched when there is no such value.
    if (size != nullptr) {
        *size = value->data.size();
    }
    if (value->data.size() > capacity || (buffer == nullptr && !value->data.empty())) {
        return false;
    }
    if (!value->data.empty()) {
        std::memcpy(buffer, value->data.data(), value->data.size());
    }
    return true;
}

bool RegistryKey::QueryString(std::string_view name, char* buffer, std::size_t capacity) const {
    const RegistryValue* value = Find(name);
    if (value == nullptr || buffer == nullptr) {
        return false;
    }
    // Data stored without its terminator gets one, which must fit as well.
    const std::vector<std::uint8_t>& data = value->data;
    const bool terminated = !data.empty() && data.back() == 0;
    // Three bytes "abc" without a terminator need room for four; "ab" stored with its own needs
    // three. Empty data needs one and reads as an empty string.
    const std::size_t needed = data.size() + (terminated ? 0 : 1);
    if (needed > capacity) {
        return false;
    }
    if (!data.empty()) {
        std::memcpy(buffer, data.data(), data.size());
    }
    buffer[needed - 1] = '\0';
    return true;
}

}  // namespace veldmark::platform
