// ppi-avr-bridge: the bridge's firmware (.hex) on an emulated ATmega328P (simavr), its UART
// on a pseudo-terminal of its own, its pins joined to a virtual board (the board's own 8255
// model and bench) that a socket serves with board protocol 1, so tests can look at what
// reached the 8255 while a program drives it through PPI_PORT=serial:PTY.
//
// simavr runs as fast as it can, not in real time: the pins' trace is stamped with this
// program's steady clock, AVR cycles only time the firmware itself.

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_hex.h>

#include "avr_pins.h"
#include "bench.h"
#include "bench_mount.h"
#include "board_server.h"
#include "port_error.h"
#include "pseudo_terminal.h"
#include "virtual_board.h"

namespace {

using AvrBridge::AvrPorts;
using AvrBridge::PcSide;

// The ATmega328P's data-space addresses of PINx, DDRx and PORTx for ports B, C, D, and UDR0.
constexpr std::array<std::uint16_t, 3> PinAddress{0x23, 0x26, 0x29};
constexpr std::array<std::uint16_t, 3> DdrAddress{0x24, 0x27, 0x2A};
constexpr std::array<std::uint16_t, 3> PortAddress{0x25, 0x28, 0x2B};
constexpr std::uint16_t Udr0Address = 0xC6;
// Instructions between two looks at the pseudo-terminal and the bench's own changes.
constexpr int InstructionsPerLook = 512;
// AVR cycles without a byte either way after which the emulation waits for the PC.
constexpr avr_cycle_count_t IdleCycles = 32000;

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

struct Options {
    std::string hex;
    std::string socket;
    std::string bench;
    std::string trace;     // each change of the PC-side registers: "ns control data"
    std::string stats;     // written at exit
    std::string unplugOn;  // a request line from the PC at which the device goes away
    std::string garbageOn; // a request line from the PC answered first by garbage
    bool blank = false;    // no firmware: the AVR never runs
};

std::optional<Options> ParseOptions(int argc, char** argv)
{
    static const option longOptions[] = {
        {"hex", required_argument, nullptr, 'x'},
        {"socket", required_argument, nullptr, 's'},
        {"bench", required_argument, nullptr, 'b'},
        {"trace", required_argument, nullptr, 't'},
        {"stats", required_argument, nullptr, 'S'},
        {"unplug-on", required_argument, nullptr, 'u'},
        {"garbage-on", required_argument, nullptr, 'g'},
        {"blank", no_argument, nullptr, 'B'},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    for (int c; (c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'x': options.hex = optarg; break;
        case 's': options.socket = optarg; break;
        case 'b': options.bench = optarg; break;
        case 't': options.trace = optarg; break;
        case 'S': options.stats = optarg; break;
        case 'u': options.unplugOn = optarg; break;
        case 'g': options.garbageOn = optarg; break;
        case 'B': options.blank = true; break;
        default: return std::nullopt;
        }
    }
    if (options.socket.empty() || (options.hex.empty() && !options.blank) || optind != argc)
        return std::nullopt;
    return options;
}

struct Stats {
    std::uint64_t bursts = 0;       // runs of bytes from the PC after the AVR spoke: round trips
    std::uint64_t outLatencies = 0; // OUTs whose '\n' moved a pin
    avr_cycle_count_t outLatencyMax = 0;
    avr_cycle_count_t outLatencySum = 0;
};

class Harness {
public:
    Harness(const Options& options, Board::VirtualBoard& board, TestSupport::PseudoTerminal& pty);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void Run();
    void WriteStats(const std::string& path) const;

private:
    static void UartOutput(avr_irq_t*, std::uint32_t value, void* self);
    static void UartXon(avr_irq_t*, std::uint32_t, void* self) { static_cast<Harness*>(self)->uartReady_ = true; }
    static void UartXoff(avr_irq_t*, std::uint32_t, void* self) { static_cast<Harness*>(self)->uartReady_ = false; }
    static std::uint8_t UdrRead(avr_t* avr, avr_io_addr_t addr, void* self);

    void LoadFirmware(const std::string& hex);
    void Step();
    AvrPorts ReadPorts() const;
    void PinsChanged(const AvrPorts& ports);
    void PutInputs();
    void Look();
    void FromPc(std::uint8_t byte);

    const Options& options_;
    Board::VirtualBoard& board_;
    TestSupport::PseudoTerminal& pty_;
    avr_t* avr_ = nullptr;
    avr_irq_t* uartInput_ = nullptr;
    struct {
        void* param = nullptr;
        avr_io_read_t read = nullptr;
    } udr_;
    bool uartReady_ = true;
    std::deque<std::uint8_t> toAvr_;
    std::string pcLine_;       // the PC's request as it arrives
    std::string readLine_;     // the same as the firmware reads it
    bool avrSpokeLast_ = true; // the PC's first byte starts a round trip
    avr_cycle_count_t lastTraffic_ = 0;
    std::optional<avr_cycle_count_t> outEnded_; // an OUT's '\n' read, its pins not moved yet
    AvrPorts ports_;
    PcSide side_;
    std::optional<std::uint8_t> boardData_;
    std::optional<std::uint8_t> boardControl_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace_{nullptr, std::fclose};
    Stats stats_;
};

Harness::Harness(const Options& options, Board::VirtualBoard& board, TestSupport::PseudoTerminal& pty)
    : options_(options), board_(board), pty_(pty)
{
    if (!options.trace.empty())
        trace_.reset(std::fopen(options.trace.c_str(), "w"));
    if (options.blank)
        return;
    avr_ = avr_make_mcu_by_name("atmega328p");
    if (!avr_)
        throw std::runtime_error("simavr has no atmega328p");
    avr_init(avr_);
    avr_->frequency = 16'000'000;
    avr_->log = LOG_ERROR;
    LoadFirmware(options.hex);

    std::uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~static_cast<std::uint32_t>(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    uartInput_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), UartOutput, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), UartXon, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), UartXoff, this);

    // The firmware's reads of UDR0 go through here first: the moment an OUT's '\n' is read.
    auto& slot = avr_->io[AVR_DATA_TO_IO(Udr0Address)].r;
    udr_.param = slot.param;
    udr_.read = slot.c;
    slot.param = this;
    slot.c = UdrRead;
    ports_ = ReadPorts();
    PinsChanged(ports_);
}

Harness::~Harness()
{
    if (avr_)
        avr_terminate(avr_);
}

void Harness::LoadFirmware(const std::string& hex)
{
    ihex_chunk_p chunks = nullptr;
    const int count = read_ihex_chunks(hex.c_str(), &chunks);
    if (count <= 0)
        throw std::runtime_error("cannot read " + hex);
    for (int i = 0; i < count; ++i)
        if (chunks[i].baseaddr < 0x10000) // flash; the rest (EEPROM, fuses) is not ours
            avr_loadcode(avr_, chunks[i].data, chunks[i].size, chunks[i].baseaddr);
    free_ihex_chunks(chunks);
}

void Harness::UartOutput(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<Harness*>(param);
    const auto byte = static_cast<std::uint8_t>(value);
    self->pty_.Write(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    self->avrSpokeLast_ = true;
    self->lastTraffic_ = self->avr_->cycle;
}

std::uint8_t Harness::UdrRead(avr_t* avr, avr_io_addr_t addr, void* param)
{
    auto* self = static_cast<Harness*>(param);
    const std::uint8_t byte = self->udr_.read(avr, addr, self->udr_.param);
    if (byte == '\n') {
        if (self->readLine_.starts_with("OUT "))
            self->outEnded_ = avr->cycle;
        self->readLine_.clear();
    } else if (self->readLine_.size() < 64) {
        self->readLine_ += static_cast<char>(byte);
    }
    return byte;
}

AvrPorts Harness::ReadPorts() const
{
    AvrPorts ports;
    for (int p = 0; p < AvrBridge::AvrPortCount; ++p) {
        ports.port[p] = avr_->data[PortAddress[p]];
        ports.ddr[p] = avr_->data[DdrAddress[p]];
    }
    return ports;
}

// The board follows the AVR's pins: the data lines first, so lines the PC takes back show
// their byte at once, then the control lines.
void Harness::PinsChanged(const AvrPorts& ports)
{
    const PcSide side = AvrBridge::PcSideOf(ports);
    if (!(side.control & 0x20) && boardData_ != side.data) {
        board_.Out(Board::DataPort, side.data);
        boardData_ = side.data;
    }
    if (boardControl_ != side.control) {
        board_.Out(Board::ControlPort, side.control);
        boardControl_ = side.control;
    }
    if (trace_ && side != side_)
        std::fprintf(trace_.get(), "%lld %02X %02X\n", static_cast<long long>(board_.Clock()->Now()), side.control,
                     side.data);
    if (trace_ && side != side_)
        std::fflush(trace_.get()); // read by the tests while the harness runs
    side_ = side;
    PutInputs();
}

// What the board's lines put on the AVR's input pins.
void Harness::PutInputs()
{
    const Board::ConnectorLines lines = board_.Lines().connector;
    const bool driven = lines.dataDriver == Board::DataDriver::Chip || lines.dataDriver == Board::DataDriver::Both;
    const std::uint8_t levels = board_.In(Board::DataPort);
    const std::uint8_t status = board_.In(Board::StatusPort);
    const auto pins = AvrBridge::InputLevels(ports_, levels, driven, status);
    for (int p = 0; p < AvrBridge::AvrPortCount; ++p) {
        const std::uint8_t ddr = ports_.ddr[p];
        avr_->data[PinAddress[p]] = static_cast<std::uint8_t>((avr_->data[PinAddress[p]] & ddr) | (pins[p] & ~ddr));
    }
}

void Harness::Step()
{
    avr_run(avr_);
    const AvrPorts ports = ReadPorts();
    if (ports != ports_) {
        ports_ = ports;
        if (outEnded_) {
            const avr_cycle_count_t latency = avr_->cycle - *outEnded_;
            stats_.outLatencyMax = std::max(stats_.outLatencyMax, latency);
            stats_.outLatencySum += latency;
            ++stats_.outLatencies;
            outEnded_.reset();
        }
        PinsChanged(ports);
    }
    if (uartReady_ && !toAvr_.empty()) {
        avr_raise_irq(uartInput_, toAvr_.front());
        toAvr_.pop_front();
        lastTraffic_ = avr_->cycle;
    }
}

void Harness::FromPc(std::uint8_t byte)
{
    if (avrSpokeLast_)
        ++stats_.bursts;
    avrSpokeLast_ = false;
    if (byte != '\n') {
        if (pcLine_.size() < 64)
            pcLine_ += static_cast<char>(byte);
    } else {
        if (!options_.unplugOn.empty() && pcLine_ == options_.unplugOn) {
            pty_.Unplug();
            return;
        }
        if (!options_.garbageOn.empty() && pcLine_ == options_.garbageOn) {
            static const char garbage[] = "\x13\x9a\xff#?%basura en la l\xc3\xadnea\n";
            pty_.Write(std::string_view(garbage, sizeof garbage - 1));
        }
        pcLine_.clear();
    }
    if (avr_)
        toAvr_.push_back(byte);
}

// Takes what the PC sent, waiting for it while the AVR has nothing to do, and lets the
// bench's own changes (a key released, a conversion done) reach the AVR's pins.
void Harness::Look()
{
    if (!pty_.Plugged()) {
        ::usleep(10'000);
        return;
    }
    const bool idle = !avr_ || (toAvr_.empty() && avr_->cycle - lastTraffic_ > IdleCycles);
    pollfd entry{pty_.Master(), POLLIN, 0};
    if (idle)
        ::poll(&entry, 1, 5);
    std::uint8_t chunk[256];
    const ssize_t n = ::read(pty_.Master(), chunk, sizeof chunk);
    for (ssize_t i = 0; i < n && pty_.Plugged(); ++i)
        FromPc(chunk[i]);
    if (avr_) {
        board_.CatchUp();
        PutInputs();
    }
}

void Harness::Run()
{
    while (!stopRequested) {
        if (avr_ && pty_.Plugged())
            for (int i = 0; i < InstructionsPerLook; ++i)
                Step();
        Look();
    }
}

void Harness::WriteStats(const std::string& path) const
{
    if (path.empty())
        return;
    std::ofstream out(path);
    out << "bursts " << stats_.bursts << "\n"
        << "out_latencies " << stats_.outLatencies << "\n"
        << "out_latency_max " << stats_.outLatencyMax << "\n"
        << "out_latency_sum " << stats_.outLatencySum << "\n";
}

int Serve(const Options& options)
{
    Board::VirtualBoard board;
    Board::BenchMount bench(board);
    if (!options.bench.empty())
        bench.Load(Board::LoadBench(options.bench, bench.Clock()), options.bench);
    Board::BoardServer server(board, options.socket, &bench);
    server.Start();
    TestSupport::PseudoTerminal pty;
    Harness harness(options, board, pty);
    std::cout << "pty " << pty.Name() << std::endl;
    harness.Run();
    harness.WriteStats(options.stats);
    server.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::cerr << "Uso: ppi-avr-bridge --socket RUTA (--hex FICHERO | --blank) [--bench FICHERO]\n"
                     "       [--trace FICHERO] [--stats FICHERO] [--unplug-on PETICIÓN] [--garbage-on PETICIÓN]\n";
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    try {
        return Serve(*options);
    } catch (const Wire::PortError& error) {
        std::cerr << "ppi-avr-bridge: " << Wire::Describe(error) << "\n";
    } catch (const std::exception& error) {
        std::cerr << "ppi-avr-bridge: " << error.what() << "\n";
    }
    return 1;
}
