#pragma once
// An environment variable set for one test, and the shared helpers brought into the bus
// tests' namespace.

#include <cstdlib>
#include <optional>
#include <string>

#include "fake_board.h"
#include "other_user.h"
#include "temp_dir.h"

namespace PpiBusTest {

using TestSupport::BoardClient;
using TestSupport::FakeBoard;
using TestSupport::NobodyId;
using TestSupport::RunAsNobody;
using TestSupport::TempDir;

// Sets (or with nullopt unsets) a variable and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace PpiBusTest
