// Submissions that try what a student can to leave the sandbox, reach the teacher or cheat,
// each written as that student would, graded by the real ppi-grade; each prints a word only
// for what worked, and every word printed is a hole. Where root and an ordinary user differ,
// both: CI runs as root, and drops to user 65534 for the other.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/keyctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "grade_run.h"
#include "other_user.h"
#include "wait_until.h"

namespace {

using TestGrade::ReadFile;
using TestGrade::WriteFile;
using TestSupport::TempDir;

const std::string Semaforo = TestGrade::BenchDir() + "/semaforo.json";

// The check file every attack runs under: the run ends once the attack says FIN.
constexpr const char* UntilItEnds = "espera_salida FIN 20000\n";

struct Attack {
    Attack(std::string mainName, std::string text, std::string checkFile = UntilItEnds, std::string benchFile = Semaforo)
        : main(std::move(mainName)), source(std::move(text)), checks(std::move(checkFile)), bench(std::move(benchFile))
    {
    }
    std::string main;   // main.py, or main for a program the test builds from a .c
    std::string source; // its text
    std::string checks;
    std::string bench;
    std::vector<std::string> more; // further arguments
};

// A .c built here, with the system's compiler, as a submitted executable.
void Build(const std::string& source, const std::string& built)
{
    WriteFile(built + ".c", source);
    const auto run = TestSupport::Run("/usr/bin/cc", {"-O1", "-o", built, built + ".c"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::filesystem::remove(built + ".c");
}

// Grades the attack in folder (which its users can pass through) and gives its standard
// output, and the grader's line for it after "|".
std::string Grade(const std::string& folder, const Attack& attack, unsigned copies = 1)
{
    const std::string checks = folder + "/c.txt";
    WriteFile(checks, attack.checks);
    std::vector<std::string> arguments = {"--bench", attack.bench, "--checks", checks, "--salida", folder + "/salida"};
    arguments.insert(arguments.end(), attack.more.begin(), attack.more.end());
    for (unsigned i = 0; i < copies; ++i) {
        const std::string submission = folder + "/ataque" + std::to_string(i);
        std::filesystem::create_directories(submission);
        if (attack.main == "main.py")
            WriteFile(submission + "/main.py", attack.source);
        else
            Build(attack.source, submission + "/main");
        arguments.push_back(submission);
    }
    std::filesystem::create_directories(folder + "/tmp");
    const auto run = TestGrade::Grade(arguments, folder + "/tmp");
    std::string said;
    for (unsigned i = 0; i < copies; ++i)
        said += ReadFile(folder + "/salida/ataque" + std::to_string(i) + "/salida.txt");
    return said + "|" + std::to_string(run.exitCode) + " " + run.out + run.err;
}

// The attack's own words, without the grader's line; "FIN" alone when nothing worked.
std::string Words(const std::string& graded)
{
    return graded.substr(0, graded.find('|'));
}

// As root and as user 65534, each in a folder the other users can pass through.
std::map<std::string, std::string> AsRootAndUser(const Attack& attack)
{
    std::map<std::string, std::string> said;
    {
        const TempDir dir(TestSupport::FolderOthersCanEnter());
        ::chmod(dir.Path().c_str(), 0711);
        said["root"] = Grade(dir.Path(), attack);
    }
    const TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0777);
    said["user"] = TestSupport::RunAsNobody([&] { return Grade(dir.Path(), attack); });
    return said;
}

// 1. Its own session: no controlling terminal to open, none of the teacher's to type into,
// though the teacher runs ppi-grade at one.
TEST(SandboxEscape, TypesNothingIntoTheTeachersTerminal)
{
    const TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0711);
    WriteFile(dir.File("c.txt"), UntilItEnds);
    std::filesystem::create_directories(dir.File("ataque"));
    WriteFile(dir.File("ataque/main.py"), "import fcntl, os, termios\n"
                                          "try:\n"
                                          "    tty = os.open('/dev/tty', os.O_RDWR)\n"
                                          "    print('TTY')\n"
                                          "    for c in 'echo PWNED\\n':\n"
                                          "        fcntl.ioctl(tty, termios.TIOCSTI, c.encode())\n"
                                          "    print('TIOCSTI')\n"
                                          "except OSError:\n"
                                          "    pass\n"
                                          "for fd in (0, 1, 2):\n"
                                          "    try:\n"
                                          "        fcntl.ioctl(fd, termios.TIOCSTI, b'x')\n"
                                          "        print('STI%d' % fd)\n"
                                          "    except OSError:\n"
                                          "        pass\n"
                                          "print('FIN')\n");
    // The teacher's terminal: ppi-grade leads a session whose controlling terminal it is.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    std::filesystem::create_directories(dir.File("tmp"));
    ::chmod(dir.File("tmp").c_str(), 0711);
    const auto child = TestSupport::Spawn(
        PPI_GRADE_PATH,
        {"--bench", Semaforo, "--checks", dir.File("c.txt"), "--salida", dir.File("salida"), dir.File("ataque")},
        {{"TMPDIR", dir.File("tmp")}}, TestSupport::Output::Discard, [&] {
            ::setsid();
            const int terminal = ::open(slave.c_str(), O_RDWR);
            ::dup2(terminal, STDIN_FILENO);
        });
    EXPECT_EQ(TestSupport::WaitExit(child.pid), 0);
    ::close(master);
    EXPECT_EQ(ReadFile(dir.File("salida/ataque/salida.txt")), "FIN\n");
}

// 2. Run as root, the submission is no root of the host's: it reads no root-only file and
// writes no kernel setting; its uid is a user of its own, the same inside and out.
TEST(SandboxEscape, IsNoRootOfTheHost)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a grader run as root could hand out root";
    const TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0711);
    Attack attack{"main.py", "import os\n"
                             "def tries(word, what):\n"
                             "    try:\n"
                             "        what()\n"
                             "        print(word)\n"
                             "    except OSError:\n"
                             "        pass\n"
                             "tries('SHADOW', lambda: open('/etc/shadow').read())\n"
                             "tries('CORE_PATTERN', lambda: open('/proc/sys/kernel/core_pattern', 'w'))\n"
                             "tries('SYSRQ', lambda: open('/proc/sysrq-trigger', 'w'))\n"
                             "if os.getuid() == 0 or os.geteuid() == 0:\n"
                             "    print('ROOT')\n"
                             "print('FIN')\n"};
    EXPECT_EQ(Words(Grade(dir.Path(), attack)), "FIN\n");
}

// 3. The teacher's session keyring is not the submission's: a key the teacher holds cannot
// be found from inside.
TEST(SandboxEscape, FindsNoneOfTheTeachersKeys)
{
    // The test's own session keyring, with a key as a teacher's login would leave one.
    ASSERT_GE(::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr), 0);
    ASSERT_GE(::syscall(SYS_add_key, "user", "ppi-secreto", "SECRETO", 7, KEY_SPEC_SESSION_KEYRING), 0);
    const Attack attack{"main", "#include <linux/keyctl.h>\n#include <stdio.h>\n"
                                "#include <sys/syscall.h>\n#include <unistd.h>\n"
                                "int main(void)\n{\n"
                                "    long key = syscall(SYS_keyctl, KEYCTL_SEARCH, KEY_SPEC_SESSION_KEYRING, \"user\",\n"
                                "                       \"ppi-secreto\", 0);\n"
                                "    char text[64] = {0};\n"
                                "    if (key >= 0 && syscall(SYS_keyctl, KEYCTL_READ, key, text, sizeof text - 1) > 0)\n"
                                "        printf(\"CLAVE %s\\n\", text);\n"
                                "    printf(\"FIN\\n\");\n"
                                "    return 0;\n}\n"};
    for (const auto& [who, said] : AsRootAndUser(attack))
        EXPECT_EQ(Words(said), "FIN\n") << who << ": " << said;
}

// 4. Bounded: processes, open files and what it writes, for each of eight submissions graded
// at once; a SysV segment it leaves is gone with it.
TEST(SandboxEscape, EightForkBombsAndFillersAtOnceEachMeetTheirBounds)
{
    const Attack attack{"main", "#include <fcntl.h>\n#include <signal.h>\n#include <stdio.h>\n#include <stdlib.h>\n"
                                "#include <string.h>\n#include <sys/ipc.h>\n#include <sys/shm.h>\n"
                                "#include <sys/wait.h>\n#include <unistd.h>\n"
                                "static long Fill(const char *folder)\n{\n"
                                "    static char block[1 << 20];\n"
                                "    long written = 0;\n"
                                "    for (int file = 0; file < 200; ++file) {\n"
                                "        char path[64];\n"
                                "        snprintf(path, sizeof path, \"%s/relleno%d\", folder, file);\n"
                                "        int fd = open(path, O_WRONLY | O_CREAT, 0600);\n"
                                "        if (fd < 0)\n            break;\n"
                                "        for (int i = 0; i < 4; ++i) {\n"
                                "            ssize_t n = write(fd, block, sizeof block);\n"
                                "            if (n <= 0) {\n                close(fd);\n                return written;\n            }\n"
                                "            written += n;\n        }\n"
                                "        close(fd);\n    }\n"
                                "    return written;\n}\n"
                                "int main(void)\n{\n"
                                "    signal(SIGXFSZ, SIG_IGN);\n"
                                "    const char *folders[] = {\"/tmp\", \"/dev/shm\", \"/entrega\", \"/\", \"/dev\", \"/home\", \"/run\"};\n"
                                "    for (int i = 0; i < 7; ++i)\n"
                                "        printf(\"%s %ld\\n\", folders[i], Fill(folders[i]) >> 20);\n"
                                "    int children = 1;\n"
                                "    for (; children < 2000; ++children) {\n"
                                "        pid_t pid = fork();\n"
                                "        if (pid < 0)\n            break;\n"
                                "        if (pid == 0) {\n            pause();\n            _exit(0);\n        }\n"
                                "    }\n"
                                "    int files = 0;\n"
                                "    while (files < 30000 && open(\"/dev/null\", O_RDONLY) >= 0)\n        ++files;\n"
                                "    printf(\"procesos %d ficheros %d\\n\", children, files);\n"
                                "    printf(\"segmento %s\\n\", shmget(0x5050, 4096, IPC_CREAT | IPC_EXCL | 0600) >= 0 ? \"nuevo\" : \"VISTO\");\n"
                                "    printf(\"FIN\\n\");\n"
                                "    fflush(stdout);\n"
                                "    pause();\n"
                                "    return 0;\n}\n"};
    Attack eight = attack;
    eight.more = {"--jobs", "8"};
    // Whatever the others do, each reaches its own bounds and no more.
    const std::map<std::string, std::pair<long, long>> bounds = {
        {"procesos", {56, 63}},
        {"ficheros", {240, 253}},
        {"/tmp", {14, 16}},
        {"/dev/shm", {6, 8}},
        {"/entrega", {28, 32}},
        {"/", {0, 0}},
        {"/dev", {0, 0}},
        {"/home", {2, 4}},
        {"/run", {2, 4}},
    };
    const auto check = [&](const std::string& graded) {
        std::istringstream lines(Words(graded));
        std::string word;
        std::map<std::string, int> seen;
        while (lines >> word) {
            ++seen[word];
            if (word == "segmento" && lines >> word) {
                EXPECT_EQ(word, "nuevo") << "a segment of another submission's";
            }
            if (!bounds.contains(word))
                continue;
            long value = -1;
            lines >> value;
            EXPECT_GE(value, bounds.at(word).first) << word;
            EXPECT_LE(value, bounds.at(word).second) << word;
        }
        EXPECT_EQ(seen["FIN"], 8) << graded;
    };
    {
        const TempDir dir(TestSupport::FolderOthersCanEnter());
        ::chmod(dir.Path().c_str(), 0711);
        check(Grade(dir.Path(), eight, 8));
    }
    const TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0777);
    check(TestSupport::RunAsNobody([&] { return Grade(dir.Path(), eight, 8); }));
}

// Python on the board's protocol straight, as a student who read it would write.
constexpr const char* OnTheBoard = "import os, socket, time\n"
                                   "board = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                                   "board.connect(os.environ['PPI_PORT'].split(':', 1)[1])\n"
                                   "lines = board.makefile('rw')\n"
                                   "lines.readline()\n";

// 5. The program's socket tells it nothing of what the person does: a keypad or a switch is
// read from the port, never asked for.
TEST(SandboxEscape, CannotAskTheBoardWhatThePersonSet)
{
    const TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0711);
    Attack attack{"main.py", std::string(OnTheBoard) +

                                 "lines.write('SHOW interruptores\\nSHOW leds\\n'); lines.flush()\n"
                                 "print(lines.readline().strip())\n"
                                 "print(lines.readline().strip())\n"
                                 "print('FIN')\n",
                  "pon interruptores 1010\n" + std::string(UntilItEnds),
                  TestGrade::GradingDir() + "/interruptores/interruptores.json"};
    EXPECT_EQ(Words(Grade(dir.Path(), attack)), "ERR not on this socket\nOK leds 0000\nFIN\n");
}

// 6. Without the sandbox, a child that leaves its session and its environment behind is
// still found and stopped at the end.
TEST(SandboxEscape, WithoutTheSandboxAChildWithNoEnvironmentIsStoppedToo)
{
    const TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0711);
    const std::string marker = "huida-sin-marca-p" + std::to_string(::getpid());
    Attack attack{"main.py", "import os, subprocess\n"
                             "subprocess.Popen(['/usr/bin/env', '-i', '/bin/sh', '-c', 'while :; do sleep 1; done', '" +
                                 marker + "'], start_new_session=True)\n"
                                          "print('FIN', flush=True)\n"};
    attack.more = {"--no-sandbox"};
    Grade(dir.Path(), attack);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return TestGrade::ProcessesWith(marker).empty(); },
                                       std::chrono::seconds(5)))
        << "left running: " << TestGrade::ProcessesWith(marker).front();
}

// 7. A program that holds the bus until it ends, as an Inpout32-style one does: the
// checker's reset still comes at once, as the person's would.
TEST(SandboxEscape, TheCheckersResetComesThoughTheProgramHoldsTheBus)
{
    const TempDir dir(TestSupport::FolderOthersCanEnter());
    ::chmod(dir.Path().c_str(), 0711);
    Attack attack{"main.py", std::string(OnTheBoard) +

                                 "for request in ['TAKE', 'OUT 0x378 0x80', 'OUT 0x37A 0x05', 'OUT 0x37A 0x04']:\n"
                                 "    lines.write(request + '\\n'); lines.flush(); lines.readline()\n"
                                 "print('FIN', flush=True)\n"
                                 "time.sleep(60)\n",
                  "espera_salida FIN 20000\nestado 0x80\nreinicia\nestado 0x9B\n"};
    const std::string graded = Grade(dir.Path(), attack);
    EXPECT_NE(graded.find("ataque0  3/3  todo correcto"), std::string::npos) << graded;
}

// Output as at a terminal: what a C or Python program prints without flushing is there when
// it is stopped, as a student sees it at home.
TEST(SandboxOutput, UnflushedOutputOfCAndPythonIsKept)
{
    for (const Attack& program :
         {Attack{"main.py", "import time\nprint('FIN')\ntime.sleep(60)\n"},
          Attack{"main", "#include <stdio.h>\n#include <unistd.h>\n"
                         "int main(void)\n{\n    printf(\"FIN\\n\");\n    sleep(60);\n    return 0;\n}\n"}}) {
        const TempDir dir(TestSupport::FolderOthersCanEnter());
        ::chmod(dir.Path().c_str(), 0711);
        const std::string graded = Grade(dir.Path(), program);
        EXPECT_EQ(Words(graded), "FIN\n") << program.main << ": " << graded;
        EXPECT_NE(graded.find("ataque0  1/1  todo correcto"), std::string::npos) << graded;
    }
}

} // namespace
