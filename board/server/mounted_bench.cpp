#include "mounted_bench.h"

#include "protocol_words.h"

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

bool MountedBench::LoadFile(const std::string& path, std::string& why)
{
    std::shared_ptr<Bench> bench;
    try {
        bench = LoadBench(path, mount_.Clock());
    } catch (const BenchFileError& error) {
        why = error.what();
        return false;
    }
    mount_.Load(std::move(bench), path);
    return true;
}

bool MountedBench::Set(std::string_view name, std::string_view value, std::string& why)
{
    const auto bench = mount_.Current();
    if (!bench) {
        why = Wire::Reason::UnknownPeripheral;
        return false;
    }
    return bench->Set(name, value, why);
}

bool MountedBench::Press(std::string_view name, std::string_view key, std::optional<int> ms, std::string& why)
{
    const auto bench = mount_.Current();
    if (!bench) {
        why = Wire::Reason::UnknownPeripheral;
        return false;
    }
    return bench->Press(name, key, ms, why);
}

} // namespace Board
