#include "motor.h"

#include <charconv>
#include <cmath>

namespace Board {
namespace {

constexpr std::uint8_t CoilA = 0x1, CoilB = 0x2, CoilC = 0x4, CoilD = 0x8;

} // namespace

std::optional<int> MotorPosition(std::uint8_t coils)
{
    switch (coils & 0x0F) {
    case CoilA: return 0;
    case CoilA | CoilB: return 1;
    case CoilB: return 2;
    case CoilB | CoilC: return 3;
    case CoilC: return 4;
    case CoilC | CoilD: return 5;
    case CoilD: return 6;
    case CoilD | CoilA: return 7;
    // Three coils: the rotor sits on the middle one.
    case CoilD | CoilA | CoilB: return 0;
    case CoilA | CoilB | CoilC: return 2;
    case CoilB | CoilC | CoilD: return 4;
    case CoilC | CoilD | CoilA: return 6;
    default: return std::nullopt; // none, all four, or an opposite pair
    }
}

Motor::Motor(std::string name, const MotorSetup& setup) : BenchPart(std::move(name)), setup_(setup)
{
    state_.halfStepsPerTurn = setup.halfStepsPerTurn;
}

void Motor::Update(const BenchPorts& ports, std::int64_t nanoseconds, BenchLog& log)
{
    const auto coils = static_cast<std::uint8_t>(ReadPins(ports, setup_.coils, Undriven::Low));
    if (coils != state_.coils)
        SetCoils(coils, nanoseconds, log);
}

void Motor::SetCoils(std::uint8_t coils, std::int64_t nanoseconds, BenchLog& log)
{
    coils &= 0x0F;
    if (coils == state_.coils)
        return;
    state_.coils = coils;
    const bool opposite = coils == (CoilA | CoilC) || coils == (CoilB | CoilD);
    if (opposite) {
        log.Warn(Name(), nanoseconds, "el motor vibra: bobinas opuestas activadas a la vez; el eje no se mueve");
        return;
    }
    const auto position = MotorPosition(coils);
    if (!position)
        return;
    if (state_.position < 0) {
        state_.position = *position;
        return;
    }
    const int away = (*position - state_.position + MotorPositions) % MotorPositions;
    if (away == MotorPositions / 2) {
        log.Warn(Name(), nanoseconds, "el motor vibra: salto de 4 medios pasos, sin sentido de giro; el eje no se mueve");
        return;
    }
    state_.position = *position;
    state_.halfSteps += away < MotorPositions / 2 ? away : away - MotorPositions;
    const std::int64_t turn = setup_.halfStepsPerTurn;
    const std::int64_t within = ((state_.halfSteps % turn) + turn) % turn;
    state_.degrees = 360.0 * static_cast<double>(within) / static_cast<double>(turn);
}

void Motor::Show(std::string& out, std::int64_t) const
{
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, state_.halfSteps).ptr;
    *end++ = ' ';
    // One decimal, truncated, so a shaft just short of a turn never reads 360.0.
    const double tenths = std::floor(state_.degrees * 10.0 + 1e-9);
    end = std::to_chars(end, text + sizeof text, tenths / 10.0, std::chars_format::fixed, 1).ptr;
    out.append("motor ").append(text, end);
}

} // namespace Board
