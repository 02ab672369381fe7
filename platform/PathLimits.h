// The longest path the program keeps: 259 bytes and the terminator.
#pragma once

#include <cstddef>

namespace veldmark {

inline constexpr std::size_t kMaxPath = 260;

}  // namespace veldmark
