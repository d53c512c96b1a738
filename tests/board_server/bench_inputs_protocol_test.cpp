// SET and PRESS: the world outside the PC working the bench's inputs, from any client while
// another drives, with the protocol's answers; and the server waking for a press that ends
// with no request to make it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bench.h"
#include "bench_mount.h"
#include "board_protocol.h"
#include "board_server.h"
#include "line_client.h"
#include "mounted_bench.h"
#include "temp_dir.h"
#include "virtual_board.h"
#include "wait_until.h"

namespace Board {
namespace {

constexpr std::string_view Inputs = R"({"banco": 1, "perifericos": [
    {"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"},
    {"nombre": "p", "tipo": "pulsadores", "pines": "PB0-PB1", "etiquetas": ["ok", "no"]},
    {"nombre": "t", "tipo": "teclado", "filas": "PC4-PC7", "columnas": "PC0-PC3"},
    {"nombre": "adc", "tipo": "adc", "datos": "PB", "inicio": "PC7", "fin": "PC0"},
    {"nombre": "l", "tipo": "leds", "pines": "PA0"}]})";

constexpr ClientId Driver = 1;
constexpr ClientId Observer = 2;

class InputRequests : public ::testing::Test {
protected:
    InputRequests() { mount_.Load(std::make_shared<Bench>(ParseBench(Inputs, "entradas.json"), board_.Clock())); }
    std::string Ask(ClientId client, std::string_view line)
    {
        std::string out;
        EXPECT_EQ(protocol_.Answer(client, line, out), Reply::Now);
        return out;
    }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(0);
    VirtualBoard board_{clock_};
    BenchMount mount_{board_};
    MountedBench bench_{mount_};
    BoardProtocol protocol_{board_, &bench_};
};

TEST_F(InputRequests, AnObserverSetsAndPressesWhileAnotherClientDrives)
{
    ASSERT_EQ(Ask(Driver, "TAKE"), "OK\n");
    ASSERT_EQ(Ask(Driver, "OUT 0x37A 0x20"), "OK\n"); // the PC lets go of the data lines
    EXPECT_EQ(Ask(Observer, "OUT 0x378 0"), "ERR busy\n");
    EXPECT_EQ(Ask(Observer, "SET sw 1001"), "OK\n");
    EXPECT_EQ(Ask(Observer, "SET adc 0x1"), "ERR «0x1» no es una tensión: se escribe en voltios con punto, como 2.5, entre 0 y 5.00 V\n");
    EXPECT_EQ(Ask(Observer, "SET adc 2.50"), "OK\n");
    EXPECT_EQ(Ask(Observer, "PRESS p no 250"), "OK\n");
    EXPECT_EQ(Ask(Observer, "PRESS t #"), "OK\n");
    EXPECT_EQ(Ask(Observer, "SHOW sw"), "OK interruptores 1001\n");
    EXPECT_EQ(Ask(Observer, "SHOW p"), "OK pulsadores 10\n");
    EXPECT_EQ(Ask(Observer, "SHOW t"), "OK teclado \"#\"\n");
    EXPECT_EQ(Ask(Observer, "SHOW adc"), "OK adc 2.50 0x00\n");
    // The driver's read of port A (/RD low, A1 A0 = 00) sees the switches at once.
    ASSERT_EQ(Ask(Driver, "OUT 0x37A 0x2A"), "OK\n");
    EXPECT_EQ(Ask(Driver, "IN 0x378"), "OK 0xF9\n");
    EXPECT_EQ(protocol_.Driver(), Driver); // SET and PRESS made no one the driver
    clock_->Advance(250'000'000);
    EXPECT_EQ(Ask(Observer, "SHOW p"), "OK pulsadores 00\n");
}

struct RefusedCase {
    const char* request;
    const char* answer;
};

class InputRefusals : public InputRequests, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(InputRefusals, AreAnErrorAndChangeNothing)
{
    EXPECT_EQ(Ask(Observer, GetParam().request), std::string(GetParam().answer) + "\n");
    EXPECT_EQ(Ask(Observer, "SHOW sw"), "OK interruptores 0000\n");
    EXPECT_EQ(Ask(Observer, "SHOW p"), "OK pulsadores 00\n");
    EXPECT_EQ(Ask(Observer, "SHOW t"), "OK teclado \"\"\n");
    EXPECT_EQ(Ask(Observer, "SHOW adc"), "OK adc 0.00 0x00\n");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, InputRefusals,
    ::testing::Values(RefusedCase{"SET nadie 1", "ERR unknown peripheral"},
                      RefusedCase{"PRESS nadie 1", "ERR unknown peripheral"},
                      // A name not on the bench is that, whatever time follows it.
                      RefusedCase{"PRESS nadie 1 1s", "ERR unknown peripheral"},
                      RefusedCase{"PRESS nadie 1 0", "ERR unknown peripheral"},
                      RefusedCase{"SET sw", "ERR missing argument"},
                      RefusedCase{"SET sw 0000 1", "ERR extra argument"},
                      RefusedCase{"PRESS p", "ERR missing argument"},
                      RefusedCase{"PRESS p 0 100 1", "ERR extra argument"},
                      RefusedCase{"SET sw 101", "ERR hacen falta 4 cifras 0 o 1, una por interruptor (la línea 0 la última), y «101» no lo es"},
                      RefusedCase{"SET adc 5.5", "ERR la tensión tiene que estar entre 0 y 5.00 V"},
                      RefusedCase{"SET l 1", "ERR «l» es de tipo leds, que no se pone: sólo se ponen interruptores y adc"},
                      RefusedCase{"SET p 1", "ERR «p» es de tipo pulsadores, que no se pone: sólo se ponen interruptores y adc"},
                      RefusedCase{"PRESS sw 0", "ERR «sw» es de tipo interruptores, que no se pulsa: sólo se pulsan pulsadores y teclados"},
                      RefusedCase{"PRESS p 0 0", "ERR la pulsación dura de 1 a 60000 ms"},
                      RefusedCase{"PRESS p 0 60001", "ERR la pulsación dura de 1 a 60000 ms"},
                      RefusedCase{"PRESS p 0 99999999999", "ERR la pulsación dura de 1 a 60000 ms"},
                      RefusedCase{"PRESS p 0 1s", "ERR «1s» no es una duración en ms"},
                      RefusedCase{"PRESS p 2", "ERR no hay pulsador en la línea 2: las líneas van de 0 a 1"},
                      RefusedCase{"PRESS t E", "ERR no hay ninguna tecla «E» en el teclado (123A456B789C*0#D)"}),
    [](const auto& param) { return std::to_string(param.index); });

TEST(InputRequestsWithoutABench, AreUnknownPeripherals)
{
    VirtualBoard board;
    BenchMount mount(board);
    MountedBench bench(mount);
    BoardProtocol protocol(board, &bench);
    std::string out;
    protocol.Answer(1, "SET sw 1", out);
    protocol.Answer(1, "PRESS p 0", out);
    EXPECT_EQ(out, "ERR unknown peripheral\nERR unknown peripheral\n");
}

// The press ends on the board's steady clock with nobody asking: the server wakes for it, so
// the pins (and the window that draws them) follow without a PC access.
TEST(InputRequestsServed, APressEndsOnTimeWithNoRequestToBringItOn)
{
    TestSupport::TempDir dir;
    VirtualBoard board;
    BenchMount mount(board);
    mount.Load(std::make_shared<Bench>(
        ParseBench(R"({"banco": 1, "perifericos": [{"nombre": "p", "tipo": "pulsadores", "pines": "PB0"}]})", "p.json"),
        board.Clock()));
    BoardServer server(board, dir.File("board.sock"), &mount);
    server.Start();
    TestSupport::LineClient client(server.SocketPath(), TestSupport::LineClient::Greeting::Take);
    const auto pb0 = [&board] { return (board.Lines().ports[1].level & 1) != 0; };
    ASSERT_TRUE(pb0());
    ASSERT_EQ(client.Request("PRESS p 0 30"), "OK");
    EXPECT_FALSE(pb0());
    EXPECT_TRUE(TestSupport::WaitUntil(pb0));
    EXPECT_FALSE(board.NextChange());

    // And while a TAKE waits in line (up to 1 s): the press's end does not wait for it.
    ASSERT_EQ(client.Request("TAKE"), "OK");
    TestSupport::LineClient waiter(server.SocketPath(), TestSupport::LineClient::Greeting::Take);
    ASSERT_TRUE(waiter.Send("TAKE\n"));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return server.TakesInLine() == 1; }));
    ASSERT_EQ(client.Request("PRESS p 0 30"), "OK");
    EXPECT_FALSE(pb0());
    EXPECT_TRUE(TestSupport::WaitUntil(pb0, std::chrono::milliseconds(500))) << "ended with the TAKE's wait";
}

} // namespace
} // namespace Board
