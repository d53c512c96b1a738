// The saved log's rows as RFC 4180 has them: a field quoted when it holds a comma, a quote or
// a line end, a quote inside doubled, so a spreadsheet reads each field back whole.
#include <gtest/gtest.h>

#include <string>

#include "log_row.h"

namespace {

TEST(LogCsvRow, QuotesOnlyTheFieldsThatNeedItAndDoublesTheirQuotes)
{
    struct Case {
        const char* text;
        const char* row;
    };
    for (const Case& c : {Case{"PORTB ← 0x55", "t,PORTB,0x55,PORTB ← 0x55\r\n"},
                          Case{"modo 0: A, B y C salidas", "t,PORTB,0x55,\"modo 0: A, B y C salidas\"\r\n"},
                          Case{"lcd: \"HOLA\"", "t,PORTB,0x55,\"lcd: \"\"HOLA\"\"\"\r\n"},
                          Case{"\"", "t,PORTB,0x55,\"\"\"\"\r\n"},
                          Case{"dos\r\nlíneas", "t,PORTB,0x55,\"dos\r\nlíneas\"\r\n"}}) {
        std::string out;
        Board::AppendCsvRow(out, {"t", "PORTB", "0x55", c.text});
        EXPECT_EQ(out, c.row) << c.text;
    }
}

} // namespace
