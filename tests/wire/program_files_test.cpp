// Where a program finds its own files: a build tree known only by the file at its root, found
// from a folder inside it; and, for this test run from the real build tree, our programs and
// the example benches there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "program_files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

void WriteTreeFile(const fs::path& root, const std::string& build)
{
    std::ofstream(root / Wire::BuildTreeFile) << "build=" << build << "\nbenches=/b\nppi-board=" << build
                                              << "/board/app/ppi-board\n";
}

TEST(BuildTree, IsFoundFromAFolderInsideItAndOnlyWhenItsFileNamesItsOwnRoot)
{
    const TestSupport::TempDir dir;
    const fs::path root = fs::canonical(dir.Path());
    fs::create_directories(root / "a/b/c/d");
    WriteTreeFile(root, root.string());
    struct Case {
        fs::path folder;
        std::string key;
        std::optional<std::string> value;
    };
    for (const Case& c : {Case{root, "benches", "/b"}, Case{root / "a/b", "ppi-board", root.string() + "/board/app/ppi-board"},
                          Case{root / "a/b/c", "benches", "/b"}, Case{root / "a/b/c/d", "benches", std::nullopt},
                          Case{root / "a", "ppi-grade", std::nullopt}, Case{root / "a", "ppi", std::nullopt},
                          Case{root / "a", "ppi-board=", std::nullopt}}) {
        SCOPED_TRACE(c.folder.string() + " " + c.key);
        EXPECT_EQ(Wire::BuildTreeValue(c.folder, c.key), c.value);
    }

    // A copy of a tree's file elsewhere (an installed prefix, a home) makes no tree there.
    WriteTreeFile(root, "/elsewhere/build");
    EXPECT_EQ(Wire::BuildTreeValue(root / "a", "benches"), std::nullopt);
}

// This test runs from the build tree: our programs and the benches are the tree's own.
TEST(BuildTree, GivesThisTreesProgramsAndTheSourcesBenches)
{
    EXPECT_EQ(Wire::OurProgram("ppi-board"), fs::canonical(PPI_BOARD_BINARY).string());
    EXPECT_EQ(Wire::ExampleBenchFolder(), fs::canonical(PPI_BENCH_DIR).string());
    EXPECT_EQ(Wire::OurProgram("ppi-nada"), "");
}

} // namespace
