// The station's table on a terminal, read as a terminal shows it: its cursor moves redraw the
// table in place, so the screen holds one table with each head's latest state, and the station's
// own words above it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/StationConsole.h"

namespace veldmark::cli {
namespace {

// The lines a terminal shows after bytes: text, line feeds, carriage returns, and the escapes
// the table uses (ESC[nA up, ESC[K to the line's end, ESC[J to the screen's end, ESC[?7l/h
// line wrap). An escape it does not know fails the test.
std::vector<std::string> Screen(const std::string& bytes) {
    // Starts with one empty line, so that lines[row] exists from the first byte. Each branch keeps
    // row below lines.size(): a line feed adds a line when needed, moving up stops at 0, and ESC[J
    // keeps the current row.
    std::vector<std::string> lines(1);
    std::size_t row = 0, column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            ++row;
            column = 0;
            if (row == lines.size()) {
                lines.emplace_back();
            }
        } else if (c == '\r') {
            // Only the column moves; the old text stays until it is overwritten, so "abc", a
            // carriage return and "X" show "Xbc".
            column = 0;
        } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = i + 2;
            // The parameter runs up to the first letter, which is the command: ESC[?7l gives "?7"
            // and 'l'.
            while (end < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[end]))) {
                ++end;
            }
            const std::string parameter = bytes.substr(i + 2, end - i - 2);
            // An escape cut off by the end of the bytes gets '?', which matches no command and so
            // fails the test.
            const char command = end < bytes.size() ? bytes[end] : '?';
            if (command == 'A') {
                // No number means one row. Row is unsigned, so min keeps it from wrapping below
                // zero: up 5 from row 2 ends at row 0.
                row -= std::min(row, std::size_t(std::stoul(parameter.empty() ? "1" : parameter)));
            } else if (command == 'K') {
                // After a move up the column can lie beyond a shorter line, where erase would
                // throw; min makes it erase nothing instead.
                lines[row].erase(std::min(column, lines[row].size()));
            } else if (command == 'J') {
                lines[row].erase(std::min(column, lines[row].size()));
                lines.resize(row + 1);
            } else if (!(parameter == "?7" && (command == 'l' || command == 'h'))) {
                ADD_FAILURE() << "an escape a terminal table needs not: ESC[" << parameter
                              << command;
            }
            // Leaves i on the command letter, and the loop's own step then passes it.
            i = end;
        } else {
            std::string& line = lines[row];
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    // A line feed at the very end opens a line with nothing on it, which is no line of the table.
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::string Contents(std::FILE* file) {
    // What is still in the stream's buffer has to be in the file before it is read from the start.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    return text;
}

// Fields not given here keep HeadView's own defaults; a test sets the serial, MAC, seconds or
// reason afterwards.
station::HeadView Head(int board, station::HeadState state, const std::string& status = "",
                       int progress = 0) {
    station::HeadView head;
    head.board = board;
    head.state = state;
    head.status = status;
    head.progress = progress;
    return head;
}

TEST(StationConsole, ATerminalShowsOneTableWithEachHeadsLatestStateAndTheWordsAboveIt) {
    // tmpfile can fail and give null, hence the ASSERT below. Both files are declared before the
    // display that writes to them, so they are closed after it is gone.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> terminal(std::tmpfile(), std::fclose);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    ASSERT_TRUE(terminal && out);
    ConsoleDisplay display(OutputMode::Terminal, Answer::No, false, nullptr, out.get(),
                           terminal.get());
    station::StationCounters counters;
    {
        StationConsole console(display, terminal.get(), "station VM, recipe krv-main@2");
        // The counters are taken by reference and asked for again, so a change made before
        // HeadChanged shows in the table it draws. They live outside the block and so outlast the
        // console.
        console.CountFrom([&counters] { return counters; });
        for (const int board : {1, 2}) {
            console.HeadChanged(Head(board, station::HeadState::Empty));
        }
        // Two states in a row for the same head: neither "erasing" nor "programming" may be left
        // on the screen at the end.
        console.HeadChanged(Head(1, station::HeadState::Running, "erasing", 10));
        console.HeadChanged(Head(1, station::HeadState::Running, "programming", 55));
        // Said while the table is already drawn, yet the text has to end up above it, with the
        // table whole below.
        console.Said("the record store is away: no new board starts");
        station::HeadView passed = Head(1, station::HeadState::Passed, "done");
        passed.serialText = "VR000001";
        passed.mac = "02:56:52:00:00:00";
        // 75 seconds are shown as 1:15.
        passed.seconds = 75;
        counters.passed = 1;
        counters.hours = 0.5;
        console.HeadChanged(passed);
        station::HeadView failed = Head(2, station::HeadState::Failed);
        failed.reason = "image file changed since the recipe was added";
        // One passed and one failed give a yield of 1 / 2 = 50 %. The rate counts both: 2 boards
        // in 0.5 hours is 4.0 boards/h.
        counters.failed = 1;
        console.HeadChanged(failed);
    }
    const std::vector<std::string> want = {
        "the record store is away: no new board starts",
        "station VM, recipe krv-main@2",
        "head 1   passed         VR000001   02:56:52:00:00:00   1:15  done",
        "head 2   failed         -          -                   0:00  image file changed since "
        "the recipe was added",
        "passed 1, failed 1, yield 50 %, 4.0 boards/h",
    };
    // Read after the block has ended, so whatever the console writes when it is destroyed is
    // included.
    EXPECT_EQ(Screen(Contents(terminal.get())), want);
    EXPECT_EQ(Contents(out.get()), "") << "the table is no data";
}

}  // namespace
}  // namespace veldmark::cli
