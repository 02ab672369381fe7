/*
 * Adds up a block's bytes for its check.
 */
#include "flash/SysFileFormat.h"

namespace veldmark::sysformat {

std::int32_t SumBlockBytes(const std::uint8_t* buffer, std::int32_t n) {
    if (n <= 0) {
        return 0;
    }
    // Wrapping at 65536 does no harm to the check: 65536 is a multiple of 4096, so the low 12 bits
    // stay the same.
    std::uint16_t even = 0;
    std::uint16_t odd = 0;
    std::int32_t i = 0;
    for (; i < n - 1; i += 2) {
        even = static_cast<std::uint16_t>(even + buffer[i]);
        odd = static_cast<std::uint16_t>(odd + buffer[i + 1]);
    }
    const std::int32_t last = (n % 2 != 0) ? buffer[n - 1] : 0;
    return static_cast<std::int32_t>(even) + static_cast<std::int32_t>(odd) + last;
}

}  // namespace veldmark::sysformat
