// Renders the board's window carrying a bench after real write cycles: text on the LCD, a
// few half steps of the motor, a DAC staircase, digits on the 7-segment displays; and with
// its input parts worked as a person would leave them. For the documentation's pictures of
// the bench (docs/banco.png, from data/benches/banco-completo.json; docs/entradas.png, from
// docs/entradas.json).
// Usage: bench_screenshot BENCH.json OUTPUT.png   (QT_QPA_PLATFORM=offscreen works without a display)

#include <algorithm>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>

#include "bench_view.h"
#include "board_window.h"
#include "screenshot.h"
#include "virtual_board_port.h"

namespace {

using namespace std::chrono_literals;
using namespace Wire::RegisterCode;

// The wiring of banco-completo.json: LCD data on port A, RS on PC0, E on PC1; the motor's
// coils (and the traffic light) on PC4-PC7; PC2 selects the left multiplexed digit.
constexpr std::uint8_t Rs = 0x01;
constexpr std::uint8_t E = 0x02;
constexpr std::uint8_t LeftDigit = 0x04;

struct Driver {
    Board::VirtualBoard& board;
    std::uint8_t portC = LeftDigit;

    void Write(std::uint8_t code, std::uint8_t data) { TestSupport::Write(board, code, data); }
    void SetPortC(std::uint8_t value)
    {
        portC = value;
        Write(PortC, portC);
    }
    // One byte to the LCD, taken on E's fall; then longer than its slowest instruction.
    void Lcd(bool rs, std::uint8_t byte)
    {
        const std::uint8_t keep = portC & 0xFC;
        SetPortC(std::uint8_t(keep | (rs ? Rs : 0) | E));
        Write(PortA, byte);
        SetPortC(std::uint8_t(keep | (rs ? Rs : 0)));
        std::this_thread::sleep_for(2ms);
    }
    void Text(std::string_view text)
    {
        for (const char c : text) {
            Lcd(true, std::uint8_t(c));
        }
    }
};

// Every other switch on, the first button and the 5 held, the ADC at two thirds of vref.
void WorkInputs(Board::Bench& bench)
{
    for (const Board::PeripheralSetup& peripheral : bench.Setup().peripherals) {
        const std::string& name = peripheral.name;
        std::visit(
            [&](const auto& part) {
                using Part = std::decay_t<decltype(part)>;
                if constexpr (std::is_same_v<Part, Board::SwitchesSetup>) {
                    for (std::size_t line = 0; line < part.pins.size(); line += 2) {
                        bench.Toggle(name, line);
                    }
                } else if constexpr (std::is_same_v<Part, Board::ButtonsSetup>) {
                    bench.Hold(name, 0, true);
                } else if constexpr (std::is_same_v<Part, Board::KeypadSetup>) {
                    bench.Hold(name, 5, true);
                } else if constexpr (std::is_same_v<Part, Board::AdcSetup>) {
                    bench.SetVolts(name, part.vref * 2 / 3);
                }
            },
            peripheral.part);
    }
}

// The outputs of banco-completo.json, driven as a lab program would.
void DriveOutputs(Board::VirtualBoard& board)
{
    Driver drive{board};
    drive.Write(Control, 0x80); // mode 0: A, B and C outputs
    drive.SetPortC(LeftDigit);
    // The DAC's staircase on port B, a step every 150 ms.
    for (int step = 1; step <= 7; ++step) {
        drive.Write(PortB, std::uint8_t(step * 0x20));
        std::this_thread::sleep_for(150ms);
    }
    // 20 half steps forward: A, AB, B, BC, C, CD, D, DA, ...
    constexpr std::uint8_t HalfSteps[] = {0x1, 0x3, 0x2, 0x6, 0x4, 0xC, 0x8, 0x9};
    for (int step = 0; step < 20; ++step) {
        drive.SetPortC(std::uint8_t((HalfSteps[step % 8] << 4) | LeftDigit));
        std::this_thread::sleep_for(2ms); // a motor's pace, as a lab program steps it
    }
    drive.Lcd(false, 0x38); // 8 bits, two lines
    drive.Lcd(false, 0x0F); // display, cursor and blink on
    drive.Lcd(false, 0x01); // clear
    drive.Lcd(false, 0x06); // increment
    drive.Text("HOLA MUNDO");
    drive.Lcd(false, 0xC0);
    drive.Text("Banco de practicas");
    drive.Lcd(false, 0x94);
    drive.Text("ppi-write -f");
    drive.Write(PortB, 0x27); // BCD 2 and 7; a 7 with its f segment on the multiplexed digit
}

bool HasInputs(const Board::BenchSetup& setup)
{
    return std::any_of(setup.peripherals.begin(), setup.peripherals.end(), [](const Board::PeripheralSetup& p) {
        return std::holds_alternative<Board::SwitchesSetup>(p.part) || std::holds_alternative<Board::ButtonsSetup>(p.part) ||
               std::holds_alternative<Board::KeypadSetup>(p.part) || std::holds_alternative<Board::AdcSetup>(p.part);
    });
}

int Draw(QApplication& app, const char* bench, const char* output)
{
    Board::VirtualBoard board;
    Board::BoardWindow window(board);
    window.show();
    if (!window.OpenBench(QString::fromLocal8Bit(bench))) {
        return 1;
    }
    std::this_thread::sleep_for(15ms); // the LCD's power-on reset

    if (HasInputs(window.ShownBench()->Shown()->Setup())) {
        // docs/entradas.json: ports A and B inputs, port C's upper half drives the keypad's
        // rows with row 1 low, its lower half reads the columns.
        TestSupport::Write(board, Control, 0x93);
        TestSupport::Write(board, PortC, 0xD0);
        WorkInputs(*window.ShownBench()->Shown());
    } else {
        DriveOutputs(board);
    }

    window.Refresh();
    for (int i = 0; i < 5; ++i) {
        app.processEvents();
        std::this_thread::sleep_for(10ms);
    }
    return Screenshot::SaveGrab(window, output);
}

} // namespace

int main(int argc, char** argv)
{
    return Screenshot::Run(argc, argv, 2, "bench_screenshot BANCO.json SALIDA.png",
                           [&](QApplication& app) { return Draw(app, argv[1], argv[2]); });
}
