#include "cli/BoardLines.h"

#include <algorithm>

namespace veldmark::cli {

namespace {

// A line longer than the terminal is cut by the terminal, not wrapped, so the block keeps one
// line per board and the cursor moves stay right.
constexpr const char* kNoWrap = "\033[?7l";
constexpr const char* kWrap = "\033[?7h";

}  // namespace

BoardLines::BoardLines(std::FILE* terminal, std::vector<std::int32_t> boards)
    : terminal_(terminal), boards_(std::move(boards)), lines_(boards_.size()) {
    for (std::size_t row = 0; row < boards_.size(); ++row) {
        lines_[row] = "board " + std::to_string(boards_[row]) + ":";
    }
}

BoardLines::~BoardLines() {
    const std::lock_guard lock(mutex_);
    if (drawn_) {
        std::fputs(kWrap, terminal_);
        std::fflush(terminal_);
    }
}

void BoardLines::DrawAll() {
    std::string text = kNoWrap;
    for (const std::string& line : lines_) {
        text += "\r\033[K" + line + "\n";
    }
    std::fputs(text.c_str(), terminal_);
    std::fflush(terminal_);
    drawn_ = true;
}

void BoardLines::Set(std::int32_t board, const std::string& line) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find(boards_.begin(), boards_.end(), board);
    if (found == boards_.end()) {
        return;
    }
    const auto row = static_cast<std::size_t>(found - boards_.begin());
    lines_[row] = line;
    if (!drawn_) {
        DrawAll();
        return;
    }
    // Up to the board's row, the line redrawn, and back down below the block.
    const std::size_t up = boards_.size() - row;
    std::fprintf(terminal_, "\033[%zuA\r\033[K%s\r\033[%zuB", up, line.c_str(), up);
    std::fflush(terminal_);
}

void BoardLines::Message(const std::string& text) {
    const std::lock_guard lock(mutex_);
    if (drawn_) {
        std::fprintf(terminal_, "\033[%zuA\r\033[J", boards_.size());
    }
    std::fprintf(terminal_, "%s\n", text.c_str());
    DrawAll();
}

}  // namespace veldmark::cli
