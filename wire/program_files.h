#pragma once
// Where a program of ours finds its own files. An installed one looks under its install prefix
// only: our other programs beside it (<prefix>/bin), the example benches in
// <prefix>/share/control-ppi/benches. One run from its build tree uses that tree and its
// sources. No path of the build is kept in a program: a build tree is known by the file the
// build writes at its root (BuildTreeFile), found from the program's own folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Wire {

// Written by the build at its root: lines "build=ROOT", "benches=FOLDER" and, for each of our
// programs it builds, "NAME=PATH".
inline constexpr std::string_view BuildTreeFile = "ppi-build-tree";

// The running program's own folder (of /proc/self/exe), empty if it cannot be read.
std::filesystem::path OwnFolder();

// The value of key in the build tree that holds folder (the folder itself or one of its
// three parents), or nullopt for a folder in no build tree or a key the tree does not name.
std::optional<std::string> BuildTreeValue(const std::filesystem::path& folder, std::string_view key);

// Our program name (ppi-board, ppi-write...): the build tree's, run from one, else the one
// beside this program; empty when it is not there as an executable file.
std::string OurProgram(std::string_view name);

// The folder of the example benches: the sources' from a build tree, else the install
// prefix's; empty when it is not there.
std::string ExampleBenchFolder();

} // namespace Wire
