#pragma once
// `ppi-board --log FILE.csv`: the board's log and its bench's warnings, from start to exit,
// in the rows the window's "Guardar registro…" saves (log_row.h). A thread of its own follows
// the board: every change of the board's lines wakes it (and a moment passes at most, for a
// RESET that moves no line), it takes what the board and the bench added since its last
// look, in the order it happened, and writes it at once. So a grader reading the file while
// the board runs finds each line there a moment after it happened.
//
// The file is opened as a capture's is (safe_file.h: never through a link, never a pipe or
// a device, never another user's file). A write that fails later (the disk full) is said once
// on stderr; the board serves on.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_log.h"
#include "bench_mount.h"
#include "virtual_board.h"

namespace Board {

class LogFile {
public:
    // The longest the writer sleeps when nothing wakes it.
    static constexpr int LookIntervalMs = 50;

    // Opens (creates, or empties) the file at path and writes its header; nullptr with
    // `reason` set (Spanish) when it cannot. board and bench outlive the log.
    static std::unique_ptr<LogFile> Open(const std::string& path, VirtualBoard& board, BenchMount& bench,
                                         std::string& reason);
    // Writes what is left and closes the file.
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Writes what is left and closes the file; more calls do nothing.
    void Finish();

private:
    struct Wake;

    LogFile(int fd, std::string path, VirtualBoard& board, BenchMount& bench);
    void Run();
    // Takes what was added since the last look and writes it.
    void Look();
    void TakeBenchWarnings(const std::shared_ptr<Bench>& bench);
    // Says a failure once and writes no more after it.
    void Write(const std::string& text);
    // 0, or the errno of the write that failed.
    int WriteAll(const std::string& text);

    int fd_;
    std::string path_;
    VirtualBoard& board_;
    BenchMount& bench_;
    std::shared_ptr<Wake> wake_;
    // Wall-clock time minus the board's, in ms, to give each line its time of day.
    std::int64_t wallOffsetMs_ = 0;

    // The writer thread's own.
    Changes changes_;
    Seen seen_;
    std::shared_ptr<Bench> warnedBench_; // whose warnings were taken, and how many
    std::uint64_t warningsSeen_ = 0;
    std::vector<BenchWarning> warnings_;
    std::string text_;
    bool failed_ = false;

    std::thread thread_;
};

} // namespace Board
