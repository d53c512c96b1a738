#include "adc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace Board {

std::uint8_t AdcCode(double volts, double vref)
{
    // The data sheet's transfer function: the first step at 1/2 LSB.
    const double code = std::floor(volts * 256.0 / vref + 0.5);
    if (!(code > 0.0))
        return 0;
    return code >= 255.0 ? 255 : static_cast<std::uint8_t>(code);
}

Adc::Adc(std::string name, const AdcSetup& setup) : InputPart(std::move(name)), setup_(setup)
{
    state_.vref = setup_.vref;
}

void Adc::Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog&)
{
    if (setup_.read) {
        const bool read = ReadPin(ports, *setup_.read, Undriven::High);
        // /RD's falling edge resets /INTR.
        if (read != read_ && !read)
            state_.fin = true;
        read_ = read;
    }
    const bool start = ReadPin(ports, setup_.start, Undriven::High);
    if (start == start_)
        return;
    start_ = start;
    started_ = start;
    if (!start) {
        // /WR low resets the converter: /INTR goes high and no conversion runs.
        state_.fin = true;
        state_.converting = false;
        doneAt_.reset();
        finRisesAt_.reset();
        return;
    }
    // /WR's rising edge starts a conversion of the input as it is now.
    sampled_ = state_.volts;
    state_.converting = true;
    doneAt_ = nanoseconds + AdcConversionNanoseconds;
}

void Adc::Show(std::string& out, std::int64_t) const
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, state_.volts, std::chars_format::fixed, 2).ptr;
    static constexpr char Hex[] = "0123456789ABCDEF";
    out.append("adc ").append(text, end).append(" 0x");
    out.push_back(Hex[state_.code >> 4]);
    out.push_back(Hex[state_.code & 0xF]);
}

void Adc::Drive(const BenchPorts&, BenchPorts& drive, std::int64_t, BenchLog&)
{
    // Without lectura /RD is tied low: the outputs are always on.
    if (!setup_.read || !read_)
        for (std::size_t i = 0; i < setup_.data.size(); ++i)
            DrivePin(drive, setup_.data[i], (state_.code >> i) & 1u);
    DrivePin(drive, setup_.end, state_.fin);
}

std::optional<std::int64_t> Adc::NextChange() const
{
    return doneAt_ ? doneAt_ : finRisesAt_;
}

void Adc::AdvanceTo(std::int64_t nanoseconds)
{
    if (doneAt_ && *doneAt_ <= nanoseconds) {
        state_.code = AdcCode(sampled_, setup_.vref);
        state_.converting = false;
        state_.fin = false;
        // With /RD tied low nothing resets /INTR but the chip itself, 8 clock periods on.
        if (!setup_.read)
            finRisesAt_ = *doneAt_ + AdcIntrPulseNanoseconds;
        doneAt_.reset();
    }
    if (finRisesAt_ && *finRisesAt_ <= nanoseconds) {
        finRisesAt_.reset();
        state_.fin = true;
    }
}

void Adc::PortRead(std::uint8_t port, std::int64_t nanoseconds, BenchLog& log)
{
    if (setup_.read || warnedPolling_ || !started_ || !state_.fin || port != setup_.end.port)
        return;
    warnedPolling_ = true;
    log.Warn(Name(), nanoseconds,
             "se lee «fin» esperando a que baje, pero con /RD a masa (sin «lectura») fin baja solo 12,5 µs (8 "
             "ciclos de reloj) al acabar cada conversión: espere los 100 µs de la conversión, o conecte /RD a un "
             "pin del 8255 con «lectura»");
}

bool Adc::Set(std::string_view text, std::string& why)
{
    double volts = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), volts, std::chars_format::fixed);
    char vref[32];
    const auto vrefEnd = std::to_chars(vref, vref + sizeof vref, setup_.vref, std::chars_format::fixed, 2).ptr;
    const std::string range = "entre 0 y " + std::string(vref, vrefEnd) + " V";
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        why = "«" + std::string(text.substr(0, 32)) + "» no es una tensión: se escribe en voltios con punto, como 2.5, " + range;
        return false;
    }
    if (!(volts >= 0.0 && volts <= setup_.vref)) {
        why = "la tensión tiene que estar " + range;
        return false;
    }
    state_.volts = volts;
    return true;
}

bool Adc::SetVolts(double volts)
{
    if (std::isnan(volts))
        return false;
    state_.volts = std::clamp(volts, 0.0, setup_.vref);
    return true;
}

} // namespace Board
