#!/usr/bin/env python3
"""Plants known faults one at a time and runs the test suite after each.

Each fault in FAULTS is a small, plausible mistake: one exact snippet of one source file
replaced by another. For every fault the script copies the tree (the working tree as it is,
uncommitted changes included) into a scratch directory, plants the fault there, rebuilds
incrementally in a build directory of its own, runs ctest, and says whether the suite caught
the fault (some test failed) or let it survive (every test passed). The working tree is never
written to, so an interrupted run (Ctrl+C) leaves nothing behind in it.

A fault whose original snippet is no longer found exactly once in the file it names stops the
run before anything is built: the table must follow the code, not rot beside it.

Run by hand before a release (it rebuilds once per fault, so it stays out of CI):

    scripts/planted-faults.py                 # every fault, the whole suite after each
    scripts/planted-faults.py --quick         # each fault against its neighbours' tests only
    scripts/planted-faults.py --only ninth-client-served --only sighup-ignored
    scripts/planted-faults.py -L faults       # the whole table, only the tests labelled faults
    scripts/planted-faults.py --check         # only check that every fault still applies
    scripts/planted-faults.py --list

Exit status: 0 every fault caught; 1 some fault survived; 2 the table no longer fits the code,
a fault did not build, or the suite fails with no fault planted; 130 interrupted.
"""

import argparse
import dataclasses
import filecmp
import os
import re
import shutil
import subprocess
import sys
import time


@dataclasses.dataclass(frozen=True)
class Fault:
    id: str
    file: str  # relative to the repository's root
    original: str  # must occur exactly once in file
    replacement: str
    breaks: str  # what a user or a peer loses
    tests: str  # ctest -R pattern of the tests beside it, for --quick


FAULTS = [
    # ---- bus: the board client and the other backends ----
    Fault(
        "answer-deadline-restarts",
        "bus/board_port.cpp",
        "                SetReceiveTimeout(left);",
        "                SetReceiveTimeout(AnswerTimeout);",
        "a board that sends half an answer and goes silent holds the write past 2 s",
        r"^BoardPort\.",
    ),
    Fault(
        "pipeline-writes-pass-take",
        "bus/pipelined_port.cpp",
        "        if (gated && asked.order != Order::Read)\n            break;",
        "        if (gated && asked.order == Order::Gate)\n            break;",
        "a cycle's writes go out behind a TAKE still waiting in line: refused after its second, "
        "they drive a board the client was told it did not get",
        r"^BoardPort\.|^PipelinedPort\.",
    ),
    Fault(
        "pipeline-bound-ignored",
        "bus/pipelined_port.cpp",
        "        if (!first && unansweredBytes_ + batch_.size() + size > maxUnanswered_)",
        "        if (!first && batch_.size() + size > maxUnanswered_)",
        "a serial line without flow control is sent more than its bound before its answers are read",
        r"^PipelinedPort\.",
    ),
    Fault(
        "pipeline-hold-before-strobe",
        "bus/pipelined_port.cpp",
        "    if (hold.count() <= 0)\n        return;\n    Settle();\n    PortAccess::Sleep(hold);",
        "    if (hold.count() <= 0)\n        return;\n    PortAccess::Sleep(hold);",
        "the hold is spent before the strobe is sent: the board sees /WR for no time at all",
        r"^BoardPort\.",
    ),
    Fault(
        "no-send-timeout",
        "bus/board_port.cpp",
        "        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);",
        "        (void)sendTimeout;",
        "a board whose queue is full blocks the client for ever instead of 2 s",
        r"^BoardPort\.",
    ),
    Fault(
        "ppdev-claim-kept",
        "bus/ppdev_port.cpp",
        "        driver_->Release();\n        if (err)\n            ThrowClaimError(path_, \"PPRCONTROL\", err);",
        "        if (err)\n            ThrowClaimError(path_, \"PPRCONTROL\", err);\n        driver_->Release();",
        "a failed first control read leaves the parallel port claimed",
        r"^PpdevPort\.",
    ),
    Fault(
        "ioperm-two-ports",
        "bus/direct_io_port.cpp",
        "constexpr unsigned long PortCount = ControlPort - DataPort + 1;",
        "constexpr unsigned long PortCount = ControlPort - DataPort;",
        "direct I/O asks for 0x378-0x379 only; the first control write faults the process",
        r"^DirectIoPort\.",
    ),
    Fault(
        "probe-keeps-read-asserted",
        "bus/direct_io_port.cpp",
        "        const auto probing = static_cast<std::uint8_t>((byte | ControlBit::Direction) & ~ControlBit::AutoFd);",
        "        const auto probing = static_cast<std::uint8_t>(byte | ControlBit::Direction);",
        "lab code turning the lines around with /RD asserted probes them while the 8255 drives them",
        r"DirectIoPort",
    ),
    # ---- bus: the read cycle on every backend ----
    Fault(
        "read-lines-kept-turned",
        "bus/read_cycle.cpp",
        "        port.Out32(ControlPort, address);\n    } catch (...) {\n        if (readAsserted)",
        "    } catch (...) {\n        if (readAsserted)",
        "a read leaves the data lines turned around: the next write's byte reaches the 8255 only with its code",
        r"ReadCycle|PpdevPort\.|DirectIoPort\.|BoardPort\.",
    ),
    Fault(
        "read-failure-leaves-rd-low",
        "bus/read_cycle.cpp",
        "        readAsserted = true;\n",
        "",
        "a read that fails after /RD went low leaves /RD low and the lines turned around",
        r"ReadCycle|PpdevPort\.|BoardPort\.",
    ),
    Fault(
        "read-control-accepted",
        "bus/read_cycle.cpp",
        "code == RegisterCode::PortC;",
        "code == RegisterCode::PortC || code == RegisterCode::Control;",
        "a read of CONTROL asserts /RD with A1 A0 = 11 and returns the pull-ups' 0xFF as if it were a byte",
        r"ReadCycle",
    ),
    Fault(
        "ppdev-datadir-before-release",
        "bus/ppdev_port.cpp",
        "        Check(driver_->WriteControl(byte & DriverControlBits), \"PPWCONTROL\");\n"
        "        const bool readRaised = (control_ & ControlBit::AutoFd) && !(byte & ControlBit::AutoFd);\n"
        "        control_ = static_cast<std::uint8_t>((control_ & ControlBit::Direction) | (byte & ~ControlBit::Direction));\n"
        "        if (readRaised)\n"
        "            driver_->Wait(ReadSettle);\n"
        "        if (!reverse && turning) {\n"
        "            Check(driver_->SetDataDirection(false), \"PPDATADIR\");\n"
        "            directionSet_ = true;\n"
        "            control_ &= static_cast<std::uint8_t>(~ControlBit::Direction);\n"
        "        }\n",
        "        if (!reverse && turning) {\n"
        "            Check(driver_->SetDataDirection(false), \"PPDATADIR\");\n"
        "            directionSet_ = true;\n"
        "            control_ &= static_cast<std::uint8_t>(~ControlBit::Direction);\n"
        "        }\n"
        "        Check(driver_->WriteControl(byte & DriverControlBits), \"PPWCONTROL\");\n"
        "        const bool readRaised = (control_ & ControlBit::AutoFd) && !(byte & ControlBit::AutoFd);\n"
        "        control_ = static_cast<std::uint8_t>((control_ & ControlBit::Direction) | (byte & ~ControlBit::Direction));\n"
        "        if (readRaised)\n"
        "            driver_->Wait(ReadSettle);\n",
        "ppdev gives the data lines back to the PC before /RD has risen: the PC drives against the 8255",
        r"^PpdevPort\.",
    ),
    Fault(
        "ppdev-tristate-unchecked",
        "bus/ppdev_port.cpp",
        "            if (!canTurnAround_)\n                CheckCanTurnAround();\n",
        "",
        "a port that cannot tristate is read anyway, and the byte read is the PC's own latch",
        r"^PpdevPort\.",
    ),
    Fault(
        "ppdev-control-high-bits",
        "bus/ppdev_port.cpp",
        "Check(driver_->WriteControl(byte & DriverControlBits), \"PPWCONTROL\");",
        "Check(driver_->WriteControl(byte), \"PPWCONTROL\");",
        "bits 4-7 go to PPWCONTROL, which the driver drops with a kernel warning on every read",
        r"^PpdevPort\.",
    ),
    Fault(
        "ppdev-no-settle",
        "bus/ppdev_port.cpp",
        "        const bool readRaised = (control_ & ControlBit::AutoFd) && !(byte & ControlBit::AutoFd);",
        "        const bool readRaised = !(control_ & ControlBit::AutoFd) && (byte & ControlBit::AutoFd);",
        "ppdev settles when /RD falls, not when it rises: the PC takes the lines back before a slow pin 14 has risen",
        r"^PpdevPort\.",
    ),
    Fault(
        "direct-io-probe-needs-both",
        "bus/direct_io_port.cpp",
        "            drives = drives || echoed;",
        "            drives = drives && echoed;",
        "direct I/O reads a port that echoed one probe pattern, so is not bidirectional",
        r"^DirectIoPort\.",
    ),
    Fault(
        "direct-io-no-settle",
        "bus/direct_io_port.cpp",
        "        const bool readRaised = (control_ & ControlBit::AutoFd) && !(byte & ControlBit::AutoFd);",
        "        const bool readRaised = !(control_ & ControlBit::AutoFd) && (byte & ControlBit::AutoFd);",
        "direct I/O settles when /RD falls, not when it rises: the PC takes the lines back before a slow pin 14 has risen",
        r"^DirectIoPort\.",
    ),
    Fault(
        "direct-io-bit5-unshadowed",
        "bus/direct_io_port.cpp",
        "        return static_cast<std::uint8_t>((value & ~ControlBit::Direction) | (control_ & ControlBit::Direction));",
        "        return value;",
        "a port whose bit 5 reads back as 1 turns the lines around at every write's first release",
        r"^DirectIoPort\.",
    ),
    # ---- the hold in microseconds, and libppi ----
    Fault(
        "hold-rounded-down-to-milliseconds",
        "bus/sleep.cpp",
        "    const long long total = static_cast<long long>(hold.count()) * 1'000LL;",
        "    const long long total = static_cast<long long>(hold.count() / 1000) * 1'000'000LL;",
        "a hold of 0.5 ms is no hold at all, and 1.5 ms is 1 ms: multiplexing and stepping run too fast",
        r"^Hold\.|HoldUnderSignals",
    ),
    Fault(
        "hold-decimals-dropped",
        "tools/common/values.cpp",
        "std::chrono::microseconds(static_cast<long long>(*ms) * 1000 + thousandths)",
        "std::chrono::microseconds(static_cast<long long>(*ms) * 1000)",
        "ppi-write --hold 0.5 and ppi-read --hold 0.5 hold /WR and /RD for no time at all",
        r"ReadArguments|HoldOption",
    ),
    Fault(
        "ppi-write-hold-ignored",
        "tools/ppi-write/main.cpp",
        "                seam_.WritePPI(step.code, step.data, hold_);",
        "                seam_.WritePPI(step.code, step.data);",
        "ppi-write --hold 0.5 still holds /WR for 50 ms: a multiplexed display flickers",
        r"^PpiWriteOnBoard\.",
    ),
    Fault(
        "lib-byte-above-255-written",
        "lib/ppi.cpp",
        "        if (byte < 0 || byte > 0xFF)",
        "        if (byte < 0)",
        "ppi_write(p, PPI_PORTA, 256) writes 0x00 instead of failing with EINVAL",
        r"Libppi",
    ),
    Fault(
        "lib-errno-always-eio",
        "lib/ppi.cpp",
        "            return error.Code().value() != 0 ? error.Code().value() : EIO;",
        "            return EIO;",
        "a program cannot tell a busy board (EBUSY) or a missing one (ENOENT) from any other failure",
        r"Libppi",
    ),
    Fault(
        "lib-unknown-peripheral-eproto",
        "bus/board_port.cpp",
        "                        : *reason == Wire::Reason::UnknownPeripheral ? ENOENT",
        "                        : *reason == Wire::Reason::UnknownPeripheral ? EPROTO",
        "ppi_set on a name not on the bench is EPROTO, as if the board were not a board",
        r"Libppi",
    ),
    Fault(
        "lib-load-path-left-relative",
        "lib/ppi.cpp",
        "std::filesystem::absolute(std::filesystem::path(given)).string()",
        "std::string(given)",
        "ppi_load(p, \"banco.json\") asks the board for a path relative to the board's own folder",
        r"Libppi",
    ),
    Fault(
        "lib-unknown-part-on-set-raw",
        "lib/ppi.cpp",
        "    if (reason == Wire::Reason::UnknownPeripheral)\n        ThrowNotOnBench(peripheral);\n",
        "",
        "ppi_set on a part not on the bench says the protocol's English and is EPROTO, not ENOENT",
        r"LibppiBoardAnswers",
    ),
    Fault(
        "ppi-write-refused-input-goes-on",
        "tools/ppi-write/main.cpp",
        "                if (Refused(step, \"pon\", seam_.SetInput(step.name, step.text)))\n                    return ExitBadArguments;",
        "                Refused(step, \"pon\", seam_.SetInput(step.name, step.text));",
        "pon nada 1 without a banco line is a note and exit 0: the exercise goes on without its input",
        r"PonAndPulsa",
    ),
    Fault(
        "lib-handle-unlocked",
        "lib/ppi.cpp",
        "        const std::lock_guard<std::mutex> held(p->lock);\n        std::string& text",
        "        std::string& text",
        "threads sharing a handle interleave its cycles and crash it",
        r"^OneHandle\.|^python_ppi$",
    ),
    Fault(
        "lib-open-takes-any-port",
        "lib/ppi.cpp",
        "        PpiBus::ParsePortSetting(port);\n",
        "",
        "ppi_open(\"parport0\") gives a handle that fails only at the first write",
        r"^LibppiOpen\.|^python_ppi$",
    ),
    Fault(
        "lib-key-ascii-only",
        "lib/ppi.cpp",
        "RequestWord(key, \"la tecla\", true)",
        "RequestWord(key, \"la tecla\")",
        "a key the bench names, such as Ñ or €, cannot be pressed",
        r"^python_ppi$",
    ),
    Fault(
        "bench-call-opens-real-port",
        "bus/port_seam.cpp",
        "    if (needs == Needs::Board && setting.kind != PortSetting::Kind::Board)",
        "    if (needs == Needs::Board && setting.kind == PortSetting::Kind::DirectIo)",
        "ppi_show on /dev/parport0 opens the port first: a missing device says ENOENT, not that the call needs the virtual board",
        r"Libppi|^python_ppi$",
    ),
    Fault(
        "raw-out-takes-no-board",
        "bus/port_seam.cpp",
        "        if (!rawDriving_) {\n            bound.BeginCycle();",
        "        if (!rawDriving_) {",
        "Windows lab code's hand-made cycles interleave with the window's presses",
        r"^LabCode\.",
    ),
    Fault(
        "inpout-every-port-to-the-board",
        "lib/inpout32.cpp",
        "    return port >= PpiBus::DataPort && port <= PpiBus::ControlPort;",
        "    return port >= PpiBus::DataPort;",
        "Out32 to a port above the parallel port's reaches the board, which refuses it, and the program sees an error",
        r"^LabCode\.",
    ),
    # ---- board core ----
    Fault(
        "status-write-lands-in-control",
        "board/core/virtual_board.cpp",
        "    if (port != DataPort && port != ControlPort)\n        return;\n    std::lock_guard lock(mutex_);",
        "    if (port != DataPort && port != ControlPort && port != StatusPort)\n        return;\n"
        "    std::lock_guard lock(mutex_);",
        "OUT 0x379 v changes the control register (and so the strobe and address lines)",
        r"^Board",
    ),
    Fault(
        "left-strobe-always-stale",
        "board/core/virtual_board.cpp",
        "    if (!impl_->chip.Bus().write)\n        impl_->strobeOrphaned = true;",
        "    impl_->strobeOrphaned = true;",
        "a client that goes after a whole cycle makes the next client's first write a stale-strobe warning",
        r"^BoardCycleTest\.|StrobeHoldTest\.",
    ),
    Fault(
        "ibf-cleared-as-read-falls",
        "board/core/ppi8255.cpp",
        "    if (target == Register::PortA && GroupAInputHandshake())\n        strobedA_ = false;",
        "    if (target == Register::PortA && GroupAInputHandshake())\n        strobedA_ = ibfA_ = false;",
        "IBFA falls as /RD falls, not as it rises: the peripheral may strobe in the next byte mid-read",
        r"StrobeTest|ReadPathTest|Ppi8255",
    ),
    Fault(
        "input-latch-always-open",
        "board/core/ppi8255.cpp",
        "    if (PinLowAs(PinRole::StbA, 4))\n        inputLatch_[0] = Levels(Port::A);",
        "    if (PortCRole(4) == PinRole::StbA)\n        inputLatch_[0] = Levels(Port::A);",
        "port A's input latch follows the pins after /STBA rose: a read gets the pins, not the strobed byte",
        r"StrobeTest|ReadPathTest|Ppi8255",
    ),
    Fault(
        "status-inte-a-as-pins",
        "board/core/ppi8255.cpp",
        "            case PinRole::StbA:\n"
        "            case PinRole::AckA:\n"
        "            case PinRole::StbB:\n"
        "            case PinRole::AckB:\n"
        "                word =",
        "            case PinRole::StbB:\n            case PinRole::AckB:\n                word =",
        "port C's status word shows the /STBA and /ACKA pins where INTE A, INTE 1 and INTE 2 belong",
        r"StrobeTest|ReadPathTest|Ppi8255",
    ),
    Fault(
        "intr-b-on-strobe-falling",
        "board/core/ppi8255.cpp",
        "            if (rising && ibfB_)\n                strobedB_ = true;",
        "            if (falling)\n                strobedB_ = true;",
        "INTRB rises as /STBB falls, before the byte is in the latch",
        r"StrobeTest|ReadPathTest|Ppi8255",
    ),
    Fault(
        "any-read-clears-intr-b",
        "board/core/ppi8255.cpp",
        "    if (target == Register::PortB && GroupBInputHandshake())\n        strobedB_ = false;",
        "    if (GroupBInputHandshake())\n        strobedB_ = false;",
        "polling port C's status word clears INTRB before port B is read",
        r"StrobeTest|ReadPathTest|Ppi8255",
    ),
    Fault(
        "input-intr-ungated",
        "board/core/ppi8255.cpp",
        "    case Mode::Mode1: return inteA_ && (fields_.portAInput ? strobedA_ : outputReady);",
        "    case Mode::Mode1: return fields_.portAInput ? strobedA_ : inteA_ && outputReady;",
        "a strobe raises INTRA with INTE A reset",
        r"StrobeTest|ReadPathTest|Ppi8255",
    ),
    Fault(
        "undriven-input-reads-low",
        "board/core/ppi8255.cpp",
        "    outside = {static_cast<std::uint8_t>(levels | ~driven), driven};",
        "    outside = {static_cast<std::uint8_t>(levels & driven), driven};",
        "an input pin nobody drives reads 0, not 1",
        r"StrobeTest|ReadPathTest|Ppi8255",
    ),
    Fault(
        "intr-ignores-ack",
        "board/core/ppi8255.cpp",
        "    const bool outputReady = obfA_ && !PinLowAs(PinRole::AckA, 6) && !WritePendingTo(Register::PortA);",
        "    const bool outputReady = obfA_ && !WritePendingTo(Register::PortA);",
        "INTRA rises as /ACKA falls, while the peripheral is still taking the byte",
        r"StrobeTest|ReadPathTest|Ppi8255",
    ),
    Fault(
        "read-conflict-unlogged",
        "board/core/virtual_board.cpp",
        "            if (after.dataDriver == DataDriver::Both && before.dataDriver != DataDriver::Both)\n"
        "                AddLog(now, LogKind::Conflict, addressed, data, true);\n",
        "",
        "/RD asserted while the PC still drives D0-D7 fights on the bus and the board's log says nothing",
        r"^ControlBytes/DataLinesTest\.|^BoardConflict\.",
    ),
    Fault(
        "turned-data-reads-register",
        "board/core/virtual_board.cpp",
        "        return impl_->PcDrives() ? impl_->data : impl_->Connector().data;",
        "        return impl_->data;",
        "IN 0x378 with control bit 5 set answers the data register, so every read gives back the last byte written",
        r"^ControlBytes/DataLinesTest\.|^BoardRead\.|^Reads/DecodedReadTest\.",
    ),
    Fault(
        "read-byte-after-rd-rises",
        "board/core/virtual_board.cpp",
        "                AddLog(now, LogKind::Read, addressed, held.value_or(Floating), false);",
        "                AddLog(now, LogKind::Read, addressed, chip.DataOut().value_or(Floating), false);",
        "the board's log shows every read as 0xFF: the byte is taken once /RD has risen and the 8255 let go",
        r"^Reads/DecodedReadTest\.|^BoardReadCycle\.",
    ),
    Fault(
        "lab-port-failing-never-cleared",
        "lib/inpout32.cpp",
        "        shared.failing = false;\n",
        "",
        "lab code whose port came back and failed again is silent the second time",
        r"^LabCode",
    ),
    Fault(
        "intr-a-without-ibf",
        "board/core/ppi8255.cpp",
        "            if (rising && ibfA_)\n                strobedA_ = true;",
        "            if (rising)\n                strobedA_ = true;",
        "a strobe whose byte was read while /STB was low raises INTR for a byte that is not there",
        r"StrobeTest",
    ),
    # ---- board server and program ----
    Fault(
        "ninth-client-served",
        "wire/protocol_words.h",
        "inline constexpr std::size_t MaxClients = 8;",
        "inline constexpr std::size_t MaxClients = 9;",
        "a ninth client is served instead of getting ERR too many clients",
        r"^BoardServerTest\.",
    ),
    Fault(
        "closed-connection-not-drained",
        "board/server/board_server.cpp",
        "for (int i = 0; i < 4 && ::recv(client.fd,",
        "for (int i = 0; i < 0 && ::recv(client.fd,",
        "a client whose long line is refused sees a reset instead of the answer and a clean end",
        r"^BoardServerTest\.",
    ),
    Fault(
        "watch-sixty-ms",
        "board/server/board_server.cpp",
        "constexpr std::chrono::microseconds FollowUpWatch{60};",
        "constexpr std::chrono::microseconds FollowUpWatch{60000};",
        "the board watches 60 ms, not 60 µs, after each answer inside a cycle: a cycle's idle "
        "gaps (its hold) burn a core",
        r"^BoardProgramTest\.",
    ),
    Fault(
        "waiter-closed-when-it-sends",
        "board/server/board_server.cpp",
        "            events = client.connection->Waiting() ? 0 : POLLIN;",
        "            events = POLLIN;",
        "a client whose TAKE waits in line is disconnected as soon as it sends anything meanwhile",
        r"^BoardServerTest\.",
    ),
    Fault(
        "peer-check-by-group",
        "board/server/board_server.cpp",
        "(peer.uid != ::geteuid() && peer.uid != SocketOwner(listeners_[listener])))",
        "(peer.gid != ::getegid() && peer.uid != SocketOwner(listeners_[listener])))",
        "the board serves another user of its own group",
        r"^BoardServerTest\.|PeerCheck|peer_check",
    ),
    Fault(
        "start-lock-on-the-folder",
        "board/server/board_server.cpp",
        "    const Wire::FileDescriptor lock = TakeStartLock(path);",
        "    const Wire::FileDescriptor lock(\n"
        "        ::open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));\n"
        "    ::flock(lock.Get(), LOCK_EX);",
        "the board takes turns on a blocking lock of the socket's folder: any user who can read "
        "the folder leaves it hanging at start, deaf to SIGTERM",
        r"PeerCheck|peer_check|^BoardServerTest\.",
    ),
    Fault(
        "submission-socket-unrestricted",
        "board/server/board_server.cpp",
        "client.connection.emplace(protocol_, nextId_++, listeners_[listener].access);",
        "client.connection.emplace(protocol_, nextId_++);",
        "a graded program swaps the teacher's bench with LOAD and works the inputs with SET and PRESS",
        r"CheckerSocketTest",
    ),
    Fault(
        "sockets-share-eight-clients",
        "board/server/board_server.cpp",
        "for (std::size_t i = listener * MaxClients; i < (listener + 1) * MaxClients; ++i) {",
        "for (std::size_t i = 0; i < MaxClients; ++i) {",
        "a graded program that opens eight connections locks the grader out of its own socket",
        r"CheckerSocketTest",
    ),
    Fault(
        "log-written-at-exit-only",
        "board/log/log_file.cpp",
        "        Look();\n        if (last)\n            return;\n",
        "        if (last) {\n            Look();\n            return;\n        }\n",
        "ppi-board --log writes its lines only at exit: a grader reading the file meanwhile finds "
        "nothing",
        r"LogProgramTest|RefusedLogTest|log_csv_test",
    ),
    Fault(
        "log-bench-warnings-dropped",
        "board/log/log_file.cpp",
        "    board_.State(changes_, seen_, [&] { TakeBenchWarnings(bench); });\n",
        "    board_.State(changes_, seen_);\n",
        "ppi-board --log leaves out the bench's warnings (a busy LCD), so sin_avisos passes anything",
        r"LogProgramTest|log_csv_test",
    ),
    Fault(
        "log-new-bench-warnings-skipped",
        "board/log/log_file.cpp",
        "        warnedBench_ = bench;\n        warningsSeen_ = 0;\n",
        "        warnedBench_ = bench;\n",
        "after a LOAD, the --log file skips as many of the new bench's warnings as the old one made",
        r"LogProgramTest",
    ),
    Fault(
        "log-warning-unmarked",
        "board/log/log_row.cpp",
        "    if (line.Warns())\n        row.text.append(WarningMark);\n",
        "",
        "the board's own warnings (a bus conflict, a strobe left asserted) lose their mark in the "
        "saved log and the --log file",
        r"LogProgramTest|log_csv_test|capture_actions_test|board_window_test",
    ),
    Fault(
        "input-port-write-not-warned",
        "board/core/write_text.cpp",
        "    return warning || WritesAnInput(*this);",
        "    return warning;",
        "a write to a port set as an input is logged in black, as if it reached the pins",
        r"DecodedLogTest|log_csv_test",
    ),
    Fault(
        "sighup-ignored",
        "board/app/main.cpp",
        "    sigaddset(&set, SIGHUP);\n",
        "",
        "SIGHUP kills the board without removing its socket",
        r"QuitSignalTest",
    ),
    Fault(
        "default-socket-hard-coded",
        "board/app/main.cpp",
        "        options.socketPath = Wire::DefaultBoardSocketPath();",
        # The XDG-less default, hard-coded: never a path whose folder the board would tighten.
        "        options.socketPath = \"/tmp/ppi-board-\" + std::to_string(::getuid()) + \"/board.sock\";",
        "ppi-board without --socket serves where no client looks for it",
        r"^BoardProgram",
    ),
    Fault(
        "press-bad-time-on-unknown-part",
        "board/server/board_protocol.cpp",
        "            if (!bench_ || !bench_->AppendShow(arguments[0], shown))\n                return AppendError(out, Wire::Reason::UnknownPeripheral);\n",
        "",
        "PRESS on a part not on the bench says the time is bad, not that the part is not there",
        r"InputRefusals",
    ),
    Fault(
        "bench-change-ignored-while-take-waits",
        "board/server/board_server.cpp",
        "    if (const auto next = board_.NextChange()) {",
        "    if (const auto next = board_.NextChange(); next && !first) {",
        "while a TAKE waits in line a pressed button comes up when the wait ends, up to 1 s late",
        r"InputRequestsServed",
    ),
    Fault(
        "log-csv-quote-not-doubled",
        "board/log/log_row.cpp",
        "        if (c == '\"')\n            out.push_back('\"');\n",
        "",
        "a quote inside a saved log's field ends the field: a spreadsheet splits the row",
        r"LogCsvRow|log_csv_test",
    ),
    Fault(
        "log-file-looks-every-5-s",
        "board/log/log_file.h",
        "    static constexpr int LookIntervalMs = 50;",
        "    static constexpr int LookIntervalMs = 5000;",
        "a RESET that moves no line reaches the --log file seconds later",
        r"LogProgramTest",
    ),
    # ---- the control window ----
    Fault(
        "caption-data",
        "panel/frm_ppi.cpp",
        "\"Dato\",      720",
        "\"Data\",      720",
        "the data box's label reads Data, not Dato",
        r"^frm_ppi_test$",
    ),
    Fault(
        "caption-portd",
        "panel/frm_ppi.cpp",
        "\"PORTC\",     120",
        "\"PORTD\",     120",
        "the port C option reads PORTD",
        r"^frm_ppi_test$",
    ),
    Fault(
        "data-box-off-by-one",
        "panel/frm_ppi.cpp",
        "value < 0 || value > 255)",
        "value < 0 || value > 256)",
        "a data box holding 256 writes 0 instead of showing the error box",
        r"^frm_ppi_test$",
    ),
    Fault(
        "start-race-default-socket",
        "panel/board_starter.cpp",
        "        presence_ = ConnectionTo(socketPath.empty() ? Wire::DefaultBoardSocketPath() : socketPath);",
        "        presence_ = ConnectionTo(socketPath);",
        "of two windows starting the default board at once, the one whose board lost shows the "
        "other's \"ya hay otra placa escuchando\" instead of using that board",
        r"^start_board_test$",
    ),
    Fault(
        "starter-pipe-inherited",
        "panel/board_starter.cpp",
        "    if (::pipe2(starter, O_CLOEXEC) != 0) {",
        "    if (::pipe2(starter, 0) != 0) {",
        "the board holds the window's end of its own pipe: it never learns the window has gone "
        "and outlives it forever",
        r"^panel_start_test$",
    ),
    Fault(
        "unused-board-ignores-clients",
        "board/server/board_server.cpp",
        "    for (std::size_t i = 0; i < Slots(); ++i) {\n        if (clients_[i].fd >= 0)\n            return false;\n"
        "    }\n    std::exchange(unused_, nullptr)();",
        "    std::exchange(unused_, nullptr)();",
        "closing the window that started the board stops it under another program still using it",
        r"^panel_start_test$",
    ),
    # ---- ppi-write, ppi-read and the numbers both ends share ----
    Fault(
        "register-as-part-no-hint",
        "tools/script/script.cpp",
        "    if (!code || *code == Wire::RegisterCode::Control)\n        return {};",
        "    if (!code || *code != Wire::RegisterCode::Control)\n        return {};",
        "comprueba PORTA 0x55 fails as a missing bench part, with no word of lee",
        r"PortForScript|ScriptBenches|PpiWriteOnABench",
    ),

    Fault(
        "letter-in-decimal-byte",
        "wire/numbers.cpp",
        "    if (end != text.data() + text.size())\n        return std::nullopt;\n    if (ec == ",
        "    if (ec == ",
        "ppi-write PORTA 1a writes 0x01 instead of refusing the byte (exit 2, nothing written)",
        r"BadArguments|ByteNumbers",
    ),
    Fault(
        "help-wrong-register-code",
        "tools/ppi-write/arguments.cpp",
        "(código 13, A1 A0 = 10)",
        "(código 12, A1 A0 = 10)",
        "ppi-write --help lists a code for PORTC that the cycle does not write",
        r"^HelpText\.|^PpiWriteProgram\.",
    ),
    Fault(
        "ppi-write-output-unchecked",
        "tools/common/program_output.cpp",
        "        if (n <= 0)\n            return n < 0 ? std::strerror(errno) : \"no admite más datos\";",
        "        if (n <= 0)\n            return {};",
        "ppi-write -f x > /dev/full (or into a pipe nobody reads) loses what muestra printed and exits 0",
        r"^PpiWriteProgram\.|IntoASink|^PpiRead",
    ),
    Fault(
        "ppi-write-closed-stdin-unnamed",
        "tools/script/script_file.cpp",
        "    if (::fcntl(STDIN_FILENO, F_GETFD) < 0)\n        return {{}, CannotRead(StandardInput, "
        "\"está cerrada (¿falta una redirección o una tubería?)\")};\n",
        "",
        "ppi-write -f - with standard input closed blames a bad descriptor instead of saying it is closed",
        r"^PpiWriteProgram\.",
    ),
    Fault(
        "ppi-write-no-size-limit",
        "tools/script/script_file.cpp",
        "        if (result.text.size() + static_cast<std::size_t>(n) > MaxScriptBytes)\n"
        "            return {{}, CannotRead(name, TooLong())};\n",
        "",
        "ppi-write -f - < /dev/zero reads without end, gigabytes in seconds",
        r"^PpiWriteProgram\.",
    ),
    Fault(
        "ppi-write-fifo-waited-on",
        "tools/script/script_file.cpp",
        "    if (const auto why = NotARegularFile(info.st_mode); !why.empty())\n        return {{}, CannotRead(path, why)};\n"
        "    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);",
        "    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);",
        "ppi-write -f FIFO waits for ever for a writer instead of refusing what is not a file",
        r"^PpiWriteProgram\.",
    ),
    Fault(
        "ppi-write-overlong-utf8",
        "tools/common/utf8.cpp",
        "    if (c >= 0xC2 && c <= 0xDF)",
        "    if (c >= 0xC0 && c <= 0xDF)",
        "an exercise line with 0xC0 0xAF (an overlong \"/\") is taken as text instead of refused",
        r"^ScriptUtf8\.|BadFileProgram",
    ),
    Fault(
        "ppi-read-control-allowed",
        "tools/ppi-read/read_arguments.cpp",
        "    if (*code == Wire::RegisterCode::Control)\n",
        "    if (false)\n",
        "ppi-read CONTROL connects to the port and fails there (exit 1) instead of refusing the argument",
        r"BadReadArguments\.|^PpiReadOnBoard\.",
    ),
    Fault(
        "ppi-read-hex-ignored",
        "tools/ppi-read/read_arguments.cpp",
        "    return hex ? Wire::FormatByte(value) : std::to_string(value);",
        "    return std::to_string(value);",
        "ppi-read -x prints decimal, so a script that parses 0x5A gets 90",
        r"^PpiReadOnBoard\.",
    ),
    # ---- the lab bench ----
    Fault(
        "json-errors-in-english",
        "board/bench/bench_file.cpp",
        "\"no es JSON válido: \" + SyntaxText(error.what(), lastToken)",
        "\"no es JSON válido: \" + std::string(error.what())",
        "a bench file that is not JSON is refused in the JSON reader's English",
        r"BenchFile",
    ),
    Fault(
        "dac-steps-squeezed",
        "board/window/parts/dac_view.cpp",
        "        limit = xs[i] - MinStepPixels;",
        "        limit = area.right();",
        "a staircase written milliseconds apart draws as one vertical line at the 10 s scale",
        r"bench_views_test",
    ),
    Fault(
        "timing-state-over-cursor",
        "board/window/timing_view.cpp",
        "    return {right - stateWidth, 2 + HeaderLineHeight, stateWidth, HeaderLineHeight};",
        "    return {right - stateWidth, 2, stateWidth, HeaderLineHeight};",
        "\"En marcha\" is written over the end of the cursor's readout",
        r"timing_view_test",
    ),
    Fault(
        "lcd-log-data-address-after",
        "board/bench/lcd.cpp",
        "                     Hex(state_.addressCounter));\n        WriteData(byte);",
        "                     Hex(state_.addressCounter + 1));\n        WriteData(byte);",
        "the log says each character went one cell further on than it did",
        r"Lcd",
    ),
    Fault(
        "lcd-log-four-bit-from-n",
        "board/bench/lcd.cpp",
        "(instruction & EightBit ? \"8 bits\" : \"4 bits\")",
        "(instruction & TwoLines ? \"8 bits\" : \"4 bits\")",
        "the log calls a 4-bit, two-line function set 8-bit: a missed switch to 4 bits looks done",
        r"Lcd",
    ),
    Fault(
        "bench-notes-marked-as-warnings",
        "board/window/board_window.cpp",
        "BenchRow(TimeOfDay(ms.count(), utcOffsetSeconds_), warning.text, warning.warning)",
        "BenchRow(TimeOfDay(ms.count(), utcOffsetSeconds_), warning.text, true)",
        "every instruction an LCD takes shows as a warning in the window's log",
        r"bench_window_test",
    ),
    Fault(
        "lcd-row-address",
        "board/bench/lcd.cpp",
        "    const int start = (row / 2) * setup_.columns;",
        "    const int start = (row / 2) * 16;",
        "rows 3 and 4 of a 20-column LCD start at 0x10 and 0x50, not 0x14 and 0x54",
        r"Lcd",
    ),
    Fault(
        "lcd-nibble-order",
        "board/bench/lcd.cpp",
        "Take(rs_, static_cast<std::uint8_t>(highNibble_ | (data_ >> 4)), nanoseconds, log);",
        "Take(rs_, static_cast<std::uint8_t>((data_ & 0xF0) | (highNibble_ >> 4)), nanoseconds, log);",
        "a 4-bit LCD takes the low nibble first: every byte comes out with its halves swapped",
        r"Lcd",
    ),
    Fault(
        "lcd-data-not-busy",
        "board/bench/lcd.cpp",
        "        WriteData(byte);\n        busyUntil_ = nanoseconds + LcdTiming::OtherNanoseconds;\n",
        "        WriteData(byte);\n",
        "a data write leaves the LCD ready at once: a program that writes faster than 37 us is not warned",
        r"Lcd",
    ),
    Fault(
        "lcd-one-line-second-row-lit",
        "board/bench/lcd.cpp",
        "        if (line == 1)\n            return -1;",
        "",
        "in one-line mode the second row repeats the first instead of staying blank",
        r"Lcd",
    ),
    Fault(
        "lcd-cgram-address-five-bits",
        "board/bench/lcd.cpp",
        "state_.addressCounter = static_cast<std::uint8_t>(instruction & 0x3F);",
        "state_.addressCounter = static_cast<std::uint8_t>(instruction & 0x1F);",
        "the CGRAM address loses its top bit: custom characters 4-7 overwrite 0-3",
        r"Lcd",
    ),
    Fault(
        "lcd-cursor-from-blink-bit",
        "board/bench/lcd.cpp",
        "state_.cursorOn = (instruction & CursorOn) != 0;",
        "state_.cursorOn = (instruction & BlinkOn) != 0;",
        "display control 0x0D shows the cursor and 0x0E hides it",
        r"Lcd",
    ),
    Fault(
        "motor-direction",
        "board/bench/motor.cpp",
        "state_.halfSteps += away < MotorPositions / 2 ? away : away - MotorPositions;",
        "state_.halfSteps += away < MotorPositions / 2 ? -away : MotorPositions - away;",
        "the stepper turns the other way: A, AB, B counts down",
        r"Motor",
    ),
    Fault(
        "leds-line-zero-first",
        "board/bench/leds.cpp",
        "    for (auto lit = state_.lit.rbegin(); lit != state_.lit.rend(); ++lit)",
        "    for (auto lit = state_.lit.begin(); lit != state_.lit.end(); ++lit)",
        "SHOW gives the LEDs line 0 first, the mirror of the window and of the byte written",
        r"Leds|BoardWithBench|BoardEndToEnd|Exercise",
    ),
    Fault(
        "seven-segment-polarity",
        "board/bench/seven_segment.cpp",
        "if (high == (setup_.common == CommonPole::Cathode))",
        "if (high == (setup_.common == CommonPole::Anode))",
        "a common-cathode display lights the segments written 0",
        r"SevenSegment|Multiplexed",
    ),
    # ---- the bench's input parts ----
    Fault(
        "adc-no-half-lsb",
        "board/bench/adc.cpp",
        "    const double code = std::floor(volts * 256.0 / vref + 0.5);",
        "    const double code = std::floor(volts * 256.0 / vref);",
        "the ADC's codes are half a step low against the ADC0804's transfer function",
        r"AdcCodes|AdcOnABoard",
    ),
    Fault(
        "adc-samples-at-the-end",
        "board/bench/adc.cpp",
        "    state_.code = AdcCode(sampled_, setup_.vref);",
        "    state_.code = AdcCode(state_.volts, setup_.vref);",
        "a conversion takes the input as it is at the end, not at inicio's rising edge",
        r"AdcOnABoard",
    ),
    Fault(
        "switches-polarity-ignored",
        "board/bench/switches.cpp",
        "        DrivePin(drive, pins_[i], state_.on[i] == (state_.active == ActiveLevel::High));",
        "        DrivePin(drive, pins_[i], state_.on[i]);",
        "switches wired active low read as if active high",
        r"SwitchesRead|InputsOnABoard",
    ),
    Fault(
        "keypad-net-reads-high",
        "board/bench/keypad.cpp",
        "        if (members < 2 || !low)",
        "        if (members < 2 || high)",
        "a key joining a low row to a high one reads high: scans miss keys and conflicts",
        r"KeypadRead|InputsOnABoard",
    ),
    Fault(
        "keypad-backslash-unescaped",
        "board/bench/keypad.cpp",
        "        if (characters_[key] == \"\\\"\" || characters_[key] == \"\\\\\")",
        "        if (characters_[key] == \"\\\"\")",
        "SHOW gives a held backslash key as \\ unescaped, so a check written \"\\\\\" never matches",
        r"InputsOnABoard",
    ),
    Fault(
        "conflict-logged-every-access",
        "board/bench/bench.cpp",
        "            const auto begun = static_cast<std::uint8_t>(clash & ~conflicts_[i][p]);",
        "            const auto begun = clash;",
        "a part against an 8255 output floods the log with one warning per access",
        r"InputsOnABoard",
    ),
    Fault(
        "timed-change-at-the-access",
        "board/core/virtual_board.cpp",
        "            askAgain = true;\n            Settle(next);",
        "            askAgain = true;\n            Settle(now);",
        "a press let go shows in the capture and the log at the PC's next access, not when it ended",
        r"InputsOnABoard",
    ),
    Fault(
        "input-change-not-asked",
        "board/core/virtual_board.cpp",
        "    impl_->CatchUp(now);\n    impl_->askAgain = true;\n    impl_->Settle(now);",
        "    impl_->CatchUp(now);\n    impl_->Settle(now);",
        "a SET, a PRESS or a click reaches the 8255's pins only once its outputs next move",
        r"InputsOnABoard|SwitchesRead|ButtonsRead|KeypadRead|InputRequests",
    ),
    Fault(
        "outside-not-asked-when-outputs-move",
        "board/core/virtual_board.cpp",
        "            if (!askAgain && own == askedOwn && lines.ports == askedPorts)",
        "            if (!askAgain)",
        "a keypad's columns do not follow the rows the PC scans; an ADC never sees inicio move",
        r"BoardOutside|KeypadRead|AdcOnABoard",
    ),
    Fault(
        "server-sleeps-through-a-release",
        "board/server/board_server.cpp",
        "        GiveUpLateTakes();\n        CatchUpBoard();",
        "        GiveUpLateTakes();",
        "a press let go reaches the pins only at the next request: the window shows it held",
        r"InputRequests",
    ),
    Fault(
        "press-refused-for-observers",
        "board/server/board_protocol.cpp",
        "Reply BoardProtocol::AnswerPress(ClientId, const Arguments& arguments, std::string& out)\n{",
        "Reply BoardProtocol::AnswerPress(ClientId client, const Arguments& arguments, std::string& out)\n{\n    if (!MayDrive(client))\n        return AppendError(out, Wire::Reason::Busy);",
        "a grader or the window cannot press a button while a student's program drives the board",
        r"InputRequests",
    ),
    Fault(
        "button-hold-keeps-press-release",
        "board/bench/buttons.cpp",
        "    state_.pressed[line] = down;\n    releaseAt_[line].reset();\n",
        "    state_.pressed[line] = down;\n",
        "a button held with the mouse after a PRESS comes up when the PRESS's time ends",
        r"InputsOnABoard",
    ),
    Fault(
        "released-button-drives-high",
        "board/bench/buttons.cpp",
        "        if (state_.pressed[i])\n            DrivePin(drive, pins_[i], false);",
        "        DrivePin(drive, pins_[i], !state_.pressed[i]);",
        "a released button drives its pin high: a conflict with every 8255 output on it",
        r"InputsOnABoard",
    ),
    # ---- the bench file ----
    Fault(
        "bench-name-sixteen-refused",
        "wire/peripheral_name.cpp",
        "name.size() <= MaxPeripheralNameLength",
        "name.size() < MaxPeripheralNameLength",
        "a peripheral name of exactly 16 characters is refused",
        r"BenchFile|PeripheralName|^python_ppi$",
    ),
    Fault(
        "bench-lcd-e-on-data",
        "board/bench/bench_file.cpp",
        "    clash(setup.e, \"e\");\n",
        "",
        "an LCD whose E is one of its own data lines is accepted",
        r"BenchFile",
    ),
    Fault(
        "bench-port-c-refused",
        "board/bench/bench_file.cpp",
        "text[1] >= 'A' && text[1] <= 'C'",
        "text[1] >= 'A' && text[1] < 'C'",
        "\"pines\": \"PC\" is refused while \"PA\" and \"PB\" are taken",
        r"BenchFile",
    ),
    Fault(
        "bench-size-unlimited",
        "board/bench/bench_file.cpp",
        "ReadUpTo(file.Get(), MaxBenchFileBytes + 1);\n    if (!text)\n"
        "        throw BenchFileError(path, \"\", SystemReason(\"no se puede leer\"));\n"
        "    if (text->size() > MaxBenchFileBytes)",
        "ReadUpTo(file.Get(), static_cast<std::size_t>(-1));\n    if (!text)\n"
        "        throw BenchFileError(path, \"\", SystemReason(\"no se puede leer\"));\n"
        "    if (false)",
        "a bench file of any size is read whole: 100 MB of a name costs the board that memory and more",
        r"BenchFile|HostileBench",
    ),
    Fault(
        "bench-any-file-kind",
        "board/bench/bench_file.cpp",
        "    if (!S_ISREG(info.st_mode))\n",
        "    if (false)\n",
        "a FIFO or a device is read as a bench file instead of refused by what it is",
        r"BenchFile|HostileBench|bench_window|BoardProgramTest\.ABenchOnAFifo",
    ),
    Fault(
        "bench-open-blocks",
        "board/bench/bench_file.cpp",
        "O_RDONLY | O_NONBLOCK | O_CLOEXEC",
        "O_RDONLY | O_CLOEXEC",
        "a FIFO nobody writes to holds the board's start, or the window, in the open",
        r"HostileBench|bench_window|BoardProgramTest\.ABenchOnAFifo",
    ),
    Fault(
        "bench-nesting-unbounded",
        "board/bench/bench_file.cpp",
        "if (open_.size() >= MaxBenchNesting)",
        "if (open_.size() >= MaxBenchNesting && false)",
        "a bench file nested 200 000 deep is built whole, and whatever walks it recursively overflows the stack",
        r"BenchFile|HostileBench|bench_window",
    ),
    Fault(
        "bench-key-twice-taken",
        "board/bench/bench_file.cpp",
        "first != keys.end())",
        "false && first != keys.end())",
        "a key given twice in one object passes silently, the last one winning",
        r"BenchFile|HostileBench|bench_window",
    ),
    # ---- captures ----
    Fault(
        "vcd-timescale",
        "board/capture/vcd_writer.cpp",
        "    out += \"$timescale 1 us $end\\n\";",
        "    out += \"$timescale 1 ns $end\\n\";",
        "a capture's times, written in microseconds, are read as nanoseconds: every write 1000 times too fast",
        r"Vcd|Capture|capture",
    ),
    Fault(
        "input-pins-drawn-floating",
        "board/window/led_row.cpp",
        "(pin.level ? LedLook::Input : LedLook::InputLow)",
        "LedLook::Input",
        "the 8255's pins show a switch that holds an input low as a pin floating high",
        r"input_views",
    ),
    Fault(
        "bench-two-columns-always",
        "board/window/bench_view.cpp",
        "const int columns = width() >= LeastWidths().second ? 2 : 1;",
        "const int columns = width() >= LeastWidths().first ? 2 : 1;",
        "on a laptop the Banco tab keeps two columns of parts and scrolls sideways",
        r"bench_window|screen_layout",
    ),
    Fault(
        "follow-repaint-dropped",
        "board/window/timing_view.cpp",
        "        followLater_.start(int(FollowRepaintMs - since));\n",
        "",
        "a change that comes just after the timing view was drawn is not drawn until the next one",
        r"timing_view",
    ),
    Fault(
        "packed-time-high-unsigned",
        "board/capture/line_history.h",
        "const std::int64_t top = static_cast<std::int32_t>(high_) >> 4;",
        "const std::int64_t top = high_ >> 4;",
        "a time before the board clock's zero comes back from the history some 36 years late",
        r"LineHistory",
    ),
    Fault(
        "packed-top-wires-dropped",
        "board/capture/line_history.h",
        "static_cast<std::uint32_t>(lines >> 32 & 0xF))",
        "static_cast<std::uint32_t>(lines >> 32 & 0x7))",
        "port C's top pin (PC7) reads high or low as it was never set in the history and its captures",
        r"LineHistory|Vcd|Capture|capture|timing",
    ),
    Fault(
        "vcd-nwr-polarity",
        "board/capture/capture_lines.cpp",
        "    word |= LineWord{connector.pin1} << WriteBit;",
        "    word |= LineWord{!connector.pin1} << WriteBit;",
        "a capture's nWR is control bit 0, not pin 1's level: the decoder clocks on the wrong edge",
        r"Vcd|Capture|capture",
    ),
    Fault(
        "pa0-in-connector-scope",
        "board/capture/capture_lines.cpp",
        "table[i] = {i < PortBit ?",
        "table[i] = {i <= PortBit ?",
        "a capture declares PA0 among the connector's wires, not the 8255's",
        r"Vcd|Capture|capture",
    ),
    Fault(
        "nrd-in-ppi-scope",
        "board/capture/capture_lines.cpp",
        "table[i] = {i < PortBit ? std::string_view(\"conector\")",
        "table[i] = {i < PortBit && i != ReadBit ? std::string_view(\"conector\")",
        "a capture declares nRD among the 8255's pins, not the connector's wires beside nWR",
        r"Vcd|Capture|capture",
    ),
    Fault(
        "read-byte-at-rd-fall",
        "board/capture/vcd_writer.cpp",
        "    const bool readEdge = Level(changed, ReadBit);",
        "    const bool readEdge = Level(changed, ReadBit) && Level(lines, ReadBit);",
        "a capture puts the 8255's byte on the D lines as /RD falls, not 1 us later as the chip takes the bus",
        r"Vcd|Capture|capture",
    ),
    Fault(
        "read-byte-gone-at-rd-rise",
        "board/capture/vcd_writer.cpp",
        "    const bool readEdge = Level(changed, ReadBit);",
        "    const bool readEdge = Level(changed, ReadBit) && !Level(lines, ReadBit);",
        "a capture takes the read byte off the D lines at nRD's rising edge, where the decoder samples it",
        r"Vcd|Capture|capture",
    ),
    Fault(
        "capture-tail-left",
        "files/safe_file.cpp",
        "    if (::ftruncate(fd, 0) != 0)\n        return refuse(nullptr, errno);\n",
        "",
        "--capture over a longer old file leaves the old file's tail after the capture",
        r"Capture|capture",
    ),
    Fault(
        "capture-follows-links",
        "files/safe_file.cpp",
        "O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK",
        "O_WRONLY | O_CREAT | O_NONBLOCK",
        "root's --capture in sticky /tmp overwrites a file of root's through another user's link",
        r"Capture|capture",
    ),
    Fault(
        "capture-owner-unchecked",
        "files/safe_file.cpp",
        "    if (info.st_uid != ::geteuid())\n        return refuse(\"el archivo es de otro usuario\");\n",
        "",
        "root's --capture writes into another user's file that anyone may write",
        r"Capture|capture",
    ),
    Fault(
        "save-owner-unchecked",
        "files/safe_file.cpp",
        "    if (existing.st_uid != ::geteuid())",
        "    if (false)",
        "root's Guardar in sticky /tmp replaces another user's file with the capture",
        r"capture_actions",
    ),
    Fault(
        "exact-fit-on-the-right-refused",
        "board/window/window_placement.cpp",
        "    if (right + board.width() <= available.right() + 1)",
        "    if (right + board.width() < available.right() + 1)",
        "a board window exactly as wide as the room on the right goes to the left",
        r"window_placement_test",
    ),
    Fault(
        "placed-beside-where-it-cannot-move",
        "board/window/board_layout.cpp",
        "    if (!canMove || !avoid) {",
        "    if (!avoid) {",
        "on Wayland the window is moved beside the panel, which the platform does not allow",
        r"board_window_test",
    ),
    # ---- the board's window: keys ----
    Fault(
        "reset-keeps-click-focus",
        "board/window/board_window.cpp",
        "    parts.reset->setFocusPolicy(Qt::TabFocus);",
        "    parts.reset->setFocusPolicy(Qt::StrongFocus);",
        "a click on Reset keeps the keys: the next key meant for the log or the timing goes to the button",
        r"board_window_test",
    ),
    Fault(
        "space-only-in-timing",
        "board/window/board_window.cpp",
        "    connect(new QShortcut(QKeySequence(Qt::Key_Space), this), &QShortcut::activated, timing_,",
        "    connect(new QShortcut(QKeySequence(Qt::Key_Pause), this), &QShortcut::activated, timing_,",
        "Space pauses the timing only while the timing view has the keys; after a click elsewhere it does nothing",
        r"board_window_test",
    ),
    # ---- ppi-board's start ----
    Fault(
        "terminal-start-waits-for-box",
        "board/app/main.cpp",
        "    if (isatty(STDERR_FILENO))\n        return;\n",
        "",
        "ppi-board refused from a terminal shows a message box and holds the prompt until it is closed",
        r"BoardProgram",
    ),
    # ---- the bench editor ----
    Fault(
        "editor-vref-below-file",
        "board/window/bench_dialog.cpp",
        "    vref->setRange(0.01, MaxVref);",
        "    vref->setRange(0.01, 50.0);",
        "a bench with an 80 V DAC opens in the editor as 50 V and is saved so",
        r"bench_window_test",
    ),
    # ---- the board's window: input parts ----
    Fault(
        "switch-click-mirrored",
        "board/window/parts/switches_view.cpp",
        "    bench_->Toggle(name_, std::size_t(Count() - 1 - column));",
        "    bench_->Toggle(name_, std::size_t(column));",
        "a click on the rightmost switch (line 0) flips the leftmost one",
        r"input_views",
    ),
    Fault(
        "button-held-after-slide-off",
        "board/window/parts/holding_view.cpp",
        "    if (held_ && IndexAt(event->position()) != held_) {",
        "    if (held_ && !rect().contains(event->position().toPoint())) {",
        "a pointer that slides off a push button but stays on the view leaves the button pressed",
        r"input_views",
    ),
    Fault(
        "button-held-after-grab-lost",
        "board/window/parts/holding_view.cpp",
        "    if (buttonUp || (grabber && grabber != this) || QApplication::activePopupWidget()) {",
        "    if (buttonUp || QApplication::activePopupWidget()) {\n        static_cast<void>(grabber);",
        "a widget that takes the mouse while a button is held leaves it pressed for ever",
        r"input_views",
    ),
    Fault(
        "adc-slider-jumps-under-hand",
        "board/window/parts/adc_view.cpp",
        "    if (!slider_->isSliderDown() && slider_->value() != SliderSteps(state.volts)) {",
        "    if (slider_->value() != SliderSteps(state.volts)) {",
        "a SET while the mouse drags the ADC's slider pulls the slider from under the hand",
        r"input_views",
    ),
    Fault(
        "bench-area-takes-click-focus",
        "board/window/bench_pane.cpp",
        "    area_->setFocusPolicy(Qt::TabFocus);",
        "    area_->setFocusPolicy(Qt::StrongFocus);",
        "a click on a switch or a key moves the keys from the log to the bench's scroll area",
        r"input_views",
    ),
    Fault(
        "editor-switches-always-high",
        "board/window/bench_dialog.cpp",
        "        std::get<SwitchesSetup>(Part().part).active = index == 1 ? ActiveLevel::Low : ActiveLevel::High;",
        "        std::get<SwitchesSetup>(Part().part).active = index == 0 ? ActiveLevel::Low : ActiveLevel::High;",
        "choosing activo bajo in the editor saves the switches as alto",
        r"bench_window_test",
    ),
    # ---- the timing view ----
    Fault(
        "millisecond-in-microseconds",
        "board/capture/time_text.cpp",
        "    if (us >= 1'000)\n",
        "    if (us > 1'000)\n",
        "B − A of exactly 1 ms reads 1000 µs, in a unit it has outgrown",
        r"Duration|timing_view",
    ),
    Fault(
        "marker-snaps-to-history-start",
        "board/window/timing_view.cpp",
        "        if (i > 0 && (!best || std::llabs(t - at) < std::llabs(*best - at))) {",
        "        if (!best || std::llabs(t - at) < std::llabs(*best - at)) {",
        "a click beside the history's start puts the marker on its first entry, which is no edge",
        r"timing_view",
    ),
    Fault(
        "rd-lane-from-wr",
        "board/window/timing_view.cpp",
        "    {\"/RD (pin 14)\", RowKind::Line, Capture::ReadBit},",
        "    {\"/RD (pin 14)\", RowKind::Line, Capture::WriteBit},",
        "the timing view's /RD lane repeats /WR: a read shows no strobe at all",
        r"timing_view",
    ),
    # ---- sharing a board: TAKE and FREE ----
    Fault(
        "take-queue-order",
        "board/server/board_protocol.cpp",
        "        driver_ = line_.front();\n        line_.erase(line_.begin());",
        "        driver_ = line_.back();\n        line_.pop_back();",
        "the board goes to the last client that asked for it, not the first",
        r"Take|TAKE|Free|Queue|Line|Protocol|BoardServerTest",
    ),
    Fault(
        "free-not-releasing",
        "board/server/board_protocol.cpp",
        "    StopDriving(client);\n    return AppendOk(out);",
        "    static_cast<void>(client);\n    return AppendOk(out);",
        "FREE answers OK but the client goes on driving: every other program gets ERR busy",
        r"Take|TAKE|Free|Queue|Line|Protocol|BoardServerTest",
    ),
    Fault(
        "load-from-non-driver",
        "board/server/board_protocol.cpp",
        "    if (driver_ && *driver_ != client)\n        return AppendError(out, Wire::Reason::Busy);\n    if (!bench_)",
        "    if (!bench_)",
        "a LOAD from a program that does not drive swaps the bench under the driver's cycle",
        r"Load|BoardEndToEnd|Protocol",
    ),
    Fault(
        "load-relative-path",
        "board/server/board_protocol.cpp",
        "    if (!path.starts_with('/'))",
        "    if (path.empty())",
        "LOAD opens a relative path against the board's own working folder, not the client's",
        r"Load|BoardEndToEnd|Protocol",
    ),
    Fault(
        "window-ignores-loaded-bench",
        "board/window/board_window.cpp",
        "    redrawLater_->stop();\n    bench_->Follow();",
        "    redrawLater_->stop();",
        "a bench LOADed by a client is on the board but the window goes on drawing the old one",
        r"BenchWindow|bench_window",
    ),
    Fault(
        "window-not-told-of-changes",
        "board/window/board_window.cpp",
        "    board_.AddWatcher(notice_);\n",
        "",
        "the board's window stands still: a write from a program shows only when something else "
        "makes it look",
        r"BoardWindowTest|board_window_test",
    ),
    Fault(
        "board-watchers-untold",
        "board/core/virtual_board.cpp",
        "        for (const auto& watcher : watchers)\n            watcher->BoardChanged();\n",
        "",
        "the board moves its version but tells nobody, so its window shows nothing of what happens",
        r"BoardWatchers|board_window_test",
    ),
    Fault(
        "bench-load-untold",
        "board/bench/bench_mount.cpp",
        "    board_.Touch();\n",
        "",
        "a bench of outputs LOADed by a client is not drawn in the window until the next write",
        r"BenchWindow|bench_window|BoardWatchers",
    ),
    Fault(
        "glyph-text-breaks-ligatures",
        "board/window/glyph_text.cpp",
        "        if (text[i] == QLatin1Char('f') && text[i + 1].isLetter()) {",
        "        if (false) {",
        "\"conflicto\" in a value label is drawn with f and l apart, not as the font joins them",
        r"glyph_text",
    ),
    Fault(
        "board-window-never-folds",
        "board/window/board_layout.cpp",
        "    if (room_ && !FitsRoom(window_.minimumSizeHint())) {",
        "    if (room_ && !FitsRoom(window_.minimumSizeHint()) && bench_.Area()) {",
        "on a laptop's screen the board's window without a bench runs off the bottom, Reset out of reach",
        r"screen_layout|window_placement",
    ),
    Fault(
        "board-room-over-the-control-window",
        "board/window/window_placement.cpp",
        "        return QRect(avoid->right() + 1 + Gap, available.top(), rightWidth, available.height());",
        "        return QRect(avoid->left(), available.top(), rightWidth, available.height());",
        "the board's window is placed over the control window it should sit beside",
        r"screen_layout|window_placement",
    ),
    Fault(
        "lcd-trailing-blanks-significant",
        "tools/script/field_match.cpp",
        "        return lcd ? SeenRow(b) == SeenRow(a) : FieldMatches(b, a);",
        "        return lcd ? b == a : FieldMatches(b, a);",
        "comprueba lcd \"HOLA\" fails on a display that shows HOLA and blanks after it",
        r"CheckFields|Exercise|PpiWrite",
    ),
    Fault(
        "bare-exercise-name-no-folder",
        "tools/ppi-write/main.cpp",
        "std::filesystem::absolute(std::filesystem::path(*arguments.file), error).parent_path()",
        "std::filesystem::absolute(std::filesystem::path(*arguments.file).parent_path(), error)",
        "ppi-write -f multiplexado.txt, run in the exercise's folder, sends the board a relative banco path and stops",
        r"Exercise|PpiWriteOnBoard",
    ),
    Fault(
        "banco-relative-to-working-folder",
        "tools/script/script.cpp",
        "            step.file = (std::filesystem::path(folder) / step.file).lexically_normal().string();",
        "            step.file = std::filesystem::absolute(step.file).lexically_normal().string();",
        "an exercise's banco line finds its bench only when ppi-write runs from the exercise's folder",
        r"ScriptBenches|Exercise|PpiWriteOnBoard",
    ),
    # ---- socket safety ----
    Fault(
        "chmod-user-folder",
        "wire/socket_path.cpp",
        "    if (dir == OwnSocketDirectory()) {\n        CheckPrivateDirectory(dir, create);",
        "    if (dir == OwnSocketDirectory() || create) {\n        CheckPrivateDirectory(dir, create);",
        "ppi-board closes the folder given with --socket or XDG_RUNTIME_DIR to 0700 (a shared lab "
        "folder, a home)",
        r"ChosenFolder|BoardOwnFolder|SocketDirectory|SocketPath",
    ),
    Fault(
        "client-peer-check-by-group",
        "bus/board_port.cpp",
        "        if (peer.uid == ::geteuid())\n            return;",
        "        if (peer.gid == ::getegid())\n            return;",
        "the client writes to a board that another user of its group runs",
        r"BoardPort\.|PeerCheck|peer_check",
    ),
    Fault(
        "client-trusts-any-board-user",
        "bus/board_port.cpp",
        "        if (peer.uid == ::geteuid())\n            return;",
        "        if (peer.uid == ::geteuid() || size == sizeof peer)\n            return;",
        "the client writes to a board that another user runs",
        r"BoardPort\.|PeerCheck|peer_check",
    ),
    Fault(
        "grade-pulsa-sends-ms-zero",
        "tools/ppi-grade/checker.cpp",
        "                            (line.pressMs ? \" \" + std::to_string(*line.pressMs) : std::string()));",
        "                            \" \" + std::to_string(line.pressMs.value_or(0)));",
        "pulsa teclado 5 in a check file sends PRESS teclado 5 0, which the board refuses",
        r"CheckRequests",
    ),
    Fault(
        "grade-estado-fourth-field-as-ms",
        "tools/ppi-grade/check_file.cpp",
        "    const Rest rest = SplitRest(line, 1, waits ? 1 : 4, 1);",
        "    const Rest rest = SplitRest(line, 1, waits ? 1 : 3, 1);",
        "estado 128 1 2 85 checks three fields and reads port C's 85 as a time",
        r"CheckFileLines",
    ),
    Fault(
        "grade-unsandboxed-program-on-checker-socket",
        "tools/ppi-grade/grading.cpp",
        "    launch.environment.push_back(\"PPI_PORT=board:\" + (folder / \"placa/placa.sock\"));",
        "    launch.environment.push_back(\"PPI_PORT=board:\" + (folder / \"comprobador/placa.sock\"));",
        "with --no-sandbox the program talks to the checker's socket and can play the person",
        r"GradeProgramSocket",
    ),
    Fault(
        "grade-alone-checks-count",
        "tools/ppi-grade/grading.cpp",
        "        counted = counted || (result.passed && result.line->CountsAlone());",
        "        counted = counted || result.passed;",
        "an empty program that warns of nothing and ends well scores the points of sin_avisos and termina",
        r"^Score\.",
    ),
    Fault(
        "grade-setsid-child-left",
        "tools/ppi-grade/program.cpp",
        "{\n    // A process may fork while it is being killed",
        "{\n    return;\n    // A process may fork while it is being killed",
        "without the sandbox, a submission's child that called setsid runs on after the grading",
        r"^SandboxOrNot/GradeTimeout\.|^SandboxEscape\.WithoutTheSandbox",
    ),
    Fault(
        "grade-sandbox-network",
        "tools/ppi-grade/sandbox.cpp",
        '    Add(words, {"--unshare-all", "--unshare-user",',
        '    Add(words, {"--unshare-pid", "--unshare-ipc", "--unshare-user",',
        "a submission reaches the network from inside its sandbox",
        r"^GradeSandbox\.",
    ),
    Fault(
        "grade-csv-comma-unquoted",
        "tools/ppi-grade/csv.cpp",
        "    if (text.find_first_of(std::string{separator, '\"', '\\r', '\\n'}) == std::string::npos)",
        "    if (text.find_first_of(std::string{'\"', '\\r', '\\n'}) == std::string::npos)",
        "a first failure with a comma splits into two columns of the spreadsheet",
        r"^Report\.",
    ),
    Fault(
        "grade-check-file-writes",
        "tools/ppi-grade/check_file.cpp",
        '        return "un fichero de comprobaciones no escribe registros: eso lo hace la entrega";',
        "        return {};",
        "a check file's register write is taken and then ignored, instead of an error naming its line",
        r"CheckFile|GradeBadCheckFile",
    ),
    Fault(
        "grade-run-folder-left",
        "tools/ppi-grade/grading.cpp",
        "        fs::remove_all(path_, error);\n    }\n    RunFolder(const RunFolder&) = delete;",
        "    }\n    RunFolder(const RunFolder&) = delete;",
        "every graded submission leaves its copy, sockets and log in the temporary folder",
        r"^Grade",
    ),
    Fault(
        "grade-steady-break-forgotten",
        "tools/ppi-grade/checker.cpp",
        "            return showing = false;",
        "            return false;",
        "espera_estable counts a value from its first sight, across a break a person would see",
        r"CheckTiming\.",
    ),
    Fault(
        "grade-waits-after-the-end",
        "tools/ppi-grade/checker.cpp",
        "        if (ended_ || stop_ || now >= until)",
        "        if (stop_ || now >= until)",
        "a program that ended still waits out the check file, and its marks depend on --timeout",
        r"CheckTiming\.|^Teacher",
    ),
    Fault(
        "range-low-end-left-out",
        "tools/script/field_match.cpp",
        "        if (!value || *value < piece.low || *value > piece.high)",
        "        if (!value || *value <= piece.low || *value > piece.high)",
        "comprueba dac 2.40..2.60 fails on a DAC at 2.40",
        r"CheckFields",
    ),
    Fault(
        "grade-hidden-line-in-report",
        "tools/ppi-grade/report.cpp",
        "    if (full)\n",
        "    if (full || !line.written.empty())\n",
        "the student's informe.txt shows the check file's hidden lines without --informe-completo",
        r"^StudentReport\.",
    ),
    # ---- the Python module, the examples and the packages ----
    Fault(
        "py-einval-port-error",
        "python/ppi.py",
        "            raise ValueError(message)",
        "            raise PortError(code, message)",
        "p.read(\"CONTROL\"), refused by the library, raises PortError, not ValueError",
        r"^python_ppi$",
    ),
    Fault(
        "py-hold-in-milliseconds",
        "python/ppi.py",
        "    us = seconds * 1_000_000 if _is_integer(seconds) else round(seconds * 1e6)",
        "    us = seconds * 1_000_000 if _is_integer(seconds) else round(seconds * 1e3)",
        "p.hold = 0.05 gives a 50 us hold",
        r"^python_ppi$",
    ),
    Fault(
        "py-hold-truncated",
        "python/ppi.py",
        "    us = seconds * 1_000_000 if _is_integer(seconds) else round(seconds * 1e6)",
        "    us = seconds * 1_000_000 if _is_integer(seconds) else int(seconds * 1e6)",
        "p.hold = 2.9e-6 holds 2 us, not the nearest 3",
        r"^python_ppi$",
    ),
    Fault(
        "py-press-default-100",
        "python/ppi.py",
        "0 if ms is None else _c_number(ms, \"duración\")",
        "100 if ms is None else _c_number(ms, \"duración\")",
        "p.press(\"teclado\", \"5\") holds a key 100 ms, not the 1000 ms of C and the board",
        r"^python_ppi$",
    ),
    Fault(
        "py-errno-lost",
        "python/ppi.py",
        "            code = ctypes.get_errno() or _errno.EIO",
        "            code = _errno.EIO",
        "every PortError says EIO: a program cannot tell a missing part from a busy board",
        r"^python_ppi$",
    ),
    Fault(
        "contador-no-blanking",
        "examples/c/contador.c",
        "        put(PPI_PORTC, 0x00);           /* los dos apagados */\n",
        "",
        "the counter example changes the segments with a digit on: each shows the other's",
        r"^example_c_contador$",
    ),
    Fault(
        "adc-example-truncates",
        "examples/c/adc.c",
        "    int code = (int)(v * 256 / VREF + 0.5);",
        "    int code = (int)(v * 256 / VREF);",
        "the ADC example expects the code without the half-step offset: 1.23 V gives 62, not 63",
        r"^example_c_adc$",
    ),
    Fault(
        "keypad-example-row-for-column",
        "examples/python/teclado.py",
        "                return row * 4 + column",
        "                return column * 4 + row",
        "the keypad example takes a key's row for its column: 6 is found as 8",
        r"^example_python_teclado$",
    ),
    Fault(
        "libppi1-no-ldconfig-trigger",
        "debian/rules",
        "\tdh_makeshlibs -- -c4",
        "\tdh_makeshlibs --no-scripts -- -c4",
        "installing libppi1 leaves the loader's cache without the library",
        r"^package_deb$",
    ),
    Fault(
        "libppi-dev-any-libppi1",
        "debian/control",
        "Depends: libppi1 (= ${binary:Version}), ${misc:Depends}",
        "Depends: libppi1, ${misc:Depends}",
        "libppi-dev installs beside a libppi1 of another version: headers and library disagree",
        r"^package_deb$",
    ),
    Fault(
        "python3-ppi-any-libppi1",
        "debian/control",
        "Depends: libppi1 (>= ${source:Version}), ${python3:Depends}, ${misc:Depends}",
        "Depends: ${python3:Depends}, ${misc:Depends}",
        "the module installs without the library it loads through ctypes",
        r"^package_deb$",
    ),
]


def Fail(message):
    print("planted-faults: " + message, file=sys.stderr)
    sys.exit(2)


def RepoRoot():
    here = os.path.dirname(os.path.abspath(__file__))
    out = subprocess.run(["git", "-C", here, "rev-parse", "--show-toplevel"], check=True,
                         capture_output=True, text=True)
    return out.stdout.strip()


def CheckTable(root, faults):
    """Every fault's original must be in its file exactly once; says which one rotted."""
    ids = [f.id for f in FAULTS]
    for duplicate in sorted({i for i in ids if ids.count(i) > 1}):
        Fail(f"fault {duplicate}: two faults share this id")
    rotten = []
    for fault in faults:
        path = os.path.join(root, fault.file)
        if not os.path.isfile(path):
            rotten.append(f"fault {fault.id}: {fault.file} does not exist")
            continue
        with open(path, encoding="utf-8") as f:
            count = f.read().count(fault.original)
        if count != 1:
            rotten.append(f"fault {fault.id}: its original snippet is found {count} times in "
                          f"{fault.file} (expected exactly once); the code changed, update the "
                          "table")
        if fault.original == fault.replacement:
            rotten.append(f"fault {fault.id}: the replacement changes nothing")
    if rotten:
        Fail("the fault table no longer fits the code:\n  " + "\n  ".join(rotten))


def TrackedFiles(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                          "--exclude-standard"], check=True, capture_output=True)
    return sorted({p for p in out.stdout.decode().split("\0") if p})


def SyncTree(root, files, scratch):
    """Mirrors the working tree into scratch, leaving unchanged files (and their times) alone,
    so the build after the first is incremental."""
    wanted = set()
    for rel in files:
        source = os.path.join(root, rel)
        if not os.path.isfile(source) or os.path.islink(source):
            continue
        wanted.add(rel)
        target = os.path.join(scratch, rel)
        if os.path.isfile(target) and filecmp.cmp(source, target, shallow=False):
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # A fresh time, not the source's: a file git wrote before our last build must still
        # look newer than the objects built from the previous copy.
        shutil.copyfile(source, target)
        shutil.copymode(source, target)
    for directory, _, names in os.walk(scratch):
        for name in names:
            rel = os.path.relpath(os.path.join(directory, name), scratch)
            if rel not in wanted:
                os.remove(os.path.join(directory, name))


class Planted:
    """The fault written into the scratch copy, and taken out again whatever happens."""

    def __init__(self, scratch, fault):
        self.path = os.path.join(scratch, fault.file)
        self.fault = fault
        self.text = None

    def __enter__(self):
        with open(self.path, encoding="utf-8") as f:
            self.text = f.read()
        if self.text.count(self.fault.original) != 1:
            Fail(f"fault {self.fault.id}: its original snippet is not found exactly once in the "
                 f"copy of {self.fault.file}")
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(self.text.replace(self.fault.original, self.fault.replacement, 1))
        return self

    def __exit__(self, *_):
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(self.text)
        return False


def Build(source, build, jobs):
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        configure = subprocess.run(["cmake", "-S", source, "-B", build, *generator,
                                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                                   capture_output=True, text=True)
        if configure.returncode != 0:
            return configure.stdout + configure.stderr
    result = subprocess.run(["cmake", "--build", build, f"-j{jobs}"], capture_output=True, text=True)
    return None if result.returncode == 0 else result.stdout[-4000:] + result.stderr[-4000:]


def RunSuite(build, args, pattern):
    command = ["ctest", "--test-dir", build, f"-j{args.jobs}", "--timeout", str(args.timeout)]
    if pattern:
        command += ["-R", pattern]
    if args.label:
        command += ["-L", args.label]
    if args.exclude_label:
        command += ["-LE", args.exclude_label]
    result = subprocess.run(command, capture_output=True, text=True)
    failed = []
    in_list = False
    for line in result.stdout.splitlines():
        if line.startswith("The following tests FAILED"):
            in_list = True
        elif in_list:
            found = re.match(r"\s*\d+ - (.+?) \((.+)\)\s*$", line)
            if found:
                failed.append(f"{found.group(1)} ({found.group(2)})")
    ran = re.search(r"tests passed, (\d+) tests failed out of (\d+)", result.stdout)
    if result.returncode != 0 and not failed:
        failed.append("ctest ended with status %d" % result.returncode)
    if ran and int(ran.group(2)) == 0:
        failed.append("no test matched the selection")
    return result.returncode == 0 and bool(ran) and int(ran.group(2)) > 0, failed, \
        int(ran.group(2)) if ran else 0


def Selection(args, fault):
    if args.regex:
        return args.regex
    if args.quick and fault is not None:
        return fault.tests
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work-dir", help="scratch copy and build (default: build-planted in the "
                        "repository, which git ignores)")
    parser.add_argument("-j", "--jobs", type=int, default=6, help="build and ctest jobs (6)")
    parser.add_argument("--timeout", type=int, default=300, help="ctest's timeout per test, s (300)")
    parser.add_argument("-R", dest="regex", help="run only the ctest tests matching this pattern")
    parser.add_argument("-L", dest="label", help="run only the ctest tests with this label")
    parser.add_argument("-LE", dest="exclude_label", help="leave out the tests with this label")
    parser.add_argument("--quick", action="store_true",
                        help="run each fault against its neighbours' tests only (the table's "
                        "pattern), not the whole suite")
    parser.add_argument("--only", action="append", metavar="ID", help="plant only this fault "
                        "(repeatable)")
    parser.add_argument("--no-baseline", action="store_true",
                        help="skip the run with no fault planted")
    parser.add_argument("--check", action="store_true",
                        help="only check that every fault still applies to the code")
    parser.add_argument("--list", action="store_true", help="list the faults and exit")
    args = parser.parse_args()

    faults = FAULTS
    if args.only:
        unknown = [i for i in args.only if i not in {f.id for f in FAULTS}]
        if unknown:
            Fail("no such fault: " + ", ".join(unknown))
        faults = [f for f in FAULTS if f.id in args.only]
    if args.list:
        for fault in faults:
            print(f"{fault.id:32} {fault.file:32} {fault.breaks}")
        return 0

    root = RepoRoot()
    CheckTable(root, FAULTS)
    if args.check:
        print(f"planted-faults: all {len(FAULTS)} faults apply to the code")
        return 0

    work = os.path.abspath(args.work_dir or os.path.join(root, "build-planted"))
    if os.path.commonpath([work, root]) == root and not os.path.relpath(work, root).startswith("build"):
        Fail(f"the work directory {work} must lie outside the tree or under a build* folder")
    source = os.path.join(work, "src")
    build = os.path.join(work, "build")
    os.makedirs(source, exist_ok=True)
    SyncTree(root, TrackedFiles(root), source)

    chosen = [f"-R {args.regex}" if args.regex else "", f"-L {args.label}" if args.label else "",
              f"-LE {args.exclude_label}" if args.exclude_label else ""]
    scope = " ".join(x for x in chosen if x)
    if args.quick and not args.regex:
        scope = ("each fault's neighbours (--quick) " + scope).strip()
    scope = scope or "the whole suite"
    print(f"planted-faults: {len(faults)} faults, {scope}, in {work}", flush=True)

    if not args.no_baseline:
        start = time.monotonic()
        error = Build(source, build, args.jobs)
        if error:
            Fail("the tree does not build with no fault planted:\n" + error)
        passed, failed, count = RunSuite(build, args, args.regex)
        if not passed:
            Fail("the suite fails with no fault planted, so it can catch nothing:\n  " +
                 "\n  ".join(failed))
        print(f"baseline: {count} tests pass with no fault planted "
              f"({time.monotonic() - start:.0f} s)", flush=True)

    results = []
    broken = []
    for number, fault in enumerate(faults, 1):
        start = time.monotonic()
        with Planted(source, fault):
            error = Build(source, build, args.jobs)
            if error:
                broken.append(fault.id)
                results.append((fault, "NO BUILD", [error.strip().splitlines()[-1]]))
            else:
                passed, failed, count = RunSuite(build, args, Selection(args, fault))
                results.append((fault, "SURVIVED" if passed else "caught", failed))
        fault_, verdict, failed = results[-1]
        print(f"[{number}/{len(faults)}] {verdict:8} {fault.id} ({time.monotonic() - start:.0f} s)",
              flush=True)
    # Leave the build matching the unplanted tree for the next run's incremental build.
    Build(source, build, args.jobs)

    caught = [r for r in results if r[1] == "caught"]
    survived = [r for r in results if r[1] == "SURVIVED"]
    print()
    print(f"planted faults: {len(results)}, caught {len(caught)}, survived {len(survived)}"
          + (f", did not build {len(broken)}" if broken else ""))
    for fault, verdict, failed in results:
        print(f"  {verdict:8}  {fault.id:32} {fault.file}")
        if verdict == "caught":
            shown = failed[:3] + ([f"... and {len(failed) - 3} more"] if len(failed) > 3 else [])
            for line in shown:
                print(f"              by {line}")
        else:
            print(f"              {fault.breaks}")
            for line in failed[:3]:
                print(f"              {line}")
    if broken:
        return 2
    return 1 if survived else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("\nplanted-faults: interrupted; the working tree was never changed", file=sys.stderr)
        sys.exit(130)
