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
        {"serial:/dev/ttyUSB0", {Kind::Serial, "/dev/ttyUSB0", 1'000'000}},
        {"serial:/dev/ttyACM0@115200", {Kind::Serial, "/dev/ttyACM0", 115'200}},
        {"serial:/dev/serial/by-id/usb-1a86@x@9600", {Kind::Serial, "/dev/serial/by-id/usb-1a86@x", 9600}},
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

TEST(ParsePortSetting, RejectsABridgeWithoutDeviceOrWithASpeedTheLineLacks)
{
    const struct {
        const char* value;
        const char* reason;
    } cases[] = {
        {"serial:", "falta el dispositivo"},
        {"serial:@115200", "falta el dispositivo"},
        {"serial:/dev/ttyUSB0@", "velocidad no admitida"},
        {"serial:/dev/ttyUSB0@1234", "velocidad no admitida"},
        {"serial:/dev/ttyUSB0@0x1C200", "velocidad no admitida"},
        {"serial:/dev/ttyUSB0@99999999999", "velocidad no admitida"},
    };
    for (const auto& c : cases) {
        try {
            ParsePortSetting(c.value);
            ADD_FAILURE() << "accepted PPI_PORT=" << c.value;
        } catch (const PortError& error) {
            EXPECT_EQ(error.Port(), "PPI_PORT=" + std::string(c.value));
            EXPECT_NE(error.Reason().find(c.reason), std::string::npos) << c.value << ": " << error.Reason();
            EXPECT_NE(error.Fix().find("PPI_PORT"), std::string::npos) << c.value;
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

TEST(CheckPrivateDirectory, CreatesAMissingDirectoryClosedToOthers)
{
    TempDir dir;
    const std::string sub = dir.File("board");

    CheckPrivateDirectory(sub, true);

    EXPECT_EQ(ModeOf(sub), 0700u);
    CheckPrivateDirectory(sub, false); // and accepts it afterwards
}

TEST(CheckPrivateDirectory, MissingDirectoryWithoutCreateIsAnError)
{
    TempDir dir;
    try {
        CheckPrivateDirectory(dir.File("absent"), false);
        FAIL() << "accepted a missing directory";
    } catch (const PortError& error) {
        EXPECT_EQ(error.Code(), std::error_code(ENOENT, std::generic_category()));
        EXPECT_EQ(error.Port(), dir.File("absent"));
    }
}

TEST(CheckPrivateDirectory, ClosesAGroupOpenDirectoryOnlyWhenCreating)
{
    TempDir dir;
    const std::string sub = dir.File("board");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sub.c_str(), 0750), 0);

    try {
        CheckPrivateDirectory(sub, false);
        ADD_FAILURE() << "accepted a directory others can enter";
    } catch (const PortError& error) {
        EXPECT_NE(error.Reason().find("otros usuarios"), std::string::npos) << error.Reason();
    }
    EXPECT_EQ(ModeOf(sub), 0750u) << "a check without create changes nothing";

    CheckPrivateDirectory(sub, true);
    EXPECT_EQ(ModeOf(sub), 0700u);
}

TEST(CheckPrivateDirectory, RefusesADirectoryOfAnotherUserEvenWhenCreating)
{
    TempDir dir;
    std::string foreign = dir.File("foreign");
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(chown(foreign.c_str(), NobodyId, NobodyId), 0);
    } else {
        foreign = "/"; // root's, and we are not root
    }
    for (const bool create : {false, true}) {
        try {
            CheckPrivateDirectory(foreign, create);
            ADD_FAILURE() << "accepted another user's directory, create=" << create;
        } catch (const PortError& error) {
            EXPECT_NE(error.Reason().find("otro usuario"), std::string::npos) << error.Reason();
        }
    }
}

TEST(CheckPrivateDirectory, RefusesWhatIsNotADirectory)
{
    TempDir dir;
    const std::string file = dir.File("file");
    std::ofstream(file) << "x";
    const std::string link = dir.File("link");
    ASSERT_EQ(symlink(dir.Path().c_str(), link.c_str()), 0);

    for (const std::string& parent : {file, link}) {
        try {
            CheckPrivateDirectory(parent, true);
            ADD_FAILURE() << "accepted " << parent;
        } catch (const PortError& error) {
            EXPECT_NE(error.Reason().find("no es un directorio"), std::string::npos) << error.Reason();
        }
    }
}

} // namespace

namespace {

// A directory the user chose for the socket keeps its mode, whatever it is; one where others
// could remove the socket is worth a warning, never a change.
struct ChosenDirectoryCase {
    mode_t mode;
    bool warned;
};

class ChosenDirectoryTest : public testing::TestWithParam<ChosenDirectoryCase> {};

TEST_P(ChosenDirectoryTest, KeepsItsModeAndWarnsOnlyWhereOthersMayWrite)
{
    TempDir dir;
    const std::string chosen = dir.File("lab");
    ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
    ASSERT_EQ(chmod(chosen.c_str(), GetParam().mode), 0);

    for (const bool create : {true, false}) {
        const std::string warning = CheckSocketDirectory(chosen + "/board.sock", create);
        EXPECT_EQ(ModeOf(chosen), GetParam().mode) << "create=" << create;
        EXPECT_EQ(!warning.empty(), GetParam().warned) << warning;
        if (GetParam().warned) {
            EXPECT_NE(warning.find("no se cambia"), std::string::npos) << warning;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ChosenDirectoryTest,
                         testing::Values(ChosenDirectoryCase{0700, false}, ChosenDirectoryCase{0755, false},
                                         ChosenDirectoryCase{02775, true}, ChosenDirectoryCase{0777, true},
                                         ChosenDirectoryCase{01777, false}));

TEST(CheckSocketDirectory, AChosenPathNeedsAnExistingDirectory)
{
    TempDir dir;
    const std::string file = dir.File("file");
    std::ofstream(file) << "x";
    const struct {
        std::string socket;
        int code;
    } cases[] = {{dir.File("absent/board.sock"), ENOENT}, {file + "/board.sock", ENOTDIR}};
    for (const auto& c : cases) {
        try {
            CheckSocketDirectory(c.socket, true);
            ADD_FAILURE() << "accepted " << c.socket;
        } catch (const PortError& error) {
            EXPECT_EQ(error.Code(), std::error_code(c.code, std::generic_category())) << c.socket;
        }
    }
    EXPECT_FALSE(std::ifstream(dir.File("absent")).good()) << "a chosen directory is never made";
}

} // namespace
