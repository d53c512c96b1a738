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
        "held-strobe-unflagged",
        "board/core/virtual_board.cpp",
        "strobeOrphaned || now - strobeLowSince > StaleStrobeNanoseconds",
        "strobeOrphaned",
        "a strobe held over 1 s by a driver that stays connected is logged as a plain write",
        r"^BoardCycleTest\.",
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
        "|| peer.uid != ::geteuid())",
        "|| peer.gid != ::getegid())",
        "the board serves another user of its own group",
        r"^BoardServerTest\.|PeerCheck|peer_check",
    ),
    Fault(
        "start-lock-on-the-folder",
        "board/server/board_server.cpp",
        "    const Wire::FileDescriptor lock = TakeStartLock();",
        "    const Wire::FileDescriptor lock(\n"
        "        ::open(path_.substr(0, path_.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));\n"
        "    ::flock(lock.Get(), LOCK_EX);",
        "the board takes turns on a blocking lock of the socket's folder: any user who can read "
        "the folder leaves it hanging at start, deaf to SIGTERM",
        r"PeerCheck|peer_check|^BoardServerTest\.",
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
    # ---- ppi-write and the numbers both ends share ----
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
    # ---- the lab bench ----
    Fault(
        "lcd-row-address",
        "board/bench/lcd.cpp",
        "    const int start = (row / 2) * spec_.columns;",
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
        "motor-direction",
        "board/bench/motor.cpp",
        "state_.halfSteps += away < MotorPositions / 2 ? away : away - MotorPositions;",
        "state_.halfSteps += away < MotorPositions / 2 ? -away : MotorPositions - away;",
        "the stepper turns the other way: A, AB, B counts down",
        r"Motor",
    ),
    Fault(
        "seven-segment-polarity",
        "board/bench/seven_segment.cpp",
        "if (high == (spec_.common == CommonPole::Cathode))",
        "if (high == (spec_.common == CommonPole::Anode))",
        "a common-cathode display lights the segments written 0",
        r"SevenSegment|Multiplexed",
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
        "vcd-nwr-polarity",
        "board/capture/capture_lines.cpp",
        "    word |= LineWord{connector.pin1} << WriteBit;",
        "    word |= LineWord{!connector.pin1} << WriteBit;",
        "a capture's nWR is control bit 0, not pin 1's level: the decoder clocks on the wrong edge",
        r"Vcd|Capture|capture",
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
