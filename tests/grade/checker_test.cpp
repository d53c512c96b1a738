// The check language's timing, in milliseconds of a clock the test moves on, against a fake
// board whose parts show what the row says at each moment and a fake program that ends when
// the row says: waits, espera_estable, the deadline and a program that ended before the
// checks did.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "board_link.h"
#include "check_file.h"
#include "checker.h"

namespace {

using namespace std::chrono_literals;
using Ms = std::int64_t;

struct World {
    Ms now = 0;
    // What SHOW leds answers after "OK " at each moment.
    std::function<std::string(Ms)> leds = [](Ms) { return std::string("leds 0000"); };
    std::optional<Ms> endsAt; // the program ends then, with status
    int status = 0;
    std::function<std::string(Ms)> output = [](Ms) { return std::string(); };
    std::vector<std::string> requests; // SET and PRESS, with the moment they came
};

class FakeClock final : public PpiGrade::CheckClock {
public:
    explicit FakeClock(World& world) : world_(world) {}
    TimePoint Now() override { return TimePoint(std::chrono::milliseconds(world_.now)); }
    void Sleep(std::chrono::milliseconds length) override { world_.now += length.count(); }

private:
    World& world_;
};

class FakeBoard final : public PpiGrade::CheckedBoard {
public:
    explicit FakeBoard(World& world) : world_(world) {}
    std::string Ask(std::string_view request) override
    {
        if (request == "SHOW leds")
            return "OK " + world_.leds(world_.now);
        if (request == "STATE")
            return "OK 0x80 0x00 0x00 0x00";
        world_.requests.push_back(std::to_string(world_.now) + " " + std::string(request));
        return "OK";
    }
    std::string FirstWarning() override { return {}; }

private:
    World& world_;
};

class FakeProgram final : public PpiGrade::CheckedProgram {
public:
    explicit FakeProgram(World& world) : world_(world) {}
    bool Ended() override { return world_.endsAt && world_.now >= *world_.endsAt; }
    std::optional<int> Status() override { return Ended() ? std::optional<int>(world_.status) : std::nullopt; }
    std::string Output() override { return world_.output(world_.now); }

private:
    World& world_;
};

// leds showing `before` until `at`, then `after`.
std::function<std::string(Ms)> Until(Ms at, std::string before, std::string after)
{
    return [=](Ms now) { return "leds " + (now < at ? before : after); };
}

struct Timed {
    std::string name;
    std::string checks;
    std::function<void(World&)> set;
    unsigned timeoutSeconds;
    std::vector<std::string> results; // "" for a pass, else the message
    Ms endsBy;                        // when the run is over, at most (and no earlier than endsBy - 100)
};

class CheckTiming : public testing::TestWithParam<Timed> {};

TEST_P(CheckTiming, DecidesEachLineAtItsTime)
{
    const Timed& row = GetParam();
    PpiWrite::BenchNames bench;
    bench.names = std::vector<std::string>{"leds", "interruptores"};
    const auto file = PpiGrade::ParseCheckFile(row.checks, "c.txt", bench);
    ASSERT_EQ(file.error, "");
    World world;
    row.set(world);
    FakeClock clock(world);
    FakeBoard board(world);
    FakeProgram program(world);
    const std::atomic<bool> stop{false};
    PpiGrade::Checker checker(row.timeoutSeconds, board, program, clock, stop);
    const auto run = checker.Run(file.lines);
    std::vector<std::string> got;
    for (const auto& result : run.results)
        got.push_back(result.passed ? "" : result.message);
    EXPECT_EQ(got, row.results);
    EXPECT_LE(world.now, row.endsBy);
    EXPECT_GE(world.now, row.endsBy - 100);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckTiming,
    testing::Values(
        Timed{"WaitUntilPassesAsSoonAsItMatches",
              "espera_hasta leds 1010 1000\ncomprueba leds 1010\n",
              [](World& w) { w.leds = Until(300, "0000", "1010"); },
              60,
              {"", ""},
              310},
        Timed{"WaitUntilFailsAfterItsTimeWithTheLastSeen",
              "espera_hasta leds 1010 1000\n",
              [](World&) {},
              60,
              {"en 1000 ms no llegó a 1010; la placa muestra 0000"},
              1000},
        // The stale LEDs between a correct program's two writes: espera_hasta takes them,
        // espera_estable waits for what a person would see.
        Timed{"WaitUntilTakesAValueThatFlickersPast",
              "pulsa interruptores 1\nespera_hasta leds 1010 1000\n",
              [](World& w) { w.leds = [](Ms now) { return std::string(now < 20 ? "leds 1010" : "leds 0110"); }; },
              60,
              {""},
              0 + 100},
        Timed{"SteadyIgnoresAValueThatFlickersPast",
              "espera_estable leds 1010 200 1000\nespera_estable leds 0110 200 1000\n",
              [](World& w) { w.leds = [](Ms now) { return std::string(now < 20 ? "leds 1010" : "leds 0110"); }; },
              60,
              {"en 1000 ms no se vio 1010 durante 200 ms seguidos; la placa muestra 0110", ""},
              1220},
        Timed{"SteadyStartsAgainAfterABreak",
              "espera_estable leds 1010 200\n",
              [](World& w) {
                  w.leds = [](Ms now) { return std::string(now >= 150 && now < 160 ? "leds 0000" : "leds 1010"); };
              },
              60,
              {""},
              360},
        // Nothing changes once the program ended: its waits are decided at once.
        Timed{"AfterTheProgramEndedWaitsAreDecidedAtOnce",
              "espera 30000\nespera_hasta leds 1010 5000\nespera_estable leds 0000 500\ntermina\n",
              [](World& w) { w.endsAt = 100; },
              60,
              {"no llegó a 1010 (el programa ya había terminado); la placa muestra 0000", "", ""},
              110},
        Timed{"AProgramThatEndsEarlyUnderLongWaitsPasses",
              "espera 15000\nespera 15000\n[3] termina\n",
              [](World& w) { w.endsAt = 9000; },
              20,
              {""},
              9010},
        Timed{"LinesNotReachedBeforeTheDeadlineNameTheTimeout",
              "espera 1500\nespera_hasta leds 1010 1000\ncomprueba leds 0000\ntermina\n",
              [](World&) {},
              2,
              {"no llegó a 1010 antes de --timeout 2 s; la placa muestra 0000",
               "no se llegó a esta línea antes de --timeout 2 s",
               "no se llegó a esta línea antes de --timeout 2 s"},
              2000},
        Timed{"TerminaWaitsForTheProgramToTheDeadline",
              "termina\n",
              [](World&) {},
              3,
              {"no terminó en 3 s"},
              3000},
        Timed{"TerminaNamesTheSignal",
              "termina\ntermina 139\n",
              [](World& w) { w.endsAt = 50; w.status = 139; },
              60,
              {"el programa terminó por la señal 11, SIGSEGV", ""},
              60},
        Timed{"TerminaNamesTheWrongCode",
              "termina 3\n",
              [](World& w) { w.endsAt = 50; w.status = 1; },
              60,
              {"el programa terminó con el código 1, se esperaba 3"},
              60},
        Timed{"WaitOutputReadsWhatTheProgramWrote",
              "espera_salida listo 1000\nespera_salida nunca 500\n",
              [](World& w) { w.output = [](Ms now) { return std::string(now >= 400 ? "casi listo\n" : "casi"); }; },
              60,
              {"", "en 500 ms el programa no escribió nunca"},
              910}),
    [](const testing::TestParamInfo<Timed>& row) { return row.param.name; });

TEST(CheckTiming, ThePonLinesBeforeTheFirstWaitComeBeforeTheProgramAndPressesTakeTheirTime)
{
    PpiWrite::BenchNames bench;
    bench.names = std::vector<std::string>{"leds", "interruptores"};
    const auto file = PpiGrade::ParseCheckFile("pon interruptores 1010\ncomprueba leds 0000\npon interruptores 0001\n"
                                               "espera 100\npon interruptores 1111\npulsa interruptores 2\n"
                                               "pulsa interruptores 3 250\n",
                                               "c.txt", bench);
    ASSERT_EQ(file.error, "");
    World world;
    FakeClock clock(world);
    FakeBoard board(world);
    FakeProgram program(world);
    const std::atomic<bool> stop{false};
    world.now = -50; // the program starts 50 ms after the board has them
    const std::size_t applied = PpiGrade::ApplyStartingSets(board, file.lines);
    world.now = 0;
    PpiGrade::Checker checker(60, board, program, clock, stop);
    checker.Run(file.lines, applied);
    // A press without its time is the board's own length, not one of 0 ms.
    EXPECT_EQ(world.requests, (std::vector<std::string>{"-50 SET interruptores 1010", "-50 SET interruptores 0001",
                                                        "100 SET interruptores 1111", "100 PRESS interruptores 2",
                                                        "100 PRESS interruptores 3 250"}));
}

// What the person's lines ask the board: a pulsa without its time leaves it to the board's
// default (a 0 the board refuses), and reinicia is the checker's RESET alone.
TEST(CheckRequests, PulsaAndReiniciaAskAsTheBoardExpects)
{
    PpiWrite::BenchNames bench;
    bench.names = std::vector<std::string>{"leds", "teclado"};
    const auto file = PpiGrade::ParseCheckFile("pulsa teclado 5\npulsa teclado 6 250\nreinicia\n", "c.txt", bench);
    ASSERT_EQ(file.error, "");
    World world;
    FakeClock clock(world);
    FakeBoard board(world);
    FakeProgram program(world);
    const std::atomic<bool> stop{false};
    PpiGrade::Checker checker(60, board, program, clock, stop);
    checker.Run(file.lines);
    EXPECT_EQ(world.requests, (std::vector<std::string>{"0 PRESS teclado 5", "0 PRESS teclado 6 250", "0 RESET"}));
}

TEST(CheckTiming, AStopEndsTheRunAsInterrupted)
{
    PpiWrite::BenchNames bench;
    bench.names = std::vector<std::string>{"leds"};
    const auto file = PpiGrade::ParseCheckFile("comprueba leds 0000\nespera_hasta leds 1111 5000\ncomprueba leds 0000\n",
                                               "c.txt", bench);
    World world;
    FakeClock clock(world);
    FakeBoard board(world);
    FakeProgram program(world);
    std::atomic<bool> stop{false};
    world.leds = [&](Ms now) {
        if (now >= 200)
            stop = true;
        return std::string("leds 0000");
    };
    PpiGrade::Checker checker(60, board, program, clock, stop);
    const auto run = checker.Run(file.lines);
    EXPECT_TRUE(run.interrupted);
    EXPECT_EQ(run.results.size(), 1U);
    EXPECT_LE(world.now, 220);
}

} // namespace
