/*
 * Reports a station's heads and counters in one of two ways, chosen by whether terminal_ is null.
 * With a terminal, a changed head or a message rewrites the whole table by moving the cursor up
 * over the old one; without one, the text goes to the ConsoleDisplay. HeadChanged and Said take
 * mutex_ and then call Redraw, Erase and CountersText, which rely on the caller holding it.
 * linesDrawn_ ties the drawing calls together: it is how far the cursor stands below the table's
 * first line.
 */
#include "cli/StationConsole.h"

#include <cmath>
#include <cstdio>

#include "platform/Console.h"

namespace veldmark::cli {

namespace {

// A line longer than the terminal is cut by the terminal, not wrapped, so the table keeps one
// line per head and the cursor moves stay right.
constexpr const char* kNoWrap = "\033[?7l";
constexpr const char* kWrap = "\033[?7h";

// The columns a character takes on a terminal: two for the wide ones of East Asia, one for the
// rest (half-width katakana included).
int ColumnsOf(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
    return wide ? 2 : 1;
}

// Minutes are not split into hours and part seconds are dropped: 75.9 gives "1:15", 3725 gives
// "62:05".
std::string Elapsed(double seconds) {
    const auto whole = static_cast<long>(std::floor(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string FitToColumns(const std::string& line, int columns) {
    int used = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto lead = static_cast<unsigned char>(line[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The lead byte's length marks are masked off and six bits of each further byte shifted
        // in: for 0xC3 0xA9 the mask is 0x1F, which leaves 3, and 3 * 64 + 0x29 is 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t i = 1; i < length && at + i < line.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(line[at + i]) & 0x3F);
        }
        const int width = ColumnsOf(c);
        // Tested before the character is counted, so a wide one that would straddle the limit is
        // left out whole: of three wide characters in 5 columns two stay, as the third would need
        // 6.
        if (used + width > columns) {
            return line.substr(0, at);
        }
        used += width;
        at += length;
    }
    return line;
}

std::string HeadLine(const station::HeadView& head) {
    char start[160];
    const std::string progress =
        head.state == station::HeadState::Running ? std::to_string(head.progress) + "%" : "";
    // The widths pad short fields and don't cut long ones, so a longer text pushes the rest of its
    // line to the right. The string Elapsed returns lives until snprintf is done, which keeps its
    // c_str() valid here.
    std::snprintf(start, sizeof start, "head %-3d %-8s %4s  %-10s %-17s %6s  ", head.board,
                  station::HeadStateText(head.state), progress.c_str(),
                  head.serialText.empty() ? "-" : head.serialText.c_str(),
                  head.mac.empty() ? "-" : head.mac.c_str(),
                  head.state == station::HeadState::Running ||
                          head.state == station::HeadState::Passed ||
                          head.state == station::HeadState::Failed
                      ? Elapsed(head.seconds).c_str()
                      : "");
    std::string line =
        start + (head.state == station::HeadState::Failed ? head.reason : head.status);
    if (!head.label.empty()) {
        line += ", label " + head.label;
    }
    // The fixed part ends in two spaces, which would be left trailing when the status or reason is
    // empty.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

StationConsole::StationConsole(ConsoleDisplay& display, std::FILE* terminal, std::string title)
    : display_(display), terminal_(terminal), title_(std::move(title)) {}

StationConsole::~StationConsole() {
    const std::lock_guard lock(mutex_);
    // Redraw turns wrapping off and leaves it off, so a table drawn means the terminal must be
    // given it back. The last table stays on the screen.
    if (terminal_ != nullptr && linesDrawn_ > 0) {
        std::fputs(kWrap, terminal_);
        std::fflush(terminal_);
    }
}

std::string StationConsole::CountersText() const {
    if (!counters_) {
        return "";
    }
    // Called with mutex_ held, so the function given to CountFrom must not call HeadChanged or
    // Said: the mutex is not recursive.
    const station::StationCounters counters = counters_();
    char text[160];
    std::snprintf(text, sizeof text, "passed %d, failed %d, yield %.0f %%, %.1f boards/h",
                  counters.passed, counters.failed, counters.yield() * 100,
                  counters.boardsPerHour());
    return text;
}

void StationConsole::HeadChanged(const station::HeadView& head) {
    const std::lock_guard lock(mutex_);
    const auto before = heads_.find(head.board);
    // Worked out before the map takes the new view, since before points at the entry the next line
    // overwrites. A board seen for the first time counts as a new state.
    const bool newState = before == heads_.end() || before->second.state != head.state;
    heads_[head.board] = head;
    if (terminal_ != nullptr) {
        Redraw();
        return;
    }
    // Elsewhere only a head's new state is news; its status texts are the job record's.
    if (!newState) {
        return;
    }
    std::string line = HeadLine(head);
    const bool ended =
        head.state == station::HeadState::Passed || head.state == station::HeadState::Failed;
    nlohmann::ordered_json json = station::HeadViewJson(head);
    // Only a finished job changes the line this way: the figures added are the session's totals,
    // not this head's.
    if (ended && counters_) {
        const station::StationCounters counters = counters_();
        json["passed"] = counters.passed;
        json["failed"] = counters.failed;
        line += " (" + CountersText() + ")";
    }
    display_.Output(json, line);
}

void StationConsole::Said(const std::string& text) {
    const std::lock_guard lock(mutex_);
    if (terminal_ != nullptr) {
        // The table goes first so that the text takes its place and the new table is drawn below
        // it. Erase also zeroes linesDrawn_, without which Redraw would move up over the text just
        // written.
        Erase();
        std::fprintf(terminal_, "%s\n", text.c_str());
        Redraw();
        return;
    }
    display_.Report({{"type", "station"}, {"text", text}}, "veldmark-cli: " + text);
}

void StationConsole::Erase() {
    // The guard matters beyond saving work: terminals take a move up by 0 as a move by 1.
    if (linesDrawn_ > 0) {
        std::fprintf(terminal_, "\033[%dA\r\033[J", linesDrawn_);
        linesDrawn_ = 0;
    }
}

void StationConsole::Redraw() {
    // The table is gathered in one string and written at once. Rows are cleared one by one as they
    // are rewritten, so a shorter line leaves no rest of the old one. Nothing below is cleared,
    // which suffices because heads_ only grows.
    std::string text = kNoWrap;
    if (linesDrawn_ > 0) {
        text += "\033[" + std::to_string(linesDrawn_) + "A\r";
    }
    // Each line within the terminal's width, read again at each redraw (it may be resized): a
    // line the terminal wrapped or cut itself would leave the cursor moves wrong.
    const int columns = platform::TerminalColumns(terminal_);
    int lines = 0;
    const auto add = [&](const std::string& line) {
        // One column stays free at the right: 80 columns allow 79. Where the width is not positive
        // the line goes out uncut.
        text += "\r\033[K" + (columns > 0 ? FitToColumns(line, columns - 1) : line) + "\n";
        ++lines;
    };
    add(title_);
    for (const auto& [board, head] : heads_) {
        add(HeadLine(head));
    }
    // Added even when empty, so two heads make four lines with or without counters.
    add(CountersText());
    std::fputs(text.c_str(), terminal_);
    std::fflush(terminal_);
    linesDrawn_ = lines;
}

}  // namespace veldmark::cli
