// Each shipped exercise, run by the real ppi-write against a real headless board started
// without a bench: it loads its own and resets the 8255 first, its comprueba lines pass and
// its lee lines read the bytes they expect; and a copy with its last comprueba changed stops
// with exit 3, the cycles before it done, as does one whose last lee expects another byte.
// Each runs once at the hold a student runs it at; the spoilt copies run at 1 ms, as the
// hold is not what they test.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board_process.h"
#include "line_client.h"
#include "program_run.h"

#ifndef PPI_BENCH_DIR
#error "PPI_BENCH_DIR must name the folder of the example benches"
#endif

namespace {

const std::filesystem::path Benches = PPI_BENCH_DIR;

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return std::move(text).str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool IsCheck(const std::string& line)
{
    return line.rfind("comprueba ", 0) == 0;
}

bool IsRead(const std::string& line)
{
    return line.rfind("lee ", 0) == 0;
}

bool IsStep(const std::string& line)
{
    const auto start = line.find_first_not_of(" \t");
    return start != std::string::npos && line[start] != '#';
}

// The line without its comment and the blanks around it.
std::string Bare(const std::string& line)
{
    const std::string text = line.substr(0, line.find('#'));
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The fields of a bare line.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// What ppi-write prints for each check and read that passes: "comprueba leds: correcto",
// "PORTB: 165 (0xA5)" (a lee's byte as the script gives it, in decimal or 0x hex).
std::vector<std::string> PassingOutput(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines) {
        const auto fields = Fields(Bare(line));
        if (IsCheck(line) && fields.size() >= 2) {
            out.push_back("comprueba " + fields[1] + ": correcto");
        } else if (IsRead(line) && fields.size() == 3) {
            std::string name = fields[1];
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            const int byte = std::stoi(fields[2], nullptr, 0);
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            out.push_back(name + ": " + std::to_string(byte) + " (" + hex + ")");
        }
    }
    return out;
}

// The last line that does something.
std::string LastStep(const std::vector<std::string>& lines)
{
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (IsStep(*line))
            return *line;
    return {};
}

// The first two lines that do something, bare.
std::vector<std::string> FirstSteps(const std::vector<std::string>& lines)
{
    std::vector<std::string> first;
    for (const auto& line : lines)
        if (IsStep(line) && first.size() < 2)
            first.push_back(Bare(line));
    return first;
}

std::vector<std::string> ExerciseNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Benches))
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A comprueba line with its first field made wrong, but one its part could show: a quoted
// field loses its first character, bits get their first one flipped, any other field a 9 in
// front. Empty when the line has no field to spoil.
std::string Spoiled(const std::string& line)
{
    const auto name = line.find_first_not_of(' ', std::string("comprueba ").size());
    const auto gap = name == std::string::npos ? name : line.find(' ', name);
    if (gap == std::string::npos || gap + 1 >= line.size())
        return {};
    const std::string head = line.substr(0, gap + 1);
    const std::string field = line.substr(gap + 1);
    if (field[0] == '0' || field[0] == '1') {
        const auto end = field.find_first_of(" \t#");
        if (field.substr(0, end).find_first_not_of("01") == std::string::npos)
            return head + (field[0] == '0' ? "1" : "0") + field.substr(1);
    }
    if (field[0] != '"')
        return head + "9" + field;
    return field.size() < 2 ? std::string() : head + '"' + field.substr(2);
}

// A lee line whose byte is one off, or empty when it expects none.
std::string WrongRead(const std::string& line)
{
    const auto fields = Fields(Bare(line));
    if (!IsRead(line) || fields.size() != 3)
        return {};
    return "lee " + fields[1] + " " + std::to_string((std::stoi(fields[2], nullptr, 0) + 1) % 256);
}

// The same file with the last line that `pick` takes spoiled by `spoil`, and that line's
// number. It is written elsewhere, so its banco names the bench by its absolute path.
std::pair<std::string, std::size_t> Planted(const std::vector<std::string>& lines,
                                            bool (*pick)(const std::string&),
                                            std::string (*spoil)(const std::string&))
{
    std::size_t planted = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (pick(lines[i]) && !spoil(lines[i]).empty())
            planted = i;
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string bare = Bare(lines[i]);
        if (bare.rfind("banco ", 0) == 0)
            text += "banco " + (Benches / bare.substr(6)).string() + "\n";
        else
            text += (i == planted ? spoil(lines[i]) : lines[i]) + "\n";
    }
    return {text, planted + 1};
}

// How an exercise's comment tells to run it at the speed of the hardware.
std::string FastCommand(const std::string& exercise)
{
    return "ppi-write --hold 1 -f " + exercise + ".txt";
}

class Exercise : public testing::TestWithParam<std::string> {
protected:
    // On a board started without a bench, as the panel's is: at the hold a student's run has,
    // or at 1 ms where the hold is not what is tested.
    enum class Hold { Real,
                      Fast };
    TestTools::ProgramResult RunOnAPlainBoard(const std::string& exercise, std::string& state, Hold hold)
    {
        if (hold == Hold::Fast)
            return RunOnAPlainBoard(PPI_WRITE_PATH, {"--hold", "1", "-f", exercise}, state);
        return RunOnAPlainBoard(PPI_WRITE_PATH, {"-f", exercise}, state);
    }

    TestTools::ProgramResult RunOnAPlainBoard(const std::string& program, const std::vector<std::string>& arguments,
                                              std::string& state)
    {
        const std::string socket = dir_.File(GetParam() + ".sock");
        TestSupport::HeadlessBoard board(socket, {{"XDG_RUNTIME_DIR", dir_.Path()}});
        {
            TestSupport::LineClient before(socket, TestSupport::LineClient::Greeting::Take);
            EXPECT_EQ(before.Request("BENCH"), "OK");
        }
        auto result = TestTools::Run(program, arguments,
                                     {{"PPI_PORT", "board:" + socket},
                                      {"XDG_RUNTIME_DIR", dir_.Path()},
                                      {"LC_ALL", "C.UTF-8"}});
        TestSupport::LineClient watcher(socket, TestSupport::LineClient::Greeting::Take);
        state = watcher.Request("STATE");
        EXPECT_EQ(watcher.Request("IN 0x37A").substr(0, 3), "OK ");
        EXPECT_EQ(board.Stop(SIGTERM), 0);
        return result;
    }

    TestTools::TempDir dir_;
};

TEST_P(Exercise, PassesItsChecksOnItsBenchAndFailsAPlantedOne)
{
    const auto path = Benches / (GetParam() + ".txt");
    const auto lines = Lines(ReadText(path));
    const auto checks = static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), IsCheck));
    ASSERT_GT(checks, 0u) << "an exercise proves itself with comprueba";
    EXPECT_TRUE(IsCheck(LastStep(lines))) << "it ends with a comprueba: " << LastStep(lines);

    EXPECT_EQ(FirstSteps(lines), (std::vector<std::string>{"banco " + GetParam() + ".json", "reinicia"}))
        << "it sets up its own bench on whatever board runs";

    // Once at the hold the exercise is run at: its comment says when that is 1 ms.
    const bool runFast = ReadText(path).find(FastCommand(GetParam())) != std::string::npos;
    std::string goodState;
    const auto good = RunOnAPlainBoard(path.string(), goodState, runFast ? Hold::Fast : Hold::Real);
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.err, "");
    EXPECT_EQ(Lines(good.out), PassingOutput(lines)) << good.out;

    const auto [plantedText, plantedLine] = Planted(lines, IsCheck, Spoiled);
    const std::string planted = dir_.File("planted.txt");
    TestTools::WriteFile(planted, plantedText);
    std::string plantedState;
    const auto wrong = RunOnAPlainBoard(planted, plantedState, Hold::Fast);
    EXPECT_EQ(wrong.exitCode, 3) << wrong.err;
    EXPECT_EQ(wrong.err.rfind("ppi-write: " + planted + ", línea " + std::to_string(plantedLine) + ": comprueba ", 0),
              0u)
        << wrong.err;
    EXPECT_NE(wrong.err.find("no coincide"), std::string::npos) << wrong.err;
    // Every write comes before the last comprueba, so both runs leave the 8255 alike, whatever
    // the hold.
    EXPECT_EQ(plantedState, goodState);

    // A lee that reads another byte than it expects stops the run as a failed check does.
    if (std::none_of(lines.begin(), lines.end(), [](const std::string& line) { return !WrongRead(line).empty(); }))
        return;
    const auto [wrongReadText, wrongReadLine] = Planted(lines, IsRead, WrongRead);
    const std::string wrongRead = dir_.File("wrong-read.txt");
    TestTools::WriteFile(wrongRead, wrongReadText);
    std::string wrongReadState;
    const auto misread = RunOnAPlainBoard(wrongRead, wrongReadState, Hold::Fast);
    EXPECT_EQ(misread.exitCode, 3) << misread.err;
    EXPECT_EQ(misread.err.rfind("ppi-write: " + wrongRead + ", línea " + std::to_string(wrongReadLine) + ": lee ", 0),
              0u)
        << misread.err;
    EXPECT_NE(misread.err.find("no coincide"), std::string::npos) << misread.err;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Exercise, testing::ValuesIn(ExerciseNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The exercises whose comments tell how to run them at real speed, run so: from their own
// folder, by the file's bare name, with a 1 ms hold. Their checks hold at both speeds.
class ExerciseAtRealSpeed : public Exercise {};

TEST_P(ExerciseAtRealSpeed, PassesItsChecksRunFromItsFolderAsItsCommentSays)
{
    const std::string file = GetParam() + ".txt";
    const std::string command = FastCommand(GetParam());
    EXPECT_NE(ReadText(Benches / file).find(command), std::string::npos) << "the comment tells: " << command;

    std::string state;
    const auto run = RunOnAPlainBoard(
        "/bin/sh", {"-c", "cd \"$1\" && exec \"$0\" --hold 1 -f \"$2\"", PPI_WRITE_PATH, Benches.string(), file},
        state);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto printed = Lines(run.out);
    EXPECT_FALSE(printed.empty());
    for (const auto& line : printed)
        EXPECT_NE(line.find(": correcto"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExerciseAtRealSpeed, testing::Values("multiplexado", "motor"),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

// Every exercise, three rounds on one board in three orders, as a class runs them one after
// another: each passes whatever ran before it, and the board's log (its bench's warnings too)
// holds no warning.
TEST(Exercises, PassThreeTimesInAnyOrderOnOneBoardWithNoWarning)
{
    const TestTools::TempDir dir;
    const std::string socket = dir.File("board.sock");
    const std::string log = dir.File("log.csv");
    TestSupport::HeadlessBoard board(socket, {{"XDG_RUNTIME_DIR", dir.Path()}}, {"--log", log});
    auto order = ExerciseNames();
    std::vector<std::vector<std::string>> rounds{order};
    std::reverse(order.begin(), order.end());
    rounds.push_back(order);
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(order.size() / 2), order.end());
    rounds.push_back(order);
    for (const auto& round : rounds) {
        for (const auto& name : round) {
            const auto run = TestTools::Run(PPI_WRITE_PATH, {"-f", (Benches / (name + ".txt")).string()},
                                            {{"PPI_PORT", "board:" + socket},
                                             {"XDG_RUNTIME_DIR", dir.Path()},
                                             {"LC_ALL", "C.UTF-8"}});
            EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        }
    }
    ASSERT_EQ(board.Stop(SIGTERM), 0);
    const std::string written = ReadText(log);
    EXPECT_NE(written.find("banco cargado: 8255 reiniciado"), std::string::npos);
    for (const auto& line : Lines(written))
        EXPECT_EQ(line.find("⚠"), std::string::npos) << line;
}

TEST(Exercises, EveryExampleBenchHasOne)
{
    std::size_t benches = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Benches)) {
        if (entry.path().extension() != ".json")
            continue;
        ++benches;
        auto exercise = entry.path();
        exercise.replace_extension(".txt");
        EXPECT_TRUE(std::filesystem::exists(exercise)) << exercise;
    }
    EXPECT_GE(benches, 8u);
}

} // namespace
