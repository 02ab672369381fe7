// Paths and the environment as UTF-8 text: the program's strings are UTF-8 everywhere, and only
// the system edge (wide calls on Windows) sees another encoding.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veldmark::platform {

std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8FromPath(const std::filesystem::path& path);

// The variable's value, nothing when it is unset or empty.
std::optional<std::string> GetEnv(const char* name);
// Sets (or with no value, removes) a variable of this process and the programs it starts.
void SetEnv(const char* name, const std::optional<std::string>& value);

// A path for a C interface in the system's narrow encoding (the ANSI code page on Windows, as
// the board library takes its file names; UTF-8 elsewhere): nothing when the path cannot be
// spelt in it. And back.
std::optional<std::string> SystemNarrowFromUtf8(const std::string& text);
std::string Utf8FromSystemNarrow(const char* text);

// The current folder, nothing when the system cannot say.
std::optional<std::string> CurrentDirectory();
// The separator between a folder's name and the names in it, in the system's own spelling.
extern const char kPathSeparator;

// Where a program keeps its files for this user: its data (the simulated bench) and its state
// (the job record), in the folder named program, spelled as the system's habit has it.
std::filesystem::path UserDataFolder(std::string_view program);
std::filesystem::path UserStateFolder(std::string_view program);

}  // namespace veldmark::platform
