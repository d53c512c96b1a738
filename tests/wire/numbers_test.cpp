// Numbers as both ends of the board's socket and the command lines read and write them.

#include "numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ByteCase {
    const char* text;
    std::optional<std::uint32_t> value; // with max 0xFF; 0x100 means "out of range"
};

class ByteNumbers : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteNumbers, ReadDecimalOrHexAndSayOutOfRangeApartFromNotANumber)
{
    EXPECT_EQ(Wire::ParseNumber(GetParam().text, 0xFF), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ByteNumbers,
    testing::Values(ByteCase{"85", 85u}, ByteCase{"0x55", 0x55u}, ByteCase{"0X80", 0x80u}, ByteCase{"0xff", 0xFFu},
                    ByteCase{"255", 255u}, ByteCase{"256", 0x100u}, ByteCase{"0x100", 0x100u},
                    ByteCase{"1a", std::nullopt}, ByteCase{"a", std::nullopt}, ByteCase{"0x", std::nullopt},
                    ByteCase{"", std::nullopt}, ByteCase{"-1", std::nullopt}, ByteCase{" 1", std::nullopt},
                    ByteCase{"0xg", std::nullopt}, ByteCase{"1.0", std::nullopt}));

TEST(WireFormat, BytesAndPortsAreZeroPaddedUpperCaseHex)
{
    EXPECT_EQ(Wire::FormatByte(0x0A), "0x0A");
    EXPECT_EQ(Wire::FormatByte(0xFF), "0xFF");
    EXPECT_EQ(Wire::FormatPort(0x37A), "0x37A");
    EXPECT_EQ(Wire::FormatPort(0x5), "0x005");
    std::string out = "OK";
    Wire::AppendByte(out, 0x80);
    EXPECT_EQ(out, "OK 0x80");
}

} // namespace
