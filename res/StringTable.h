// The program's texts by number, loaded where they are shown and filled printf-style.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "res/StringIds.h"

namespace veldmark::res {

// Every id with its text, in id order: the source the Windows resource script is made from.
const std::map<int, std::string_view>& StringTableEntries();

// The text of id; empty for an id the table does not hold.
std::string_view LoadString(int id);

namespace detail {
std::string FormatLoaded(int id, ...);

inline const char* Arg(const std::string& text) {
    return text.c_str();
}
inline const char* Arg(std::string_view text) = delete;  // may lack its terminator
inline const char* Arg(const char* text) {
    return text;
}
template <typename T>
requires std::is_integral_v<T> T Arg(T value) {
    return value;
}
}  // namespace detail

// The text of id with its placeholders ("%s", "%d", "0x%08x") filled from args.
template <typename... Args>
std::string Format(int id, const Args&... args) {
    return detail::FormatLoaded(id, detail::Arg(args)...);
}

}  // namespace veldmark::res
