#pragma once
// An 8255 programmable peripheral interface, seen from its pins.
//
//                 +----------+
//       D0-D7 <-->|          |<--> PA0-PA7
//          A1 --->|   8255   |<--> PB0-PB7
//          A0 --->|          |<--> PC0-PC7
//         /WR --->|          |
//         /RD --->|          |
//       RESET --->|          |     /CS tied low
//                 +----------+
//
// Every change of a port's pins is reported with OnPinsChanged, so what is wired to them reacts
// to the edge rather than polling.
//
// Modelled: the write cycle (the byte on D0-D7 is taken on the rising edge of /WR into the
// register that A1 A0 select at that edge), the read cycle (while /RD is low the chip drives
// D0-D7 with the register that A1 A0 select; the control register cannot be read and drives
// nothing), mode words, bit set/reset of port C, RESET, and the handshake roles port C takes in
// modes 1 and 2 with their INTE flip-flops, IBF, /OBF and INTR. What drives the pins from outside
// comes in with SetInputPins: an input pin nobody drives floats high, and a pin the chip drives
// keeps the chip's level. /STB and /ACK are such pins, so their edges arrive that way.
//
// Control word, mode set (bit 7 = 1):
//   bit  7    1 = mode set
//   bits 6-5  group A mode: 00 mode 0, 01 mode 1, 1x mode 2
//   bit  4    port A            1 = input, 0 = output
//   bit  3    port C upper (PC4-PC7) 1 = input
//   bit  2    group B mode: 0 mode 0, 1 mode 1
//   bit  1    port B            1 = input
//   bit  0    port C lower (PC0-PC3) 1 = input
// Bit set/reset of port C (bit 7 = 0):
//   bits 3-1  bit number 0-7
//   bit  0    1 = set, 0 = reset
//
// Port C in the handshake modes (the remaining port C pins stay I/O of their half):
//   group A mode 1, A output   PC7 /OBFA  PC6 /ACKA  PC3 INTRA   INTE A = BSR of PC6
//   group A mode 1, A input    PC5 IBFA   PC4 /STBA  PC3 INTRA   INTE A = BSR of PC4
//   group A mode 2             PC7 /OBFA  PC6 /ACKA  PC5 IBFA  PC4 /STBA  PC3 INTRA
//                              INTE 1 = BSR of PC6, INTE 2 = BSR of PC4
//   group B mode 1, B output   PC2 /ACKB  PC1 /OBFB  PC0 INTRB   INTE B = BSR of PC2
//   group B mode 1, B input    PC2 /STBB  PC1 IBFB   PC0 INTRB   INTE B = BSR of PC2
//
// Handshake flip-flops:
//   IBF            set by /STB falling; reset by /RD rising, reading its port
//   INTR, input    set by /STB rising while IBF is 1; reset by /RD falling, reading its port
//   /OBF           low from /WR rising, writing its port; high again on /ACK falling
//   INTR, output   high while /ACK, /OBF and INTE are 1; reset by /WR falling
//   In mode 2 port A drives its output latch onto PA0-PA7 only while /ACKA is low.
//   Each INTR reaches its pin only while its INTE is 1. Mode 2's INTRA is either side's.
//   A mode word or RESET empties every buffer and resets every flip-flop, INTE included.
//
// What a read gives:
//   mode 0, input port or port C half   its pins' levels
//   output port (mode 0 or 1)           its output latch
//   mode 1 input port, mode 2 port A    the input latch: it follows the pins while /STB is low
//                                       and holds them from /STB's rising edge (tPS, tPH)
//   port C in modes 1 and 2             the status word: the pins as in mode 0, but each /STB
//                                       and /ACK bit reads its INTE instead
//     group A mode 1, A input    D5 IBFA   D4 INTE A  D3 INTRA
//     group A mode 1, A output   D7 /OBFA  D6 INTE A  D3 INTRA
//     group A mode 2             D7 /OBFA  D6 INTE 1  D5 IBFA  D4 INTE 2  D3 INTRA
//     group B mode 1, B input    D2 INTE B  D1 IBFB   D0 INTRB
//     group B mode 1, B output   D2 INTE B  D1 /OBFB  D0 INTRB

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "port_layout.h"

namespace Board {

namespace ControlWord {
inline constexpr std::uint8_t ModeSet = 0x80;
inline constexpr std::uint8_t GroupAModeMask = 0x60;
inline constexpr unsigned GroupAModeShift = 5;
inline constexpr std::uint8_t PortAInput = 0x10;
inline constexpr std::uint8_t PortCUpperInput = 0x08;
inline constexpr std::uint8_t GroupBMode1 = 0x04;
inline constexpr std::uint8_t PortBInput = 0x02;
inline constexpr std::uint8_t PortCLowerInput = 0x01;

inline constexpr std::uint8_t BsrBitMask = 0x0E;
inline constexpr unsigned BsrBitShift = 1;
inline constexpr std::uint8_t BsrSet = 0x01;

// What RESET loads: mode 0, every port an input.
inline constexpr std::uint8_t ResetModeWord = 0x9B;
} // namespace ControlWord

// The registers in A1 A0 order.
enum class Register : std::uint8_t { PortA = 0,
                                     PortB = 1,
                                     PortC = 2,
                                     Control = 3 };

// The name the PC side gives the register that A1 A0 select.
constexpr std::string_view RegisterName(Register reg)
{
    return Wire::Registers[static_cast<std::size_t>(reg)].name;
}
static_assert(RegisterName(Register::PortA) == "PORTA" && RegisterName(Register::PortB) == "PORTB" &&
              RegisterName(Register::PortC) == "PORTC" && RegisterName(Register::Control) == "CONTROL");

enum class Port : std::uint8_t { A = 0,
                                 B = 1,
                                 C = 2 };

enum class Mode : std::uint8_t { Mode0 = 0,
                                 Mode1 = 1,
                                 Mode2 = 2 };

// What a port C pin is doing under the current mode word.
enum class PinRole : std::uint8_t {
    Io, // plain I/O of its port or port C half
    ObfA,
    AckA,
    IbfA,
    StbA,
    IntrA,
    ObfB,
    AckB,
    IbfB,
    StbB,
    IntrB,
};

// The INTE flip-flops that bit set/reset reaches in the handshake modes.
enum class Inte : std::uint8_t { None,
                                 A,
                                 B,
                                 One,
                                 Two };

// One port's pins as the chip leaves them: the level of each pin (undriven pins float high)
// and which pins the chip drives; bit n = pin n.
struct PortPins {
    std::uint8_t level = 0xFF;
    std::uint8_t driven = 0;
    friend bool operator==(const PortPins&, const PortPins&) = default;
};

// Mode and directions of a mode word, decoded.
struct ModeWordFields {
    Mode groupA = Mode::Mode0;
    Mode groupB = Mode::Mode0;
    bool portAInput = true;
    bool portBInput = true;
    bool portCUpperInput = true;
    bool portCLowerInput = true;
};
ModeWordFields DecodeModeWord(std::uint8_t modeWord);

class Ppi8255 {
public:
    // The levels on the bus side; true = high.
    struct BusPins {
        std::uint8_t data = 0xFF;
        bool a1 = true;
        bool a0 = true;
        bool write = true; // /WR
        bool read = true;  // /RD
    };

    // A byte the chip took on a rising edge of /WR.
    struct Write {
        Register target = Register::PortA;
        std::uint8_t data = 0;
    };

    // Told of each port whose pins changed, after the change, as emulators' 8255 models
    // hand each port's new value to its output callback.
    using PinsChanged = std::function<void(Port, PortPins)>;

    // Comes up as after RESET.
    Ppi8255();
    void OnPinsChanged(PinsChanged callback) { pinsChanged_ = std::move(callback); }

    // Sets the bus pins; a rising edge of /WR writes data into the register that A1 A0
    // select now and returns what was written. Edges of /RD act on the register A1 A0 select
    // at that edge; what the chip drives meanwhile is DataOut.
    std::optional<Write> SetBus(const BusPins& pins);
    // RESET is active high: while high the chip holds its reset state and ignores /WR and /RD.
    void SetReset(bool level);
    // What drives a port's pins from outside: the pins in `driven` at their bits of `levels`,
    // the others left floating. Replaces what the last call for this port set.
    void SetInputPins(Port port, std::uint8_t levels, std::uint8_t driven);

    const BusPins& Bus() const { return bus_; }
    bool InReset() const { return reset_; }

    std::uint8_t ModeWord() const { return modeWord_; }
    ModeWordFields Fields() const { return fields_; }
    std::uint8_t Latch(Port port) const { return latch_[static_cast<int>(port)]; }

    // Pin levels of a port, bit n = pin n; pins the chip does not drive float high.
    std::uint8_t Pins(Port port) const;
    // Bit n set when the chip drives pin n.
    std::uint8_t DrivenPins(Port port) const;
    PortPins PinsOf(Port port) const { return {Pins(port), DrivenPins(port)}; }
    // What the outside drives on a port, as SetInputPins left it; undriven pins read high.
    PortPins InputPins(Port port) const { return outside_[static_cast<int>(port)]; }
    // The levels on a port's pins with both sides counted: the chip's outputs win, a pin
    // the chip leaves floating has the outside's level, and nobody driving it reads 1.
    std::uint8_t Levels(Port port) const;
    // Pins that both the chip and the outside drive, to different levels.
    std::uint8_t Conflicts(Port port) const;

    // The byte a read of the register gives now; none for the control register.
    std::optional<std::uint8_t> Read(Register reg) const;
    // What the chip drives on D0-D7: the addressed register's byte while /RD is low.
    std::optional<std::uint8_t> DataOut() const;
    // The input latch of port A or B (modes 1 and 2).
    std::uint8_t InputLatch(Port port) const { return inputLatch_[port == Port::B ? 1 : 0]; }

    PinRole PortCRole(unsigned bit) const;
    // The INTE flip-flop a bit set/reset of this port C bit reaches now, if any.
    Inte InteOfBit(unsigned bit) const;
    bool InteFlag(Inte which) const;

    // Handshake outputs, as pin levels.
    bool ObfAPin() const { return obfA_; }
    bool ObfBPin() const { return obfB_; }
    bool IbfA() const { return ibfA_; }
    bool IbfB() const { return ibfB_; }
    bool IntrA() const;
    bool IntrB() const;

private:
    void LoadModeWord(std::uint8_t word);
    void BitSetReset(std::uint8_t word);
    void TakeWrite(Register target, std::uint8_t data);
    void ReadFalls(Register target);
    void ReadRises(Register target);
    void HandshakeEdges(std::uint8_t before, std::uint8_t after);
    Register Addressed() const;
    bool WritePendingTo(Register target) const;
    bool GroupAOutputHandshake() const;
    bool GroupBOutputHandshake() const;
    bool GroupAInputHandshake() const;
    bool GroupBInputHandshake() const;
    // The level the outside holds a port C pin at, and whether it is low in that role now.
    bool OutsideHigh(unsigned bit) const;
    bool PinLowAs(PinRole role, unsigned bit) const;
    void Settle();
    void ReportPinChanges();

    BusPins bus_;
    bool reset_ = false;
    std::uint8_t modeWord_ = ControlWord::ResetModeWord;
    ModeWordFields fields_;
    std::uint8_t latch_[3] = {0, 0, 0};
    std::uint8_t inputLatch_[2] = {0, 0};
    std::array<PortPins, 3> outside_{};

    // /OBF pin levels: high = buffer empty. IBF pin levels: high = buffer full.
    bool obfA_ = true;
    bool obfB_ = true;
    bool ibfA_ = false;
    bool ibfB_ = false;
    // The input side's interrupt requests, before INTE gates them onto INTR.
    bool strobedA_ = false;
    bool strobedB_ = false;
    bool inteA_ = false;
    bool inteB_ = false;
    bool inte1_ = false;
    bool inte2_ = false;

    PinsChanged pinsChanged_;
    std::array<PortPins, 3> reported_{};
};

const char* RoleName(PinRole role);

} // namespace Board
