// The label printed for a board that passed: a ZPL template with the board's fields, which the
// printer lays out and whose barcodes it draws itself, sent as it is to where the recipe says:
// a printer's raw port (tcp://HOST[:PORT], 9100 where none is given), a printer the system knows
// by name (printer:NAME, Windows), or a file in a folder (folder:PATH).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace veldmark::station {

inline constexpr std::string_view kLabelFolderPrefix = "folder:";

// What a label may say of its board: {serial}, {serial_hex}, {mac}, {mac_compact} (its 12 hex
// digits, upper case), {recipe} (NAME@VERSION) and {time} (UTC, when it passed).
struct LabelFields {
    std::string serial;
    std::string serialHex;
    std::string mac;
    std::string recipe;
    std::string time;
};

// The template with each field put in; a {name} that is no field is refused, naming it. A board's
// text cannot give the printer a command: within a field's data its ^, ~ and control bytes are
// written in ZPL's field hex (^FH), elsewhere as '?'.
Result<std::string> RenderLabel(const std::string& zpl, const LabelFields& fields);

struct LabelDestination {
    enum class Kind { Port, Printer, Folder };
    Kind kind = Kind::Port;
    std::string host;  // Port
    std::uint16_t port = 9100;
    std::string name;  // Printer: its name; Folder: its path
};

// tcp://HOST[:PORT], printer:NAME or folder:PATH; anything else is refused with what is meant.
Result<LabelDestination> ParseLabelDestination(const std::string& text);

// The label sent: where it went, in words (the port, the printer, or the file written), or why
// it could not be.
Result<std::string> PrintLabel(const LabelDestination& destination, const std::string& label,
                               const LabelFields& fields);

}  // namespace veldmark::station
