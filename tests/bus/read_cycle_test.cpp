#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "port_error.h"
#include "ppi_bus.h"
#include "recording_port.h"

namespace {

using namespace PpiBus;
using namespace TestSupport;

struct ReadCase {
    const char* name;
    std::uint8_t code;
    std::uint8_t lettingGo; // address, /WR high, lines turned around
    std::uint8_t reading;   // the same with /RD low
    std::uint8_t address;   // what the control port holds afterwards
};

class ReadCycle : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCycle, RunsTheSevenAccessesWithTheHoldAndReturnsTheDataPortsByte)
{
    const ReadCase& c = GetParam();
    PortLog log;
    RecordingPort port(log);
    log.registers[ControlPort] = 0xFF; // every line asserted, the lines already turned around
    log.registers[DataPort] = 0x5A;    // what the 8255 drives

    EXPECT_EQ(ReadPPI(port, c.code), 0x5A);

    const std::vector<Access> expected = {
        In(ControlPort, 0xFF), Out(ControlPort, 0x2C), // release keeps address and direction
        Out(ControlPort, c.lettingGo),                 // the PC lets go of D0-D7
        Out(ControlPort, c.reading),                   // /RD low
        Hold(50),                                      // /RD held
        In(DataPort, 0x5A),                            // the byte
        Out(ControlPort, c.lettingGo),                 // /RD high
        Out(ControlPort, c.address),                   // the PC drives again
    };
    EXPECT_EQ(log.accesses, expected);
    EXPECT_EQ(log.marks, (std::vector<std::string>{"begin@0", "end@8"}));
}

INSTANTIATE_TEST_SUITE_P(
    Registers, ReadCycle,
    ::testing::Values(ReadCase{"PortA", RegisterCode::PortA, 0x28, 0x2A, 0x08},
                      ReadCase{"PortB", RegisterCode::PortB, 0x20, 0x22, 0x00},
                      ReadCase{"PortC", RegisterCode::PortC, 0x2C, 0x2E, 0x0C}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ReadCycle, RefusesTheControlRegisterAndAnyOtherCodeBeforeTouchingThePort)
{
    const struct {
        std::uint8_t code;
        const char* reasonPart;
    } cases[] = {
        {RegisterCode::Control, "registro de control"},
        {4, "no es PORTA (9), PORTB (1) ni PORTC (13)"}, // A1 A0 = 11 without /WR
        {0, "no es PORTA"},
        {0xFF, "no es PORTA"},
    };
    for (const auto& c : cases) {
        PortLog log;
        RecordingPort port(log);
        try {
            ReadPPI(port, c.code);
            ADD_FAILURE() << "read code " << +c.code;
        } catch (const PortError& error) {
            EXPECT_NE(error.Reason().find(c.reasonPart), std::string::npos) << error.Reason();
            EXPECT_NE(error.Fix().find("PORTA, PORTB o PORTC"), std::string::npos) << error.Fix();
        }
        EXPECT_TRUE(log.accesses.empty()) << "code " << +c.code;
        EXPECT_TRUE(log.marks.empty()) << "a shared port is not even taken for code " << +c.code;
    }
}

TEST(ReadCycle, AWriteAfterAReadIsTheSameSevenAccessesWithTheLinesDrivenAgain)
{
    for (const NamedRegister& reg : Registers) {
        if (reg.code == RegisterCode::Control)
            continue;
        PortLog log;
        RecordingPort port(log);
        log.registers[ControlPort] = 0x04;
        ReadPPI(port, reg.code);
        const auto address = static_cast<std::uint8_t>(reg.code & 0x0C);
        EXPECT_EQ(log.registers[ControlPort], address) << reg.name << ": bit 5 is back at 0";
        log.accesses.clear();

        WritePPI(port, RegisterCode::PortB, 0x55);

        const std::vector<Access> expected = {
            In(ControlPort, address),
            Out(ControlPort, address),
            Out(DataPort, 0x55),
            Out(ControlPort, 0x01),
            Hold(50),
            In(ControlPort, 0x01),
            Out(ControlPort, 0x00),
        };
        EXPECT_EQ(log.accesses, expected) << reg.name;
    }
}

// Port C read (lines let go 0x2C, /RD low 0x2E, address 0x0C) from a control port at 0x00, with
// the access attempts whose index is listed failing. Sleep is no access.
struct FailureCase {
    const char* name;
    std::set<std::size_t> failing;
    std::vector<Access> log; // what reached the port
    std::uint8_t controlAfter;

    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

// Fails the attempts listed, the first with invalid_argument and any later one otherwise.
void FailAttempts(PortLog& log, std::set<std::size_t> failing)
{
    log.beforeAccess = [failing = std::move(failing), attempt = std::size_t{0}](std::size_t) mutable {
        const std::size_t index = attempt++;
        if (!failing.contains(index))
            return;
        if (index == *failing.begin())
            throw std::invalid_argument("first failure");
        throw std::runtime_error("later failure");
    };
}

class ReadCycleFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReadCycleFailure, RaisesReadAndGivesTheLinesBackOnceReadWasAskedLow)
{
    const FailureCase& c = GetParam();
    PortLog log;
    RecordingPort port(log);
    log.registers[DataPort] = 0x5A;
    FailAttempts(log, c.failing);

    EXPECT_THROW(ReadPPI(port, RegisterCode::PortC), std::invalid_argument) << "the first failure is reported";

    EXPECT_EQ(log.accesses, c.log);
    EXPECT_EQ(log.registers[ControlPort], c.controlAfter);
    ASSERT_EQ(log.marks.size(), 2u) << "the port is given back";
    EXPECT_EQ(log.marks.back(), "end@" + std::to_string(c.log.size()));
}

const Access Released = Out(ControlPort, 0x00);
const Access LettingGo = Out(ControlPort, 0x2C);
const Access Reading = Out(ControlPort, 0x2E);
const Access Address = Out(ControlPort, 0x0C);
const Access ReadControl = In(ControlPort, 0x00);
const Access ReadData = In(DataPort, 0x5A);

INSTANTIATE_TEST_SUITE_P(
    Steps, ReadCycleFailure,
    ::testing::Values(
        // Before /RD was asked low nothing more is written: the port may refuse to turn around.
        FailureCase{"release_fails", {1}, {ReadControl}, 0x00},
        FailureCase{"turning_around_fails", {2}, {ReadControl, Released}, 0x00},
        FailureCase{"read_low_fails", {3}, {ReadControl, Released, LettingGo, LettingGo, Address}, 0x0C},
        FailureCase{"data_read_fails",
                    {4},
                    {ReadControl, Released, LettingGo, Reading, Hold(50), LettingGo, Address},
                    0x0C},
        FailureCase{"read_high_fails",
                    {5},
                    {ReadControl, Released, LettingGo, Reading, Hold(50), ReadData, LettingGo, Address},
                    0x0C},
        FailureCase{"lines_back_fails",
                    {6},
                    {ReadControl, Released, LettingGo, Reading, Hold(50), ReadData, LettingGo, LettingGo,
                     Address},
                    0x0C},
        // /RD possibly still low: the PC must not drive against the 8255.
        FailureCase{"data_read_then_read_high_fail",
                    {4, 5},
                    {ReadControl, Released, LettingGo, Reading, Hold(50)},
                    0x2E}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ReadCycle, AFailedGiveBackAfterAFailedAccessKeepsTheAccessError)
{
    PortLog log;
    RecordingPort port(log);
    log.endCycleFails = true;
    FailAttempts(log, {4});
    EXPECT_THROW(ReadPPI(port, RegisterCode::PortA), std::invalid_argument);
    EXPECT_EQ(log.registers[ControlPort], 0x08);
}

} // namespace
