// ppi-panel's command line, read as the program reads it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "panel_options.h"

namespace {

Panel::Options Parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "ppi-panel");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return Panel::ParseOptions(static_cast<int>(arguments.size()), argv.data());
}

using Action = Panel::Options::Action;

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Action action;
    std::optional<std::string> port;
    std::string error;
};

class PanelOptions : public testing::TestWithParam<Case> {};

TEST_P(PanelOptions, ReadsAsTheProgramDoes)
{
    const Case& c = GetParam();
    const Panel::Options options = Parse(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.error, c.error);
    if (c.action == Action::Run) {
        EXPECT_EQ(options.port, c.port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PanelOptions,
    testing::Values(
        Case{"Nothing", {}, Action::Run, std::nullopt, ""},
        Case{"PortApart", {"--port", "board:/x.sock"}, Action::Run, "board:/x.sock", ""},
        Case{"PortJoined", {"--port=io"}, Action::Run, "io", ""},
        Case{"PortJoinedEmpty", {"--port="}, Action::Run, "", ""},
        Case{"TheLastPortWins", {"--port", "io", "--port=board"}, Action::Run, "board", ""},
        Case{"PortTakesWhatFollowsWhateverItIs", {"--port", "--help"}, Action::Run, "--help", ""},
        Case{"QtOptionsAreLeftAlone", {"-platform", "offscreen", "-style", "fusion"}, Action::Run, std::nullopt, ""},
        Case{"Help", {"--help", "--bogus"}, Action::Help, std::nullopt, ""},
        Case{"Version", {"--port", "io", "--version"}, Action::Version, std::nullopt, ""},
        Case{"PortWithoutValue", {"--port"}, Action::Error, std::nullopt, "falta el valor tras --port"},
        Case{"Unknown", {"--bogus", "--help"}, Action::Error, std::nullopt, "opción desconocida: --bogus"},
        Case{"PortPrefix", {"--portx"}, Action::Error, std::nullopt, "opción desconocida: --portx"},
        Case{"HelpWithValue", {"--help=1"}, Action::Error, std::nullopt, "opción desconocida: --help=1"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
