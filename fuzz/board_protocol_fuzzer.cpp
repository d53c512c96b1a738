// The board's request handling: several clients' byte streams in, answer lines out.
//
// Input: segments separated by 0xFF. A segment's first byte picks the client (bits 0-1),
// whether it hangs up and comes back as a new connection first (bit 2), and whether the
// 1 s wait of its TAKE in line runs out first (bit 3); the rest of the segment is what that
// client sends, cut anywhere, NUL bytes and all. As the server does, the harness reads
// nothing from a client whose TAKE waits: those bytes go in once it is answered.
//
// Checked after every step: one answer per request, in order, each "OK..." or "ERR ..."
// ended by one '\n'; a line past the limit closes with "ERR line too long"; the driver
// rule (OUT or RESET refused as busy only while another drives, TAKE answered OK at once or
// when handed the board, ERR busy only when its wait runs out, FREE always OK); a cycle runs
// from the driver's TAKE answered OK to its FREE and no one else is ever inside one; the board
// is handed over to the waiters in the order they asked, and never left free while one
// waits; IN and the board read back what the accepted OUTs wrote (the data lines as the
// direction bit and /RD leave them); and at the end the chip's
// registers agree with its snapshot and the log stays within its bound. LOAD reaches a bench
// that refuses every file: refused as busy exactly when the path is absolute (without a NUL)
// and another client drives, never making its sender the driver. The bench holds four switches
// on PA0-PA3 and two push buttons (labels "a" and "b") on PB0-PB1, on a clock that stands
// still: SET and PRESS are answered for any client, never busy and never making it the driver,
// OK exactly when the model takes the value; SHOW gives what the model set and pressed; and a
// port the 8255 leaves as an input reads on those pins what the parts drive. Clients 2 and 3
// speak for a program under test: their LOAD answers as BENCH (never reaching the bench, which
// would refuse it; it resets the 8255 unless another drives), their SET and PRESS answer OK,
// whatever follows the word and whoever drives, and their SHOW of the inputs is refused.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "bench_answers.h"
#include "bench_mount.h"
#include "board_protocol.h"
#include "mounted_bench.h"
#include "virtual_board.h"

namespace {

constexpr std::size_t Clients = 4;
constexpr std::uint8_t Separator = 0xFF;
constexpr std::uint8_t HangUpBit = 0x04;
constexpr std::uint8_t TimeOutBit = 0x08;
// Clients from this one on speak for a program under test.
constexpr std::size_t FirstSubmission = 2;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool IsHexByte(std::string_view text)
{
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return text.size() == 4 && text[0] == '0' && text[1] == 'x' && hex(text[2]) && hex(text[3]);
}

std::uint8_t HexByte(std::string_view text)
{
    return static_cast<std::uint8_t>(std::stoul(std::string(text.substr(2)), nullptr, 16));
}

// A second reading of the number rule, written independently of the board's: decimal digits,
// or "0x" (or "0X") and hex digits of either case; anything beyond 0xFFFF saturates at 0x10000.
std::optional<std::uint32_t> ReferenceNumber(std::string_view text)
{
    const bool hex = text.size() >= 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X");
    const std::string_view digits = hex ? text.substr(2) : text;
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16u : 10u) + static_cast<unsigned>(digit);
        if (value > Board::MaxValue)
            value = Board::MaxValue + 1;
    }
    return static_cast<std::uint32_t>(value);
}

// What the harness expects of the board, kept from the accepted requests alone.
struct Expected {
    std::uint8_t data = 0;
    std::uint8_t control = 0;
};

struct Client {
    Board::Access access = Board::Access::Full;
    std::unique_ptr<Board::Connection> connection;
    std::string pending;           // bytes of a line not yet ended
    std::deque<std::string> asked; // requests handed over, not yet answered
    std::string unread;            // sent while its TAKE waits; the server reads it later
};

// What an answer says of who drives.
enum class Effect { None,
                    Drives,
                    Frees,
                    Busy };

// How one call on a connection answered: OK or ERR busy for the TAKE it had waited on.
enum class Turn { None,
                  Granted,
                  TimedOut };

// The board's clock stands still: a press lasts the whole input, whatever the machine's speed.
const Board::ClockPtr& StillClock()
{
    static const Board::ClockPtr clock = std::make_shared<Board::ManualClock>(0);
    return clock;
}

// One board for every input, brought to the same state before each: building a board
// (its bounded log) costs more than most inputs.
Board::VirtualBoard& CleanBoard()
{
    static Board::VirtualBoard board(StillClock());
    board.Out(Board::ControlPort, 0x00); // /WR released, whatever the last input left
    board.Out(Board::DataPort, 0x00);
    board.Reset();
    return board;
}

constexpr std::size_t Switches = 4;
constexpr std::size_t Buttons = 2;

// A fresh bench of inputs for every input, on the one board.
Board::BenchMount& CleanBench(Board::VirtualBoard& board)
{
    static Board::BenchMount mount(board);
    static const Board::BenchSetup setup = Board::ParseBench(
        R"({"banco": 1, "perifericos": [{"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"},
                                        {"nombre": "p", "tipo": "pulsadores", "pines": "PB0-PB1", "etiquetas": ["a", "b"]}]})",
        "fuzz.json");
    mount.Load(std::make_shared<Board::Bench>(setup, StillClock()));
    return mount;
}

// The bench as the board serves it, but no files are read here: every LOAD that gets as far
// as the bench is refused.
class InputsBench final : public Board::BenchAnswers {
public:
    explicit InputsBench(Board::BenchMount& mount) : mounted_(mount) {}
    void AppendNames(std::string& out) const override { mounted_.AppendNames(out); }
    bool AppendShow(std::string_view name, std::string& out) const override { return mounted_.AppendShow(name, out); }
    bool LoadFile(const std::string&, std::string& why) override
    {
        why = "no such file";
        return false;
    }
    bool Set(std::string_view name, std::string_view value, std::string& why) override
    {
        return mounted_.Set(name, value, why);
    }
    bool Press(std::string_view name, std::string_view key, std::optional<int> ms, std::string& why) override
    {
        return mounted_.Press(name, key, ms, why);
    }

private:
    Board::MountedBench mounted_;
};

class Harness {
public:
    Harness() : board_(CleanBoard()), bench_(CleanBench(board_)), protocol_(board_, &bench_)
    {
        for (std::size_t i = 0; i < Clients; ++i) {
            clients_[i].access = i < FirstSubmission ? Board::Access::Full : Board::Access::Submission;
            Connect(clients_[i]);
        }
        expected_.data = board_.In(Board::DataPort);
        expected_.control = board_.In(Board::ControlPort);
    }

    void Segment(std::uint8_t head, std::string_view bytes)
    {
        Client& client = clients_[head % Clients];
        if (head & HangUpBit)
            HangUp(client);
        if ((head & TimeOutBit) && client.connection->Waiting()) {
            std::erase(line_, client.connection->Id());
            std::string out;
            driverBefore_ = protocol_.Driver();
            const bool kept = client.connection->TimedOut(out);
            Answers(client, out, kept, Turn::TimedOut);
        }
        Send(client, bytes);
        Settle();
    }

    void Finish()
    {
        const auto chip = board_.ChipRegisters();
        Require((chip.modeWord & 0x80) != 0); // the last mode word, never a bit set/reset
        RequireDataRead(board_.In(Board::DataPort));
        Require(board_.In(Board::ControlPort) == expected_.control);
        RequireInputPins(chip);

        // A whole snapshot copies the full log: compare it on the first input
        // (so a saved crash input checks it when run alone) and on every 64th.
        static unsigned inputs = 0;
        if (inputs++ % 64 != 0)
            return;
        const Board::Snapshot state = board_.State();
        Require(chip.modeWord == state.modeWord);
        Require(chip.latches == state.latches);
        Require(state.log.size() <= Board::LogCapacity);
        Require(state.dataRegister == expected_.data);
        Require(state.controlRegister == expected_.control);
    }

private:
    void Connect(Client& client)
    {
        client.connection = std::make_unique<Board::Connection>(protocol_, nextId_++, client.access);
        client.pending.clear();
        client.asked.clear();
        client.unread.clear();
    }

    void HangUp(Client& client)
    {
        const Board::ClientId id = client.connection->Id();
        std::erase(line_, id);
        client.connection.reset();
        Require(protocol_.Driver() != id); // a driver that left frees the board
        Require(!protocol_.Waiting(id));
        Connect(client);
        Settle();
    }

    Client* Find(Board::ClientId id)
    {
        for (auto& client : clients_)
            if (client.connection->Id() == id)
                return &client;
        return nullptr;
    }

    // Hands the board to whoever the protocol names, feeds what waited unread, and checks
    // that no one waits while the board is free.
    void Settle()
    {
        bool moved = true;
        while (moved) {
            moved = false;
            while (const auto id = protocol_.TakeHandover()) {
                Require(!line_.empty() && line_.front() == *id); // first asked, first served
                line_.pop_front();
                Client* next = Find(*id);
                Require(next && next->connection->Waiting() && protocol_.Driver() == *id);
                std::string out;
                driverBefore_ = protocol_.Driver();
                const bool kept = next->connection->Granted(out);
                Answers(*next, out, kept, Turn::Granted);
                moved = true;
            }
            for (auto& client : clients_) {
                if (!client.unread.empty() && !client.connection->Waiting()) {
                    Send(client, std::exchange(client.unread, {}));
                    moved = true;
                }
            }
        }
        for (auto& client : clients_) {
            const Board::ClientId id = client.connection->Id();
            Require(client.connection->Waiting() == protocol_.Waiting(id));
            // Only the driver is ever inside a cycle.
            Require(!protocol_.InCycle(id) || protocol_.Driver() == id);
        }
        if (!protocol_.Driver())
            Require(line_.empty());
    }

    void Send(Client& client, std::string_view bytes)
    {
        if (client.connection->Waiting()) {
            client.unread.append(bytes);
            return;
        }
        // The requests this feed completes, and whether a line outgrows the limit.
        client.pending.append(bytes);
        bool tooLong = false;
        while (true) {
            const auto end = client.pending.find('\n');
            const std::size_t length = end == std::string::npos ? client.pending.size() : end;
            if (length > Board::MaxLineLength) {
                tooLong = true;
                break;
            }
            if (end == std::string::npos)
                break;
            client.asked.push_back(client.pending.substr(0, end));
            client.pending.erase(0, end + 1);
        }

        std::string out;
        driverBefore_ = protocol_.Driver();
        const bool kept = client.connection->Feed(bytes, out);
        if (client.connection->Waiting()) {
            // Lines after the waiting TAKE were kept unanswered, the too long one too.
            Answers(client, out, kept, Turn::None);
            return;
        }
        Require(kept == !tooLong);
        Answers(client, out, kept, Turn::None);
    }

    // Checks one call's answers against the client's oldest requests.
    void Answers(Client& client, std::string_view out, bool kept, Turn turn)
    {
        const Board::ClientId id = client.connection->Id();
        std::vector<std::string_view> answers;
        std::string_view rest = out;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            Require(end != std::string_view::npos); // every answer ends with its '\n'
            answers.push_back(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        if (!kept) {
            Require(!answers.empty() && answers.back() == "ERR line too long");
            answers.pop_back();
        }
        Require(answers.size() <= client.asked.size());

        std::optional<Effect> last; // the last answer that says who drives
        // Who drove as each request was answered: this client's own answers move it; after
        // its FREE a waiter may have been handed the board, so it is no longer known.
        driverKnown_ = true;
        std::optional<bool> inCycle; // from the last TAKE answered OK or FREE
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const std::string request = client.asked.front();
            client.asked.pop_front();
            const Turn here = i == 0 ? turn : Turn::None;
            const Effect effect = Check(request, answers[i], here, id, client.access);
            if (effect != Effect::None)
                last = effect;
            if (effect == Effect::Drives)
                driverBefore_ = id;
            else if (effect == Effect::Frees && driverBefore_ == id)
                driverKnown_ = false;
            const auto words = Words(request);
            if (words.size() == 1 && words[0] == "TAKE" && answers[i] == "OK")
                inCycle = true;
            else if (words.size() == 1 && words[0] == "FREE")
                inCycle = false;
        }
        if (turn != Turn::None)
            Require(!answers.empty()); // the TAKE it waited on, at least

        if (client.connection->Waiting()) {
            // Stopped at a TAKE that waits: it is the oldest unanswered request.
            Require(kept && !client.asked.empty() && Words(client.asked.front()).size() == 1 &&
                    Words(client.asked.front())[0] == "TAKE");
            Require(protocol_.Driver().has_value() && protocol_.Driver() != id);
            line_.push_back(id);
        } else {
            Require(client.asked.empty() || !kept); // every request answered
            if (last == Effect::Drives)
                Require(protocol_.Driver() == id);
            else if (last == Effect::Frees || last == Effect::Busy)
                Require(protocol_.Driver() != id);
            if (inCycle)
                Require(protocol_.InCycle(id) == *inCycle);
        }
        RequireDataRead(board_.In(Board::DataPort));
        Require(board_.In(Board::ControlPort) == expected_.control);

        if (!kept)
            HangUp(client); // the server closes such a connection
    }

    Effect Check(std::string_view request, std::string_view answer, Turn turn, Board::ClientId client,
                 Board::Access access)
    {
        const auto words = Words(request);
        const std::string_view verb = words.empty() ? std::string_view() : words[0];
        if (access == Board::Access::Submission && (verb == "LOAD" || verb == "SET" || verb == "PRESS")) {
            Require(turn == Turn::None);
            // LOAD answers as BENCH does, and changes nothing, as SET and PRESS do.
            Require(answer == (verb == "LOAD" ? "OK sw p" : "OK"));
            return Effect::None;
        }
        if (access == Board::Access::Submission && verb == "SHOW" && words.size() == 2 &&
            (words[1] == "sw" || words[1] == "p")) {
            // What the person works is read from the port, never shown to the program.
            Require(answer == "ERR not on this socket");
            return Effect::None;
        }
        std::optional<std::uint32_t> port;
        std::optional<std::uint32_t> value;
        bool wellFormed = false;
        if ((verb == "STATE" || verb == "RESET" || verb == "TAKE" || verb == "FREE" || verb == "BENCH") &&
            words.size() == 1) {
            wellFormed = true;
        } else if (verb == "SHOW" && words.size() == 2) {
            if (words[1] == "sw")
                Require(answer == "OK interruptores " + SwitchBits());
            else if (words[1] == "p")
                Require(answer == "OK pulsadores " + ButtonBits());
            else
                Require(answer == "ERR unknown peripheral");
            return Effect::None;
        } else if (verb == "SET" || verb == "PRESS") {
            CheckInput(words, answer);
            return Effect::None;
        } else if (verb == "LOAD" && words.size() >= 2) {
            // The path as the board takes it, NUL bytes (refused) and all.
            const bool absolute =
                words[1].starts_with('/') && request.find('\0') == std::string_view::npos;
            const bool otherDrives = driverBefore_.has_value() && driverBefore_ != client;
            Require(answer.starts_with("ERR "));
            if (driverKnown_)
                Require((answer == "ERR busy") == (absolute && otherDrives));
            else
                Require(answer != "ERR busy" || absolute);
            return Effect::None;
        } else if ((verb == "IN" && words.size() == 2) || (verb == "OUT" && words.size() == 3)) {
            port = ReferenceNumber(words[1]);
            Require(Board::ParseNumber(words[1]) == port);
            wellFormed = port && *port >= Board::DataPort && *port <= Board::ControlPort;
            if (verb == "OUT") {
                value = ReferenceNumber(words[2]);
                Require(Board::ParseNumber(words[2]) == value);
                wellFormed = wellFormed && value && *value <= Board::MaxValue;
            }
        }
        const bool drives = verb == "OUT" || verb == "RESET";
        const bool take = wellFormed && verb == "TAKE";
        // The turn answers the TAKE the call was waiting on.
        if (turn == Turn::Granted)
            Require(take && answer == "OK");
        if (turn == Turn::TimedOut)
            Require(take && answer == "ERR busy");

        if (answer.starts_with("ERR ")) {
            Require(answer.size() > 4);
            if (answer == "ERR busy") {
                if (take) {
                    Require(turn == Turn::TimedOut); // never at once: it waits first
                    return Effect::None;
                }
                Require(drives && protocol_.Driver().has_value());
                return Effect::Busy;
            }
            Require(!wellFormed); // a sound request is answered, or refused only as busy
            return Effect::None;
        }
        Require(answer.starts_with("OK") && wellFormed);

        const auto answerWords = Words(answer);
        if (verb == "BENCH") {
            Require(answer == "OK sw p");
            return Effect::None;
        }
        if (verb == "STATE") {
            Require(answerWords.size() == 5);
            for (std::size_t i = 1; i < answerWords.size(); ++i)
                Require(IsHexByte(answerWords[i]));
            return Effect::None;
        }
        if (verb == "IN") {
            Require(answerWords.size() == 2 && IsHexByte(answerWords[1]));
            const std::uint8_t read = HexByte(answerWords[1]);
            if (*port == Board::DataPort)
                RequireDataRead(read);
            else if (*port == Board::ControlPort)
                Require(read == expected_.control);
            return Effect::None;
        }
        Require(answer == "OK");
        if (verb == "FREE")
            return Effect::Frees;
        if (verb == "OUT") {
            const auto byte = static_cast<std::uint8_t>(*value & 0xFF);
            if (*port == Board::DataPort)
                expected_.data = byte;
            else if (*port == Board::ControlPort)
                expected_.control = byte;
        }
        return Effect::Drives;
    }

    // SET and PRESS against the model: answered whoever drives, OK exactly when the value is
    // one the part takes, and then the model follows.
    void CheckInput(const std::vector<std::string_view>& words, std::string_view answer)
    {
        Require(answer == "OK" || (answer.starts_with("ERR ") && answer != "ERR busy" && answer.size() > 4));
        const bool set = words[0] == "SET";
        if (words.size() < 3 || words.size() > (set ? 3u : 4u)) {
            Require(answer.starts_with("ERR "));
            return;
        }
        const std::string_view name = words[1];
        if (name != "sw" && name != "p") {
            Require(answer == "ERR unknown peripheral");
            return;
        }
        if (set) {
            const std::string_view bits = words[2];
            const bool takes = name == "sw" && bits.size() == Switches && bits.find_first_not_of("01") == std::string_view::npos;
            Require((answer == "OK") == takes);
            if (takes)
                for (std::size_t i = 0; i < Switches; ++i)
                    switches_[i] = bits[Switches - 1 - i] == '1';
            return;
        }
        std::optional<std::size_t> line;
        const std::string_view key = words[2];
        if (key == "0" || key == "a")
            line = 0;
        else if (key == "1" || key == "b")
            line = 1;
        bool takes = name == "p" && line.has_value();
        if (words.size() == 4) {
            const auto ms = ReferenceNumber(words[3]);
            takes = takes && ms && *ms >= 1 && *ms <= 60000;
        }
        Require((answer == "OK") == takes);
        if (takes)
            pressed_[*line] = true; // the clock stands still: held to the end
    }

    std::string SwitchBits() const
    {
        std::string bits;
        for (std::size_t i = Switches; i-- > 0;)
            bits.push_back(switches_[i] ? '1' : '0');
        return bits;
    }

    std::string ButtonBits() const
    {
        std::string bits;
        for (std::size_t i = Buttons; i-- > 0;)
            bits.push_back(pressed_[i] ? '1' : '0');
        return bits;
    }

    // A port the 8255 leaves as an input in mode 0 carries what the parts drive: the switches
    // as set (active high), the buttons low while pressed and pulled up otherwise.
    void RequireInputPins(const Board::VirtualBoard::Registers& chip) const
    {
        const Board::BoardLines lines = board_.Lines();
        const bool portAInput = (chip.modeWord & 0x70) == 0x10; // group A mode 0, A input
        const bool portBInput = (chip.modeWord & 0x06) == 0x02; // group B mode 0, B input
        for (std::size_t i = 0; portAInput && i < Switches; ++i)
            Require(((lines.ports[0].level >> i) & 1u) == (switches_[i] ? 1u : 0u));
        for (std::size_t i = 0; portBInput && i < Buttons; ++i)
            Require(((lines.ports[1].level >> i) & 1u) == (pressed_[i] ? 0u : 1u));
    }

    // IN 0x378 reads the data register while the PC drives the lines (bit 5 = 0). Turned
    // around, it reads the lines: pulled up to 0xFF, unless /RD is low on a register the 8255
    // can read, when they carry its byte (which the model's own tests pin), so any byte.
    void RequireDataRead(std::uint8_t read) const
    {
        namespace Bit = Wire::ControlBit;
        const std::uint8_t control = expected_.control;
        if ((control & Bit::Direction) == 0) {
            Require(read == expected_.data);
            return;
        }
        const bool readLow = (control & Bit::AutoFd) != 0;
        const bool controlRegister = (control & Bit::Init) != 0 && (control & Bit::SelectIn) == 0; // A1 A0 = 11
        if (!readLow || controlRegister)
            Require(read == 0xFF);
    }

    Board::VirtualBoard& board_;
    InputsBench bench_;
    std::array<bool, Switches> switches_{};
    std::array<bool, Buttons> pressed_{};
    Board::BoardProtocol protocol_;
    std::optional<Board::ClientId> driverBefore_; // see Answers
    bool driverKnown_ = true;
    std::array<Client, Clients> clients_;
    std::deque<Board::ClientId> line_; // waiting TAKEs as the harness saw them start
    Expected expected_;
    Board::ClientId nextId_ = 1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    Harness harness;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t end = std::min(input.find(static_cast<char>(Separator), at), input.size());
        if (end > at)
            harness.Segment(static_cast<std::uint8_t>(input[at]), input.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    harness.Finish();
    return 0;
}
