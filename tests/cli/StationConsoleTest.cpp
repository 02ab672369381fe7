// The station's table on a terminal, read as a terminal shows it: its cursor moves redraw the
// table in place, so the screen holds one table with each head's latest state, and the station's
// own words above it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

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

// What fits in so many columns: East Asia's wide characters take two, half-width katakana one,
// and no character is cut in two.
TEST(StationConsole, ALineIsCutToTheColumnsItFitsIn) {
    const struct {
        std::string line;
        int columns;
        std::string fits;
    } cases[] = {
        {"head 1   passed", 80, "head 1   passed"},
        {"head 1   passed", 8, "head 1  "},
        {"\xe5\xae\x8c\xe4\xba\x86...", 3, "\xe5\xae\x8c"},  // 完了: two columns each
        {"\xe5\xae\x8c\xe4\xba\x86...", 4, "\xe5\xae\x8c\xe4\xba\x86"},
        {"\xef\xbe\x8e\xef\xbe\x9e\xef\xbd\xb0\xef\xbe\x84\xef\xbe\x9e", 3,
         "\xef\xbe\x8e\xef\xbe\x9e\xef\xbd\xb0"},  // ﾎﾞｰﾄﾞ: one column each
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitToColumns(c.line, c.columns), c.fits) << c.line << " in " << c.columns;
    }
}

#ifndef _WIN32
// On a pseudo-terminal 80 columns wide, as a station's console is: each line of the table keeps
// within the width (a reason longer than it is cut, not wrapped), so each redraw lands where the
// last one was and the screen holds one table, in button mode with the key to press.
TEST(StationConsole, AtEightyColumnsEachLineFitsAndTheScreenHoldsOneTable) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);  // its bytes as the program wrote them, line ends too
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> terminal(fdopen(slave, "w"), std::fclose);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    ASSERT_TRUE(terminal && out);
    const std::string reason =
        "image file changed since the recipe was added: " + std::string(120, 'x') +
        " (SHA-256 0123 in the recipe, 4567 now)";
    {
        ConsoleDisplay display(OutputMode::Terminal, Answer::No, false, nullptr, out.get(),
                               terminal.get());
        StationConsole console(display, terminal.get(),
                               "station line-1-a-long-name, recipe krv-main@2, heads 1-2, start "
                               "button (press Enter to start the attached boards)");
        for (const int board : {1, 2}) {
            console.HeadChanged(Head(board, station::HeadState::Empty));
        }
        station::HeadView failed = Head(2, station::HeadState::Failed);
        failed.reason = reason;
        for (int redraw = 0; redraw < 5; ++redraw) {
            console.HeadChanged(Head(1, station::HeadState::Running, "programming", 10 * redraw));
            console.HeadChanged(failed);
        }
    }
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
        pollfd more{master, POLLIN, 0};
        if (::poll(&more, 1, 100) <= 0) {
            break;
        }
    }
    ::close(master);
    const auto screen = Screen(bytes);
    ASSERT_EQ(screen.size(), 4u) << bytes;
    for (const std::string& line : screen) {
        EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_EQ(screen[0].rfind("station line-1-a-long-name, recipe krv-main@2, heads 1-2, start", 0),
              0u)
        << screen[0];
    EXPECT_EQ(screen[2].rfind("head 2   failed", 0), 0u) << screen[2];
    // The reason, longer than the line, cut at its end.
    EXPECT_NE(screen[2].find("image file changed"), std::string::npos) << screen[2];
    EXPECT_EQ(screen[2].size(), 79u) << screen[2];
}
#endif

}  // namespace
}  // namespace veldmark::cli
