// The cases a teacher met grading two assignments of their own, each a submission and a check
// file as a class hands them in, graded by the real ppi-grade on real boards: programs that
// print without flushing, one that ends early under long waits, a compile error, a crash,
// a multiplexed display graded with ranges, two writes racing a check, the empty program's
// score, Moodle's folders and re-grading one student into an existing table.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>

#include "grade_run.h"
#include "wait_until.h"

namespace {

using TestGrade::Grade;
using TestGrade::ReadFile;
using TestGrade::WriteFile;
using TestSupport::TempDir;

// The board protocol's write cycle, for Python programs that need no library: data, then
// the register's code with the strobe, then the strobe released.
const std::string PythonBoard = "import os, socket, time\n"
                                "board = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                                "board.connect(os.environ['PPI_PORT'].split(':', 1)[1])\n"
                                "lines = board.makefile('rw')\n"
                                "lines.readline()\n"
                                "def ask(request):\n"
                                "    lines.write(request + '\\n'); lines.flush(); return lines.readline()\n"
                                "ask('TAKE')\n"
                                "CODES = {'A': 9, 'B': 1, 'C': 13, 'CONTROL': 5}\n"
                                "def write(register, data):\n"
                                "    code = CODES[register]\n"
                                "    ask('OUT 0x378 %d' % data); ask('OUT 0x37A %d' % code); ask('OUT 0x37A %d' % (code & 0x2C))\n"
                                "write('CONTROL', 0x80)\n";

struct TeacherCase {
    std::string name;
    std::string bench; // in the shipped benches' folder
    std::string checks;
    std::string file; // the submission's file name
    std::string program;
    std::vector<std::string> options;
    std::string line; // what ppi-grade prints for it (how it starts)
    bool compiled;    // a C program: it needs this build's library to compile
};

class TeacherCases : public testing::TestWithParam<TeacherCase> {};

TEST_P(TeacherCases, GetTheMarkTheirProgramEarns)
{
    const TeacherCase& c = GetParam();
#ifndef PPI_LIB_DIR
    if (c.compiled)
        GTEST_SKIP() << "no libppi in this build to compile against";
#endif
#if defined(__SANITIZE_ADDRESS__)
    if (c.compiled)
        GTEST_SKIP() << "a program built without AddressSanitizer cannot load this build's library";
#endif
    const TempDir dir;
    WriteFile(dir.File("c.txt"), c.checks);
    WriteFile(dir.File(c.file), c.program);
    std::vector<std::string> arguments = {"--bench", TestGrade::BenchDir() + "/" + c.bench, "--checks", dir.File("c.txt")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(dir.File(c.file));
    const TempDir tmp;
    TestSupport::EnvironmentChanges environment;
#ifdef PPI_LIB_DIR
    if (c.compiled)
        environment = TestGrade::OwnProgramEnvironment(dir);
#endif
    const auto run = Grade(arguments, tmp.Path(), environment);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(c.file + "  " + c.line), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TeacherCases,
    testing::Values(
        // stdout is no terminal in the grader: a program that prints and loops keeps its words
        // in its buffer unless the grader gives it one.
        TeacherCase{"UnflushedC", "semaforo.json", "[2] espera_salida listo 5000\n", "sin-vaciar.c", "#include <stdio.h>\n#include <unistd.h>\n"
                                                                                                     "int main(void)\n{\n    printf(\"listo\\n\");\n    for (;;)\n        pause();\n}\n",
                    {},
                    "2/2  todo correcto",
                    true},
        TeacherCase{"UnflushedPython", "semaforo.json", "[2] espera_salida listo 5000\n", "sin-vaciar.py", "import time\nprint('listo')\nwhile True:\n    time.sleep(1)\n", {}, "2/2  todo correcto", false},
        TeacherCase{"CompileError", "semaforo.json", "espera_hasta semaforo 001 3000\ntermina\n", "roto.c", "int main(void)\n{\n    return 0\n}\n", {}, "0/2  primera diferencia: no compiló: ", true},
        // It ends at once, well; the check file's own waits pass --timeout.
        TeacherCase{"EndsEarlyUnderLongWaits", "semaforo.json", "espera_hasta semaforo 001 3000\nespera 20000\nespera 20000\n[2] termina\ncomprueba semaforo 001\n", "pronto.txt", "CONTROL 0x80\nPORTA 0x01\n", {"--timeout", "20"}, "4/4  todo correcto", false},
        TeacherCase{"Segfault", "semaforo.json", "espera_hasta semaforo 001 3000\ntermina\n", "se-cae.c", "int main(void)\n{\n    volatile int *p = 0;\n    *p = 1;\n    return 0;\n}\n", {}, "0/2  primera diferencia: terminó por la señal 11, SIGSEGV", true},
        // A display refreshed turn by turn shows both digits at about half brightness each; one
        // written once per number shows the last digit alone, whatever its text.
        TeacherCase{"Multiplexed", "multiplexado.json", "[2] espera_estable display \"25\" brillo=25..65,25..65 500 8000\n", "multiplexa.py", PythonBoard + "while True:\n"
                                                                                                                                                            "    for select, segments in [(1, 0x5B), (2, 0x6D)]:\n"
                                                                                                                                                            "        write('C', 0); write('B', segments); write('C', select)\n"
                                                                                                                                                            "        time.sleep(0.003)\n",
                    {},
                    "2/2  todo correcto",
                    false},
        TeacherCase{"NotMultiplexed", "multiplexado.json", "[2] espera_estable display \"25\" brillo=25..65,25..65 500 3000\n", "una-vez.py", PythonBoard + "for select, segments in [(1, 0x5B), (2, 0x6D)]:\n"
                                                                                                                                                            "    write('C', 0); write('B', segments); write('C', select)\n"
                                                                                                                                                            "while True:\n    time.sleep(1)\n",
                    {},
                    "0/2  primera diferencia: línea 1: ",
                    false}),
    [](const testing::TestParamInfo<TeacherCase>& row) { return row.param.name; });

// A correct program that updates the LEDs in two writes: for a moment they show all four on.
// espera_estable waits for what a person sees, so twenty runs give the same marks; the check
// that asks for the flash never passes.
TEST(TeacherRace, TwoWritesGiveTheSameMarksInTwentyRuns)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "pon interruptores 1010\n"
                                 "[2] espera_estable leds 1010 300 5000\n"
                                 "pon interruptores 0101\n"
                                 "[2] espera_estable leds 0101 300 5000\n"
                                 "espera_estable leds 1111 300 1000  # el destello entre dos escrituras no cuenta\n"
                                 "pon interruptores 0011\n"
                                 "[2] espera_estable leds 0011 300 5000\n"
                                 "comprueba leds 0011\n");
    const std::string program = "#!/bin/sh\nppi-write CONTROL 0x90\nlast=\n"
                                "while :; do\n"
                                "    now=$(ppi-read --hold 1 PORTA)\n"
                                "    if [ \"$now\" != \"$last\" ]; then\n"
                                "        ppi-write --hold 1 PORTB 15 PORTB \"$now\"\n"
                                "        last=$now\n"
                                "    fi\n"
                                "done\n";
    std::vector<std::string> arguments = {"--bench", TestGrade::GradingDir() + "/interruptores/interruptores.json",
                                          "--checks", dir.File("c.txt"), "--jobs", "4"};
    for (int i = 0; i < 20; ++i) {
        const std::string folder = dir.File("copia" + std::to_string(i));
        std::filesystem::create_directory(folder);
        WriteFile(folder + "/main", program, true);
        arguments.push_back(folder);
    }
    const TempDir tmp;
    const auto run = Grade(arguments, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(run.out.find("copia" + std::to_string(i) + "  7/8  primera diferencia: línea 5: "), std::string::npos)
            << run.out;
}

TEST(TeacherBaseline, TheEmptyProgramsScoreNamesTheLinesItPasses)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "pon interruptores 0000\n"
                                 "[2] comprueba leds 0000      # apagados al empezar: también sin programa\n"
                                 "pon interruptores 1010\n"
                                 "[2] espera_hasta leds 1010 2000\n"
                                 "sin_avisos\n"
                                 "termina\n");
    const std::string bench = TestGrade::GradingDir() + "/interruptores/interruptores.json";
    const TempDir tmp;
    const auto checked = Grade({"--bench", bench, "--checks", dir.File("c.txt"), "--solo-comprobar"}, tmp.Path());
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    // The idle board passes the comprueba, which lets sin_avisos and termina count too.
    const std::string baseline = "un programa vacío sacaría 4/6 (nota 6.7); revise estas líneas, que no piden nada al "
                                 "programa:\n  pasa línea 2: comprueba leds 0000\n  pasa línea 5: sin_avisos\n"
                                 "  pasa línea 6: termina\n";
    EXPECT_NE(checked.out.find(baseline), std::string::npos) << checked.out;
    // A grading run says it in its summary.
    WriteFile(dir.File("copia.txt"), "CONTROL 0x90\n");
    const auto graded = Grade({"--bench", bench, "--checks", dir.File("c.txt"), dir.File("copia.txt")}, tmp.Path());
    EXPECT_NE(graded.out.find("1 entrega corregida, nota media 6.7\n" + baseline), std::string::npos) << graded.out;
}

struct Typo {
    std::string bench;
    std::string line;
};

class TeacherTypos : public testing::TestWithParam<Typo> {};

// Each passed --solo-comprobar and then failed the whole class.
TEST_P(TeacherTypos, AreFoundByCheckOnlyNamingTheLine)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "# comprobaciones\n" + GetParam().line + "\n");
    const TempDir tmp;
    const auto run = Grade({"--bench", TestGrade::BenchDir() + "/" + GetParam().bench, "--checks", dir.File("c.txt"),
                            "--solo-comprobar"},
                           tmp.Path());
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_EQ(run.err.rfind("ppi-grade: " + dir.File("c.txt") + ", línea 2: ", 0), 0U) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, TeacherTypos,
                         testing::Values(Typo{"teclado.json", "pulsa teclado a"},
                                         Typo{"../grading/interruptores/interruptores.json", "pon interruptores 10101010"},
                                         Typo{"adc.json", "pon adc 7"},
                                         Typo{"../grading/interruptores/interruptores.json", "comprueba leds 01010"},
                                         Typo{"../grading/interruptores/interruptores.json", "espera_hasta leds 1010 1000 ms"}),
                         [](const testing::TestParamInfo<Typo>& row) { return "Row" + std::to_string(row.index); });

// RFC 4180 rows, enough for the tables these runs write.
std::vector<std::string> Rows(const std::string& text)
{
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find("\r\n", at);
        rows.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return rows;
}

TEST(TeacherMoodle, FoldersAndFlatFilesGiveNameAndIdAndReGradingUpdatesTheTable)
{
    const TempDir dir;
    const std::string good = ReadFile(TestGrade::GradingDir() + "/entregas/bien.txt");
    const std::string ana = dir.File("Ana María López_123456_assignsubmission_file_");
    std::filesystem::create_directory(ana);
    WriteFile(ana + "/semaforo.txt", good); // no main.*: the one program in it
    WriteFile(dir.File("Luis Pérez_98_assignsubmission_file_semaforo.txt"), "CONTROL 0x80\nPORTA 0x01\n");
    WriteFile(dir.File("notas.csv"), "entrega,id,aciertos,total,nota,primer_fallo\r\n"
                                     "Eva Ruiz,77,12,12,10.0,\r\n"
                                     "Ana María López,123456,0,12,0.0,no se pudo corregir: x\r\n");
    auto arguments = std::vector<std::string>{"--bench", TestGrade::BenchDir() + "/semaforo.json", "--checks",
                                              TestGrade::GradingDir() + "/semaforo-comprobaciones.txt", "--csv",
                                              dir.File("notas.csv"), "--actualizar", "--jobs", "2", ana,
                                              dir.File("Luis Pérez_98_assignsubmission_file_semaforo.txt")};
    const TempDir tmp;
    const auto run = Grade(arguments, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = Rows(ReadFile(dir.File("notas.csv")));
    ASSERT_EQ(rows.size(), 4U) << ReadFile(dir.File("notas.csv"));
    EXPECT_EQ(rows[1], "Eva Ruiz,77,12,12,10.0,"); // kept as it was, in its place
    EXPECT_EQ(rows[2], "Ana María López,123456,12,12,10.0,");
    EXPECT_EQ(rows[3].rfind("Luis Pérez,98,", 0), 0U) << rows[3];
    // A table in the other format is refused, and left as it was.
    const std::string before = ReadFile(dir.File("notas.csv"));
    arguments.insert(arguments.end() - 2, "--csv-es");
    const auto refused = Grade(arguments, tmp.Path());
    EXPECT_EQ(refused.exitCode, 2) << "refused before anything runs";
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("--actualizar: " + dir.File("notas.csv") + " está en el otro formato"), std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(dir.File("notas.csv")), before);
}

// Ctrl+C in the middle of a class: what was graded is in the reports, the rest "interrumpida".
TEST(TeacherInterrupt, WritesTheReportsOfWhatWasGraded)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "espera_hasta semaforo 001 3000\ntermina\n");
    WriteFile(dir.File("pronto.txt"), "CONTROL 0x80\nPORTA 0x01\n");
    const std::string endless = dir.File("sin-fin");
    const std::string marker = "sigue-p" + std::to_string(::getpid());
    std::filesystem::create_directory(endless);
    WriteFile(endless + "/main",
              "#!/bin/sh\nppi-write CONTROL 0x80 PORTA 0x01\nexec sh -c 'while :; do sleep 1; done' " + marker + "\n", true);
    const TempDir tmp;
    const auto child = TestSupport::Spawn(PPI_GRADE_PATH,
                                          {"--bench", TestGrade::BenchDir() + "/semaforo.json", "--checks", dir.File("c.txt"),
                                           "--jobs", "1", "--csv", dir.File("notas.csv"), "--salida", dir.File("salida"),
                                           dir.File("pronto.txt"), endless},
                                          {{"TMPDIR", tmp.Path()}}, TestSupport::Output::Discard);
    // The first is graded once the second runs: --jobs 1 takes them in turn.
    const bool running = TestSupport::WaitUntil([&] { return !TestGrade::ProcessesWith(marker).empty(); },
                                                std::chrono::seconds(30));
    ::kill(child.pid, SIGINT);
    EXPECT_EQ(TestSupport::WaitExit(child.pid), 130);
    ASSERT_TRUE(running);
    EXPECT_EQ(ReadFile(dir.File("notas.csv")), "entrega,id,aciertos,total,nota,primer_fallo\r\n"
                                               "pronto.txt,,2,2,10.0,\r\n"
                                               "sin-fin,,0,2,0.0,interrumpida\r\n");
    EXPECT_NE(ReadFile(dir.File("salida/pronto.txt/informe.txt")).find("Nota: 10.0 sobre 10"), std::string::npos);
}

} // namespace
