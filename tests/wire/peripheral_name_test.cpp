// The peripheral-name rule that bench files and ppi-write's lines both follow.
#include "peripheral_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PeripheralName, TakesOneToSixteenOfLettersDigitsUnderscoreAndHyphen)
{
    const std::string cases[] = {"a", "lcd", "LCD-2", "motor_paso", "Z09", "-", "_",
                                 std::string(Wire::MaxPeripheralNameLength, 'x')};
    for (const auto& name : cases)
        EXPECT_TRUE(Wire::ValidPeripheralName(name)) << name;
}

TEST(PeripheralName, RefusesEmptyTooLongAndAnyOtherCharacter)
{
    const std::string cases[] = {
        "",
        std::string(Wire::MaxPeripheralNameLength + 1, 'x'),
        "se\xC3\xB1"
        "al", // ñ: a letter, but not A-Z
        "led rojo",
        "led\t1",
        "lcd\n",
        std::string("lcd\0x", 5),
        "a.b",
        "../lcd",
        "\"lcd\"",
        "lcd#1",
        "@", // the characters just outside each range
        "[",
        "`",
        "{",
        "/",
        ":",
    };
    for (const auto& name : cases)
        EXPECT_FALSE(Wire::ValidPeripheralName(name)) << testing::PrintToString(name);
}

} // namespace
