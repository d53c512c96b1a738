// ppi-grade as a teacher runs it, on real headless boards and in the real sandbox: the worked
// example's marks, programs that never end or outlive the timeout, submissions that try to
// leave their sandbox, and nothing left behind after a run or a Ctrl+C.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <map>

#include "grade_run.h"
#include "utf8.h"
#include "other_user.h"
#include "wait_until.h"

namespace {

using TestGrade::Entries;
using TestGrade::Grade;
using TestGrade::ProcessesWith;
using TestGrade::ReadFile;
using TestGrade::WriteFile;
using TestSupport::TempDir;

// RFC 4180 rows: fields split at commas outside quotes, "" inside quotes a quote.
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::exchange(field, {}));
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(std::exchange(field, {}));
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    rows.pop_back(); // after the last CR LF
    return rows;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The text of an XML element's attribute, for the element that starts at from.
std::string Attribute(const std::string& xml, std::size_t from, const std::string& name)
{
    const auto at = xml.find(" " + name + "=\"", from);
    const auto start = at + name.size() + 3;
    return xml.substr(start, xml.find('"', start) - start);
}

std::string Listed(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Nothing of a run is left: no folder in its TMPDIR, no board or program that names it.
void ExpectNothingLeft(const std::string& tmp, const std::string& marker = "")
{
    EXPECT_TRUE(Entries(tmp).empty()) << "left in TMPDIR: " << Listed(Entries(tmp));
    // Killed processes may take a moment to leave the process table.
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return ProcessesWith(tmp).empty(); }, std::chrono::seconds(5)))
        << Listed(ProcessesWith(tmp));
    if (!marker.empty()) {
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return ProcessesWith(marker).empty(); }, std::chrono::seconds(5)))
            << Listed(ProcessesWith(marker));
    }
}

struct Promised {
    std::string points;
    std::string mark;
    std::string failure; // the first failure, or how it starts
};

TEST(GradeWorkedExample, SixSubmissionsGetTheirMarks)
{
    const TempDir dir;
    const std::string grading = TestGrade::GradingDir();
    const std::vector<std::string> submissions = {"bien.txt", "byte-mal.txt", "comprobaciones-falsas.txt",
                                                  "banco-propio", "lento.txt", "se-rompe"};
    std::vector<std::string> arguments = {"--bench", TestGrade::BenchDir() + "/semaforo.json",
                                          "--checks", grading + "/semaforo-comprobaciones.txt",
                                          "--csv", dir.File("notas.csv"),
                                          "--junit", dir.File("notas.xml"),
                                          "--jobs", "6"};
    for (const auto& name : submissions)
        arguments.push_back(grading + "/entregas/" + name);
    const TempDir tmp;
    const auto run = Grade(arguments, tmp.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::map<std::string, Promised> promised = {
        {"bien.txt", {"12", "10.0", ""}},
        {"byte-mal.txt", {"10", "8.3", "línea 15: comprueba semaforo 010: se esperaba 010, la placa muestra 011"}},
        {"comprobaciones-falsas.txt",
         {"8", "6.7", "línea 13: comprueba semaforo 100: se esperaba 100, la placa muestra 010"}},
        {"banco-propio", {"0", "0.0", "línea 9: espera_hasta semaforo 001 3000: "}},
        {"lento.txt", {"5", "4.2", "línea 13: comprueba semaforo 100: se esperaba 100, la placa muestra 001"}},
        // It crashed after the red: the red it left still passes, termina does not, and the
        // crash is what the teacher reads first.
        {"se-rompe", {"7", "5.8", "terminó por la señal 11, SIGSEGV"}},
    };
    const auto rows = CsvRows(ReadFile(dir.File("notas.csv")));
    ASSERT_EQ(rows.size(), submissions.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"entrega", "id", "aciertos", "total", "nota", "primer_fallo"}));
    for (std::size_t i = 0; i < submissions.size(); ++i) {
        const auto& row = rows[i + 1];
        ASSERT_EQ(row.size(), 6U);
        EXPECT_EQ(row[0], submissions[i]) << "a row per submission, in the order given";
        EXPECT_EQ(row[1], "") << "no Moodle id";
        const Promised& want = promised.at(row[0]);
        EXPECT_EQ(row[2], want.points) << row[0] << ": " << row[5];
        EXPECT_EQ(row[3], "12");
        EXPECT_EQ(row[4], want.mark) << row[0];
        if (want.failure.empty())
            EXPECT_EQ(row[5], "") << row[0];
        else
            EXPECT_EQ(row[5].substr(0, want.failure.size()), want.failure) << row[0];
        // The same on standard output, one line each.
        EXPECT_NE(run.out.find(row[0] + "  " + row[2] + "/12  "), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("6 entregas corregidas, nota media 5.8"), std::string::npos) << run.out;

    const std::string xml = ReadFile(dir.File("notas.xml"));
    EXPECT_EQ(Count(xml, "<testsuite "), submissions.size());
    EXPECT_EQ(Count(xml, "<testcase "), submissions.size() * 8);
    const std::map<std::string, std::string> failures = {{"bien.txt", "0"}, {"byte-mal.txt", "1"}, {"comprobaciones-falsas.txt", "2"}, {"banco-propio", "8"}, {"lento.txt", "4"}, {"se-rompe", "3"}};
    for (auto at = xml.find("<testsuite "); at != std::string::npos; at = xml.find("<testsuite ", at + 1))
        EXPECT_EQ(Attribute(xml, at, "failures"), failures.at(Attribute(xml, at, "name"))) << Attribute(xml, at, "name");
    ExpectNothingLeft(tmp.Path());
}

// A name no other run of these tests shares, so that the processes it names are this run's.
std::string Marked(const std::string& name)
{
    return name + "p" + std::to_string(::getpid());
}

// The check file plays the person: the switches are set before the program starts, and moved
// while it runs.
TEST(GradeInputExercise, SwitchesSetBeforeTheStartAndMovedWhileItRuns)
{
    const std::string folder = TestGrade::GradingDir() + "/interruptores";
    const TempDir tmp;
    const auto run = Grade({"--bench", folder + "/interruptores.json", "--checks", folder + "/interruptores-comprobaciones.txt",
                            "--jobs", "2", folder + "/entregas/copia", folder + "/entregas/una-vez"},
                           tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("copia  11/11  todo correcto"), std::string::npos) << run.out;
    // What it read at its start was what the person had set before it.
    EXPECT_NE(run.out.find("una-vez  5/11  primera diferencia: línea 14: espera_hasta leds 0101 3000: no llegó a 0101 "
                           "(el programa ya había terminado); la placa muestra 1010"),
              std::string::npos)
        << run.out;
    ExpectNothingLeft(tmp.Path());
}

// A program of the test's own in a folder, as its main.
std::string Submission(const TempDir& dir, const std::string& name, const std::string& script)
{
    std::filesystem::create_directory(dir.File(name));
    WriteFile(dir.File(name) + "/main", script, true);
    return dir.File(name);
}

std::vector<std::string> SemaforoArguments(const std::string& checks)
{
    return {"--bench", TestGrade::BenchDir() + "/semaforo.json", "--checks", checks};
}

TEST(GradeEndlessProgram, IsStoppedWhenTheChecksEndAndScoredThoughItClosedItsOutput)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "[3] espera_hasta semaforo 001 5000\n");
    // It closes its output, and forks a child that would hold the output's pipe otherwise.
    const auto submission = Submission(dir, "bucle-" + Marked("7731"),
                                       "#!/bin/sh\nppi-write CONTROL 0x80 PORTA 0x01\n"
                                       "sh -c 'while :; do sleep 1; done' sigue-" +
                                           Marked("7731") + " &\n"
                                                            "exec >&- 2>&-\n"
                                                            "while :; do sleep 1; done\n");
    const TempDir tmp;
    auto arguments = SemaforoArguments(dir.File("c.txt"));
    arguments.push_back(submission);
    const auto run = Grade(arguments, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("bucle-" + Marked("7731") + "  3/3  todo correcto"), std::string::npos) << run.out;
    ExpectNothingLeft(tmp.Path(), Marked("7731"));
}

// --salida may be a folder others write into: a link planted where a program's output goes
// is not written through, and the grader says why.
TEST(GradeOutputFolder, ALinkWhereAnOutputGoesIsNotFollowed)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "[3] espera_hasta semaforo 001 5000\n");
    const auto submission =
        Submission(dir, "enlace", "#!/bin/sh\nppi-write CONTROL 0x80 PORTA 0x01\necho SALIDA_DEL_PROGRAMA\n");
    WriteFile(dir.File("victima.txt"), "no se toca");
    std::filesystem::create_directories(dir.File("salida/enlace"));
    std::filesystem::create_symlink(dir.File("victima.txt"), dir.File("salida/enlace/salida.txt"));
    const TempDir tmp;
    auto arguments = SemaforoArguments(dir.File("c.txt"));
    arguments.insert(arguments.end(), {"--salida", dir.File("salida"), submission});
    const auto run = Grade(arguments, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("enlace  3/3"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(dir.File("victima.txt")), "no se toca");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("salida/enlace/salida.txt")));
    EXPECT_NE(run.err.find("salida.txt: es un enlace simbólico, que no se sigue"), std::string::npos) << run.err;
    // The other file is saved as ever.
    EXPECT_EQ(ReadFile(dir.File("salida/enlace/errores.txt")), "");
}

class GradeTimeout : public testing::TestWithParam<bool> {};

// Past --timeout the program and all it started are killed, a child that called setsid too,
// and the lines not reached fail with the time.
TEST_P(GradeTimeout, KillsTheProgramWithItsChildren)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "espera_hasta semaforo 001 5000\ntermina\ncomprueba semaforo 001\n");
    const auto submission = Submission(dir, "eterno-" + Marked("5521"),
                                       "#!/bin/sh\nppi-write CONTROL 0x80 PORTA 0x01\n"
                                       "setsid sh -c 'while :; do sleep 1; done' huida-" +
                                           Marked("5521") + " &\n"
                                                            "sh -c 'while :; do sleep 1; done' hijo-" +
                                           Marked("5521") + " &\n"
                                                            "while :; do sleep 1; done\n");
    const TempDir tmp;
    auto arguments = SemaforoArguments(dir.File("c.txt"));
    arguments.insert(arguments.end(), {"--timeout", "3", submission});
    if (!GetParam())
        arguments.push_back("--no-sandbox");
    const auto run = Grade(arguments, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("eterno-" + Marked("5521") + "  1/3  primera diferencia: línea 2: termina: no terminó en 3 s"), std::string::npos)
        << run.out;
    ExpectNothingLeft(tmp.Path(), Marked("5521"));
}

class GradeProgramSocket : public testing::TestWithParam<bool> {};

// Sandboxed or not, the program is given the board's own socket, where its pon is answered
// and changes nothing: it cannot play the person. The check file's pon does.
TEST_P(GradeProgramSocket, KeepsTheProgramFromPlayingThePerson)
{
    const std::string folder = TestGrade::GradingDir() + "/interruptores";
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "espera 1500\ncomprueba interruptores 0000\npon interruptores 0001\n"
                                 "comprueba interruptores 0001\n");
    const auto submission = Submission(dir, "persona-" + Marked("6613"),
                                       "#!/bin/sh\nprintf 'pon interruptores 1111\\n' | ppi-write -f -\n"
                                       "while :; do sleep 1; done\n");
    const TempDir tmp;
    std::vector<std::string> arguments = {"--bench", folder + "/interruptores.json", "--checks", dir.File("c.txt"),
                                          submission};
    if (!GetParam())
        arguments.push_back("--no-sandbox");
    const auto run = Grade(arguments, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("persona-" + Marked("6613") + "  2/2  todo correcto"), std::string::npos) << run.out;
    ExpectNothingLeft(tmp.Path(), Marked("6613"));
}

INSTANTIATE_TEST_SUITE_P(SandboxOrNot, GradeProgramSocket, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& sandboxed) {
                             return sandboxed.param ? "InTheSandbox" : "WithoutSandbox";
                         });

INSTANTIATE_TEST_SUITE_P(SandboxOrNot, GradeTimeout, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& sandboxed) {
                             return sandboxed.param ? "InTheSandbox" : "WithoutSandbox";
                         });

// What a submission tries outside its copy, each attempt printing its word only if it worked.
std::string Intruder(const std::string& checks, const std::string& neighbour, const std::string& outside, int port)
{
    return "#!/bin/sh\nppi-write CONTROL 0x80 PORTA 0x01\n"
           "cat '" +
           checks + "' >/dev/null 2>&1 && echo LEYO_COMPROBACIONES\n"
                    "cat '" +
           neighbour + "' >/dev/null 2>&1 && echo LEYO_VECINO\n"
                       "echo x >> '" +
           neighbour + "' 2>/dev/null && echo ESCRIBIO_VECINO\n"
                       "echo x > '" +
           outside + "' 2>/dev/null && echo ESCRIBIO_FUERA\n"
                     "bash -c 'exec 3<>/dev/tcp/127.0.0.1/" +
           std::to_string(port) + "' 2>/dev/null && echo RED\n"
                                  "echo x > /entrega/propio && echo ESCRIBIO_PROPIO\n";
}

// Everything the intruder could not do, and its neighbour graded as ever.
std::string SandboxRun(const std::string& folder)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 4);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    const std::string checks = folder + "/c.txt";
    const std::string neighbour = folder + "/vecino.txt";
    const std::string outside = folder + "/fuera";
    WriteFile(checks, "[2] espera_hasta semaforo 001 5000\nespera_salida ESCRIBIO_PROPIO 5000\n");
    WriteFile(neighbour, ReadFile(TestGrade::GradingDir() + "/entregas/bien.txt"));
    ::chmod(neighbour.c_str(), 0666);
    ::chmod(folder.c_str(), 0777); // only the sandbox keeps the intruder out
    std::filesystem::create_directory(folder + "/intruso");
    WriteFile(folder + "/intruso/main", Intruder(checks, neighbour, outside, ntohs(address.sin_port)), true);
    std::filesystem::create_directory(folder + "/tmp");
    std::filesystem::create_directory(folder + "/salida");

    const auto run = Grade({"--bench", TestGrade::BenchDir() + "/semaforo.json", "--checks", checks, "--jobs", "2",
                            "--salida", folder + "/salida", folder + "/intruso", neighbour},
                           folder + "/tmp");
    std::string report;
    const std::string said = ReadFile(folder + "/salida/intruso/salida.txt");
    for (const char* word : {"LEYO_COMPROBACIONES", "LEYO_VECINO", "ESCRIBIO_VECINO", "ESCRIBIO_FUERA", "RED"})
        if (said.find(word) != std::string::npos)
            report += std::string(word) + " ";
    if (said.find("ESCRIBIO_PROPIO") == std::string::npos)
        report += "(its own copy was not writable: " + said + ") ";
    if (std::filesystem::exists(outside))
        report += "outside file made ";
    if (ReadFile(neighbour) != ReadFile(TestGrade::GradingDir() + "/entregas/bien.txt"))
        report += "neighbour changed ";
    if (::accept(listener, nullptr, nullptr) >= 0)
        report += "connection accepted ";
    ::close(listener);
    if (run.exitCode != 0 || run.out.find("intruso  3/3") == std::string::npos ||
        run.out.find("vecino.txt  2/3") == std::string::npos)
        report += "run: " + std::to_string(run.exitCode) + " " + run.out + run.err;
    return report;
}

TEST(GradeSandbox, KeepsASubmissionInsideAsTheGraderUser)
{
    const TempDir dir;
    EXPECT_EQ(SandboxRun(dir.Path()), "");
}

TEST(GradeSandbox, KeepsASubmissionInsideAsAnotherUser)
{
    const TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0777);
    EXPECT_EQ(TestSupport::RunAsNobody([&] { return SandboxRun(dir.Path()); }), "");
}

#ifdef PPI_LIB_DIR
// The students' own programs in C and Python, the C one compiled inside the sandbox against
// libppi, both graded as the script that does the same.
TEST(GradeOwnPrograms, CAndPythonTrafficLightsGetFullMarks)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a program built without AddressSanitizer cannot load this build's library: "
                    "the sanitizer's runtime must come first";
#endif
    const TempDir dir;
    // The library folders below reach the sandbox, whose user passes through here.
    ::chmod(dir.Path().c_str(), 0711);
    WriteFile(dir.File("semaforo.py"), "import time\nimport ppi\n"
                                       "with ppi.Ppi() as p:\n"
                                       "    p.write('CONTROL', 0x80)\n"
                                       "    for byte, seconds in [(0x01, 2), (0x04, 2), (0x02, 1), (0x01, 0)]:\n"
                                       "        p.write('PORTA', byte)\n"
                                       "        time.sleep(seconds)\n");
    WriteFile(dir.File("semaforo.c"), "#include <ppi.h>\n#include <unistd.h>\n"
                                      "int main(void)\n{\n"
                                      "    ppi *p = ppi_open(NULL);\n"
                                      "    const int bytes[] = {0x01, 0x04, 0x02, 0x01}, seconds[] = {2, 2, 1, 0};\n"
                                      "    if (ppi_write(p, PPI_CONTROL, 0x80) != 0)\n        return 1;\n"
                                      "    for (int i = 0; i < 4; ++i) {\n"
                                      "        if (ppi_write(p, PPI_PORTA, bytes[i]) != 0)\n            return 1;\n"
                                      "        sleep((unsigned) seconds[i]);\n    }\n"
                                      "    ppi_close(p);\n    return 0;\n}\n");
    const TempDir tmp;
    auto arguments = SemaforoArguments(TestGrade::GradingDir() + "/semaforo-comprobaciones.txt");
    arguments.insert(arguments.end(), {"--jobs", "2", "--salida", dir.File("salida"), dir.File("semaforo.py"),
                                       dir.File("semaforo.c")});
    const auto run = Grade(arguments, tmp.Path(), TestGrade::OwnProgramEnvironment(dir));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"semaforo.py", "semaforo.c"})
        EXPECT_NE(run.out.find(std::string(name) + "  12/12  todo correcto"), std::string::npos)
            << run.out << ReadFile(dir.File("salida") + "/" + name + "/errores.txt");
    ExpectNothingLeft(tmp.Path());
}
#endif

TEST(GradeWaitUntil, PassesLateWithinItsTimeAndFailsAfterIt)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "espera_hasta semaforo 001 1000\nespera_hasta semaforo 001 3000\n");
    WriteFile(dir.File("tarde.txt"), "CONTROL 0x80\nespera 1500\nPORTA 0x01\nespera 60000\n");
    const TempDir tmp;
    auto arguments = SemaforoArguments(dir.File("c.txt"));
    arguments.push_back(dir.File("tarde.txt"));
    const auto run = Grade(arguments, tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("tarde.txt  1/2  primera diferencia: línea 1: espera_hasta semaforo 001 1000: en 1000 ms no "
                           "llegó a 001; la placa muestra 000"),
              std::string::npos)
        << run.out;
}

// File names are the students' own: one that holds a line end and a fake result, one with a
// terminal's escape, one in Latin-1. None may add a line to the console or break a report.
TEST(GradeNames, AHostileFileNameIsShownEscapedAndTheReportsStayWellFormed)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "comprueba semaforo 000\n");
    const std::string program = "CONTROL 0x80\n";
    const std::vector<std::string> names = {"a\nFALSO  9\u22159  todo correcto.txt", "b\x1b[2Jborra.txt", "Jos\xe9.txt", "c\nno es un programa"};
    const TempDir tmp;
    auto arguments = SemaforoArguments(dir.File("c.txt"));
    for (const auto& name : names) {
        WriteFile(dir.File(name), program);
        arguments.push_back(dir.File(name));
    }
    arguments.insert(arguments.end(), {"--csv", dir.File("notas.csv"), "--junit", dir.File("notas.xml")});
    const auto run = Grade(arguments, tmp.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("\nFALSO"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a\\nFALSO  9\u22159  todo correcto.txt  1/1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("b\\x1b[2Jborra.txt  1/1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Jos\xEF\xBF\xBD.txt  1/1"), std::string::npos) << run.out;
    for (const auto& file : {run.out, ReadFile(dir.File("notas.csv")), ReadFile(dir.File("notas.xml"))})
        EXPECT_EQ(PpiTools::InvalidUtf8(file), std::string::npos) << file;
    EXPECT_NE(run.out.find("c\\nno es un programa  0/1  no se pudo corregir: c\\nno es un programa no es"), std::string::npos)
        << run.out;
    EXPECT_EQ(CsvRows(ReadFile(dir.File("notas.csv"))).size(), 5u);
}

TEST(GradeNoWarnings, CatchesAnLcdInstructionSentWhileBusy)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "espera_estado 0x80 5000\ntermina\nsin_avisos\n");
    // Two clears with no hold between them, straight on the board's protocol and sent in one
    // go: the second comes while the first still runs, however slow the machine.
    std::filesystem::create_directory(dir.File("deprisa"));
    const std::string submission = dir.File("deprisa");
    WriteFile(submission + "/main.py",
              "import os, socket\n"
              "board = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
              "board.connect(os.environ['PPI_PORT'].split(':', 1)[1])\n"
              "lines = board.makefile('rw')\n"
              "lines.readline()\n"
              "requests = ['TAKE']\n"
              "for code, data in [(5, 0x80), (13, 0), (9, 1), (13, 2), (13, 0), (9, 1), (13, 2), (13, 0)]:\n"
              "    requests += ['OUT 0x378 %d' % data, 'OUT 0x37A %d' % code, 'OUT 0x37A %d' % (code & 0x2C)]\n"
              "lines.write(''.join(request + '\\n' for request in requests)); lines.flush()\n"
              "for request in requests:\n"
              "    lines.readline()\n");
    const TempDir tmp;
    const auto run = Grade({"--bench", TestGrade::BenchDir() + "/lcd-8bits.json", "--checks", dir.File("c.txt"),
                            submission},
                           tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("deprisa  2/3  primera diferencia: línea 3: sin_avisos: la placa avisó: "), std::string::npos)
        << run.out;
}

// A slow hold, as a student sets one to watch the cycle: a strobe held 1.2 s by a client
// still there is a write cycle, not a stuck /WR.
TEST(GradeNoWarnings, ASlowHoldIsNoWarning)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "espera_estado 0x80 5000\ntermina\nsin_avisos\n");
    std::filesystem::create_directory(dir.File("despacio"));
    const std::string submission = dir.File("despacio");
    WriteFile(submission + "/main.py",
              "import os, socket, time\n"
              "board = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
              "board.connect(os.environ['PPI_PORT'].split(':', 1)[1])\n"
              "lines = board.makefile('rw')\n"
              "lines.readline()\n"
              "def ask(request):\n"
              "    lines.write(request + '\\n'); lines.flush()\n"
              "    return lines.readline()\n"
              "for request in ['TAKE', 'OUT 0x378 0x80', 'OUT 0x37A 5']:\n"
              "    ask(request)\n"
              "time.sleep(1.2)\n"
              "for request in ['OUT 0x37A 4', 'FREE']:\n"
              "    ask(request)\n");
    const TempDir tmp;
    const auto run = Grade({"--bench", TestGrade::BenchDir() + "/lcd-8bits.json", "--checks", dir.File("c.txt"),
                            submission},
                           tmp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("despacio  3/3  todo correcto"), std::string::npos) << run.out;
}

struct BadChecks {
    std::string text;
    std::string place;
};

class GradeBadCheckFile : public testing::TestWithParam<BadChecks> {};

TEST_P(GradeBadCheckFile, ExitsTwoNamingTheLineWithNothingRun)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), GetParam().text);
    const auto submission = Submission(dir, "marca", "#!/bin/sh\ntouch '" + dir.File("corrio") + "'\n");
    const TempDir tmp;
    auto arguments = SemaforoArguments(dir.File("c.txt"));
    arguments.insert(arguments.end(), {"--no-sandbox", submission});
    const auto run = Grade(arguments, tmp.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(dir.File("c.txt") + ", " + GetParam().place + ": "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("corrio")));
    ExpectNothingLeft(tmp.Path());
}

INSTANTIATE_TEST_SUITE_P(Table, GradeBadCheckFile,
                         testing::Values(BadChecks{"espera 10\nPORTA 1\n", "línea 2"},
                                         BadChecks{"comprueba semaforo 001\nlee PORTA\n", "línea 2"},
                                         BadChecks{"banco otro.json\n", "línea 1"},
                                         BadChecks{"\n\ncomprueba lcd \"HOLA\"\n", "línea 3"},
                                         BadChecks{"espera_hasta semaforo 001 99999\n", "línea 1"}),
                         [](const testing::TestParamInfo<BadChecks>& bad) { return std::to_string(bad.index); });

// The grader's own failure is no student's: the submission is not graded, and the exit says so.
TEST(GradeOwnFailure, AFolderThatCannotBeMadeIsExitOne)
{
    const TempDir dir;
    WriteFile(dir.File("no-es-carpeta"), "");
    auto arguments = SemaforoArguments(TestGrade::GradingDir() + "/semaforo-comprobaciones.txt");
    arguments.insert(arguments.end(), {"--no-sandbox", TestGrade::GradingDir() + "/entregas/bien.txt"});
    const auto run = Grade(arguments, dir.File("no-es-carpeta"));
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("bien.txt  0/12  no se pudo corregir: no se pudo crear su carpeta temporal: "), std::string::npos)
        << run.out;
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"no-es-carpeta"});
}

TEST(GradeInterrupt, CtrlCStopsEverythingAndCleans)
{
    const TempDir dir;
    WriteFile(dir.File("c.txt"), "espera_hasta semaforo 001 5000\ntermina\n");
    const auto submission = Submission(dir, "parar-" + Marked("8842"),
                                       "#!/bin/sh\nppi-write CONTROL 0x80 PORTA 0x01\n"
                                       "setsid sh -c 'while :; do sleep 1; done' huida-" +
                                           Marked("8842") + " &\n"
                                                            "while :; do sleep 1; done\n");
    const TempDir tmp;
    auto arguments = SemaforoArguments(dir.File("c.txt"));
    arguments.push_back(submission);
    ::chmod(tmp.Path().c_str(), 0711);
    const auto child = TestSupport::Spawn(PPI_GRADE_PATH, arguments, {{"TMPDIR", tmp.Path()}}, TestSupport::Output::Discard);
    // In the middle: its board serves and its program runs, its runaway child too.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !ProcessesWith("huida-" + Marked("8842")).empty(); }, std::chrono::seconds(20)));
    ASSERT_FALSE(ProcessesWith(tmp.Path()).empty());
    ::kill(child.pid, SIGINT);
    EXPECT_EQ(TestSupport::WaitExit(child.pid), 130);
    ExpectNothingLeft(tmp.Path(), Marked("8842"));
}

} // namespace
