#pragma once
// What the fault tests share: the shared temporary directory, headless board, line client
// and fake board, and the memory figures of a process. No Qt, so the GoogleTest and Qt
// Test binaries both use it.

#include <sys/types.h>

#include <fstream>
#include <string>

#include "board_process.h"
#include "fake_board.h"
#include "line_client.h"
#include "temp_dir.h"

namespace Faults {

using TestSupport::BoardClient;
using TestSupport::FakeBoard;
using TestSupport::HeadlessBoard;
using TestSupport::LineClient;
using TestSupport::TempDir;

// VmRSS and VmHWM of a process, in kB, from /proc/PID/status.
struct Memory {
    long rssKb = -1;
    long hwmKb = -1;
};

inline Memory MemoryOf(pid_t pid)
{
    Memory memory;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> memory.rssKb;
        else if (key == "VmHWM:")
            status >> memory.hwmKb;
        else
            status.ignore(4096, '\n');
    }
    return memory;
}

} // namespace Faults
