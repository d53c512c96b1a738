#include "mounted_bench.h"

namespace Board {

void MountedBench::AppendNames(std::string& out) const
{
    if (const auto bench = mount_.Current())
        for (const auto& peripheral : bench->Setup().peripherals)
            out.append(" ").append(peripheral.name);
}

bool MountedBench::AppendShow(std::string_view name, std::string& out) const
{
    // Held while it is read: the window may swap the bench meanwhile.
    const auto bench = mount_.Current();
    return bench && bench->Show(name, out);
}

} // namespace Board
