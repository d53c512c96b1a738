#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "port_error.h"
#include "port_setting.h"
#include "test_support.h"

namespace {

using namespace PpiBus;
using namespace PpiBusTest;
using Kind = PortSetting::Kind;

TEST(ParsePortSetting, MapsEachAcceptedFormToItsBackend)
{
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
    const struct {
        const char* value;
        PortSetting expected;
    } cases[] = {
        {"", {Kind::Board, "/run/user/4242/ppi-board.sock"}},
        {"board", {Kind::Board, "/run/user/4242/ppi-board.sock"}},
        {"board:/srv/lab/board.sock", {Kind::Board, "/srv/lab/board.sock"}},
        {"board:relative.sock", {Kind::Board, "relative.sock"}},
        {"/dev/parport0", {Kind::Ppdev, "/dev/parport0"}},
        {"/dev/parport1", {Kind::Ppdev, "/dev/parport1"}},
        {"./parport", {Kind::Ppdev, "./parport"}},
        {"io", {Kind::DirectIo, ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePortSetting(c.value), c.expected) << "PPI_PORT=" << c.value;
}

TEST(ParsePortSetting, RejectsOtherValuesListingTheAcceptedForms)
{
    for (const char* value : {"parport0", "IO", "Board", "board:", "tcp:1234", " io", "lpt1"}) {
        try {
            ParsePortSetting(value);
            ADD_FAILURE() << "accepted PPI_PORT=" << value;
        } catch (const PortError& error) {
            EXPECT_EQ(error.Port(), "PPI_PORT=" + std::string(value));
            for (const char* form : {"\"board\"", "board:RUTA", "/dev/parport0", "\"io\""})
                EXPECT_NE(error.Fix().find(form), std::string::npos) << value << " lacks " << form;
        }
    }
}

TEST(ParsePortSetting, ReadsTheEnvironmentVariable)
{
    ScopedEnv port(PortVariable, "io");
    EXPECT_EQ(PortSettingFromEnvironment().kind, Kind::DirectIo);
}

TEST(DefaultBoardSocketPath, UsesTheRuntimeDirectoryOrAPerUserTmpDirectory)
{
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/77");
        EXPECT_EQ(DefaultBoardSocketPath(), "/run/user/77/ppi-board.sock");
    }
    const std::string perUser = "/tmp/ppi-board-" + std::to_string(getuid()) + "/board.sock";
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(DefaultBoardSocketPath(), perUser);
    }
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "");
        EXPECT_EQ(DefaultBoardSocketPath(), perUser);
    }
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(CheckSocketDirectory, CreatesAMissingDirectoryClosedToOthers)
{
    TempDir dir;
    const std::string sub = dir.File("board");

    CheckSocketDirectory(sub + "/board.sock", true);

    EXPECT_EQ(ModeOf(sub), 0700u);
    CheckSocketDirectory(sub + "/board.sock", false);  // and accepts it afterwards
}

TEST(CheckSocketDirectory, MissingDirectoryWithoutCreateIsAnError)
{
    TempDir dir;
    try {
        CheckSocketDirectory(dir.File("absent/board.sock"), false);
        FAIL() << "accepted a missing directory";
    } catch (const PortError& error) {
        EXPECT_EQ(error.Code(), std::error_code(ENOENT, std::generic_category()));
        EXPECT_EQ(error.Port(), dir.File("absent"));
    }
}

TEST(CheckSocketDirectory, ClosesAGroupOpenDirectoryOnlyWhenCreating)
{
    TempDir dir;
    const std::string sub = dir.File("board");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sub.c_str(), 0750), 0);

    try {
        CheckSocketDirectory(sub + "/board.sock", false);
        ADD_FAILURE() << "accepted a directory others can enter";
    } catch (const PortError& error) {
        EXPECT_NE(error.Reason().find("otros usuarios"), std::string::npos) << error.Reason();
    }
    EXPECT_EQ(ModeOf(sub), 0750u) << "a check without create changes nothing";

    CheckSocketDirectory(sub + "/board.sock", true);
    EXPECT_EQ(ModeOf(sub), 0700u);
}

TEST(CheckSocketDirectory, RefusesADirectoryOfAnotherUserEvenWhenCreating)
{
    TempDir dir;
    std::string foreign = dir.File("foreign");
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(chown(foreign.c_str(), NobodyId, NobodyId), 0);
    } else {
        foreign = "/";  // root's, and we are not root
    }
    const std::string socket = foreign == "/" ? "/board.sock" : foreign + "/board.sock";
    for (const bool create : {false, true}) {
        try {
            CheckSocketDirectory(socket, create);
            ADD_FAILURE() << "accepted another user's directory, create=" << create;
        } catch (const PortError& error) {
            EXPECT_NE(error.Reason().find("otro usuario"), std::string::npos) << error.Reason();
        }
    }
}

TEST(CheckSocketDirectory, RefusesWhatIsNotADirectory)
{
    TempDir dir;
    const std::string file = dir.File("file");
    std::ofstream(file) << "x";
    const std::string link = dir.File("link");
    ASSERT_EQ(symlink(dir.Path().c_str(), link.c_str()), 0);

    for (const std::string& parent : {file, link}) {
        try {
            CheckSocketDirectory(parent + "/board.sock", true);
            ADD_FAILURE() << "accepted " << parent;
        } catch (const PortError& error) {
            EXPECT_NE(error.Reason().find("no es un directorio"), std::string::npos) << error.Reason();
        }
    }
}

} // namespace
