#pragma once
// What the ppi-write tests share, from the shared support: running a program to its end,
// a private directory and a socket that only counts who knocked.

#include "child_process.h"
#include "knock_counter.h"
#include "temp_dir.h"

namespace TestTools {

using TestSupport::KnockCounter;
using TestSupport::ProgramResult;
using TestSupport::Run;
using TestSupport::TempDir;

} // namespace TestTools
