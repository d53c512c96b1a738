// libppi's calls through a recording port (the exact accesses) and against scripted boards
// (what each call asks the board, and how each answer comes back as errno and a message).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_board.h"
#include "inpout32.h"
#include "port_error.h"
#include "port_setting.h"
#include "ppi.h"
#include "ppi_handle.h"
#include "recording_port.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

using namespace TestSupport;
using PpiBus::ControlPort;
using PpiBus::DataPort;

// Handles over recording ports, each binding with a log of its own.
struct Recorded {
    int binds = 0;
    std::deque<PortLog> logs;

    ppi* Open()
    {
        return Ppi::OpenHandle([this]() -> std::unique_ptr<PpiBus::PortAccess> {
            ++binds;
            PortLog& log = logs.emplace_back();
            log.registers[ControlPort] = 0x04;
            return std::make_unique<RecordingPort>(log);
        });
    }
};

struct Closer {
    void operator()(ppi* p) const { ppi_close(p); }
};
using Handle = std::unique_ptr<ppi, Closer>;

TEST(LibppiCycles, WriteAndReadAreTheProgramsCyclesWithTheHandlesHold)
{
    Recorded recorded;
    Handle p(recorded.Open());
    ASSERT_TRUE(p);
    EXPECT_EQ(recorded.binds, 0) << "ppi_open touches nothing";
    EXPECT_EQ(ppi_get_hold_us(p.get()), 50'000);

    ASSERT_EQ(ppi_write(p.get(), PPI_PORTB, 0x55), 0) << ppi_error(p.get());
    EXPECT_STREQ(ppi_error(p.get()), "");
    ASSERT_EQ(ppi_set_hold_us(p.get(), 500), 0);
    EXPECT_EQ(ppi_get_hold_us(p.get()), 500);
    EXPECT_EQ(ppi_read(p.get(), PPI_PORTB), 0x55) << "the recording port reads back its data register";

    const std::vector<Access> expected = {
        // write PORTB 0x55: release, data, code + /WR, hold, release
        In(ControlPort, 0x04), Out(ControlPort, 0x04), Out(DataPort, 0x55), Out(ControlPort, 0x01), Hold(50),
        In(ControlPort, 0x01), Out(ControlPort, 0x00),
        // read PORTB: release, lines turned around, /RD low, hold, data, /RD high, lines back
        In(ControlPort, 0x00), Out(ControlPort, 0x00), Out(ControlPort, 0x20), Out(ControlPort, 0x22),
        HoldUs(500), In(DataPort, 0x55), Out(ControlPort, 0x20), Out(ControlPort, 0x00)};
    ASSERT_EQ(recorded.logs.size(), 1u);
    EXPECT_EQ(recorded.logs[0].accesses, expected);
    EXPECT_EQ(recorded.logs[0].marks, (std::vector<std::string>{"begin@0", "end@7", "begin@7", "end@15"}))
        << "each cycle takes and gives back the port around its own accesses";
}

// Every argument is checked before anything binds: EINVAL, a message, nothing touched.
struct BadCall {
    const char* name;
    std::function<int(ppi*)> call;
    const char* says; // part of ppi_error's text
};

class LibppiBadArguments : public ::testing::TestWithParam<BadCall> {};

TEST_P(LibppiBadArguments, AreEinvalWithNothingTouched)
{
    Recorded recorded;
    Handle p(recorded.Open());
    errno = 0;
    EXPECT_EQ(GetParam().call(p.get()), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_NE(std::string(ppi_error(p.get())).find(GetParam().says), std::string::npos) << ppi_error(p.get());
    EXPECT_EQ(recorded.binds, 0);
    EXPECT_EQ(ppi_get_hold_us(p.get()), 50'000) << "a refused hold leaves the hold as it was";

    ASSERT_EQ(ppi_write(p.get(), PPI_PORTA, 1), 0) << "the handle stays usable";
    EXPECT_STREQ(ppi_error(p.get()), "") << "a call that works clears the last failure";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LibppiBadArguments,
    ::testing::Values(
        BadCall{"RegisterSeven", [](ppi* p) { return ppi_write(p, 7, 1); }, "el registro 7 no es"},
        BadCall{"RegisterNegative", [](ppi* p) { return ppi_write(p, -9, 1); }, "el registro -9 no es"},
        BadCall{"ByteAbove255", [](ppi* p) { return ppi_write(p, PPI_PORTA, 256); }, "el byte 256 no cabe en 0-255"},
        BadCall{"ByteNegative", [](ppi* p) { return ppi_write(p, PPI_PORTA, -1); }, "el byte -1 no cabe"},
        BadCall{"ReadControl", [](ppi* p) { return ppi_read(p, PPI_CONTROL); }, "no deja leer su registro de control"},
        BadCall{"ReadCodeZero", [](ppi* p) { return ppi_read(p, 0); }, "el registro 0 no es"},
        BadCall{"HoldNegative", [](ppi* p) { return ppi_set_hold_us(p, -1); }, "no está en 0-60000000"},
        BadCall{"HoldAboveAMinute", [](ppi* p) { return ppi_set_hold_us(p, 60'000'001); }, "no está en 0-60000000"},
        BadCall{"ShowNameWithASpace", [](ppi* p) { char shown[8]; return ppi_show(p, "a b", shown, sizeof shown); },
                "no es válido"},
        // A newline in a name or a value would end the request and start another.
        BadCall{"ShowNameWithANewline", [](ppi* p) { return ppi_show(p, "leds\nRESET", nullptr, 0); },
                "no es válido"},
        BadCall{"ShowNullBuffer", [](ppi* p) { return ppi_show(p, "leds", nullptr, 4); }, "text es NULL"},
        BadCall{"SetValueWithANewline", [](ppi* p) { return ppi_set(p, "sw", "1\nRESET"); }, "no es válido"},
        BadCall{"SetNullValue", [](ppi* p) { return ppi_set(p, "sw", nullptr); }, "NULL no es válido"},
        BadCall{"PressKeyWithASpace", [](ppi* p) { return ppi_press(p, "teclado", "1 2", 10); }, "no es válido"},
        BadCall{"PressTooLong", [](ppi* p) { return ppi_press(p, "teclado", "5", 60'001); }, "no está en 1-60000"},
        BadCall{"LoadEmpty", [](ppi* p) { return ppi_load(p, ""); }, "vacía"},
        BadCall{"LoadNewline", [](ppi* p) { return ppi_load(p, "a.json\nRESET"); }, "salto de línea"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LibppiHandles, NullIsEinvalAndNeverACrash)
{
    errno = 0;
    EXPECT_EQ(ppi_write(nullptr, PPI_PORTA, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ppi_get_hold_us(nullptr), -1);
    EXPECT_STREQ(ppi_error(nullptr), "");
    ppi_close(nullptr);
}

// The five bench calls, each as a program makes it.
std::vector<std::pair<const char*, std::function<int(ppi*)>>> BenchCalls()
{
    return {{"ppi_show", [](ppi* p) { char shown[8]; return ppi_show(p, "leds", shown, sizeof shown); }},
            {"ppi_set", [](ppi* p) { return ppi_set(p, "sw", "1"); }},
            {"ppi_press", [](ppi* p) { return ppi_press(p, "b", "0", 0); }},
            {"ppi_load", [](ppi* p) { return ppi_load(p, "/x.json"); }},
            {"ppi_reset", [](ppi* p) { return ppi_reset(p); }}};
}

// A port whose kind is known only once bound: a bench call binds it, finds no board and is
// ENOTSUP without touching it.
TEST(LibppiHandles, BenchCallsOnABoundPortThatIsNoBoardAreEnotsup)
{
    Recorded recorded;
    Handle p(recorded.Open());
    for (const auto& [call, run] : BenchCalls()) {
        errno = 0;
        EXPECT_EQ(run(p.get()), -1) << call;
        EXPECT_EQ(errno, ENOTSUP) << call;
        EXPECT_NE(std::string(ppi_error(p.get())).find("necesitan la placa virtual"), std::string::npos)
            << call << ": " << ppi_error(p.get());
    }
    EXPECT_TRUE(recorded.logs.empty() || recorded.logs.back().accesses.empty()) << "no port access";
}

// A handle whose port setting is a real port refuses a bench call before opening anything:
// a device that is not there is ENOTSUP, not the ENOENT of opening it, and the handle's
// next cycle still goes to that port.
struct RealPort {
    const char* name;
    const char* port;     // ppi_open's argument; nullptr: PPI_PORT
    const char* variable; // PPI_PORT meanwhile; nullptr: unset
    const char* named;    // how the message names the port
};

void PrintTo(const RealPort& row, std::ostream* out)
{
    *out << row.name;
}

class LibppiBenchOnARealPort : public ::testing::TestWithParam<RealPort> {};

TEST_P(LibppiBenchOnARealPort, IsEnotsupWithNothingOpened)
{
    const RealPort& row = GetParam();
    ScopedEnv variable(PpiBus::PortVariable, row.variable ? std::optional<std::string>(row.variable) : std::nullopt);
    Handle p(ppi_open(row.port));
    ASSERT_TRUE(p);
    for (const auto& [call, run] : BenchCalls()) {
        errno = 0;
        EXPECT_EQ(run(p.get()), -1) << call;
        EXPECT_EQ(errno, ENOTSUP) << call << ": " << ppi_error(p.get());
        const std::string error = ppi_error(p.get());
        EXPECT_NE(error.find(std::string("Puerto: ") + row.named), std::string::npos) << call << ": " << error;
        EXPECT_NE(error.find("necesitan la placa virtual"), std::string::npos) << call << ": " << error;
    }
    if (std::string_view(row.named).starts_with("/")) {
        errno = 0;
        EXPECT_EQ(ppi_write(p.get(), PPI_PORTA, 1), -1);
        EXPECT_EQ(errno, ENOENT) << "a write opens the device: " << ppi_error(p.get());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LibppiBenchOnARealPort,
    ::testing::Values(
        RealPort{"DeviceGiven", "/dev/parport-que-no-existe", "board", "/dev/parport-que-no-existe"},
        RealPort{"DeviceFromTheVariable", nullptr, "/dev/parport-que-no-existe", "/dev/parport-que-no-existe"},
        RealPort{"DirectIo", "io", nullptr, "E/S directa"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Against a scripted board ----

// A board that greets and answers each request from a table (a request not in it: as the
// well-behaved fake board), recording them.
struct ScriptedBoard {
    std::map<std::string, std::string> answers;
    std::vector<std::string> requests;
    unsigned control = 0x04;
    unsigned data = 0;

    FakeBoard::Script Script()
    {
        return [this](BoardClient& client) {
            client.SendLine("PPI-BOARD 1");
            while (auto request = client.ReadLine()) {
                requests.push_back(*request);
                if (const auto found = answers.find(*request); found != answers.end()) {
                    if (!found->second.empty())
                        client.SendLine(found->second);
                    continue;
                }
                unsigned port = 0;
                unsigned value = 0;
                char byte[8];
                if (std::sscanf(request->c_str(), "OUT 0x%X 0x%X", &port, &value) == 2) {
                    (port == 0x37A ? control : data) = value;
                    client.SendLine("OK");
                } else if (std::sscanf(request->c_str(), "IN 0x%X", &port) == 1) {
                    std::snprintf(byte, sizeof byte, "0x%02X", port == 0x37A ? control : data);
                    client.SendLine(std::string("OK ") + byte);
                } else if (*request == "TAKE" || *request == "FREE" || *request == "RESET") {
                    client.SendLine("OK");
                } else {
                    client.SendLine("ERR unknown request");
                }
            }
        };
    }
};

class LibppiOnABoard : public ::testing::Test {
protected:
    ppi* Open() { return ppi_open(("board:" + board_.Path()).c_str()); }
    void Serve() { board_.Serve({script_.Script()}); }
    // What the board heard, once the handle has closed its connection.
    const std::vector<std::string>& Heard()
    {
        board_.Finish();
        return script_.requests;
    }

    FakeBoard board_;
    ScriptedBoard script_;
};

TEST_F(LibppiOnABoard, BenchCallsAskTheBoardAndTakeItOnlyForLoadAndReset)
{
    script_.answers = {{"SHOW lcd", "OK lcd \"HOLA\" \"    \""},
                       {"SET interruptores 1010", "OK"},
                       {"PRESS teclado # 250", "OK"},
                       {"PRESS botones start", "OK"}};
    const TempDir here;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(here.Path());
    const std::string loaded = std::filesystem::current_path().string() + "/banco.json";
    script_.answers["LOAD " + loaded] = "OK lcd teclado";
    Serve();
    {
        Handle p(Open());
        char text[PPI_SHOW_MAX];
        EXPECT_EQ(ppi_show(p.get(), "lcd", text, sizeof text), 17) << ppi_error(p.get());
        EXPECT_STREQ(text, "lcd \"HOLA\" \"    \"");
        // As snprintf: the whole length, and what fits NUL-ended.
        char small[5];
        EXPECT_EQ(ppi_show(p.get(), "lcd", small, sizeof small), 17);
        EXPECT_STREQ(small, "lcd ");
        EXPECT_EQ(ppi_show(p.get(), "lcd", nullptr, 0), 17);
        EXPECT_EQ(ppi_set(p.get(), "interruptores", "1010"), 0) << ppi_error(p.get());
        EXPECT_EQ(ppi_press(p.get(), "teclado", "#", 250), 0) << ppi_error(p.get());
        EXPECT_EQ(ppi_press(p.get(), "botones", "start", 0), 0) << ppi_error(p.get());
        EXPECT_EQ(ppi_load(p.get(), "banco.json"), 0) << ppi_error(p.get());
        EXPECT_EQ(ppi_reset(p.get()), 0) << ppi_error(p.get());
    }
    std::filesystem::current_path(cwd);
    const std::vector<std::string> expected = {
        "SHOW lcd", "SHOW lcd", "SHOW lcd", "SET interruptores 1010", "PRESS teclado # 250", "PRESS botones start",
        "TAKE", "LOAD " + loaded, "FREE", "TAKE", "RESET", "FREE"};
    EXPECT_EQ(Heard(), expected);
}

// The board's answers as errno, each with the programs' message, the handle usable after.
struct AnswerCase {
    const char* name;
    std::map<std::string, std::string> answers;
    std::function<int(ppi*)> call;
    int err;
    const char* says;
};

class LibppiBoardAnswers : public LibppiOnABoard, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LibppiBoardAnswers, MapToErrnoWithTheProgramsMessage)
{
    const AnswerCase& c = GetParam();
    script_.answers = c.answers;
    Serve();
    Handle p(Open());
    errno = 0;
    EXPECT_EQ(c.call(p.get()), -1);
    EXPECT_EQ(errno, c.err);
    const std::string error = ppi_error(p.get());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.rfind("Puerto: placa virtual", 0), 0u) << "names the port first, as the programs do:\n"
                                                           << error;
    EXPECT_NE(error.find("\nQué hacer: "), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LibppiBoardAnswers,
    ::testing::Values(
        AnswerCase{"Busy", {{"TAKE", "ERR busy"}}, [](ppi* p) { return ppi_write(p, PPI_PORTA, 1); }, EBUSY, "otro programa está manejando la placa virtual"},
        AnswerCase{"UnknownPeripheralOnShow", {{"SHOW motor", "ERR unknown peripheral"}}, [](ppi* p) { char shown[8]; return ppi_show(p, "motor", shown, sizeof shown); }, ENOENT, "no hay ningún periférico \"motor\""},
        // Said in Spanish, as for SHOW, whichever call met it.
        AnswerCase{"UnknownPeripheralOnSet", {{"SET motor 1", "ERR unknown peripheral"}}, [](ppi* p) { return ppi_set(p, "motor", "1"); }, ENOENT, "no hay ningún periférico \"motor\" en el banco"},
        AnswerCase{"UnknownPeripheralOnPress", {{"PRESS motor 1", "ERR unknown peripheral"}}, [](ppi* p) { return ppi_press(p, "motor", "1", 0); }, ENOENT, "no hay ningún periférico \"motor\" en el banco"},
        AnswerCase{"PartRefusesTheValue", {{"SET sw 12", "ERR «sw» tiene 4 interruptores"}}, [](ppi* p) { return ppi_set(p, "sw", "12"); }, EPROTO, "no lo aceptó: «sw» tiene 4 interruptores"},
        // A board of before the inputs.
        AnswerCase{"SetOnAnOlderBoard", {}, [](ppi* p) { return ppi_set(p, "interruptores", "1"); }, EPROTO, "no conoce la petición SET"},
        AnswerCase{"PressOnAnOlderBoard", {}, [](ppi* p) { return ppi_press(p, "teclado", "1", 0); }, EPROTO, "no conoce la petición PRESS"},
        AnswerCase{"NotAnAnswer", {{"IN 0x37A", "HELLO"}}, [](ppi* p) { return ppi_read(p, PPI_PORTA); }, EPROTO, "algo inesperado"},
        AnswerCase{"BenchRefused", {{"LOAD /no/such.json", "ERR /no/such.json: no existe"}}, [](ppi* p) { return ppi_load(p, "/no/such.json"); }, EINVAL, "no pudo cargar el banco: /no/such.json: no existe"},
        // A board that never answers: given up after the protocol's 2 s.
        AnswerCase{"Silent", {{"IN 0x37A", ""}}, [](ppi* p) { return ppi_write(p, PPI_PORTC, 1); }, ETIMEDOUT, "no envió la respuesta"}),
    [](const auto& row) { return std::string(row.param.name); });

// No board there: the system's errno and the programs' message, nothing written; the next
// call binds again and finds the board started since.
TEST(LibppiUnreachable, IsTheSystemsErrnoAndTheNextCallBindsAgain)
{
    const TempDir dir;
    const std::string path = dir.File("board.sock");
    Handle p(ppi_open(("board:" + path).c_str()));
    errno = 0;
    EXPECT_EQ(ppi_write(p.get(), PPI_PORTA, 0x11), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(std::string(ppi_error(p.get())).find("no existe el socket " + path), std::string::npos)
        << ppi_error(p.get());
    EXPECT_EQ(ppi_read(p.get(), PPI_PORTA), -1);
    EXPECT_EQ(errno, ENOENT);

    ScriptedBoard script;
    {
        FakeBoard board(path);
        board.Serve({script.Script()});
        EXPECT_EQ(ppi_write(p.get(), PPI_PORTA, 0x11), 0) << ppi_error(p.get());
        p.reset();
        board.Finish();
    }
    EXPECT_EQ(script.requests, (std::vector<std::string>{"TAKE", "IN 0x37A", "OUT 0x37A 0x04", "OUT 0x378 0x11",
                                                         "OUT 0x37A 0x09", "IN 0x37A", "OUT 0x37A 0x08", "FREE"}));
}

// A port no backend takes is refused by ppi_open itself, as a bad line name is by the open of
// a GPIO chip: NULL, EINVAL, and why in ppi_error(NULL), until an open that works.
TEST(LibppiOpen, RefusesAPortNoBackendTakesAndSaysWhyInPpiErrorOfNull)
{
    for (const char* port : {"lpt1", "parport0", "board:", "BOARD"}) {
        SCOPED_TRACE(port);
        errno = 0;
        EXPECT_EQ(ppi_open(port), nullptr);
        EXPECT_EQ(errno, EINVAL);
        const std::string why = ppi_error(nullptr);
        EXPECT_NE(why.find(port), std::string::npos) << why;
        EXPECT_NE(why.find("board:RUTA"), std::string::npos) << "lists the accepted forms: " << why;
    }
    Handle p(ppi_open("board:/nonexistent/board.sock"));
    ASSERT_TRUE(p);
    EXPECT_STREQ(ppi_error(nullptr), "");
}

// Standard error, sent to a file while the object lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : path_(dir_.File("stderr")), saved_(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    std::string Text() const
    {
        std::fflush(stderr);
        std::ifstream file(path_);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    TempDir dir_;
    std::string path_;
    int saved_;
};

// Lab code's port is one for the whole process: a run of failed accesses is said once, and a
// port that worked in between and fails again is said again, not left silent.
TEST(LabCodePort, SaysWhyOnceForEachRunOfFailures)
{
    const TempDir dir;
    const std::string path = dir.File("board.sock");
    const ScopedEnv port("PPI_PORT", "board:" + path);
    const StandardErrorCapture said;
    EXPECT_EQ(Inp32(0x37A), 0xFF);
    EXPECT_EQ(Inp32(0x37A), 0xFF);
    {
        FakeBoard board(path);
        board.Serve({[](BoardClient& client) {
            client.SendLine("PPI-BOARD 1");
            if (client.ReadLine())
                client.SendLine("OK 0x04");
        }}); // and hangs up after that one answer
        EXPECT_EQ(Inp32(0x37A), 0x04);
        board.Finish();
    }
    EXPECT_EQ(Inp32(0x37A), 0xFF);
    EXPECT_EQ(Inp32(0x37A), 0xFF);
    const std::string text = said.Text();
    std::size_t lines = 0;
    for (std::size_t at = text.find("libppi: "); at != std::string::npos; at = text.find("libppi: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << text;
}

// A student's program calls setlocale(LC_ALL, ""); under a locale whose decimal mark is a
// comma, nothing the library sends or reads changes.
TEST_F(LibppiOnABoard, NumbersDoNotDependOnTheCallersLocale)
{
    const TempDir locales;
    const std::string command = "localedef -i es_ES -f UTF-8 " + locales.File("es_ES.UTF-8") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "localedef or the es_ES locale's source (package locales) is not installed";
    ::setenv("LOCPATH", locales.Path().c_str(), 1);
    ASSERT_TRUE(std::setlocale(LC_ALL, "es_ES.UTF-8"));
    char decimal[8];
    std::snprintf(decimal, sizeof decimal, "%.1f", 0.5);
    ASSERT_STREQ(decimal, "0,5") << "the locale must have a decimal comma to prove anything";

    script_.answers = {{"SHOW dac", "OK dac 2.50"}, {"PRESS teclado 5 1500", "OK"}};
    Serve();
    {
        Handle p(Open());
        ASSERT_EQ(ppi_set_hold_us(p.get(), 1500), 0);
        EXPECT_EQ(ppi_write(p.get(), PPI_PORTB, 200), 0) << ppi_error(p.get());
        EXPECT_EQ(ppi_read(p.get(), PPI_PORTB), 200) << ppi_error(p.get());
        char text[PPI_SHOW_MAX];
        EXPECT_EQ(ppi_show(p.get(), "dac", text, sizeof text), 8);
        EXPECT_STREQ(text, "dac 2.50");
        EXPECT_EQ(ppi_press(p.get(), "teclado", "5", 1500), 0) << ppi_error(p.get());
    }
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    const auto& heard = Heard();
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard[3], "OUT 0x378 0xC8");
    EXPECT_EQ(heard.back(), "PRESS teclado 5 1500");
}

} // namespace
