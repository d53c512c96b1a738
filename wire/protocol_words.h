#pragma once
// Board protocol 1: the words both ends of the socket speak.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Wire {

// The greeting a board sends on accepting a client, without its '\n'.
inline constexpr std::string_view GreetingLine = "PPI-BOARD 1";
// Longest request, not counting its '\n': room for LOAD's path.
inline constexpr std::size_t MaxLineLength = 4096;
// Clients a board serves at once; one more is turned away.
inline constexpr std::size_t MaxClients = 8;
// Values above this get ERR; so do ports outside DataPort..ControlPort.
inline constexpr std::uint32_t MaxValue = 0xFFFF;

// The requests, each the first word of its line.
inline constexpr std::string_view OutRequest = "OUT"; // OUT <port> <value>
inline constexpr std::string_view InRequest = "IN";   // IN <port>
inline constexpr std::string_view StateRequest = "STATE";
inline constexpr std::string_view ResetRequest = "RESET";
inline constexpr std::string_view BenchRequest = "BENCH";
inline constexpr std::string_view ShowRequest = "SHOW"; // SHOW <name>
// LOAD <absolute path>: the path is the rest of the line, spaces and all. Answered as BENCH,
// or "ERR <reason>" with the bench as it was.
inline constexpr std::string_view LoadRequest = "LOAD";
// The world outside the PC working the bench's inputs, from any client: SET <name> <value>
// (switches' bits as SHOW gives them, an ADC's volts), PRESS <name> <key> [ms] (a button or
// a key held for ms, 1-60000, then released). "OK", or "ERR <reason>" and nothing changed.
inline constexpr std::string_view SetRequest = "SET";
inline constexpr std::string_view PressRequest = "PRESS";
inline constexpr int MinPressMs = 1;
inline constexpr int MaxPressMs = 60000;

// Programs share a board cycle by cycle: TAKE before a cycle's first access (answered
// "OK" once this client drives, or "ERR busy" after TakeWaitMs in line), FREE after its
// last. A board older than these answers them "ERR unknown request".
inline constexpr std::string_view TakeRequest = "TAKE";
inline constexpr std::string_view FreeRequest = "FREE";
inline constexpr int TakeWaitMs = 1000;

// Every answer starts with one of these: "OK" alone or followed by a space and fields,
// "ERR " and a reason.
inline constexpr std::string_view OkWord = "OK";
inline constexpr std::string_view ErrorPrefix = "ERR ";

// Reasons after "ERR " that a client acts on.
namespace Reason {
inline constexpr std::string_view Busy = "busy";
inline constexpr std::string_view TooManyClients = "too many clients";
inline constexpr std::string_view WrongUser = "wrong user";
inline constexpr std::string_view LineTooLong = "line too long";
inline constexpr std::string_view UnknownRequest = "unknown request";
inline constexpr std::string_view UnknownPeripheral = "unknown peripheral";
inline constexpr std::string_view NotOnThisSocket = "not on this socket";
} // namespace Reason

} // namespace Wire
