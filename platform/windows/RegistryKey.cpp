// The system's registry. A 32-bit SDK installer writes its keys into the 32-bit view, so that
// view is read first and the 64-bit one second.
#include <windows.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/Registry.h"
#include "platform/TextUtil.h"
#include "platform/windows/Wide.h"

namespace veldmark::platform {

namespace {

HKEY RootKey(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot:
            return HKEY_CLASSES_ROOT;
        case RegistryRoot::CurrentUser:
            return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine:
            return HKEY_LOCAL_MACHINE;
        case RegistryRoot::Users:
            return HKEY_USERS;
        case RegistryRoot::CurrentConfig:
            return HKEY_CURRENT_CONFIG;
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return HKEY_LOCAL_MACHINE;
}

// A string type's UTF-16 data as the UTF-8 text the program queries, with its terminator.
std::vector<std::uint8_t> Utf8Data(const std::vector<std::uint8_t>& wide) {
    // Counts whole UTF-16 units, so an odd byte at the end is dropped.
    std::wstring text(wide.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), wide.data(), text.size() * sizeof(wchar_t));
    // The registry does not promise a terminator on stored strings, and some carry several. All at
    // the end go and one is added back below: "AB" stored in 6 bytes is 3 units, then 2
    // characters, then 3 bytes of UTF-8 data. Empty data becomes a single zero byte.
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    const std::string utf8 = Utf8FromWide(text);
    std::vector<std::uint8_t> data(utf8.begin(), utf8.end());
    data.push_back(0);
    return data;
}

// Every value of an open key, by its lower-case name, as the stand-in keeps them.
std::map<std::string, RegistryValue> ReadValues(HKEY key) {
    std::map<std::string, RegistryValue> values;
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    // Asks for the sizes first, so that one buffer size fits each name and each value's data. If
    // the query fails the map stays empty, and Open still returns a key, one without values.
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return values;
    }
    for (DWORD i = 0; i < count; ++i) {
        // The longest name is counted in characters without its terminator, hence the extra one.
        // RegEnumValueW takes the length with the terminator and gives it back without, so both
        // lengths are reset for each value.
        std::wstring name(longestName + 1, L'\0');
        DWORD nameLength = longestName + 1;
        std::vector<std::uint8_t> data(longestData);
        DWORD dataLength = longestData;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(),
                          &dataLength) != ERROR_SUCCESS) {
            // A value that cannot be read, for instance because it grew after the sizes were asked
            // for, is left out and the rest are still read.
            continue;
        }
        name.resize(nameLength);
        data.resize(dataLength);
        RegistryValue value{static_cast<RegistryValueType>(type), std::move(data)};
        if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
            value.data = Utf8Data(value.data);
        }
        // Only ASCII letters are folded, so a lookup has to lower its name the same way.
        values[AsciiLower(Utf8FromWide(name))] = std::move(value);
    }
    return values;
}

}  // namespace

const bool kSystemRegistry = true;

// The first view in which the key opens wins, even if it holds no values; the two views are not
// merged. The result is a copy of the values made while the key was open, so later changes in the
// registry do not show in it.
std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, std::string_view subKey) {
    const std::wstring path = WideFromUtf8(subKey);
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(RootKey(root), path.c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
            auto values = ReadValues(key);
            RegCloseKey(key);
            return RegistryKey(std::move(values));
        }
    }
    return std::nullopt;
}

// The wording repeats the order of views in Open and has to change with it.
std::string DescribeRegistrySearch() {
    return "the registry's HKEY_LOCAL_MACHINE (its 32-bit view, then its 64-bit view)";
}

// Removes the key from both views. A key absent from a view counts as removed, which also covers a
// key that both views share: the first pass deletes it and the second finds nothing. An error in
// the second view leaves the first one already cleared.
bool RemoveRegistryTree(RegistryRoot root, std::string_view key) {
    const std::wstring path = WideFromUtf8(key);
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY opened = nullptr;
        LONG status = RegOpenKeyExW(RootKey(root), path.c_str(), 0, KEY_ALL_ACCESS | view, &opened);
        if (status == ERROR_FILE_NOT_FOUND) {
            continue;
        }
        if (status == ERROR_SUCCESS) {
            // With a null subkey this empties the opened key but leaves the key itself, which
            // RegDeleteKeyExW then removes; that call refuses a key that still has subkeys.
            status = RegDeleteTreeW(opened, nullptr);
            RegCloseKey(opened);
        }
        if (status == ERROR_SUCCESS) {
            status = RegDeleteKeyExW(RootKey(root), path.c_str(), view, 0);
        }
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            return false;
        }
    }
    return true;
}

// Writes into the 32-bit view, the one Open reads first, and returns the place for display. It
// stops at the first failure, and the values stored before it stay.
Result<std::string> StoreRegistryStrings(RegistryRoot root,
                                         const std::vector<RegistryString>& values,
                                         const std::string&) {
    for (const RegistryString& value : values) {
        HKEY key = nullptr;
        LONG status = RegCreateKeyExW(RootKey(root), WideFromUtf8(value.key).c_str(), 0, nullptr, 0,
                                      KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr);
        if (status == ERROR_SUCCESS) {
            const std::wstring text = WideFromUtf8(value.value);
            // The size is in bytes and includes the terminator: "AB" gives (2 + 1) * 2 = 6.
            status = RegSetValueExW(key, WideFromUtf8(value.name).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        if (status != ERROR_SUCCESS) {
            return Failure{std::string(RegistryRootName(root)) + '\\' + value.key + ": " +
                           SystemErrorText(static_cast<unsigned long>(status))};
        }
    }
    return std::string(RegistryRootName(root)) + " (32-bit view)";
}

}  // namespace veldmark::platform
