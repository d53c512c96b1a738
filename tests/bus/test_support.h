#pragma once
// The shared helpers brought into the bus tests' namespace.

#include "fake_board.h"
#include "other_user.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace PpiBusTest {

using TestSupport::BoardClient;
using TestSupport::FakeBoard;
using TestSupport::NobodyId;
using TestSupport::RunAsNobody;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

} // namespace PpiBusTest
