// The job rows as CSV: RFC 4180, and no cell a spreadsheet would run as a formula.
#include <gtest/gtest.h>

#include "session/StoreForms.h"

namespace veldmark {
namespace {

TEST(CsvLine, FieldsAreQuotedAsNeededAndNoCellIsAFormula) {
    const struct {
        std::vector<std::string> fields;
        const char* line;
    } cases[] = {
        {{"job-1", "line-1", "4.50"}, "job-1,line-1,4.50\r\n"},
        {{"a,b", "say \"hi\"", "two\nlines"}, "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n"},
        // A station's name or a board's text that would be a formula, a command or a link.
        {{"=HYPERLINK(\"http://x\",\"ok\")"}, "\"'=HYPERLINK(\"\"http://x\"\",\"\"ok\"\")\"\r\n"},
        {{"+1+cmd|' /C calc'!A0", "-2", "@SUM(A1)"}, "'+1+cmd|' /C calc'!A0,'-2,'@SUM(A1)\r\n"},
        {{"\tx", "\rx"}, "'\tx,\"'\rx\"\r\n"},
        // Within a text, those characters are harmless.
        {{"a=b", "x-y"}, "a=b,x-y\r\n"},
        {{""}, "\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvLine(c.fields), c.line);
    }
}

}  // namespace
}  // namespace veldmark
