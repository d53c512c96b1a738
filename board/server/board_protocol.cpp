#include "board_protocol.h"

#include <algorithm>

#include "part_types.h"

namespace Board {
namespace {

constexpr std::size_t MaxWords = 4;

// Splits at runs of spaces; more words than MaxWords shows as count > MaxWords.
struct Words {
    std::array<std::string_view, MaxWords> word{};
    std::size_t count = 0;
};

Words SplitWords(std::string_view line)
{
    Words words;
    while (true) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        line.remove_prefix(start);
        const auto end = line.find(' ');
        if (words.count < MaxWords)
            words.word[words.count] = line.substr(0, end);
        ++words.count;
        if (end == std::string_view::npos)
            break;
        line.remove_prefix(end);
    }
    return words;
}

Reply AppendError(std::string& out, std::string_view reason)
{
    out.append(Wire::ErrorPrefix);
    out.append(reason);
    out.push_back('\n');
    return Reply::Now;
}

Reply AppendOk(std::string& out)
{
    out.append(OkAnswer);
    return Reply::Now;
}

// What follows the first word and the spaces after it: LOAD's path, spaces and all.
std::string_view RestAfterVerb(std::string_view line)
{
    const auto start = line.find_first_not_of(' ');
    const auto gap = line.find(' ', start);
    if (gap == std::string_view::npos)
        return {};
    const auto rest = line.find_first_not_of(' ', gap);
    return rest == std::string_view::npos ? std::string_view{} : line.substr(rest);
}

// A SHOW of a part the person works: its type, the answer's first word, says so.
bool IsInputShown(std::string_view shown)
{
    return IsInputPartType(shown.substr(0, shown.find(' ')));
}

bool IsPort(std::uint32_t port)
{
    return port >= DataPort && port <= ControlPort;
}

} // namespace

bool BoardProtocol::MayDrive(ClientId client)
{
    if (!driver_)
        driver_ = client;
    return *driver_ == client;
}

bool BoardProtocol::Waiting(ClientId client) const
{
    return std::find(line_.begin(), line_.end(), client) != line_.end();
}

void BoardProtocol::StopDriving(ClientId client)
{
    if (driver_ != client)
        return;
    driver_.reset();
    taken_ = false;
    holding_ = false;
    // A strobe it left asserted is written by whoever releases it next.
    board_.DriverLeft();
    if (!line_.empty()) {
        driver_ = line_.front();
        line_.erase(line_.begin());
        handover_ = driver_;
        taken_ = true;
    }
}

void BoardProtocol::Release(ClientId client)
{
    std::erase(line_, client);
    if (handover_ == client)
        handover_.reset();
    StopDriving(client);
}

void BoardProtocol::GiveUp(ClientId client, std::string& out)
{
    std::erase(line_, client);
    out.append(BusyAnswer);
}


// Each request's first word, how many arguments it takes, and what answers it.
const std::array<BoardProtocol::Request, 11> BoardProtocol::Requests{{
    {Wire::OutRequest, 2, &BoardProtocol::AnswerOut},
    {Wire::InRequest, 1, &BoardProtocol::AnswerIn},
    {Wire::StateRequest, 0, &BoardProtocol::AnswerState},
    {Wire::ResetRequest, 0, &BoardProtocol::AnswerReset},
    {Wire::TakeRequest, 0, &BoardProtocol::AnswerTake},
    {Wire::FreeRequest, 0, &BoardProtocol::AnswerFree},
    {Wire::BenchRequest, 0, &BoardProtocol::AnswerBench},
    {Wire::ShowRequest, 1, &BoardProtocol::AnswerShow},
    {Wire::LoadRequest, RestOfLine, &BoardProtocol::AnswerLoad},
    {Wire::SetRequest, 2, &BoardProtocol::AnswerSet},
    {Wire::PressRequest, 2, &BoardProtocol::AnswerPress, 1},
}};

Reply BoardProtocol::Answer(ClientId client, std::string_view line, std::string& out, Access access)
{
    if (driver_ == client)
        holding_ = false;
    const Words words = SplitWords(line);
    if (words.count == 0)
        return AppendError(out, "empty request");
    if (const auto reply = AnswerByAccess(client, words.word[0], words.count == 2 ? words.word[1] : "", out, access))
        return *reply;
    const auto request = std::find_if(Requests.begin(), Requests.end(),
                                      [&](const Request& r) { return r.verb == words.word[0]; });
    if (request == Requests.end())
        return AppendError(out, Wire::Reason::UnknownRequest);
    if (request->arguments == RestOfLine) {
        if (words.count < 2)
            return AppendError(out, "missing argument");
        return (this->*request->answer)(client, {RestAfterVerb(line), {}}, out);
    }
    if (words.count - 1 < request->arguments)
        return AppendError(out, "missing argument");
    if (words.count - 1 > request->arguments + request->optional)
        return AppendError(out, "extra argument");
    return (this->*request->answer)(client, {words.word[1], words.word[2], words.word[3]}, out);
}

std::optional<Reply> BoardProtocol::AnswerByAccess(ClientId client, std::string_view verb, std::string_view name,
                                                   std::string& out, Access access)
{
    if (access == Access::Checker && verb == Wire::ResetRequest) {
        // The person at the bench presses reset whoever holds the bus.
        board_.Reset();
        return AppendOk(out);
    }
    if (access != Access::Submission)
        return std::nullopt;
    if (verb == Wire::LoadRequest) {
        // Its own bench file is the teacher's here, but the chip starts over as at home.
        if (!driver_ || *driver_ == client)
            board_.Reset();
        return AnswerBench(client, {}, out);
    }
    if (verb == Wire::SetRequest || verb == Wire::PressRequest)
        return AppendOk(out);
    if (verb == Wire::ShowRequest && bench_) {
        // What the person sets or presses is for the program to read from its port.
        std::string shown;
        if (bench_->AppendShow(name, shown) && IsInputShown(shown))
            return AppendError(out, Wire::Reason::NotOnThisSocket);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> BoardProtocol::Port(std::string_view text, std::string& out)
{
    const auto port = ParseNumber(text);
    if (!port)
        AppendError(out, "bad port number");
    else if (!IsPort(*port))
        AppendError(out, "port out of range");
    else
        return static_cast<std::uint16_t>(*port);
    return std::nullopt;
}

Reply BoardProtocol::AnswerOut(ClientId client, const Arguments& arguments, std::string& out)
{
    const auto port = Port(arguments[0], out);
    if (!port)
        return Reply::Now;
    const auto value = ParseNumber(arguments[1]);
    if (!value)
        return AppendError(out, "bad value");
    if (*value > MaxValue)
        return AppendError(out, "value over 0xFFFF");
    if (!MayDrive(client))
        return AppendError(out, Wire::Reason::Busy);
    // The status register is the board's inputs; the PC cannot write it.
    if (*port != StatusPort)
        board_.Out(*port, static_cast<std::uint8_t>(*value & 0xFF));
    holding_ = *port == ControlPort && (*value & (Wire::ControlBit::Strobe | Wire::ControlBit::AutoFd)) != 0;
    return AppendOk(out);
}

Reply BoardProtocol::AnswerIn(ClientId, const Arguments& arguments, std::string& out)
{
    const auto port = Port(arguments[0], out);
    if (!port)
        return Reply::Now;
    out.append(Wire::OkWord);
    Wire::AppendByte(out, board_.In(*port));
    out.push_back('\n');
    return Reply::Now;
}

Reply BoardProtocol::AnswerState(ClientId, const Arguments&, std::string& out)
{
    const auto chip = board_.ChipRegisters();
    out.append(Wire::OkWord);
    Wire::AppendByte(out, chip.modeWord);
    for (const auto latch : chip.latches)
        Wire::AppendByte(out, latch);
    out.push_back('\n');
    return Reply::Now;
}

Reply BoardProtocol::AnswerReset(ClientId client, const Arguments&, std::string& out)
{
    if (!MayDrive(client))
        return AppendError(out, Wire::Reason::Busy);
    board_.Reset();
    return AppendOk(out);
}

Reply BoardProtocol::AnswerTake(ClientId client, const Arguments&, std::string& out)
{
    if (MayDrive(client)) {
        taken_ = true;
        return AppendOk(out);
    }
    // One request at a time per client, so a client is in the line at most once.
    if (!Waiting(client))
        line_.push_back(client);
    return Reply::Later;
}

Reply BoardProtocol::AnswerFree(ClientId client, const Arguments&, std::string& out)
{
    StopDriving(client);
    return AppendOk(out);
}

Reply BoardProtocol::AnswerBench(ClientId, const Arguments&, std::string& out)
{
    out.append(Wire::OkWord);
    if (bench_)
        bench_->AppendNames(out);
    out.push_back('\n');
    return Reply::Now;
}

Reply BoardProtocol::AnswerShow(ClientId, const Arguments& arguments, std::string& out)
{
    // What is shown includes what came due on its own (a press let go) since the last access.
    board_.CatchUp();
    const std::size_t start = out.size();
    out.append(Wire::OkWord).push_back(' ');
    if (!bench_ || !bench_->AppendShow(arguments[0], out)) {
        out.resize(start);
        return AppendError(out, Wire::Reason::UnknownPeripheral);
    }
    out.push_back('\n');
    return Reply::Now;
}

Reply BoardProtocol::AnswerLoad(ClientId client, const Arguments& arguments, std::string& out)
{
    const std::string_view path = arguments[0];
    if (!path.starts_with('/'))
        return AppendError(out, "path not absolute");
    // The file system would read a NUL as the path's end: another file than the one named.
    if (path.find('\0') != std::string_view::npos)
        return AppendError(out, "bad path");
    if (driver_ && *driver_ != client)
        return AppendError(out, Wire::Reason::Busy);
    if (!bench_)
        return AppendError(out, "no bench on this board");
    std::string why;
    if (!bench_->LoadFile(std::string(path), why))
        return AppendError(out, why);
    return AnswerBench(client, {}, out);
}

Reply BoardProtocol::AnswerSet(ClientId, const Arguments& arguments, std::string& out)
{
    std::string why = std::string(Wire::Reason::UnknownPeripheral);
    if (!bench_ || !bench_->Set(arguments[0], arguments[1], why))
        return AppendError(out, why);
    return AppendOk(out);
}

Reply BoardProtocol::AnswerPress(ClientId, const Arguments& arguments, std::string& out)
{
    std::optional<int> ms;
    if (!arguments[2].empty()) {
        // Past the limit reads as just past it, for the bench's own reason.
        const auto number = ParseNumber(arguments[2], Wire::MaxPressMs + 1);
        if (!number) {
            // A name not on the bench is that, whatever follows it.
            std::string shown;
            if (!bench_ || !bench_->AppendShow(arguments[0], shown))
                return AppendError(out, Wire::Reason::UnknownPeripheral);
            return AppendError(out, "«" + std::string(arguments[2].substr(0, 32)) + "» no es una duración en ms");
        }
        ms = static_cast<int>(*number);
    }
    std::string why = std::string(Wire::Reason::UnknownPeripheral);
    if (!bench_ || !bench_->Press(arguments[0], arguments[1], ms, why))
        return AppendError(out, why);
    return AppendOk(out);
}

bool Connection::Feed(std::string_view bytes, std::string& out)
{
    if (waiting_) {
        // Only a client that does not wait for its answer gets here; its bytes wait too.
        if (kept_.size() + bytes.size() > MaxKept) {
            out.append(LineTooLong);
            return false;
        }
        kept_.append(bytes);
        return true;
    }
    return Answer(bytes, out);
}

bool Connection::Granted(std::string& out)
{
    out.append(OkAnswer);
    waiting_ = false;
    return Answer(std::exchange(kept_, {}), out);
}

bool Connection::TimedOut(std::string& out)
{
    protocol_.GiveUp(id_, out);
    waiting_ = false;
    return Answer(std::exchange(kept_, {}), out);
}

bool Connection::Answer(std::string_view bytes, std::string& out)
{
    const auto stop = lines_.Feed(bytes, [&](std::string_view line) {
        return protocol_.Answer(id_, line, out, access_) == Reply::Now;
    });
    if (stop == LineSplitter::Stop::TooLong) {
        out.append(LineTooLong);
        return false;
    }
    if (stop == LineSplitter::Stop::Paused) {
        waiting_ = true;
        kept_.assign(bytes);
    }
    return true;
}

} // namespace Board