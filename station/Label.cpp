#include "station/Label.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <iterator>

#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/RawPrinting.h"

namespace veldmark::station {

namespace {

// A printer that takes no connection within this long is not there.
constexpr std::chrono::seconds kPrinterTimeout{5};

// Drops the colons and raises a to f, so "a4:cf:12:0b:9e:01" becomes "A4CF120B9E01". Other
// characters pass through as they are; the length is not checked.
std::string CompactMac(const std::string& mac) {
    std::string compact;
    for (const char c : mac) {
        if (c != ':') {
            compact += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
        }
    }
    return compact;
}

// Lower-case letters and '_' alone, at least one. Braces around anything else, such as {} or {A1},
// are therefore left in the label as text.
bool IsFieldName(std::string_view text) {
    return !text.empty() &&
           text.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
}

// A file name of the label's own in its folder (less its ".zpl"): the serial number and the
// time, with no character a file system could refuse.
std::string LabelFileName(const LabelFields& fields) {
    std::string name;
    for (const char c : fields.serial + "-" + fields.time) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        name += plain ? c : '_';
    }
    return name;
}

// The place in a rendered label where its last command of that name (^FD, ^FH, ^FS) begins, in
// either case, from before position at; npos where there is none.
std::size_t LastCommand(const std::string& label, std::string_view name, std::size_t at) {
    for (std::size_t i = std::min(at, label.size()); i >= 3; --i) {
        const std::size_t begin = i - 3;
        if (label[begin] == '^' &&
            std::toupper(static_cast<unsigned char>(label[begin + 1])) == name[0] &&
            std::toupper(static_cast<unsigned char>(label[begin + 2])) == name[1]) {
            return begin;
        }
    }
    return std::string::npos;
}

// A byte a field's data may not carry as it is: ^ and ~ begin the printer's commands (~JR resets
// it, ^FS ends the field early), and a control byte is no text.
bool NeedsHex(unsigned char byte) {
    return byte == '^' || byte == '~' || byte < 0x20 || byte == 0x7F;
}

// A board's value put in at the end of label, where the template's text that follows is rest.
// Within a field's data (after its ^FD, before its ^FS) a value that holds a byte of NeedsHex
// has those bytes in the field's hex: its ^FH's indicator and two digits, the indicator one the
// field's text does not use, and ^FH put before the ^FD where the template has none. Elsewhere
// (a comment, a command's parameter) such a byte is shown as '?'.
void PutValue(std::string& label, std::string_view rest, const std::string& value) {
    const bool plain = std::none_of(value.begin(), value.end(),
                                    [](char c) { return NeedsHex(static_cast<unsigned char>(c)); });
    const std::size_t data = LastCommand(label, "FD", label.size());
    const std::size_t ended = LastCommand(label, "FS", label.size());
    if (data == std::string::npos || (ended != std::string::npos && ended > data)) {
        for (const char c : value) {
            label += NeedsHex(static_cast<unsigned char>(c)) ? '?' : c;
        }
        return;
    }
    // The field's own ^FH, between its start (the ^FS before) and its ^FD.
    const std::size_t begun = LastCommand(label, "FS", data);
    std::size_t hex = LastCommand(label, "FH", data);
    if (hex != std::string::npos && begun != std::string::npos && hex < begun) {
        hex = std::string::npos;
    }
    if (hex == std::string::npos && plain) {
        label += value;
        return;
    }
    char indicator = '_';
    if (hex != std::string::npos) {
        const char given = hex + 3 < label.size() ? label[hex + 3] : '^';
        indicator = given == '^' ? '_' : given;
    } else {
        const std::string fieldText =
            label.substr(data) + std::string(rest.substr(0, rest.find('^')));
        for (const char candidate : std::string_view("_`|#!")) {
            if (fieldText.find(candidate) == std::string::npos) {
                indicator = candidate;
                break;
            }
        }
        label.insert(data, std::string("^FH") + indicator);
    }
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsHex(byte) || c == indicator) {
            label += indicator;
            label += kDigits[byte >> 4];
            label += kDigits[byte & 0xF];
        } else {
            label += c;
        }
    }
}

}  // namespace

Result<std::string> RenderLabel(const std::string& zpl, const LabelFields& fields) {
    const std::pair<std::string_view, std::string> values[] = {
        {"serial", fields.serial}, {"serial_hex", fields.serialHex},
        {"mac", fields.mac},       {"mac_compact", CompactMac(fields.mac)},
        {"recipe", fields.recipe}, {"time", fields.time},
    };
    std::string label;
    for (std::size_t at = 0; at < zpl.size();) {
        const std::size_t open = zpl.find('{', at);
        const std::size_t close = open == std::string::npos ? open : zpl.find('}', open);
        const std::string_view name =
            close == std::string::npos ? std::string_view()
                                       : std::string_view(zpl).substr(open + 1, close - open - 1);
        // A brace that opens no field's name is the template's own.
        if (!IsFieldName(name)) {
            const std::size_t end = open == std::string::npos ? zpl.size() : open + 1;
            label.append(zpl, at, end - at);
            at = end;
            continue;
        }
        label.append(zpl, at, open - at);
        const auto* value = std::find_if(std::begin(values), std::end(values),
                                         [name](const auto& v) { return v.first == name; });
        if (value == std::end(values)) {
            return Failure{"the label names {" + std::string(name) +
                           "}, which is no field: serial, serial_hex, mac, mac_compact, recipe, "
                           "time"};
        }
        PutValue(label, std::string_view(zpl).substr(close + 1), value->second);
        at = close + 1;
    }
    return label;
}

Result<LabelDestination> ParseLabelDestination(const std::string& text) {
    LabelDestination destination;
    const std::string_view given = text;
    if (given.starts_with("tcp://")) {
        std::string_view where = given.substr(6);
        if (const auto colon = where.rfind(':'); colon != std::string_view::npos) {
            const std::string_view digits = where.substr(colon + 1);
            unsigned port = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), port);
            // from_chars stops quietly at the first character that is no digit, so the end is
            // compared too: "91x" is refused. The number is read as unsigned so that 65536 is seen
            // as too large before the cast to 16 bits could turn it into 0.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
                port == 0 || port > 65535) {
                return Failure{"label-printer '" + text + "': the port after ':' is 1 to 65535"};
            }
            destination.port = static_cast<std::uint16_t>(port);
            where = where.substr(0, colon);
        }
        if (where.empty()) {
            return Failure{"label-printer '" + text + "' names no host"};
        }
        destination.host = where;
        return destination;
    }
    // 8 is the length of "printer:"; the prefix with no name after it falls through to the refusal
    // at the end.
    if (given.starts_with("printer:") && given.size() > 8) {
        destination.kind = LabelDestination::Kind::Printer;
        destination.name = given.substr(8);
        return destination;
    }
    if (given.starts_with(kLabelFolderPrefix) && given.size() > kLabelFolderPrefix.size()) {
        destination.kind = LabelDestination::Kind::Folder;
        destination.name = given.substr(kLabelFolderPrefix.size());
        return destination;
    }
    return Failure{"label-printer '" + text +
                   "' is none of tcp://HOST[:PORT], printer:NAME or folder:PATH"};
}

Result<std::string> PrintLabel(const LabelDestination& destination, const std::string& label,
                               const LabelFields& fields) {
    switch (destination.kind) {
        case LabelDestination::Kind::Port: {
            const auto sent =
                platform::SendToPort(destination.host, destination.port, label, kPrinterTimeout);
            if (!sent) {
                return sent.failure();
            }
            return "tcp://" + destination.host + ":" + std::to_string(destination.port);
        }
        case LabelDestination::Kind::Printer: {
            const auto sent =
                platform::SendToNamedPrinter(destination.name, "label " + fields.serial, label);
            if (!sent) {
                return sent.failure();
            }
            return "printer " + destination.name;
        }
        case LabelDestination::Kind::Folder:
            break;
    }
    // A label of its own file, reprints too: one never overwrites another.
    const std::string stem =
        platform::Utf8FromPath(platform::PathFromUtf8(destination.name) / LabelFileName(fields));
    const auto written = platform::WriteNewFile(stem, ".zpl", label.data(), label.size());
    if (!written) {
        return Failure{"the label's file " + stem + ".zpl: " + written.reason()};
    }
    return *written;
}

}  // namespace veldmark::station
