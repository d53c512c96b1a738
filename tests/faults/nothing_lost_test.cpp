// A thousand presses of "&Escribir" on a real window and a real board, each with its own
// register and byte composed by clicks. After every press a second client reads the board:
// the register holds that press's byte, the data lines carry it and /WR is released, so the
// board saw every cycle whole, in the order pressed, and none went missing.
#include <QtTest>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "backends.h"
#include "fault_support.h"
#include "panel_driver.h"
#include "port_access.h"

using namespace Faults;

namespace {

constexpr int Presses = 1000;

// The real board backend with a short hold, so a thousand cycles take seconds, not a minute.
class ShortHold final : public PpiBus::PortAccess {
public:
    explicit ShortHold(std::unique_ptr<PpiBus::PortAccess> port) : port_(std::move(port)) {}
    std::uint16_t Inp32(std::uint16_t port) override { return port_->Inp32(port); }
    void Out32(std::uint16_t port, std::uint16_t value) override { port_->Out32(port, value); }
    void BeginCycle() override { port_->BeginCycle(); }
    void EndCycle() override { port_->EndCycle(); }
    void Settle() override { port_->Settle(); }
    void Sleep(std::chrono::microseconds) override
    {
        port_->Settle(); // the hold starts once the strobe is on the board
        PpiBus::SleepAtLeast(std::chrono::milliseconds(1));
    }

private:
    std::unique_ptr<PpiBus::PortAccess> port_;
};

// The 8255's output latches as the presses should leave them (mode 0, every port an output).
struct Latches {
    std::array<std::uint8_t, 3> port{};

    void Apply(std::uint8_t code, std::uint8_t byte)
    {
        switch (code) {
        case PpiBus::RegisterCode::PortA:
            port[0] = byte;
            break;
        case PpiBus::RegisterCode::PortB:
            port[1] = byte;
            break;
        case PpiBus::RegisterCode::PortC:
            port[2] = byte;
            break;
        default:
            if (byte & 0x80) { // a mode word clears every latch
                port = {};
            } else { // bit set/reset of port C
                const auto mask = static_cast<std::uint8_t>(1u << ((byte >> 1) & 7));
                port[2] = static_cast<std::uint8_t>((byte & 1) ? port[2] | mask : port[2] & ~mask);
            }
        }
    }

    std::string State() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "OK 0x80 0x%02X 0x%02X 0x%02X", port[0], port[1], port[2]);
        return text;
    }
};

std::string Byte(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "OK 0x%02X", value);
    return text;
}

} // namespace

class NothingLostTest : public QObject {
    Q_OBJECT

private slots:
    void aThousandPressesGiveAThousandWholeCycles();
};

void NothingLostTest::aThousandPressesGiveAThousandWholeCycles()
{
    TempDir dir;
    const std::string socket = dir.File("board.sock");
    HeadlessBoard board(socket);
    Panel panel(std::make_unique<PpiBus::PortSeam>(
        [socket] { return std::make_unique<ShortHold>(PpiBus::OpenBoardPort(socket)); }));
    LineClient watcher(socket, LineClient::Greeting::Take);
    QVERIFY(watcher.Greeted());

    constexpr std::array<std::uint8_t, 4> Codes = {PpiBus::RegisterCode::PortA, PpiBus::RegisterCode::PortB,
                                                   PpiBus::RegisterCode::PortC, PpiBus::RegisterCode::Control};
    Latches expected;
    int checked = 0;
    for (int press = 0; press < Presses; ++press) {
        // The first press sets every port to output; then registers and bytes vary from press
        // to press, with now and then a mode word that clears the latches.
        std::uint8_t code = Codes[static_cast<std::size_t>((press * 7 + press / 4) % 4)];
        auto byte = static_cast<std::uint8_t>(press * 73 + 41);
        if (press == 0 || press % 97 == 0) {
            code = PpiBus::RegisterCode::Control;
            byte = 0x80;
        } else if (code == PpiBus::RegisterCode::Control) {
            byte &= 0x0F; // bit set/reset of PC0..PC7
        }
        expected.Apply(code, byte);

        const auto boxes = panel.Write(code, byte);
        if (!boxes.empty())
            QFAIL(qPrintable(QStringLiteral("press %1: %2").arg(press).arg(boxes.front().text)));
        const std::string state = watcher.Request("STATE");
        if (state != expected.State())
            QFAIL(qPrintable(QStringLiteral("press %1 (code %2, byte %3): %4, expected %5")
                                 .arg(press)
                                 .arg(code)
                                 .arg(byte)
                                 .arg(QString::fromStdString(state), QString::fromStdString(expected.State()))));
        QCOMPARE(watcher.Request("IN 0x378"), Byte(byte));
        QCOMPARE(watcher.Request("IN 0x37A"), Byte(static_cast<std::uint8_t>(code & PpiBus::ReleaseMask)));
        ++checked;
    }
    QCOMPARE(checked, Presses);
}

QTEST_MAIN(NothingLostTest)
#include "nothing_lost_test.moc"
