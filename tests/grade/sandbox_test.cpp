// The sandbox's command line as a pure function: what it sets up, in what order; the start
// helper's command line both ways; the build's first error. And the grader's library folders
// reach the sandbox, but never one that holds the check file, a submission or the runs'
// temporary folder.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <numeric>

#include "sandbox.h"
#include "start_options.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> Command()
{
    PpiGrade::SandboxSetup setup;
    setup.bwrap = "/usr/bin/bwrap";
    setup.copy = "/t/entrega";
    setup.socketFolder = "/t/placa";
    setup.tools = {"/b/ppi-write"};
    setup.folders = {"/lib/ppi"};
    setup.environment = {"PPI_PORT=board:/run/placa/placa.sock"};
    return PpiGrade::SandboxCommand(setup, {"/run/ppi-grade/ppi-grade-start", "--", "./main"});
}

std::ptrdiff_t Where(const std::vector<std::string>& words, const std::vector<std::string>& run)
{
    const auto at = std::search(words.begin(), words.end(), run.begin(), run.end());
    return at == words.end() ? -1 : at - words.begin();
}

TEST(SandboxCommand, EveryNamespaceNoneInsideNoCapabilitiesAndASessionOfItsOwn)
{
    const auto words = Command();
    for (const char* word : {"--unshare-all", "--unshare-user", "--disable-userns", "--new-session", "--die-with-parent",
                             "--clearenv"})
        EXPECT_GE(Where(words, {word}), 0) << word;
    EXPECT_GE(Where(words, {"--cap-drop", "ALL"}), 0);
    // No uid of its choosing: the user it starts as is the one inside and out.
    EXPECT_EQ(Where(words, {"--uid"}), -1);
    EXPECT_EQ(Where(words, {"--gid"}), -1);
}

TEST(SandboxCommand, WritesOnlyIntoSixtyFourMegabytesOfSizedTmpfs)
{
    const auto words = Command();
    unsigned long total = 0;
    for (std::size_t i = 0; i + 3 < words.size(); ++i)
        if (words[i] == "--size") {
            EXPECT_EQ(words[i + 2], "--tmpfs");
            total += std::stoul(words[i + 1]);
        }
    EXPECT_EQ(total, 64UL << 20);
    EXPECT_EQ(std::count(words.begin(), words.end(), "--tmpfs"), 5) << "every tmpfs sized";
    EXPECT_EQ(std::count(words.begin(), words.end(), "--bind"), 0) << "nothing of the host's writable";
    // / and /dev read-only once the last mount is made, before the program's words.
    const auto root = Where(words, {"--remount-ro", "/"});
    const auto dev = Where(words, {"--remount-ro", "/dev"});
    ASSERT_GE(root, 0);
    ASSERT_GE(dev, 0);
    for (const char* mount : {"--ro-bind", "--tmpfs", "--symlink", "--proc", "--dev"}) {
        const auto last = std::find(words.rbegin(), words.rend(), mount);
        if (last != words.rend()) {
            EXPECT_LT(words.rend() - last - 1, std::min(root, dev)) << mount;
        }
    }
    EXPECT_GE(Where(words, {"--ro-bind", "/t/entrega", PpiGrade::SandboxCopyFrom}), 0);
    EXPECT_GE(Where(words, {"--ro-bind", "/t/placa", PpiGrade::SandboxSockets}), 0);
    EXPECT_GE(Where(words, {"--ro-bind", "/b/ppi-write", "/run/ppi-grade/ppi-write"}), 0);
}

TEST(SandboxCommand, AClearEnvironmentWithItsOwnHomeAndTheCommandLast)
{
    const auto words = Command();
    std::vector<std::string> set;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "--setenv")
            set.push_back(words[i + 1] + "=" + words[i + 2]);
    EXPECT_EQ(set, (std::vector<std::string>{"PATH=/run/ppi-grade:/usr/local/bin:/usr/bin:/bin", "HOME=/home",
                                             "LANG=C.UTF-8", "PPI_PORT=board:/run/placa/placa.sock"}));
    EXPECT_LT(Where(words, {"--clearenv"}), Where(words, {"--setenv"}));
    const std::vector<std::string> tail = {"--", "/run/ppi-grade/ppi-grade-start", "--", "./main"};
    EXPECT_EQ(std::vector<std::string>(words.end() - 4, words.end()), tail);
}

// What the grader writes the helper reads, whatever the names hold.
TEST(StartOptions, TheHelpersCommandLineReadsBackAsWritten)
{
    PpiGrade::StartOptions written;
    written.from = "/run/copia";
    written.source = "./-raro main.c";
    written.built = "/tmp/programa";
    written.status = 3;
    written.cpuSeconds = 65;
    written.processLimit = false;
    written.command = {"/tmp/programa", "--from", "x"};
    auto words = PpiGrade::StartCommand("ppi-grade-start", written);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    const auto read = PpiGrade::ParseStartOptions(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.options.from, written.from);
    EXPECT_EQ(read.options.source, written.source);
    EXPECT_EQ(read.options.built, written.built);
    EXPECT_EQ(read.options.status, 3);
    EXPECT_EQ(read.options.cpuSeconds, 65U);
    EXPECT_FALSE(read.options.processLimit);
    EXPECT_EQ(read.options.command, written.command) << "the program's own options stay its own";
}

TEST(BuildFailure, TheFirstLineThatSaysWhatIsWrong)
{
    struct Case {
        const char* messages;
        const char* reason;
    };
    for (const Case& c : {
             Case{"main.c: In function 'main':\nmain.c:4:5: error: expected ';' before 'return'\n    4 |     return 0;\n",
                  "no compiló: main.c:4:5: error: expected ';' before 'return'"},
             Case{"/usr/bin/ld: /tmp/cc.o: in function `main':\nmain.c:(.text+0x9): undefined reference to `ppi_abrir'\n"
                  "collect2: error: ld returned 1 exit status\n",
                  "no compiló: main.c:(.text+0x9): undefined reference to `ppi_abrir'"},
             Case{"\nPackage ppi was not found\n", "no compiló: Package ppi was not found"},
             Case{"", "no compiló: el compilador no dijo por qué"},
         })
        EXPECT_EQ(PpiGrade::BuildFailure(c.messages), c.reason) << c.messages;
}

TEST(GraderLibraryPaths, BindsTheFoldersThatHoldNothingPrivate)
{
    const TestSupport::TempDir dir;
    for (const char* folder : {"lib", "python", "clase", "clase/entregas"})
        std::filesystem::create_directory(dir.File(folder));
    const TestSupport::ScopedEnv python("PYTHONPATH", dir.File("python") + ":relativa:/no/existe:" + dir.File("clase"));
    const TestSupport::ScopedEnv library("LD_LIBRARY_PATH", dir.File("lib"));
    const TestSupport::ScopedEnv config("PKG_CONFIG_PATH", std::nullopt);
    const TestSupport::ScopedEnv include("CPATH", std::nullopt);
    const TestSupport::ScopedEnv link("LIBRARY_PATH", std::nullopt);

    const auto paths = PpiGrade::GraderLibraryPaths({dir.File("clase/entregas/ana.txt"), dir.File("c.txt")});
    EXPECT_EQ(paths.folders, (std::vector<std::string>{dir.File("python"), dir.File("lib")}));
    EXPECT_EQ(paths.environment,
              (std::vector<std::string>{"PYTHONPATH=" + dir.File("python"), "LD_LIBRARY_PATH=" + dir.File("lib")}));
}

} // namespace
