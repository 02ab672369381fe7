// Makes the Windows window's resource script from the sources both windows share: the dialog
// templates 102 and 100, the string table, the icon (from the window's XPM image) and the
// version. Built for and run on the build machine.
//   make-resource-script VERSION ICON.xpm MANIFEST OUT.rc OUT.ico
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "res/DialogTemplates.h"
#include "res/StringTable.h"

namespace {

using veldmark::res::ControlKind;
using veldmark::res::ControlTemplate;
using veldmark::res::DialogTemplate;

// A resource script string: quotes doubled, backslashes and line breaks as escapes.
std::string Quoted(std::string_view text) {
    // The text a"b\c comes out as "a""b\\c". Other bytes pass unchanged, so UTF-8 text stays
    // UTF-8, as the code_page line written by main declares.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The window class and style text for one CONTROL statement. WS_TABSTOP is not part of it, because
// WriteDialog adds that per control.
struct ControlClass {
    const char* name;
    std::string style;
};

// The counterpart of MakeControl in the Qt window: a new control kind needs a case in both.
ControlClass ClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::DefaultPushButton:
            return {"Button", "BS_DEFPUSHBUTTON"};
        case ControlKind::PushButton:
            return {"Button", "BS_PUSHBUTTON"};
        case ControlKind::StaticLeft:
            return {"Static", "SS_LEFT"};
        case ControlKind::StaticRight:
            return {"Static", "SS_RIGHT"};
        case ControlKind::DropDownList:
            // Entries stay in the order added: no CBS_SORT.
            return {"ComboBox", "CBS_DROPDOWNLIST | WS_VSCROLL"};
        case ControlKind::CheckBox:
            return {"Button", "BS_AUTOCHECKBOX"};
        case ControlKind::Edit:
            return {"Edit", "ES_AUTOHSCROLL | WS_BORDER"};
        case ControlKind::ReadOnlyEdit:
            return {"Edit", "ES_AUTOHSCROLL | ES_READONLY | WS_BORDER"};
        case ControlKind::ProgressBar:
            return {"msctls_progress32", "WS_BORDER"};
        case ControlKind::Icon:
            return {"Static", "SS_ICON"};
    }
    // main reports this and returns 1 before OUT.rc is opened, so no script with a missing class
    // is written.
    throw std::logic_error("a control kind without a class");
}

// Positions and sizes go out in dialog units, as the template holds them; Windows turns them into
// pixels itself, where BuildDialog has to calculate them. A null exStyle leaves the EXSTYLE line
// out.
void WriteDialog(std::ostream& out, const DialogTemplate& dialog, const char* exStyle) {
    out << dialog.id << " DIALOGEX 0, 0, " << dialog.width << ", " << dialog.height << "\n"
        << "STYLE DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU\n";
    if (exStyle != nullptr) {
        out << "EXSTYLE " << exStyle << "\n";
    }
    // Character set 128: Shift JIS, the font's own.
    out << "CAPTION " << Quoted(dialog.caption) << "\n"
        << "FONT " << dialog.fontPoints << ", " << Quoted(dialog.fontFace) << ", 0, 0, 0x80\n"
        << "BEGIN\n";
    // Template order must be kept, because Windows takes the tab order from the order of the
    // controls.
    for (const ControlTemplate& control : dialog.controls) {
        const ControlClass kind = ClassOf(control.kind);
        // An icon static names its icon resource by number.
        char iconName[16];
        // Windows reads "#" and digits as a resource number. A 32-bit int takes at most 11
        // characters, so with "#" and the terminator 13 of the 16 bytes are enough.
        std::snprintf(iconName, sizeof iconName, "#%d", veldmark::res::kIconId);
        const char* text = control.kind == ControlKind::Icon ? iconName : control.text;
        out << "    CONTROL " << Quoted(text) << ", " << control.id << ", " << Quoted(kind.name)
            << ", " << kind.style << (control.tabStop ? " | WS_TABSTOP" : "") << ", " << control.x
            << ", " << control.y << ", " << control.width << ", " << control.height << "\n";
    }
    out << "END\n\n";
}

void WriteStringTable(std::ostream& out) {
    out << "STRINGTABLE\nBEGIN\n";
    for (const auto& [id, text] : veldmark::res::StringTableEntries()) {
        out << "    " << id << ", " << Quoted(text) << "\n";
    }
    out << "END\n\n";
}

void WriteVersion(std::ostream& out, const std::string& version) {
    // Parts not given stay 0: "2.1" becomes 2,1,0,0. Parts after the fourth are left out of the
    // numbers but remain in the version texts below.
    std::array<int, 4> parts{};
    std::istringstream numbers(version);
    std::string part;
    for (std::size_t i = 0; i < parts.size() && std::getline(numbers, part, '.'); ++i) {
        // A part that doesn't start with a number, such as an empty one, makes stoi throw and ends
        // the run; "3rc1" counts as 3.
        parts[i] = std::stoi(part);
    }
    const std::string comma = std::to_string(parts[0]) + "," + std::to_string(parts[1]) + "," +
                              std::to_string(parts[2]) + "," + std::to_string(parts[3]);
    // The block name joins the language and code page in hexadecimal: 0411 and 04B0, which is
    // 1200. The Translation entry at the end must name the same pair, or readers of the version
    // look for a block that isn't there.
    out << "1 VERSIONINFO\nFILEVERSION " << comma << "\nPRODUCTVERSION " << comma
        << "\nFILEOS VOS_NT_WINDOWS32\nFILETYPE VFT_APP\nBEGIN\n"
        << "    BLOCK \"StringFileInfo\"\n    BEGIN\n        BLOCK \"041104B0\"\n        BEGIN\n";
    const std::map<std::string, std::string> values = {
        {"FileDescription", "Veldmark ボード書き込みツール"},
        {"FileVersion", version},
        {"InternalName", "veldmark"},
        {"OriginalFilename", "veldmark.exe"},
        {"ProductName", "Veldmark"},
        {"ProductVersion", version},
    };
    for (const auto& [name, value] : values) {
        out << "            VALUE " << Quoted(name) << ", " << Quoted(value) << "\n";
    }
    out << "        END\n    END\n"
        << "    BLOCK \"VarFileInfo\"\n    BEGIN\n        VALUE \"Translation\", 0x411, 1200\n"
        << "    END\nEND\n";
}

// The XPM image ("W H COLOURS 1", one character per pixel, "None" for transparent) as an icon
// file of one 16-colour image.
std::vector<std::uint8_t> IconFromXpm(const std::string& xpmPath) {
    // A file that can't be opened gives no lines, so it ends in the same exception as a malformed
    // one.
    std::ifstream in(xpmPath);
    std::vector<std::string> quoted;
    std::string line;
    while (std::getline(in, line)) {
        // Keeps what lies between the first and the last quote, dropping the C syntax around it. A
        // line with fewer than two quotes is skipped.
        const auto open = line.find('"');
        const auto close = line.rfind('"');
        if (open != std::string::npos && close > open) {
            quoted.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    int width = 0;
    int height = 0;
    int colours = 0;
    int perPixel = 0;
    // The strings must be one header, the colours and 32 rows, so 5 colours need 1 + 5 + 32 = 38.
    // The indexing of quoted below relies on this count.
    if (quoted.empty() ||
        std::sscanf(quoted[0].c_str(), "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
        width != 32 || height != 32 || perPixel != 1 || colours > 16 ||
        quoted.size() != static_cast<std::size_t>(1 + colours + height)) {
        throw std::runtime_error(xpmPath + ": not a 32x32 XPM of at most 16 colours");
    }
    std::map<char, int> index;  // -1: transparent
    std::vector<std::array<std::uint8_t, 4>> palette;
    for (int c = 0; c < colours; ++c) {
        const std::string& entry = quoted[1 + c];
        // A colour line is the pixel's character, then " c " and the colour: ". c #102030" gives
        // "#102030".
        const auto value = entry.substr(entry.find(" c ") + 3);
        if (value == "None") {
            index[entry[0]] = -1;
            continue;
        }
        const unsigned rgb = std::stoul(value.substr(1), nullptr, 16);
        // Uses the palette's size rather than c, because a transparent entry takes no place in the
        // palette: with "None" second, the third colour gets index 1.
        index[entry[0]] = static_cast<int>(palette.size());
        // Blue goes first, as bitmap palettes want it: #102030 is stored as 30 20 10 00.
        palette.push_back({static_cast<std::uint8_t>(rgb & 0xFF),
                           static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                           static_cast<std::uint8_t>((rgb >> 16) & 0xFF), 0});
    }
    // The header below announces 16 entries, so unused ones are filled with zeros. Nothing is cut,
    // since more than 16 colours were refused above.
    palette.resize(16);

    std::vector<std::uint8_t> image;
    // Appends a number with its lowest byte first, as the icon format needs: put(40, 4) adds 28 00
    // 00 00.
    const auto put = [&image](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            image.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    // The bitmap's header: its height counts the colour rows and the mask rows.
    put(40, 4), put(32, 4), put(64, 4), put(1, 2), put(4, 2), put(0, 4), put(0, 4);
    // The 16 is the number of palette entries that follow the 40 bytes of header.
    put(0, 4), put(0, 4), put(16, 4), put(0, 4);
    for (const auto& colour : palette) {
        image.insert(image.end(), colour.begin(), colour.end());
    }
    // Collected apart from the colours, because the mask rows must follow all the colour rows
    // although one loop makes both.
    std::vector<std::uint8_t> mask;
    for (int y = height - 1; y >= 0; --y) {  // bottom row first
        const std::string& row = quoted[1 + colours + y];
        std::uint32_t maskBits = 0;
        for (int x = 0; x < width; x += 2) {
            // A character that no colour line declares makes at() throw, which ends the run.
            const int left = index.at(row[x]);
            const int right = index.at(row[x + 1]);
            // Two pixels share a byte, the left one in the high half: indexes 3 and 10 give 3A. A
            // row takes 16 bytes, already a multiple of four, so it needs no padding. A
            // transparent pixel gets index 0 here and its bit in the mask.
            image.push_back(
                static_cast<std::uint8_t>((std::max(left, 0) << 4) | std::max(right, 0)));
            // The leftmost pixel takes the highest bit: x = 0 sets bits 31 and 30, x = 30 sets
            // bits 1 and 0.
            maskBits |= (left < 0 ? 1u : 0u) << (31 - x);
            maskBits |= (right < 0 ? 1u : 0u) << (30 - x);
        }
        // Highest byte first, the reverse of put, so that the leftmost pixels come first in the
        // file.
        for (int shift = 24; shift >= 0; shift -= 8) {
            mask.push_back(static_cast<std::uint8_t>(maskBits >> shift));
        }
    }
    image.insert(image.end(), mask.begin(), mask.end());

    std::vector<std::uint8_t> file;
    const auto add = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    add(0, 2), add(1, 2), add(1, 2);                // an icon file of one image
    add(32, 1), add(32, 1), add(16, 1), add(0, 1);  // 32x32, 16 colours
    // 22 is where the image starts: 6 bytes of file header and 16 of directory entry. The image
    // size is 40 + 64 + 512 + 128 = 744 bytes: header, palette, colour rows and mask.
    add(1, 2), add(4, 2), add(static_cast<std::uint32_t>(image.size()), 4), add(22, 4);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    // Five arguments and the program's own name. Wrong usage returns 2, a failure while working 1.
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: make-resource-script VERSION ICON.xpm MANIFEST OUT.rc OUT.ico\n");
        return 2;
    }
    try {
        // Made before OUT.ico is opened, so a bad image leaves an existing icon file as it was.
        const std::vector<std::uint8_t> icon = IconFromXpm(argv[2]);
        // Binary mode keeps a byte of value 10 from being written as a line break of two bytes on
        // Windows.
        std::ofstream(argv[5], std::ios::binary)
            .write(reinterpret_cast<const char*>(icon.data()),
                   static_cast<std::streamsize>(icon.size()));
        // The script is put together in memory and written at the end, so an exception on the way
        // leaves OUT.rc untouched.
        std::ostringstream out;
        // The icon and the manifest are named by the paths given on the command line, not copied
        // in, so the resource compiler must be able to find them there.
        out << "// Made by make-resource-script from the dialog templates and the string table.\n"
            << "#pragma code_page(65001)\n#include <windows.h>\n\n"
            << veldmark::res::kIconId << " ICON " << Quoted(argv[5]) << "\n"
            << "1 24 " << Quoted(argv[3]) << "\n\n";  // the manifest
        // The main dialog gets a taskbar button of its own.
        WriteDialog(out, veldmark::res::kMainDialog, "WS_EX_APPWINDOW");
        WriteDialog(out, veldmark::res::kAboutDialog, nullptr);
        WriteStringTable(out);
        WriteVersion(out, argv[1]);
        std::ofstream(argv[4], std::ios::binary) << out.str();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-resource-script: %s\n", error.what());
        return 1;
    }
    return 0;
}
