#include "adc.h"

namespace Board {

std::uint8_t AdcCode(double, double)
{
    return 0;
}

Adc::Adc(std::string name, const AdcSpec& setup) : BenchPart(std::move(name)), spec_(setup)
{
    state_.vref = spec_.vref;
}

void Adc::Update(const BenchPorts&, std::int64_t, BenchLog&) {}

void Adc::Show(std::string& out, std::int64_t) const
{
    out.append("adc 0.00 0x00");
}

void Adc::Drive(const BenchPorts&, BenchPorts&, std::int64_t, BenchLog&) {}

std::optional<std::int64_t> Adc::NextChange() const { return std::nullopt; }

void Adc::AdvanceTo(std::int64_t) {}

bool Adc::Set(std::string_view, std::string& why)
{
    why = "sin hacer";
    return false;
}

bool Adc::SetVolts(double)
{
    return true;
}

} // namespace Board
