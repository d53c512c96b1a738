#pragma once
// The protocol's view of whichever bench is on a BenchMount at the moment of each request.

#include "bench_answers.h"
#include "bench_mount.h"

namespace Board {

class MountedBench final : public BenchAnswers {
public:
    // mount outlives this.
    explicit MountedBench(BenchMount& mount) : mount_(mount) {}

    void AppendNames(std::string& out) const override;
    bool AppendShow(std::string_view name, std::string& out) const override;
    // Read on the caller's thread: the bench reader refuses what is not a regular file and
    // anything over 1 MB, so this cannot hang.
    bool LoadFile(const std::string& path, std::string& why) override;
    bool Set(std::string_view name, std::string_view value, std::string& why) override;
    bool Press(std::string_view name, std::string_view key, std::optional<int> ms, std::string& why) override;

private:
    BenchMount& mount_;
};

} // namespace Board
