// The grader's library folders reach the sandbox, but never one that holds the check file, a
// submission or the runs' temporary folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "sandbox.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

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
