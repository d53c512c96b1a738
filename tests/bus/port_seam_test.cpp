#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "port_error.h"
#include "port_seam.h"
#include "port_setting.h"
#include "ppi_bus.h"
#include "recording_port.h"
#include "test_support.h"

namespace {

using namespace PpiBus;
using namespace PpiBusTest;
using namespace TestSupport;

// A binder that hands out recording ports (or fails while told to), each with a log of its
// own that outlives it for inspection.
struct Binder {
    int calls = 0;
    bool fail = false;
    std::deque<PortLog> ports;
    std::function<void(PortLog&)> prepare;

    PortSeam::Binder Get()
    {
        return [this]() -> std::unique_ptr<PortAccess> {
            ++calls;
            if (fail)
                throw PortError("placa virtual en /nowhere", "no existe", "Inicie ppi-board.");
            PortLog& log = ports.emplace_back();
            if (prepare)
                prepare(log);
            return std::make_unique<RecordingPort>(log);
        };
    }
};

// The binder was asked a second time and the newest of `ports` ports ran one whole cycle.
void ExpectAWholeCycleOnASecondBinding(const Binder& binder, std::size_t ports)
{
    EXPECT_EQ(binder.calls, 2);
    ASSERT_EQ(binder.ports.size(), ports);
    EXPECT_EQ(binder.ports.back().accesses.size(), 7u) << "the whole cycle on the new port";
}

TEST(PortSeam, BindsAtTheFirstWriteAndKeepsTheBinding)
{
    Binder binder;
    PortSeam seam(binder.Get());
    EXPECT_EQ(binder.calls, 0) << "nothing touches the port before the first write";
    EXPECT_FALSE(seam.Bound());

    seam.WritePPI(RegisterCode::PortB, 0x55);
    seam.WritePPI(RegisterCode::PortA, 0x66);

    EXPECT_EQ(binder.calls, 1);
    ASSERT_TRUE(seam.Bound());
    EXPECT_EQ(binder.ports.front().accesses.size(), 14u);
}

TEST(PortSeam, APortFoundGoneBeforeACycleIsReplacedBeforeItsFirstAccess)
{
    Binder binder;
    PortSeam seam(binder.Get());
    seam.WritePPI(RegisterCode::Control, 0x80);
    ASSERT_EQ(binder.ports.size(), 1u);
    binder.ports[0].alive = false; // e.g. the board closed the connection when it ended

    seam.WritePPI(RegisterCode::PortB, 0x55); // no error: nothing of it had been sent

    ASSERT_NO_FATAL_FAILURE(ExpectAWholeCycleOnASecondBinding(binder, 2));
    EXPECT_EQ(binder.ports[1].registers[DataPort], 0x55);
}

TEST(PortSeam, AFailureOnceACycleHasBegunIsReportedNotRetried)
{
    Binder binder;
    PortSeam seam(binder.Get());
    seam.WritePPI(RegisterCode::Control, 0x80);
    // The first access of the next cycle reaches the port, the second fails.
    binder.ports[0].beforeAccess = [](std::size_t index) {
        if (index == 7)
            throw PortError("placa virtual en /x", "se perdió la conexión", "Inicie ppi-board.");
    };

    EXPECT_THROW(seam.WritePPI(RegisterCode::PortB, 0x55), PortError);
    EXPECT_EQ(binder.calls, 1) << "no silent second try";
    EXPECT_FALSE(seam.Bound());
}

TEST(PortSeam, AFailedBindPropagatesAndTheNextWriteBindsAgain)
{
    Binder binder;
    binder.fail = true;
    PortSeam seam(binder.Get());

    EXPECT_THROW(seam.WritePPI(RegisterCode::Control, 0x80), PortError);
    EXPECT_FALSE(seam.Bound());

    binder.fail = false; // the board has been started meanwhile
    seam.WritePPI(RegisterCode::Control, 0x80);

    ASSERT_NO_FATAL_FAILURE(ExpectAWholeCycleOnASecondBinding(binder, 1));
    EXPECT_EQ(binder.ports[0].registers[DataPort], 0x80);
}

TEST(PortSeam, AFailureMidCycleDropsTheBindingAndTheNextWriteRunsAWholeCycle)
{
    Binder binder;
    bool firstPort = true;
    binder.prepare = [&](PortLog& log) {
        if (firstPort)
            log.beforeAccess = [](std::size_t index) {
                if (index == 3) // the write of the register code
                    throw PortError("placa virtual", "la placa cerró la conexión", "Inicie ppi-board.");
            };
        firstPort = false;
    };
    PortSeam seam(binder.Get());

    EXPECT_THROW(seam.WritePPI(RegisterCode::PortC, 0x0F), PortError);
    EXPECT_FALSE(seam.Bound());

    seam.WritePPI(RegisterCode::PortC, 0x0F);
    ASSERT_NO_FATAL_FAILURE(ExpectAWholeCycleOnASecondBinding(binder, 2));
    EXPECT_EQ(binder.ports[1].registers[ControlPort], 12);
}

TEST(PortSeam, DefaultBinderReadsPpiPortOnlyAtTheWrite)
{
    ScopedEnv port(PortVariable, "nonsense");
    PortSeam seam; // a bad value is no error yet

    try {
        seam.WritePPI(RegisterCode::PortA, 1);
        FAIL() << "wrote with PPI_PORT=nonsense";
    } catch (const PortError& error) {
        EXPECT_EQ(error.Port(), "PPI_PORT=nonsense");
    }
}

} // namespace

namespace {

// One binding serves writes and SHOW; a port with no bench refuses SHOW and is dropped, as
// after any failure.
TEST(PortSeam, ShowNeedsABoardAndUsesTheSameBinding)
{
    Binder binder;
    PortSeam seam(binder.Get());
    seam.WritePPI(RegisterCode::PortA, 1);
    const PortError error = [&] {
        try {
            seam.Show("lcd");
        } catch (const PortError& e) {
            return e;
        }
        return PortError("", "", "");
    }();
    EXPECT_NE(error.Reason().find("sólo la placa virtual"), std::string::npos) << error.Reason();
    EXPECT_EQ(binder.calls, 1);
    EXPECT_FALSE(seam.Bound());
}

} // namespace

namespace {

// Reads bind, keep and drop the port exactly as writes do, and hold /RD for the hold asked.
TEST(PortSeam, ReadsShareTheBindingAndDropItAfterAFailure)
{
    Binder binder;
    PortSeam seam(binder.Get());
    EXPECT_EQ(binder.calls, 0);

    seam.WritePPI(RegisterCode::PortB, 0x55);
    EXPECT_EQ(seam.ReadPPI(RegisterCode::PortB, std::chrono::milliseconds(7)), 0x55) << "the recording port reads back its data register";
    EXPECT_EQ(binder.calls, 1);
    const auto& accesses = binder.ports[0].accesses;
    ASSERT_EQ(accesses.size(), 15u);
    EXPECT_EQ(accesses[11], Hold(7));

    binder.ports[0].alive = false; // gone between cycles: bound afresh, no error
    seam.ReadPPI(RegisterCode::PortA);
    EXPECT_EQ(binder.calls, 2);
    EXPECT_EQ(binder.ports[1].accesses[4], Hold(HoldMs)) << "the write cycle's hold by default";

    binder.ports[1].beforeAccess = [](std::size_t index) {
        if (index == 11) // the data port's read
            throw PortError("placa virtual", "la placa cerró la conexión", "Inicie ppi-board.");
    };
    EXPECT_THROW(seam.ReadPPI(RegisterCode::PortC), PortError);
    EXPECT_FALSE(seam.Bound());
    seam.ReadPPI(RegisterCode::PortC);
    EXPECT_EQ(binder.calls, 3);
    EXPECT_EQ(binder.ports[2].accesses.size(), 8u) << "a whole read cycle on the new port";
}

TEST(PortSeam, AControlReadAccessesNoPort)
{
    Binder binder;
    PortSeam seam(binder.Get());
    EXPECT_THROW(seam.ReadPPI(RegisterCode::Control), PortError);
    for (const PortLog& log : binder.ports)
        EXPECT_TRUE(log.accesses.empty());
}

} // namespace
