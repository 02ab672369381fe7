// What a name or a board's text shows on a terminal: its text, never its control sequences.
#include <gtest/gtest.h>

#include "platform/TextUtil.h"

namespace veldmark::platform {
namespace {

TEST(TerminalSafe, ControlCharactersAreShownEscapedAndTheRestAsItIs) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"line-1", "line-1"},
        {"完了... ｼｽﾃﾑﾃﾞｰﾀ", "完了... ｼｽﾃﾑﾃﾞｰﾀ"},
        // Clearing the screen, retitling the window, a bell and a line of its own.
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"up\nfake line\r", "up\\x0afake line\\x0d"},
        {"del\x7f", "del\\x7f"},
        // The C1 controls in UTF-8 (U+009B is CSI), and a character just past them.
        {"\xc2\x9b"
         "2J\xc2\xa0",
         "\\x9b2J\xc2\xa0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalSafe(c.text), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace veldmark::platform
