#pragma once
// What the ppi-write tests share, from the shared support: running a program to its end,
// a private directory and a socket that only counts who knocked.

#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "knock_counter.h"
#include "temp_dir.h"

namespace TestTools {

using TestSupport::EnvironmentChanges;
using TestSupport::KnockCounter;
using TestSupport::ProgramResult;
using TestSupport::Run;
using TestSupport::TempDir;

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs program with its standard input read from inputPath (through sh's redirection).
inline ProgramResult RunWithInput(const std::string& program, const std::vector<std::string>& args,
                                  EnvironmentChanges environment, const std::string& inputPath)
{
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" < \"$PPI_TEST_INPUT\"", program};
    shell.insert(shell.end(), args.begin(), args.end());
    environment["PPI_TEST_INPUT"] = inputPath;
    return Run("/bin/sh", shell, environment);
}

} // namespace TestTools
