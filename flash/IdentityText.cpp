/*
 * Turns the serial number and MAC address in a board's raw record into text. The fields are found
 * by fixed offsets with no length check, so record must reach past both.
 */
#include "flash/IdentityText.h"

#include <cstdio>

#include "device/BoardLayout.h"
#include "platform/TextUtil.h"

namespace veldmark {

namespace {

// Printable ASCII from space to tilde, independent of the locale.
bool Printable(std::uint8_t b) {
    return b >= 0x20 && b < 0x7F;
}

}  // namespace

std::string SerialHex(const std::uint8_t* record) {
    return platform::LowerHex(record + layout::kSerialNumberOffset, layout::kSerialNumberSize);
}

std::string SerialPrintable(const std::uint8_t* record) {
    std::string text;
    for (std::uint32_t i = 0; i < layout::kSerialNumberSize; ++i) {
        const std::uint8_t b = record[layout::kSerialNumberOffset + i];
        text += Printable(b) ? static_cast<char>(b) : '.';
    }
    return text;
}

std::string FormatSerial(const std::uint8_t* record) {
    const std::string hex = SerialHex(record);
    std::string spaced;
    // Two hex digits make one byte: bytes 41 00 42 would show as 41 00 42  "A.B".
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i > 0) {
            spaced += ' ';
        }
        spaced.append(hex, i, 2);
    }
    return spaced + "  \"" + SerialPrintable(record) + "\"";
}

std::string FormatMac(const std::uint8_t* record) {
    char text[32];
    const std::uint8_t* m = record + layout::kMacAddressOffset;
    // Six pairs and five colons take 17 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return text;
}

}  // namespace veldmark
